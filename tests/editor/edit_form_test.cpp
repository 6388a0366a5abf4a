// The editor form on its own: entries, the value/entry translation, the
// defaults, the method switches, the layout and the order of its controls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "editor/edit_form.h"

namespace kestrovan::test {
namespace {

using platform::TComboBox;
using platform::TControl;

// GoogleTest builds a new fixture object for each TEST_F, so every test starts from a form in its
// default state and may change it without affecting the others.
class EditForm : public ::testing::Test {
protected:
    TKestrovanEditForm form;
};

// The list pointer is borrowed from the form passed to AllLists, so a ListEntries must not outlive
// that form.
struct ListEntries {
    TComboBox* list;
    std::vector<std::string> entries;
};

// The position of a text in its row is the entry number, and the length of the row fixes the step
// between values: 21 gains give steps of 1/20. The translation test below walks these same rows,
// so an entry added or moved here changes what it expects too. The two check boxes have no row.
std::vector<ListEntries> AllLists(TKestrovanEditForm& f) {
    const std::vector<std::string> profile = {"0: wide bottom, zero top", "1", "2", "3", "4", "5: uniformly wide",
                                              "6", "7", "8", "9", "10: zero bottom, wide top"};
    // Nine entries, so a step is 1/8 and the labelled middle entry, 4, stands for exactly 0.5.
    const std::vector<std::string> depth = {"0db", "1", "2", "3", "4: Suppress / +10db", "5", "6", "7",
                                            "8: Invert / +20db"};
    return {
        {f.cbMode, {"Remove", "Isolate"}},
        {f.cbGain, {"-20 db", "-18 db", "-16 db", "-14 db", "-12 db", "-10 db", "-8 db", "-6 db", "-4 db", "-2 db",
                    "0 db", "+2 db", "+4 db", "+6 db", "+8 db", "+10 db", "+12 db", "+14 db", "+16 db", "+18 db",
                    "+20 db"}},
        {f.cbBassCutoff, {"50 Hz", "80 Hz", "100 Hz", "160 Hz", "200 Hz", "320 Hz", "400 Hz", "640 Hz", "800 Hz"}},
        {f.cbTrebleCutoff,
         {"2 KHz", "3.2 KHz", "4 KHz", "6.4 KHz", "8 KHz", "12.8 KHz", "16 KHz", "25.6 KHz", "Off"}},
        {f.cbCentreWidth, {"0%", "5%", "10%", "15%", "20%", "25%", "30%", "35%", "40%", "45%", "50%"}},
        {f.cbCentreProfile, profile},
        {f.cbPhaseWindow, {"0", "Pi/16", "Pi/8", "3Pi/16", "Pi/4", "5Pi/16", "3Pi/8", "7Pi/16", "Pi/2"}},
        {f.cbPhaseProfile, profile},
        {f.cbTrackLow, {"C2", "E2", "Ab2", "C3", "E3", "Ab3", "C4", "E4", "Ab4", "C5"}},
        {f.cbTrackRange, {"1 Oct", "1.5 Oct", "2 Oct", "2.5 Oct", "3 Oct", "3.5 Oct", "4 Oct"}},
        {f.cbNodeWidth, {"0: Min", "1", "2", "3", "4", "5: Medium", "6", "7", "8", "9", "10: max"}},
        {f.cbLongNodes, depth},
        {f.cbTrackNode, depth},
        {f.cbShortNode, depth},
    };
}

TEST_F(EditForm, EveryListHasItsFixedEntriesAndTheHintDepth) {
    for (const ListEntries& l : AllLists(form)) {
        EXPECT_EQ(l.list->Items(), l.entries) << l.entries.front();
        EXPECT_EQ(l.list->Hint(), "Depth");
        EXPECT_EQ(l.list->ItemHeight(), 13);
    }
}

// The expected entry is value * (count - 1), rounded to the nearest integer, with ties going to
// the even one. The functions under test are free functions, so this test needs no form.
TEST(EditFormTranslation, ValueToEntryRoundsAtExtendedPrecisionTiesToEven) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int count;
        int entry;
    };
    // Values such as 0.25 and 0.375 are exact in binary, so their products are true ties: 0.375 *
    // 20 = 7.5 goes up to 8, while 0.75 * 6 = 4.5 goes down to 4. For 0.025f, a product rounded to
    // float would be exactly 0.5 and give 0; only the wider product stays above the tie and gives
    // 1. The range is judged after rounding: 1.02 * 20 = 20.4 still gives entry 20, but 1.5 * 8 =
    // 12 is past the last entry, 8, and gives -1.
    const Case cases[] = {
        {0.5f, 10, 4},      // 4.5: the even neighbour
        {0.25f, 7, 2},      // 1.5
        {0.75f, 7, 4},      // 4.5
        {0.125f, 21, 2},    // 2.5
        {0.375f, 21, 8},    // 7.5
        {0.0625f, 9, 0},    // 0.5
        {0.1875f, 9, 2},    // 1.5
        {0.25f, 11, 2},     // 2.5
        {0.75f, 11, 8},     // 7.5
        {0.37f, 21, 7},     // 7.4
        // The float nearest 0.025 lies above it, so the product is above
        // the midpoint 0.5.
        {0.025f, 21, 1},
        {0.6f, 9, 5},       // 4.8
        {1.0f, 9, 8},
        {0.0f, 2, 0},
        {-0.02f, 21, 0},    // -0.4 rounds to entry 0
        {1.02f, 21, 20},
        {-0.5f, 21, -1},    // no such entry
        {1.5f, 9, -1},
        {1e30f, 9, -1},
        {inf, 9, -1},
        {std::nanf(""), 9, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValueToEntry(c.value, c.count), c.entry) << c.value << " of " << c.count;
    }
}

