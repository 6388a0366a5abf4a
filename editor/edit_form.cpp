#include "editor/edit_form.h"

#include <cmath>

#include "platform/fpu.h"

namespace kestrovan {

namespace {

using platform::MaskFloatingPointExceptions;

constexpr int kLabelHeight = 13;
constexpr int kListWidth = 73;
constexpr int kListHeight = 21;
constexpr int kListItemHeight = 13;
constexpr int kCheckBoxWidth = 169;
constexpr int kCheckBoxHeight = 17;
// A list sits beside its label, two pixels higher.
constexpr int kListRaise = 2;
constexpr char kListHint[] = "Depth";
constexpr char kTitle[] = "Kestrovan V2.0 (edition for the blind)";

// Where the control of a parameter goes, and the members that name it. A
// list has a label on its left (captioned with the parameter's name); a
// check box carries the name itself.
struct TControlPlace {
    int left;        // of the label, or of the check box
    int top;         // of the label, or of the check box
    int labelWidth;  // 0 for a check box
    int listLeft;
    platform::TLabel* TKestrovanEditForm::*label;
    platform::TComboBox* TKestrovanEditForm::*list;
    platform::TCheckBox* TKestrovanEditForm::*box;
};

using Form = TKestrovanEditForm;

// In parameter order, which is also the window order and the Tab order.
const TControlPlace kPlaces[kParameterCount] = {
    {16, 64, 27, 56, &Form::Label3, &Form::cbMode, nullptr},
    {16, 88, 22, 56, &Form::Label8, &Form::cbGain, nullptr},
    {168, 64, 0, 0, nullptr, nullptr, &Form::cbEnableCentre},
    {168, 88, 54, 265, &Form::Label4, &Form::cbBassCutoff, nullptr},
    {168, 112, 61, 265, &Form::Label1, &Form::cbTrebleCutoff, nullptr},
    {168, 136, 62, 265, &Form::Label5, &Form::cbCentreWidth, nullptr},
    {168, 160, 63, 265, &Form::Label2, &Form::cbCentreProfile, nullptr},
    {168, 184, 72, 265, &Form::Label6, &Form::cbPhaseWindow, nullptr},
    {168, 208, 62, 265, &Form::Label7, &Form::cbPhaseProfile, nullptr},
    {376, 64, 0, 0, nullptr, nullptr, &Form::cbEnableLifter},
    {376, 88, 51, 473, &Form::Label9, &Form::cbTrackLow, nullptr},
    {376, 112, 63, 473, &Form::Label12, &Form::cbTrackRange, nullptr},
    {376, 160, 57, 473, &Form::Label10, &Form::cbNodeWidth, nullptr},
    {376, 184, 58, 473, &Form::Label13, &Form::cbLongNodes, nullptr},
    {376, 208, 57, 473, &Form::Label11, &Form::cbTrackNode, nullptr},
    {376, 232, 54, 473, &Form::Label14, &Form::cbShortNode, nullptr},
};

// The range label follows Track Range in window order.
constexpr int kRangeLabelLeft = 376;
constexpr int kRangeLabelTop = 136;
constexpr int kRangeLabelWidth = 136;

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

    // Window order: a screen reader names a list from the static text right
    // before it, and Tab follows this order through the parameter controls.
    labTitle = label(7, 8, 468, "");
    for (const TParameterInfo& p : kParameters) {
        const TControlPlace& place = kPlaces[p.index];
        if (p.kind == ParameterKind::Switch) {
            auto& box = Add<platform::TCheckBox>();
            box.SetBounds(place.left, place.top, kCheckBoxWidth, kCheckBoxHeight);
            box.SetCaption(p.name);
            box.SetCaptionLeft(true);
            box.OnClick = [this](platform::TControl& sender) { BlindControlChange(sender); };
            this->*place.box = boxes_[p.index] = &box;
        } else {
            this->*place.label = label(place.left, place.top, place.labelWidth, p.name);
            auto& list = Add<platform::TComboBox>();
            list.SetBounds(place.listLeft, place.top - kListRaise, kListWidth, kListHeight);
            list.SetItemHeight(kListItemHeight);
            list.SetItems(std::vector<std::string>(p.entries.begin(), p.entries.end()));
            list.SetHint(kListHint);
            list.OnChange = [this](platform::TControl& sender) { BlindControlChange(sender); };
            this->*place.list = lists_[p.index] = &list;
        }
        if (p.index == kTrackRange) labLCDRange = label(kRangeLabelLeft, kRangeLabelTop, kRangeLabelWidth, "");
    }

