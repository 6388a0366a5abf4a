// The effect's side of its link with an editor form (editor_link.h): it
// shows its values in the form (all of them when the form connects, one when
// the host sets one) and takes the form's values back.
//
// While the effect pushes its own values into the form, most form values
// still hold older ones, and each of the form's setters ends by asking the
// effect to take them all: UpdatingEditor is set for the length of each push
// and ApplyEditorValues does nothing while it is set. It is a plain flag for
// the one thread of the call, not a lock.
#include "engine/effect.h"
#include "platform/forms.h"
#include "platform/fpu.h"

namespace kestrovan {

namespace {

// Clears the flag when the push ends, also when a form's setter throws.
struct TClearOnExit {
    bool& flag;
    ~TClearOnExit() { flag = false; }
};

}  // namespace

TParameterView* TKestrovan::View() const { return dynamic_cast<TParameterView*>(Editor()); }

void TKestrovan::DetachFromEditor() {
    if (TParameterView* view = View()) view->DisconnectEffect(this);
    UnlinkEditor();
}

void TKestrovan::UpdateEditor() {
    TTamselDirectXPluginBase::UpdateEditor();
    platform::MaskFloatingPointExceptions();
    TParameterView* view = View();
    if (view == nullptr) return;
    view->ConnectEffect(this);
    updatingEditor_ = true;
    const TClearOnExit clear{updatingEditor_};
    for (std::int32_t index = 0; index < kParameterCount; ++index) view->ShowParameter(*this, index);
}

void TKestrovan::UpdateEditorParameter(std::int32_t index, float /*value: read back from the slot*/) {
    TParameterView* view = View();
    // Slots 16 to 31 have no control.
    if (view == nullptr || index < 0 || index >= kParameterCount) return;
    platform::MaskFloatingPointExceptions();
    updatingEditor_ = true;
    const TClearOnExit clear{updatingEditor_};
    view->ShowParameter(*this, index);
}

void TKestrovan::ApplyEditorValues() {
    if (updatingEditor_ || Editor() == nullptr) return;
    platform::MaskFloatingPointExceptions();
    const TParameterView* view = View();
    if (view == nullptr) return;
    for (std::int32_t index = 0; index < kParameterCount; ++index) StoreParameter(index, view->EditorValue(index));
    UpdateDerivedSettings();
}

}  // namespace kestrovan