// Also checks the round trip: the value of each entry must lead back to the same entry, or a list
// would jump after the user's choice. Each list has at least two entries, so n - 1 is never zero.
TEST_F(EditForm, EntryToValueIsTheEntryOverTheLastIndexAsAFloat) {
    for (const ListEntries& l : AllLists(form)) {
        const int n = l.list->ItemCount();
        for (int i = 0; i < n; ++i) {
            const float value = EntryToValue(i, n);
            EXPECT_EQ(value, static_cast<float>(static_cast<long double>(i) / (n - 1))) << l.entries[i];
            EXPECT_EQ(ValueToEntry(value, n), i) << l.entries[i];
        }
    }
    // Fixed results beside the formula above, so that an error shared by the test and the form
    // would still show: 1/9, 14/20 and 13/20.
    EXPECT_EQ(EntryToValue(1, 10), 0.11111111f);
    EXPECT_EQ(EntryToValue(14, 21), 0.7f);
    EXPECT_EQ(EntryToValue(13, 21), 0.65f);
}

TEST_F(EditForm, FormCreateShowsTheDefaults) {
    EXPECT_EQ(form.Caption(), "Kestrovan");
    EXPECT_EQ(form.labTitle->Caption(), "Kestrovan V2.0 (edition for the blind)");
    EXPECT_EQ(form.ClientWidth(), 616);
    EXPECT_EQ(form.ClientHeight(), 260);
    EXPECT_EQ(form.Left(), 0);
    EXPECT_EQ(form.Top(), 0);
    EXPECT_EQ(form.Effect(), nullptr);

    struct Shown {
        TComboBox* list;
        std::string entry;
        bool enabled;
    };
    // Some defaults fall between two entries, and the list shows the rounded one: track low 0.5 *
    // 9 = 4.5 shows entry 4, "E3"; track range 0.25 * 6 = 1.5 shows entry 2, "2 Oct"; phase window
    // 0.6 * 8 = 4.8 shows entry 5, "5Pi/16".
    const Shown shown[] = {
        {form.cbMode, "Remove", true},      {form.cbGain, "0 db", true},
        {form.cbBassCutoff, "100 Hz", true}, {form.cbTrebleCutoff, "Off", true},
        {form.cbCentreWidth, "10%", true},  {form.cbCentreProfile, "6", true},
        {form.cbPhaseWindow, "5Pi/16", true}, {form.cbPhaseProfile, "6", true},
        {form.cbTrackLow, "E3", false},     {form.cbTrackRange, "2 Oct", false},
        {form.cbNodeWidth, "2", false},     {form.cbLongNodes, "2", false},
        {form.cbTrackNode, "2", false},     {form.cbShortNode, "2", false},
    };
    for (const Shown& s : shown) {
        // Must be an ASSERT: an index of -1 cast to size_t on the next line would read far outside
        // the items.
        ASSERT_GE(s.list->ItemIndex(), 0) << s.entry;
        EXPECT_EQ(s.list->Items()[static_cast<std::size_t>(s.list->ItemIndex())], s.entry);
        EXPECT_EQ(s.list->Enabled(), s.enabled) << s.entry;
    }
    EXPECT_TRUE(form.cbEnableCentre->Checked());
    EXPECT_FALSE(form.cbEnableLifter->Checked());
    // The label agrees with the exact values, not with the shown "E3" and "2 Oct". Half of the 36
    // semitones from C2 to C5 is 18, which is F#3; a quarter of the way from 1 to 4 octaves is
    // 1.75 octaves, 21 semitones higher, which is Eb5.
    EXPECT_EQ(form.labLCDRange->Caption(), "F#3 to Eb5 (185 to 622 Hz)");

    // The form holds the exact defaults, not the entries' values.
    EXPECT_EQ(form.Gain(), 0.5f);
    // The shown entry "E3" would be 4/9, about 0.444, so reading the value back from the list
    // would fail here.
    EXPECT_EQ(form.TrackLow(), 0.5f);
    EXPECT_EQ(form.TrackRange(), 0.25f);
    EXPECT_EQ(form.PhaseWindow(), 0.6f);
    EXPECT_TRUE(form.EnableCentre());
    EXPECT_FALSE(form.EnableLifter());
}

