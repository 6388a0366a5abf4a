// TKestrovanEditForm, the effect's window of settings for blind users.
// Every parameter has one drop-down list of plain-value entries (or one
// check box for the two method switches), reached with Tab in parameter
// order so a screen reader can speak each; a label spells out the tracked
// pitch range in note names and hertz.
//
// The controls, their captions, entries and defaults come from the
// parameter table (kestrovan/parameters.h); only their places are the
// form's own. The form keeps its own copy of the 16 values. Each setter
// stores the exact value it is given (1 or 0 for Mode and the switches),
// shows the nearest entry, and, once an effect is connected, asks the effect
// to take all 16 values (which it ignores while it is itself pushing values
// into the form). The form reaches the effect only through TEditedEffect, and the
// effect the form only through TParameterView (engine/editor_link.h).
//
// Threads: the setters run on the thread of whoever calls them (the effect
// calls them from the host's parameter calls); the handlers run on the
// thread that serves the form's window. Nothing here locks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/editor_link.h"
#include "kestrovan/parameters.h"
#include "platform/forms.h"

namespace kestrovan {

class TKestrovanEditForm : public platform::TForm, public TParameterView {
public:
    static constexpr int kClientWidth = 616;
    static constexpr int kClientHeight = 260;

    // Makes the controls and runs FormCreate, which shows the defaults.
    TKestrovanEditForm();

    // The controls, as the form declares them. They are created in window
    // order (each label right before the list it names, the 16 parameter
    // controls in parameter order), which is also the Tab order.
    platform::TLabel* labTitle = nullptr;
    platform::TLabel* Label3 = nullptr;
    platform::TLabel* Label4 = nullptr;
    platform::TLabel* Label5 = nullptr;
    platform::TLabel* Label6 = nullptr;
    platform::TComboBox* cbMode = nullptr;
    platform::TComboBox* cbBassCutoff = nullptr;
    platform::TComboBox* cbCentreWidth = nullptr;
    platform::TComboBox* cbPhaseWindow = nullptr;
    platform::TLabel* Label1 = nullptr;
    platform::TComboBox* cbTrebleCutoff = nullptr;
    platform::TLabel* Label8 = nullptr;
    platform::TComboBox* cbGain = nullptr;
    platform::TCheckBox* cbEnableCentre = nullptr;
    platform::TLabel* Label2 = nullptr;
    platform::TComboBox* cbCentreProfile = nullptr;
    platform::TLabel* Label7 = nullptr;
    platform::TComboBox* cbPhaseProfile = nullptr;
    platform::TLabel* Label9 = nullptr;
    platform::TLabel* Label10 = nullptr;
    platform::TLabel* Label11 = nullptr;
    platform::TLabel* Label12 = nullptr;
    platform::TComboBox* cbTrackNode = nullptr;
    platform::TComboBox* cbNodeWidth = nullptr;
    platform::TComboBox* cbTrackRange = nullptr;
    platform::TComboBox* cbTrackLow = nullptr;
    platform::TCheckBox* cbEnableLifter = nullptr;
    platform::TLabel* Label13 = nullptr;
    platform::TComboBox* cbLongNodes = nullptr;
    platform::TLabel* Label14 = nullptr;
    platform::TComboBox* cbShortNode = nullptr;
    platform::TLabel* labLCDRange = nullptr;

    // The 16 parameter controls in parameter order.
    std::vector<platform::TControl*> ParameterControls() const;

    // Event handlers.
    void FormCreate(platform::TForm& sender);
    void FormPaint(platform::TForm& sender);
    void BlindControlChange(platform::TControl& sender);

    // Stores Value for parameter Index (0 to 15; others are ignored), shows
    // it, and hands the form's values to the connected effect. Mode and a
    // switch store 1 when Value is above 0.5, else 0.
    void SetParameterValue(std::int32_t index, float value);
    // The form's value of parameter Index (0 to 15).
    float EditorValue(std::int32_t index) const override { return values_[index]; }