    OnPaint = [this](platform::TForm& sender) { FormPaint(sender); };
    FormCreate(*this);
}

std::vector<platform::TControl*> TKestrovanEditForm::ParameterControls() const {
    std::vector<platform::TControl*> controls;
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        if (lists_[index] != nullptr) controls.push_back(lists_[index]);
        else controls.push_back(boxes_[index]);
    }
    return controls;
}

std::int32_t TKestrovanEditForm::MethodSwitchOf(std::int32_t index) {
    if (kParameters[index].kind != ParameterKind::List) return -1;
    if (index > kEnableLifter) return kEnableLifter;
    if (index > kEnableCentre) return kEnableCentre;
    return -1;
}

// ---- Handlers ------------------------------------------------------------------

void TKestrovanEditForm::FormCreate(platform::TForm&) {
    MaskFloatingPointExceptions();
    labTitle->SetCaption(kTitle);
    // The effect's defaults; no effect is connected yet, so none is told.
    for (const TParameterInfo& p : kParameters) SetParameterValue(p.index, p.defaultValue);
    SetTop(0);
    SetLeft(0);
}

void TKestrovanEditForm::FormPaint(platform::TForm&) {
    for (platform::TControl* control : ParameterControls()) control->Invalidate();
}

void TKestrovanEditForm::BlindControlChange(platform::TControl& sender) {
    MaskFloatingPointExceptions();
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        if (boxes_[index] == &sender) {
            SetParameterValue(index, boxes_[index]->Checked() ? 1.0f : 0.0f);
            return;
        }
        platform::TComboBox* list = lists_[index];
        if (list != &sender) continue;
        // The value of the entry the user picked; a list with no entry
        // picked has none to give.
        if (list->ItemIndex() < 0) return;
        SetParameterValue(index, EntryToValue(list->ItemIndex(), list->ItemCount()));
        return;
    }
}

// ---- Setters -------------------------------------------------------------------

void TKestrovanEditForm::ApplyToEffect() {
    if (effect_ != nullptr) effect_->ApplyEditorValues();
}

void TKestrovanEditForm::SetParameterValue(std::int32_t index, float value) {
    if (index < 0 || index >= kParameterCount) return;
    MaskFloatingPointExceptions();
    switch (kParameters[index].kind) {
        case ParameterKind::Mode:
            values_[index] = SwitchIsOn(value) ? 1.0f : 0.0f;
            lists_[index]->SetItemIndex(SwitchIsOn(value) ? 1 : 0);
            break;
        case ParameterKind::List:
            values_[index] = value;
            lists_[index]->SetItemIndex(ValueToEntry(value, lists_[index]->ItemCount()));
            // The range label follows every change of Track Low or Track
            // Range, also while no effect is connected.
            if (index == kTrackLow || index == kTrackRange) UpdateRangeLabel();
            break;
        case ParameterKind::Switch: {
            // Ticking the box from here raises its click event, which comes
            // back through BlindControlChange with the same value; that
            // nested call finds the box already in that state and does the
            // rest itself, then this call does too.
            const bool on = SwitchIsOn(value);
            values_[index] = on ? 1.0f : 0.0f;
            boxes_[index]->SetChecked(on);
            // A disabled list keeps its entry, and the form its value.
            for (std::int32_t list = 0; list < kParameterCount; ++list)
                if (MethodSwitchOf(list) == index) lists_[list]->SetEnabled(on);
            break;
        }
    }
    ApplyToEffect();
}

std::string TKestrovanEditForm::ShownText(std::int32_t index) const {
    if (index < 0 || index >= kParameterCount) return "";
    if (boxes_[index] != nullptr) return boxes_[index]->Checked() ? "on" : "off";
    const int entry = lists_[index]->ItemIndex();
    return entry < 0 ? "" : lists_[index]->Items()[static_cast<std::size_t>(entry)];
}

// From the stored values, not the entries shown: a value the host set
// between two entries shows its exact range.
void TKestrovanEditForm::UpdateRangeLabel() {
    const float low = TrackLowFrequency(values_[kTrackLow]);
    const float high = TrackHighFrequency(low, values_[kTrackRange]);
    labLCDRange->SetCaption(NoteName(low) + " to " + NoteName(high) + " (" + WholeHertz(low) + " to " +
                            WholeHertz(high) + " Hz)");
}

}  // namespace kestrovan