TEST_F(EditForm, ASetterKeepsItsExactValueAndShowsTheNearestEntry) {
    // 0.37 * 20 = 7.4 shows entry 7, whose own value is 0.35; the getter must still return 0.37.
    form.SetGain(0.37f);
    EXPECT_EQ(form.Gain(), 0.37f);
    EXPECT_EQ(form.cbGain->ItemIndex(), 7) << "-6 db";
    // 3.0 * 8 = 24 lies past the last entry, 8. The form neither clamps nor refuses the value: it
    // keeps it and leaves the list without a selection.
    form.SetTrebleCutoff(3.0f);
    EXPECT_EQ(form.TrebleCutoff(), 3.0f);
    EXPECT_EQ(form.cbTrebleCutoff->ItemIndex(), -1) << "no entry for a value far outside 0..1";
    form.SetMode(true);
    EXPECT_EQ(form.cbMode->ItemIndex(), 1);
}

TEST_F(EditForm, TheMethodSwitchesEnableAndDisableTheirListsOnly) {
    // Pairs a check box with its setter and with the lists it governs, so both methods run through
    // the same steps.
    struct Switch {
        platform::TCheckBox* box;
        void (TKestrovanEditForm::*set)(bool);
        std::vector<TComboBox*> lists;
    };
    const Switch switches[] = {
        {form.cbEnableCentre, &TKestrovanEditForm::SetEnableCentre,
         {form.cbBassCutoff, form.cbTrebleCutoff, form.cbCentreWidth, form.cbCentreProfile, form.cbPhaseWindow,
          form.cbPhaseProfile}},
        {form.cbEnableLifter, &TKestrovanEditForm::SetEnableLifter,
         {form.cbTrackLow, form.cbTrackRange, form.cbNodeWidth, form.cbLongNodes, form.cbTrackNode,
          form.cbShortNode}},
    };
    for (const Switch& s : switches) {
        // Taken before any switching, as the reference for every later state.
        std::vector<int> entries;
        for (TComboBox* list : s.lists) entries.push_back(list->ItemIndex());
        for (bool on : {true, false, true, false}) {
            // A click toggles the box, so it is made only when the state differs. The setter that
            // follows then asks for the state already reached, which must change nothing.
            if (s.box->Checked() != on) s.box->UserClick();  // as the user does
            (form.*s.set)(on);                               // as the effect does
            for (std::size_t i = 0; i < s.lists.size(); ++i) {
                EXPECT_EQ(s.lists[i]->Enabled(), on);
                EXPECT_EQ(s.lists[i]->ItemIndex(), entries[i]) << "a disabled list keeps its entry";
            }
        }
    }
    // Both methods were last switched off, so this is the state in which a label could have been
    // disabled along with its list.
    for (TControl* control : form.Controls()) {
        if (!control->TabStop()) {
            EXPECT_TRUE(control->Enabled()) << "labels stay enabled";
        }
    }
    EXPECT_EQ(form.CentreWidth(), 0.2f) << "and the form keeps its values";
}