    // One setter per parameter, in parameter order.
    void SetMode(bool value) { SetParameterValue(kMode, value ? 1.0f : 0.0f); }
    void SetGain(float value) { SetParameterValue(kGain, value); }
    void SetEnableCentre(bool value) { SetParameterValue(kEnableCentre, value ? 1.0f : 0.0f); }
    void SetBassCutoff(float value) { SetParameterValue(kBassCutoff, value); }
    void SetTrebleCutoff(float value) { SetParameterValue(kTrebleCutoff, value); }
    void SetCentreWidth(float value) { SetParameterValue(kCentreWidth, value); }
    void SetCentreProfile(float value) { SetParameterValue(kCentreProfile, value); }
    void SetPhaseWindow(float value) { SetParameterValue(kPhaseWindow, value); }
    void SetPhaseProfile(float value) { SetParameterValue(kPhaseProfile, value); }
    void SetEnableLifter(bool value) { SetParameterValue(kEnableLifter, value ? 1.0f : 0.0f); }
    void SetTrackLow(float value) { SetParameterValue(kTrackLow, value); }
    void SetTrackRange(float value) { SetParameterValue(kTrackRange, value); }
    void SetNodeWidth(float value) { SetParameterValue(kNodeWidth, value); }
    void SetLongNodes(float value) { SetParameterValue(kLongNodes, value); }
    void SetTrackNode(float value) { SetParameterValue(kTrackNode, value); }
    void SetShortNode(float value) { SetParameterValue(kShortNode, value); }

    // The form's values.
    bool Mode() const { return SwitchIsOn(values_[kMode]); }
    float Gain() const { return values_[kGain]; }
    bool EnableCentre() const { return SwitchIsOn(values_[kEnableCentre]); }
    float BassCutoff() const { return values_[kBassCutoff]; }
    float TrebleCutoff() const { return values_[kTrebleCutoff]; }
    float CentreWidth() const { return values_[kCentreWidth]; }
    float CentreProfile() const { return values_[kCentreProfile]; }
    float PhaseWindow() const { return values_[kPhaseWindow]; }
    float PhaseProfile() const { return values_[kPhaseProfile]; }
    bool EnableLifter() const { return SwitchIsOn(values_[kEnableLifter]); }
    float TrackLow() const { return values_[kTrackLow]; }
    float TrackRange() const { return values_[kTrackRange]; }
    float NodeWidth() const { return values_[kNodeWidth]; }
    float LongNodes() const { return values_[kLongNodes]; }
    float TrackNode() const { return values_[kTrackNode]; }
    float ShortNode() const { return values_[kShortNode]; }

    // The text the form shows for parameter Index: the entry of its list
    // ("" when no entry is picked), "on" or "off" for a check box.
    std::string ShownText(std::int32_t index) const;

    // Rebuilds the text of labLCDRange from the form's Track Low and Track
    // Range.
    void UpdateRangeLabel();

    // The connected effect (not owned), or null. Set by the effect when it
    // connects; the form itself never clears it.
    TEditedEffect* Effect() const { return effect_; }

    // TParameterView: the effect's road into the form (editor_link.cpp).
    void ConnectEffect(TEditedEffect* effect) override { effect_ = effect; }
    void DisconnectEffect(const TEditedEffect* effect) override {
        if (effect_ == effect) effect_ = nullptr;
    }
    void ShowParameter(const TEditedEffect& effect, std::int32_t index) override;

private:
    // Asks the connected effect to take the form's values.
    void ApplyToEffect();
    // The method switch that enables the list of parameter Index, or -1 for
    // the lists that no switch governs (Mode, Gain).
    static std::int32_t MethodSwitchOf(std::int32_t index);

    std::array<float, kParameterCount> values_{};
    // The control of each parameter: its list, or its check box.
    std::array<platform::TComboBox*, kParameterCount> lists_{};
    std::array<platform::TCheckBox*, kParameterCount> boxes_{};
    TEditedEffect* effect_ = nullptr;
};

}  // namespace kestrovan
