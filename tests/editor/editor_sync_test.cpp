// The editor connected to an effect: the effect's values reach the form
// without flowing back, the user's changes reach the effect, and the range
// label spells out the tracked pitch range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "editor/edit_form.h"
#include "engine/effect.h"

namespace kestrovan::test {
namespace {

// Links an effect to its edit form and checks both directions: SetParameter on the effect must
// reach the form's lists, ticks and label, while UserSelect, UserClick and the form's setters must
// reach the effect's slots. StoreParameter writes a slot without telling the form, so tests plant
// a differing value with it and look afterwards whether the form's copy has overwritten it. The
// dirty flag is cleared before an action so that its later state can be put down to that action.
// The last two tests use no effect and check the pitch text by itself.
std::unique_ptr<TKestrovan> MakeEffect() {
    auto effect = std::make_unique<TKestrovan>();
    effect->Create();
    return effect;
}

// ItemIndex is negative when nothing is selected. Converted to size_t it would become a huge
// index, so that case gets a text of its own.
std::string Shown(const platform::TComboBox* list) {
    const int index = list->ItemIndex();
    return index < 0 ? "(none)" : list->Items()[static_cast<std::size_t>(index)];
}

// The form is declared after the effect and is therefore destroyed first. TearDown cuts the link
// while both still exist, so the effect is not left linked to a destroyed form.
class Connected : public ::testing::Test {
protected:
    void SetUp() override {
        effect->SetParamsDirty(0);
        effect->ConnectEditor(&form);
    }
    void TearDown() override { effect->UnlinkEditor(); }

    // The effect's 16 slots.
    std::vector<float> Slots() const {
        std::vector<float> slots;
        for (std::int32_t i = 0; i < kParameterCount; ++i) slots.push_back(effect->ParameterValue(i));
        return slots;
    }