TEST_F(EditForm, EachPaintRequestsOneRepaintOfEveryParameterControl) {
    const std::vector<TControl*> parameters = form.ParameterControls();
    // The request counts add up over the paints, so equality with the paint number shows one
    // request per paint and none before the first.
    for (int paints = 1; paints <= 2; ++paints) {
        form.FormPaint(form);
        for (TControl* control : parameters) EXPECT_EQ(control->RepaintRequests(), paints);
    }
    EXPECT_EQ(form.labTitle->RepaintRequests(), 0);
}

TEST_F(EditForm, ControlsSitWhereTheLayoutPutsThem) {
    struct Place {
        TControl* control;
        int left, top, width, height;
    };
    // Rows are 24 pixels apart, and a label's top is 2 pixels below that of the list beside it.
    const Place places[] = {
        {form.labTitle, 7, 8, 468, 13},        {form.Label3, 16, 64, 27, 13},
        {form.cbMode, 56, 62, 73, 21},         {form.Label8, 16, 88, 22, 13},
        {form.cbGain, 56, 86, 73, 21},         {form.cbEnableCentre, 168, 64, 169, 17},
        {form.Label4, 168, 88, 54, 13},        {form.cbBassCutoff, 265, 86, 73, 21},
        {form.Label1, 168, 112, 61, 13},       {form.cbTrebleCutoff, 265, 110, 73, 21},
        {form.Label5, 168, 136, 62, 13},       {form.cbCentreWidth, 265, 134, 73, 21},
        {form.Label2, 168, 160, 63, 13},       {form.cbCentreProfile, 265, 158, 73, 21},
        {form.Label6, 168, 184, 72, 13},       {form.cbPhaseWindow, 265, 182, 73, 21},
        {form.Label7, 168, 208, 62, 13},       {form.cbPhaseProfile, 265, 206, 73, 21},
        {form.cbEnableLifter, 376, 64, 169, 17}, {form.Label9, 376, 88, 51, 13},
        {form.cbTrackLow, 473, 86, 73, 21},    {form.Label12, 376, 112, 63, 13},
        {form.cbTrackRange, 473, 110, 73, 21}, {form.labLCDRange, 376, 136, 136, 13},
        {form.Label10, 376, 160, 57, 13},      {form.cbNodeWidth, 473, 158, 73, 21},
        {form.Label13, 376, 184, 58, 13},      {form.cbLongNodes, 473, 182, 73, 21},
        {form.Label11, 376, 208, 57, 13},      {form.cbTrackNode, 473, 206, 73, 21},
        {form.Label14, 376, 232, 54, 13},      {form.cbShortNode, 473, 230, 73, 21},
    };
    // Without equal sizes, a control missing from the table would go unchecked.
    ASSERT_EQ(form.Controls().size(), std::size(places));
    for (const Place& p : places) {
        EXPECT_EQ(p.control->Left(), p.left);
        EXPECT_EQ(p.control->Top(), p.top);
        EXPECT_EQ(p.control->Height(), p.height);
        // A label's width follows its text on the Windows backend, measured
        // in whatever font stands in for the design font there.
        if (p.control->TabStop() || !form.HandleAllocated()) {
            EXPECT_EQ(p.control->Width(), p.width);
        }
    }
    EXPECT_EQ(form.cbEnableCentre->Caption(), "Enable Center Channel Method");
    EXPECT_EQ(form.cbEnableLifter->Caption(), "Enable Cepstral Lifter Method");
    EXPECT_TRUE(form.cbEnableCentre->CaptionLeft());
    EXPECT_TRUE(form.cbEnableLifter->CaptionLeft());
}

