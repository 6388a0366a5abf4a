// The way between the effect and its editor form: the effect shows its
// values in the form (all of them when the form connects, one when the host
// sets one), and the form hands its values back (ApplyEditorValues).
//
// The form's setters end by handing all 16 form values back to the effect.
// While the effect pushes its own values into the form, most form fields
// still hold older values, so that copy must not happen: UpdatingEditor is
// set for the length of each push and ApplyEditorValues does nothing while
// it is set. It is a plain flag for the one thread of the call, not a lock.
#include "editor/edit_form.h"
#include "engine/effect.h"
#include "platform/fpu.h"

namespace kestrovan {

namespace {

TKestrovanEditForm* EditForm(platform::TForm* form) { return dynamic_cast<TKestrovanEditForm*>(form); }

// Shows parameter Index of Effect in Form: the slot read back, the switches
// through their boolean views.
void ShowParameter(const TKestrovan& effect, TKestrovanEditForm& form, std::int32_t index) {
    const float value = effect.ParameterValue(index);
    switch (index) {
        case kMode: form.SetMode(effect.Isolate()); break;
        case kGain: form.SetGain(value); break;
        case kEnableCentre: form.SetEnableCentre(effect.CentreEnabled()); break;
        case kBassCutoff: form.SetBassCutoff(value); break;
        case kTrebleCutoff: form.SetTrebleCutoff(value); break;
        case kCentreWidth: form.SetCentreWidth(value); break;
        case kCentreProfile: form.SetCentreProfile(value); break;
        case kPhaseWindow: form.SetPhaseWindow(value); break;
        case kPhaseProfile: form.SetPhaseProfile(value); break;
        case kEnableLifter: form.SetEnableLifter(effect.LifterEnabled()); break;
        case kTrackLow: form.SetTrackLow(value); break;
        case kTrackRange: form.SetTrackRange(value); break;
        case kNodeWidth: form.SetNodeWidth(value); break;
        case kLongNodes: form.SetLongNodes(value); break;
        case kTrackNode: form.SetTrackNode(value); break;
        case kShortNode: form.SetShortNode(value); break;
        default: break;  // slots 16..31 have no control
    }
}

// Clears the flag when the push ends, also when a setter throws.
struct TClearOnExit {
    bool& flag;
    ~TClearOnExit() { flag = false; }
};

}  // namespace

void TKestrovan::UpdateEditor() {
    TTamselDirectXPluginBase::UpdateEditor();
    platform::MaskFloatingPointExceptions();
    TKestrovanEditForm* form = EditForm(Editor());
    if (form == nullptr) return;
    form->SetEffect(this);
    updatingEditor_ = true;
    const TClearOnExit clear{updatingEditor_};
    for (std::int32_t index = 0; index < kParameterCount; ++index) ShowParameter(*this, *form, index);
}

void TKestrovan::UpdateEditorParameter(std::int32_t index, float /*value: read back from the slot*/) {
    TKestrovanEditForm* form = EditForm(Editor());
    if (form == nullptr) return;
    platform::MaskFloatingPointExceptions();
    updatingEditor_ = true;
    const TClearOnExit clear{updatingEditor_};
    ShowParameter(*this, *form, index);
}

// Stores go through StoreParameter and the boolean views, never through
// SetParameter, so nothing is reported back to the editor.
void TKestrovan::ApplyEditorValues() {
    if (updatingEditor_ || Editor() == nullptr) return;
    platform::MaskFloatingPointExceptions();
    const TKestrovanEditForm* form = EditForm(Editor());
    if (form == nullptr) return;
    SetIsolate(form->Mode());
    StoreParameter(kGain, form->Gain());
    SetCentreEnabled(form->EnableCentre());
    StoreParameter(kBassCutoff, form->BassCutoff());
    StoreParameter(kTrebleCutoff, form->TrebleCutoff());
    StoreParameter(kCentreWidth, form->CentreWidth());
    StoreParameter(kCentreProfile, form->CentreProfile());
    StoreParameter(kPhaseWindow, form->PhaseWindow());
    StoreParameter(kPhaseProfile, form->PhaseProfile());
    SetLifterEnabled(form->EnableLifter());
    StoreParameter(kTrackLow, form->TrackLow());
    StoreParameter(kTrackRange, form->TrackRange());
    StoreParameter(kNodeWidth, form->NodeWidth());
    StoreParameter(kLongNodes, form->LongNodes());
    StoreParameter(kTrackNode, form->TrackNode());
    StoreParameter(kShortNode, form->ShortNode());
    UpdateDerivedSettings();
}

}  // namespace kestrovan