    std::unique_ptr<TKestrovan> effect = MakeEffect();
    TKestrovanEditForm form;
};

TEST(EditorConnection, ConnectingShowsTheEffectsValuesAndChangesNothingInIt) {
    auto effect = MakeEffect();
    // Values such as 0.37 lie between two list entries. The gain list steps by 0.05, so it shows
    // "-6 db", the entry for 0.35, while Gain() and the effect's slot must keep 0.37.
    const float values[kParameterCount] = {0.7f, 0.37f, 0.2f, 0.5f, 0.125f, 1.0f, 0.0f, 0.3f,
                                           0.9f, 0.51f, 1.0f, 0.0f, 0.95f, 0.05f, 0.5f, 0.99f};
    for (std::int32_t i = 0; i < kParameterCount; ++i) effect->SetParameter(i, values[i]);
    effect->SetParamsDirty(0);

    TKestrovanEditForm form;
    effect->ConnectEditor(&form);
    EXPECT_EQ(form.Effect(), effect.get());
    EXPECT_FALSE(effect->UpdatingEditor());
    EXPECT_EQ(effect->GetParamsDirty(), 0) << "a connection stores nothing";
    for (std::int32_t i = 0; i < kParameterCount; ++i) EXPECT_EQ(effect->ParameterValue(i), values[i]) << i;

    EXPECT_TRUE(form.Mode());
    EXPECT_EQ(form.Gain(), 0.37f);
    EXPECT_FALSE(form.EnableCentre());
    EXPECT_EQ(form.PhaseWindow(), 0.3f);
    EXPECT_TRUE(form.EnableLifter());
    EXPECT_EQ(form.ShortNode(), 0.99f);
    const std::pair<const platform::TComboBox*, std::string> shown[] = {
        {form.cbMode, "Isolate"},     {form.cbGain, "-6 db"},         {form.cbBassCutoff, "200 Hz"},
        {form.cbTrebleCutoff, "3.2 KHz"}, {form.cbCentreWidth, "50%"},  {form.cbCentreProfile, "0: wide bottom, zero top"},
        {form.cbPhaseWindow, "Pi/8"}, {form.cbPhaseProfile, "9"},     {form.cbTrackLow, "C5"},
        {form.cbTrackRange, "1 Oct"}, {form.cbNodeWidth, "9"},  {form.cbLongNodes, "0db"},
        {form.cbTrackNode, "4: Suppress / +10db"}, {form.cbShortNode, "8: Invert / +20db"},
    };
    for (const auto& [list, entry] : shown) EXPECT_EQ(Shown(list), entry);
    EXPECT_FALSE(form.cbEnableCentre->Checked());
    EXPECT_FALSE(form.cbBassCutoff->Enabled());
    EXPECT_TRUE(form.cbEnableLifter->Checked());
    EXPECT_TRUE(form.cbTrackLow->Enabled());
    EXPECT_EQ(form.labLCDRange->Caption(), "C5 to C6 (523 to 1046 Hz)");
    effect->UnlinkEditor();
}

TEST_F(Connected, AHostChangeShowsInTheFormWithoutFlowingBack) {
    // A slot the form does not know of: a copy of the form's values into the
    // effect would overwrite it.
    effect->StoreParameter(kGain, 0.9f);
    effect->SetParamsDirty(0);

    // A tick set by the program raises OnClick just as a user's click does, so this push runs
    // through the same event as a user's change. If the form treated it as one, its own gain of
    // 0.5 would replace the 0.9 planted above.
    effect->SetParameter(kEnableCentre, 0.0f);
    EXPECT_FALSE(form.cbEnableCentre->Checked());
    EXPECT_FALSE(form.cbPhaseProfile->Enabled());
    EXPECT_EQ(effect->ParameterValue(kGain), 0.9f) << "the form's values did not flow back";
    EXPECT_FALSE(effect->UpdatingEditor());

    struct Case {
        std::int32_t index;
        float value;
        const platform::TComboBox* list;
        std::string entry;
    };
    // The cases run in order on one linked pair. Track low has nine steps, so 0.5 falls at 4.5 and
    // the list shows entry 4, "E3".
    const Case cases[] = {
        {kMode, 0.5f, form.cbMode, "Remove"},  // a switch is on above 0.5 only
        {kMode, 0.7f, form.cbMode, "Isolate"},
        {kTrackLow, 0.5f, form.cbTrackLow, "E3"},
        {kLongNodes, 0.3f, form.cbLongNodes, "2"},
    };
    for (const Case& c : cases) {
        effect->SetParameter(c.index, c.value);
        EXPECT_EQ(Shown(c.list), c.entry) << c.index << " = " << c.value;
        EXPECT_EQ(effect->ParameterValue(c.index), c.value) << "the effect keeps the exact value";
    }
    // The label is worked out from the exact value, not from the entry shown: 0.5 of three octaves
    // is 18 semitones above C2, which is F#3, although the list says E3.
    EXPECT_EQ(form.labLCDRange->Caption().substr(0, 8), "F#3 to E");
    EXPECT_EQ(effect->ParameterValue(kGain), 0.9f);
}

TEST_F(Connected, ASlotBeyondTheParametersChangesNothingInTheForm) {
    const std::string label = form.labLCDRange->Caption();
    const int gain = form.cbGain->ItemIndex();
    // 16 is the first index past the slots. The value 1.0 differs from the default gain of 0.5, so
    // a write that strayed into the gain would show.
    for (std::int32_t index : {16, 20, 31}) effect->SetParameter(index, 1.0f);
    EXPECT_EQ(form.cbGain->ItemIndex(), gain);
    EXPECT_EQ(form.labLCDRange->Caption(), label);
    EXPECT_EQ(form.Gain(), 0.5f);
}

TEST_F(Connected, AUserPickCopiesAllSixteenValuesAndSetsTheDirtyFlag) {
    effect->SetParameter(kGain, 0.37f);  // between two entries
    effect->SetParamsDirty(0);

    // Picking a mode copies the gain back too. The form must have remembered 0.37 itself, since a
    // value worked out from the entry shown would come back as 0.35.
    form.cbMode->UserSelect(1);  // "Isolate"
    EXPECT_EQ(effect->ParameterValue(kMode), 1.0f);
    EXPECT_NE(effect->GetParamsDirty(), 0);
    EXPECT_EQ(effect->ParameterValue(kGain), 0.37f) << "a value between entries travels back unchanged";
    std::vector<float> expected;
    for (const TParameterInfo& p : kParameters) expected.push_back(p.defaultValue);
    expected[kMode] = 1.0f;
    expected[kGain] = 0.37f;
    EXPECT_EQ(Slots(), expected);

    struct Pick {
        platform::TComboBox* list;
        int entry;
        std::int32_t index;
        float value;
    };
    form.cbEnableLifter->UserClick();  // its lists take picks only when enabled
    const Pick picks[] = {
        {form.cbGain, 14, kGain, 0.7f},  // "+8 db"
        {form.cbGain, 13, kGain, 0.65f}, // "+6 db"
        {form.cbTrackLow, 1, kTrackLow, 0.11111111f},
        {form.cbTrebleCutoff, 8, kTrebleCutoff, 1.0f},
    };
    // The floats are compared exactly, so an entry must convert to the very float of the literal:
    // entry 13 of 20 steps is 0.65f, entry 1 of 9 is 0.11111111f.
    for (const Pick& p : picks) {
        p.list->UserSelect(p.entry);
        EXPECT_EQ(effect->ParameterValue(p.index), p.value) << Shown(p.list);
    }
    // The range is still at its default of 0.25, which means 1.75 octaves or 21 semitones, and 21
    // semitones above E2 is C#4.
    EXPECT_EQ(form.labLCDRange->Caption(), "E2 to C#4 (82 to 277 Hz)");
}

TEST_F(Connected, ATickByTheUserStoresTheSwitchAndTheDerivedCutoffsFollow) {
    form.cbEnableLifter->UserClick();
    EXPECT_EQ(effect->ParameterValue(kEnableLifter), 1.0f);
    EXPECT_TRUE(form.cbShortNode->Enabled());
    // The centre is on by default, so this click turns it off and disables its cutoff list. The
    // second click below has to turn it on again before a pick can count.
    form.cbEnableCentre->UserClick();
    EXPECT_EQ(effect->ParameterValue(kEnableCentre), 0.0f);
    form.cbBassCutoff->UserSelect(0);  // disabled: the user cannot pick
    EXPECT_EQ(effect->ParameterValue(kBassCutoff), 0.25f);
    form.cbEnableCentre->UserClick();
    form.cbBassCutoff->UserSelect(8);  // "800 Hz"
    EXPECT_EQ(effect->ParameterValue(kBassCutoff), 1.0f);
    EXPECT_EQ(effect->BassCutoffHz(), 800.0f);
}

// The setter must not skip the copy when its own value is unchanged: the 0.9 planted here has to
// give way to the form's 0.2.
TEST_F(Connected, ASetterHandsEveryValueToTheEffectEvenWhenTheEntryStays) {
    effect->StoreParameter(kNodeWidth, 0.9f);  // unknown to the form
    effect->SetParamsDirty(0);
    form.SetGain(0.5f);  // the entry shown already
    EXPECT_EQ(effect->ParameterValue(kNodeWidth), 0.2f) << "the form's copy of every value went in";
    EXPECT_NE(effect->GetParamsDirty(), 0);
}

TEST_F(Connected, OnceTheLinkIsClearedTheFormNoLongerWritesTheEffect) {
    // The form still points at the effect after this, so that pointer alone must not be enough to
    // let a pick through. TearDown unlinks once more, so UnlinkEditor has to accept an effect with
    // no link.
    effect->UnlinkEditor();  // as the frame does when it closes the editor
    effect->SetParamsDirty(0);
    form.cbGain->UserSelect(0);
    EXPECT_EQ(effect->ParameterValue(kGain), 0.5f);
    EXPECT_EQ(effect->GetParamsDirty(), 0);
    EXPECT_EQ(form.Effect(), effect.get()) << "the form keeps its reference";
}

// The form is declared first so that it outlives the effect. Entry 3 of the gain list is 3 / 20 =
// 0.15, which the form must still record with no effect to write to.
TEST(EditorConnection, AnEffectFreedWhileConnectedIsForgottenByTheForm) {
    TKestrovanEditForm form;
    auto effect = MakeEffect();
    effect->ConnectEditor(&form);
    effect.reset();
    EXPECT_EQ(form.Effect(), nullptr);
    form.cbGain->UserSelect(3);  // reaches no freed effect
    EXPECT_EQ(form.Gain(), 0.15f);
}

TEST(RangeLabel, SpellsTheTrackedRangeInNotesAndWholeHertz) {
    struct Case {
        float trackLow;
        float trackRange;
        std::string text;
    };
    // Track low spans three octaves up from C2 at 65.4 Hz, and the range runs from one octave at 0
    // to four at 1. For 2/9 and 1/6 the low end is 8 semitones up, Ab2, and the high end 1.5
    // octaves above that, D4. Hertz are rounded to the nearest whole number, so 130.8 reads 131. A
    // value that overflows to infinity or is not a number gives question marks.
    const Case cases[] = {
        {0.0f, 0.0f, "C2 to C3 (65 to 131 Hz)"},
        {0.0f, 1.0f, "C2 to C6 (65 to 1046 Hz)"},
        {2.0f / 9, 1.0f / 6, "Ab2 to D4 (104 to 294 Hz)"},
        {4.0f / 9, 2.0f / 6, "E3 to E5 (165 to 659 Hz)"},
        {1.0f, 1.0f, "C5 to C9 (523 to 8371 Hz)"},
        {0.5f, 0.25f, "F#3 to Eb5 (185 to 622 Hz)"},
        {1e30f, 0.25f, "? to ? (? to ? Hz)"},
        {std::nanf(""), 0.0f, "? to ? (? to ? Hz)"},
    };
    TKestrovanEditForm form;
    for (const Case& c : cases) {
        form.SetTrackLow(c.trackLow);
        form.SetTrackRange(c.trackRange);
        EXPECT_EQ(form.labLCDRange->Caption(), c.text) << c.trackLow << ", " << c.trackRange;
    }
}

TEST(NoteNames, OfFrequencies) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float hertz;
        std::string name;
    };
    // The name is that of the nearest semitone: 870 Hz is closer to A5 at 880 than to the note
    // below. Octave numbers go on below zero, so 1 Hz, about eight octaves under C4, is C-4. Zero,
    // negative and vanishingly small input gives "0", while positive infinity and NaN give "?".
    const Case cases[] = {
        {440.0f, "A4"},   {261.63f, "C4"},  {65.4f, "C2"},    {27.5f, "A0"},     {870.0f, "A5"},
        {880.0f, "A5"},   {879.0f, "A5"},   {1000.0f, "B5"},  {466.16f, "Bb4"},  {184.98f, "F#3"},
        {622.19f, "Eb5"}, {277.18f, "C#4"}, {8371.2f, "C9"},  {1.0f, "C-4"},     {0.03f, "B-10"},
        {0.0f, "0"},      {1e-10f, "0"},    {-50.0f, "0"},    {-inf, "0"},       {inf, "?"},
        {std::nanf(""), "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(NoteName(c.hertz), c.name) << c.hertz;
}

}  // namespace
}  // namespace kestrovan::test