// Each label right before the list it names, and the parameter controls in
// parameter order, which makes Tab follow the parameters.
TEST_F(EditForm, WindowOrderPutsEachLabelBeforeItsListAndTheParametersInOrder) {
    const std::vector<TControl*> order = {
        form.labTitle, form.Label3,         form.cbMode,          form.Label8,       form.cbGain,
        form.cbEnableCentre, form.Label4,   form.cbBassCutoff,    form.Label1,       form.cbTrebleCutoff,
        form.Label5,   form.cbCentreWidth,  form.Label2,          form.cbCentreProfile, form.Label6,
        form.cbPhaseWindow, form.Label7,    form.cbPhaseProfile,  form.cbEnableLifter, form.Label9,
        form.cbTrackLow, form.Label12,      form.cbTrackRange,    form.labLCDRange,  form.Label10,
        form.cbNodeWidth, form.Label13,     form.cbLongNodes,     form.Label11,      form.cbTrackNode,
        form.Label14,  form.cbShortNode};
    // Compares pointers, so the very same controls must stand in this order, labels included.
    EXPECT_EQ(form.Controls(), order);
    // Dropping the controls without a tab stop must leave exactly ParameterControls(), which ties
    // the window order to the parameter order.
    std::vector<TControl*> tabStops;
    for (TControl* control : form.Controls()) {
        if (control->TabStop()) tabStops.push_back(control);
    }
    EXPECT_EQ(tabStops, form.ParameterControls());
}

TEST_F(EditForm, TabFollowsTheParameterOrderOverTheEnabledControls) {
    // The lifter is off by default and Tab passes over disabled lists, so it is switched on to
    // bring all the parameter controls into the round.
    form.SetEnableLifter(true);
    const std::vector<TControl*> parameters = form.ParameterControls();
    // Runs one step more than there are controls: the first Tab, with nothing focused yet, lands
    // on the first control, and the extra one must wrap round to it again.
    for (std::size_t i = 0; i <= parameters.size(); ++i) {
        form.PressTab(false);
        EXPECT_EQ(form.FocusedControl(), parameters[i % parameters.size()]) << i;
    }
    // Focus is on the first control here, so the first Shift+Tab must wrap to the last. The
    // condition compares before it decrements, which lets the unsigned index reach 0 and stop.
    for (std::size_t i = parameters.size(); i-- > 0;) {
        form.PressTab(true);
        EXPECT_EQ(form.FocusedControl(), parameters[i]) << i;
    }
    form.SetEnableLifter(false);
    form.FocusControl(*form.cbEnableLifter);
    form.PressTab(false);
    EXPECT_EQ(form.FocusedControl(), form.cbMode) << "past the disabled lifter lists, round to the first";
}

TEST_F(EditForm, ABoxTickedByTheProgramComesBackThroughItsClickEvent) {
    int clicks = 0;
    // The form's own handler is kept and called from the replacement, so the form still reacts to
    // the click while the test counts it.
    const platform::TNotifyEvent handler = form.cbEnableCentre->OnClick;
    form.cbEnableCentre->OnClick = [&](TControl& sender) {
        ++clicks;
        handler(sender);
    };
    // The box is ticked by default, so this is a real change and must raise exactly one click.
    form.SetEnableCentre(false);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(form.EnableCentre());
    form.SetEnableCentre(false);
    EXPECT_EQ(clicks, 1) << "no change of state, no click";
}

}  // namespace
}  // namespace kestrovan::test
