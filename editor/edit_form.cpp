#include "editor/edit_form.h"

#include <cmath>

#include "engine/effect.h"
#include "platform/fpu.h"

namespace kestrovan {

namespace {

using platform::MaskFloatingPointExceptions;

// The entry texts. They are fixed texts, not computed from the parameter
// mappings: the odd cutoff entries read 1.6 times the entry before them, the
// phase window steps evenly by Pi/16, and the last treble entry reads "Off".
const std::vector<std::string> kModeEntries = {"Remove", "Isolate"};
const std::vector<std::string> kGainEntries = {
    "-20 db", "-18 db", "-16 db", "-14 db", "-12 db", "-10 db", "-8 db",  "-6 db",  "-4 db",  "-2 db", "0 db",
    "+2 db",  "+4 db",  "+6 db",  "+8 db",  "+10 db", "+12 db", "+14 db", "+16 db", "+18 db", "+20 db"};
const std::vector<std::string> kBassCutoffEntries = {"50 Hz",  "80 Hz",  "100 Hz", "160 Hz", "200 Hz",
                                                     "320 Hz", "400 Hz", "640 Hz", "800 Hz"};
const std::vector<std::string> kTrebleCutoffEntries = {"2 KHz",    "3.2 KHz", "4 KHz",    "6.4 KHz", "8 KHz",
                                                       "12.8 KHz", "16 KHz",  "25.6 KHz", "Off"};
const std::vector<std::string> kCentreWidthEntries = {"0%",  "5%",  "10%", "15%", "20%", "25%",
                                                      "30%", "35%", "40%", "45%", "50%"};
const std::vector<std::string> kProfileEntries = {"0: wide bottom, zero top", "1", "2", "3", "4", "5: uniformly wide",
                                                  "6", "7", "8", "9", "10: zero bottom, wide top"};
const std::vector<std::string> kPhaseWindowEntries = {"0",      "Pi/16", "Pi/8",   "3Pi/16", "Pi/4",
                                                      "5Pi/16", "3Pi/8", "7Pi/16", "Pi/2"};
const std::vector<std::string> kTrackLowEntries = {"C2", "E2", "Ab2", "C3", "E3", "Ab3", "C4", "E4", "Ab4", "C5"};
const std::vector<std::string> kTrackRangeEntries = {"1 Oct",   "1.5 Oct", "2 Oct", "2.5 Oct",
                                                     "3 Oct",   "3.5 Oct", "4 Oct"};
const std::vector<std::string> kNodeWidthEntries = {"0: Min", "1", "2", "3", "4", "5: Medium",
                                                    "6",      "7", "8", "9", "10: max"};
const std::vector<std::string> kNodeDepthEntries = {"0db", "1", "2", "3", "4: Suppress / +10db",
                                                    "5",   "6", "7", "8: Invert / +20db"};

constexpr int kLabelHeight = 13;
constexpr int kListWidth = 73;
constexpr int kListHeight = 21;
constexpr int kListItemHeight = 13;
constexpr int kCheckBoxWidth = 169;
constexpr int kCheckBoxHeight = 17;
constexpr char kListHint[] = "Depth";
constexpr char kTitle[] = "Kestrovan V2.0 (edition for the blind)";

// A frequency in whole hertz, rounded to nearest with ties to even; "?" for
// one that has no integer (infinite or not a number).
std::string WholeHertz(float frequency) {
    const long double hertz = std::nearbyint(static_cast<long double>(frequency));
    if (!(std::fabs(hertz) < 1e18L)) return "?";
    return std::to_string(static_cast<long long>(hertz));
}

}  // namespace

TKestrovanEditForm::TKestrovanEditForm() {
    SetCaption("Kestrovan");
    SetClientSize(kClientWidth, kClientHeight);

    auto label = [this](int left, int top, int width, const char* caption) {
        auto& control = Add<platform::TLabel>();
        control.SetBounds(left, top, width, kLabelHeight);
        control.SetCaption(caption);
        return &control;
    };
    auto list = [this](int left, int top, const std::vector<std::string>& entries) {
        auto& control = Add<platform::TComboBox>();
        control.SetBounds(left, top, kListWidth, kListHeight);
        control.SetItemHeight(kListItemHeight);
        control.SetItems(entries);
        control.SetHint(kListHint);
        control.OnChange = [this](platform::TControl& sender) { BlindControlChange(sender); };
        return &control;
    };
    auto checkBox = [this](int left, int top, const char* caption) {
        auto& control = Add<platform::TCheckBox>();
        control.SetBounds(left, top, kCheckBoxWidth, kCheckBoxHeight);
        control.SetCaption(caption);
        control.SetCaptionLeft(true);
        control.OnClick = [this](platform::TControl& sender) { BlindControlChange(sender); };
        return &control;
    };

    // Window order: a screen reader names a list from the static text right
    // before it, and Tab follows this order through the parameter controls.
    labTitle = label(7, 8, 468, "");
    Label3 = label(16, 64, 27, "Mode");
    cbMode = list(56, 62, kModeEntries);
    Label8 = label(16, 88, 22, "Gain");
    cbGain = list(56, 86, kGainEntries);
    cbEnableCentre = checkBox(168, 64, "Enable Center Channel Method");
    Label4 = label(168, 88, 54, "Bass Cutoff");
    cbBassCutoff = list(265, 86, kBassCutoffEntries);
    Label1 = label(168, 112, 61, "Treble Cutoff");
    cbTrebleCutoff = list(265, 110, kTrebleCutoffEntries);
    Label5 = label(168, 136, 62, "Centre Width");
    cbCentreWidth = list(265, 134, kCentreWidthEntries);
    Label2 = label(168, 160, 63, "Centre Profile");
    cbCentreProfile = list(265, 158, kProfileEntries);
    Label6 = label(168, 184, 72, "Phase Window");
    cbPhaseWindow = list(265, 182, kPhaseWindowEntries);
    Label7 = label(168, 208, 62, "Phase Profile");
    cbPhaseProfile = list(265, 206, kProfileEntries);
    cbEnableLifter = checkBox(376, 64, "Enable Cepstral Lifter Method");
    Label9 = label(376, 88, 51, "Track Low");
    cbTrackLow = list(473, 86, kTrackLowEntries);
    Label12 = label(376, 112, 63, "Track Range");
    cbTrackRange = list(473, 110, kTrackRangeEntries);
    labLCDRange = label(376, 136, 136, "");
    Label10 = label(376, 160, 57, "Node Width");
    cbNodeWidth = list(473, 158, kNodeWidthEntries);
    Label13 = label(376, 184, 58, "Long Nodes");
    cbLongNodes = list(473, 182, kNodeDepthEntries);
    Label11 = label(376, 208, 57, "Track Node");
    cbTrackNode = list(473, 206, kNodeDepthEntries);
    Label14 = label(376, 232, 54, "Short Node");
    cbShortNode = list(473, 230, kNodeDepthEntries);

    centreLists_ = {cbBassCutoff, cbTrebleCutoff, cbCentreWidth, cbCentreProfile, cbPhaseWindow, cbPhaseProfile};
    lifterLists_ = {cbTrackLow, cbTrackRange, cbNodeWidth, cbLongNodes, cbTrackNode, cbShortNode};

    OnPaint = [this](platform::TForm& sender) { FormPaint(sender); };
    FormCreate(*this);
}

std::vector<platform::TControl*> TKestrovanEditForm::ParameterControls() const {
    return {cbMode,         cbGain,          cbEnableCentre, cbBassCutoff, cbTrebleCutoff, cbCentreWidth,
            cbCentreProfile, cbPhaseWindow,  cbPhaseProfile, cbEnableLifter, cbTrackLow,   cbTrackRange,
            cbNodeWidth,    cbLongNodes,     cbTrackNode,    cbShortNode};
}

int TKestrovanEditForm::ValueToEntry(float value, int count) {
    const long double entry = std::nearbyint(static_cast<long double>(value) * (count - 1));
    // Checked before the conversion: a float far outside 0..1 (or NaN) has
    // no int, and converting it would be undefined.
    if (!(entry >= 0.0L && entry <= count - 1)) return -1;
    return static_cast<int>(entry);
}

float TKestrovanEditForm::EntryToValue(int entry, int count) {
    return static_cast<float>(static_cast<long double>(entry) / (count - 1));
}

// ---- Handlers ------------------------------------------------------------------

void TKestrovanEditForm::FormCreate(platform::TForm&) {
    MaskFloatingPointExceptions();
    labTitle->SetCaption(kTitle);
    // The effect's defaults; no effect is connected yet, so none is told.
    SetMode(false);
    SetGain(0.5f);
    SetEnableCentre(true);
    SetBassCutoff(0.25f);
    SetTrebleCutoff(1.0f);
    SetCentreWidth(0.2f);
    SetCentreProfile(0.6f);
    SetPhaseWindow(0.6f);
    SetPhaseProfile(0.6f);
    SetEnableLifter(false);
    SetTrackLow(0.5f);
    SetTrackRange(0.25f);
    SetNodeWidth(0.2f);
    SetLongNodes(0.3f);
    SetTrackNode(0.3f);
    SetShortNode(0.3f);
    SetTop(0);
    SetLeft(0);
}

void TKestrovanEditForm::FormPaint(platform::TForm&) {
    for (platform::TControl* control : ParameterControls()) control->Invalidate();
}

void TKestrovanEditForm::BlindControlChange(platform::TControl& sender) {
    MaskFloatingPointExceptions();
    // The value of the entry the user picked; a list with no entry picked
    // has none to give.
    auto picked = [this, &sender](platform::TComboBox* list, void (TKestrovanEditForm::*setter)(float)) {
        if (&sender != list || list->ItemIndex() < 0) return;
        (this->*setter)(EntryToValue(list->ItemIndex(), list->ItemCount()));
    };
    if (&sender == cbMode && cbMode->ItemIndex() >= 0) SetMode(cbMode->ItemIndex() > 0);
    picked(cbGain, &TKestrovanEditForm::SetGain);
    if (&sender == cbEnableCentre) SetEnableCentre(cbEnableCentre->Checked());
    picked(cbBassCutoff, &TKestrovanEditForm::SetBassCutoff);
    picked(cbTrebleCutoff, &TKestrovanEditForm::SetTrebleCutoff);
    picked(cbCentreWidth, &TKestrovanEditForm::SetCentreWidth);
    picked(cbCentreProfile, &TKestrovanEditForm::SetCentreProfile);
    picked(cbPhaseWindow, &TKestrovanEditForm::SetPhaseWindow);
    picked(cbPhaseProfile, &TKestrovanEditForm::SetPhaseProfile);
    if (&sender == cbEnableLifter) SetEnableLifter(cbEnableLifter->Checked());
    picked(cbTrackLow, &TKestrovanEditForm::SetTrackLow);
    picked(cbTrackRange, &TKestrovanEditForm::SetTrackRange);
    picked(cbNodeWidth, &TKestrovanEditForm::SetNodeWidth);
    picked(cbLongNodes, &TKestrovanEditForm::SetLongNodes);
    picked(cbTrackNode, &TKestrovanEditForm::SetTrackNode);
    picked(cbShortNode, &TKestrovanEditForm::SetShortNode);
}

// ---- Setters -------------------------------------------------------------------

void TKestrovanEditForm::ApplyToEffect() {
    if (effect_ != nullptr) effect_->ApplyEditorValues();
}

void TKestrovanEditForm::SetListValue(float& field, platform::TComboBox& list, float value) {
    MaskFloatingPointExceptions();
    field = value;
    list.SetItemIndex(ValueToEntry(value, list.ItemCount()));
}

// Ticking the box from here raises its click event, which comes back through
// BlindControlChange with the same value; that nested call finds the box
// already in that state and does the rest itself, then this call does too.
void TKestrovanEditForm::SetMethodSwitch(bool& field, platform::TCheckBox& box,
                                         const std::vector<platform::TComboBox*>& lists, bool value) {
    MaskFloatingPointExceptions();
    field = value;
    box.SetChecked(value);
    // A disabled list keeps its entry, and the form its value.
    for (platform::TComboBox* list : lists) list->SetEnabled(value);
    ApplyToEffect();
}

void TKestrovanEditForm::SetMode(bool value) {
    MaskFloatingPointExceptions();
    mode_ = value;
    cbMode->SetItemIndex(value ? 1 : 0);
    ApplyToEffect();
}

void TKestrovanEditForm::SetGain(float value) {
    SetListValue(gain_, *cbGain, value);
    ApplyToEffect();
}

void TKestrovanEditForm::SetEnableCentre(bool value) { SetMethodSwitch(enableCentre_, *cbEnableCentre, centreLists_, value); }

void TKestrovanEditForm::SetBassCutoff(float value) {
    SetListValue(bassCutoff_, *cbBassCutoff, value);
    ApplyToEffect();
}

void TKestrovanEditForm::SetTrebleCutoff(float value) {
    SetListValue(trebleCutoff_, *cbTrebleCutoff, value);
    ApplyToEffect();
}

void TKestrovanEditForm::SetCentreWidth(float value) {
    SetListValue(centreWidth_, *cbCentreWidth, value);
    ApplyToEffect();
}

void TKestrovanEditForm::SetCentreProfile(float value) {
    SetListValue(centreProfile_, *cbCentreProfile, value);
    ApplyToEffect();
}

void TKestrovanEditForm::SetPhaseWindow(float value) {
    SetListValue(phaseWindow_, *cbPhaseWindow, value);
    ApplyToEffect();
}

void TKestrovanEditForm::SetPhaseProfile(float value) {
    SetListValue(phaseProfile_, *cbPhaseProfile, value);
    ApplyToEffect();
}

void TKestrovanEditForm::SetEnableLifter(bool value) { SetMethodSwitch(enableLifter_, *cbEnableLifter, lifterLists_, value); }

// The range label follows every change of Track Low or Track Range, also
// while no effect is connected.
void TKestrovanEditForm::SetTrackLow(float value) {
    SetListValue(trackLow_, *cbTrackLow, value);
    UpdateRangeLabel();
    ApplyToEffect();
}

void TKestrovanEditForm::SetTrackRange(float value) {
    SetListValue(trackRange_, *cbTrackRange, value);
    UpdateRangeLabel();
    ApplyToEffect();
}

void TKestrovanEditForm::SetNodeWidth(float value) {
    SetListValue(nodeWidth_, *cbNodeWidth, value);
    ApplyToEffect();
}

void TKestrovanEditForm::SetLongNodes(float value) {
    SetListValue(longNodes_, *cbLongNodes, value);
    ApplyToEffect();
}

void TKestrovanEditForm::SetTrackNode(float value) {
    SetListValue(trackNode_, *cbTrackNode, value);
    ApplyToEffect();
}

void TKestrovanEditForm::SetShortNode(float value) {
    SetListValue(shortNode_, *cbShortNode, value);
    ApplyToEffect();
}

// From the stored values, not the entries shown: a value the host set
// between two entries shows its exact range.
void TKestrovanEditForm::UpdateRangeLabel() {
    const float low = TrackLowFrequency(trackLow_);
    const float high = TrackHighFrequency(low, trackRange_);
    labLCDRange->SetCaption(NoteName(low) + " to " + NoteName(high) + " (" + WholeHertz(low) + " to " +
                            WholeHertz(high) + " Hz)");
}

}  // namespace kestrovan
