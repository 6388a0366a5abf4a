// The editor unit: TKestrovanEditForm, the effect's window of settings for
// blind users. Every parameter has one drop-down list of plain-value entries
// (or one check box for the two method switches), reached with Tab in
// parameter order so a screen reader can speak each; a label spells out the
// tracked pitch range in note names and hertz.
//
// The form keeps its own copy of the 16 values. Each setter stores the exact
// value it is given, shows the nearest entry, and, once an effect is
// connected, hands all 16 values to the effect (which ignores them while it
// is itself pushing values into the form).
//
// Threads: the setters run on the thread of whoever calls them (the effect
// calls them from the host's parameter calls); the handlers run on the
// thread that serves the form's window. Nothing here locks.
#pragma once

#include <string>
#include <vector>

#include "platform/forms.h"

namespace kestrovan {

class TKestrovan;

class TKestrovanEditForm : public platform::TForm {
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

    // One setter per parameter, in parameter order.
    void SetMode(bool value);
    void SetGain(float value);
    void SetEnableCentre(bool value);
    void SetBassCutoff(float value);
    void SetTrebleCutoff(float value);
    void SetCentreWidth(float value);
    void SetCentreProfile(float value);
    void SetPhaseWindow(float value);
    void SetPhaseProfile(float value);
    void SetEnableLifter(bool value);
    void SetTrackLow(float value);
    void SetTrackRange(float value);
    void SetNodeWidth(float value);
    void SetLongNodes(float value);
    void SetTrackNode(float value);
    void SetShortNode(float value);

    // The form's values.
    bool Mode() const { return mode_; }
    float Gain() const { return gain_; }
    bool EnableCentre() const { return enableCentre_; }
    float BassCutoff() const { return bassCutoff_; }
    float TrebleCutoff() const { return trebleCutoff_; }
    float CentreWidth() const { return centreWidth_; }
    float CentreProfile() const { return centreProfile_; }
    float PhaseWindow() const { return phaseWindow_; }
    float PhaseProfile() const { return phaseProfile_; }
    bool EnableLifter() const { return enableLifter_; }
    float TrackLow() const { return trackLow_; }
    float TrackRange() const { return trackRange_; }
    float NodeWidth() const { return nodeWidth_; }
    float LongNodes() const { return longNodes_; }
    float TrackNode() const { return trackNode_; }
    float ShortNode() const { return shortNode_; }

    // Rebuilds the text of labLCDRange from the form's Track Low and Track
    // Range.
    void UpdateRangeLabel();

    // The connected effect (not owned), or null. Set by the effect when it
    // connects; the form itself never clears it.
    TKestrovan* Effect() const { return effect_; }
    void SetEffect(TKestrovan* effect) { effect_ = effect; }
    // Called by an effect that is being freed: the form forgets it, so that
    // no later change reaches freed memory.
    void DisconnectEffect(TKestrovan* effect) {
        if (effect_ == effect) effect_ = nullptr;
    }

    // The entry a list of Count entries shows for Value: Value * (Count - 1)
    // at extended precision, rounded to nearest with ties to even; -1 when
    // that is no entry (a value well outside 0..1, or not a number).
    static int ValueToEntry(float value, int count);
    // The value of entry Entry of a list of Count entries: Entry / (Count - 1)
    // at extended precision, rounded to a float.
    static float EntryToValue(int entry, int count);

private:
    void SetListValue(float& field, platform::TComboBox& list, float value);
    void SetMethodSwitch(bool& field, platform::TCheckBox& box, const std::vector<platform::TComboBox*>& lists,
                         bool value);
    void ApplyToEffect();

    bool mode_ = false;
    float gain_ = 0.0f;
    bool enableCentre_ = false;
    float bassCutoff_ = 0.0f;
    float trebleCutoff_ = 0.0f;
    float centreWidth_ = 0.0f;
    float centreProfile_ = 0.0f;
    float phaseWindow_ = 0.0f;
    float phaseProfile_ = 0.0f;
    bool enableLifter_ = false;
    float trackLow_ = 0.0f;
    float trackRange_ = 0.0f;
    float nodeWidth_ = 0.0f;
    float longNodes_ = 0.0f;
    float trackNode_ = 0.0f;
    float shortNode_ = 0.0f;
    TKestrovan* effect_ = nullptr;

    std::vector<platform::TComboBox*> centreLists_;
    std::vector<platform::TComboBox*> lifterLists_;
};

}  // namespace kestrovan
