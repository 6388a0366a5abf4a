// The form layer's event rules, the same on both backends: natively on the
// plain objects, on Windows on real windows (inside a host window, when a
// display exists) where the state must also show in the windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_window.h"
#include "platform/forms.h"

namespace kestrovan::test {
namespace {

using platform::TCheckBox;
using platform::TComboBox;
using platform::TControl;
using platform::TLabel;

// Builds a small form with two lists, two check boxes, a label and a plain control, and drives it
// both as the program (SetItemIndex, SetChecked) and as the user (UserSelect, UserClick,
// PressTab). The handlers append the sender to one shared event log, so a test can check how many
// events have been raised and by whom. The fixture puts the form into a host window before showing
// it, and where real windows exist their state is compared with the objects' state.
class TTestForm : public platform::TForm {
public:
    TTestForm() {
        SetClientSize(300, 200);
        label = &Add<TLabel>();
        list = &Add<TComboBox>();
        box = &Add<TCheckBox>();
        // The plain control is created between the focusable ones, so the Tab test also proves
        // that it is passed over.
        plain = &Add<TControl>();
        second = &Add<TComboBox>();
        secondBox = &Add<TCheckBox>();
        label->SetBounds(4, 4, 40, 13);
        list->SetBounds(4, 20, 73, 21);
        list->SetItems({"a", "b", "c"});
        second->SetBounds(4, 50, 73, 21);
        second->SetItems({"x", "y"});
        box->SetBounds(100, 20, 169, 17);
        secondBox->SetBounds(100, 50, 169, 17);
        // The handlers capture this, so the form must stay at the address where it was built.
        for (TComboBox* l : {list, second}) l->OnChange = [this](TControl& sender) { events.push_back(&sender); };
        for (TCheckBox* b : {box, secondBox}) b->OnClick = [this](TControl& sender) { events.push_back(&sender); };
    }
    TLabel* label;
    TComboBox* list;
    TCheckBox* box;
    TControl* plain;
    TComboBox* second;
    TCheckBox* secondBox;
    std::vector<TControl*> events;
};

class FormLayer : public ::testing::Test {
protected:
    void SetUp() override {
        form.SetParentWindow(host.Get());
        form.SetVisible(true);
    }
    // On Windows with a display: what the control's window shows.
    static void ExpectWindowShows(const TComboBox& list) {
#ifdef _WIN32
        if (list.Handle() == nullptr) return;
        // CB_GETCURSEL answers -1 when nothing is selected, the same value ItemIndex uses, so the
        // two compare directly in that case too.
        EXPECT_EQ(SendMessageA(static_cast<HWND>(list.Handle()), CB_GETCURSEL, 0, 0), list.ItemIndex());
#else
        (void)list;
#endif
    }
    static void ExpectWindowShows(const TCheckBox& box) {
#ifdef _WIN32
        if (box.Handle() == nullptr) return;
        EXPECT_EQ(SendMessageA(static_cast<HWND>(box.Handle()), BM_GETCHECK, 0, 0) == BST_CHECKED, box.Checked());
        EXPECT_EQ(IsWindowEnabled(static_cast<HWND>(box.Handle())) != FALSE, box.Enabled());
#else
        (void)box;
#endif
    }

    // The host is declared before the form and so outlives it: the form is torn down while its
    // parent window still exists.
    THostWindow host;
    TTestForm form;
};

TEST_F(FormLayer, AListRaisesChangeForTheUsersPickOnly) {
    TComboBox& list = *form.list;
    struct Step {
        bool byUser;
        int index;
        int shown;
        std::size_t events;
    };
    // Each step starts from the state the one before it left, and the last column is the running
    // total of events. After the program selects 0, the user's pick of 5 must leave both the 0 and
    // the total of 1 as they are.
    const Step steps[] = {
        {false, 2, 2, 0},   // the program selects: no event
        {false, 2, 2, 0},   // the same again: nothing
        {false, 7, -1, 0},  // no such entry: none selected
        {true, 1, 1, 1},    // the user picks: shown, one event
        {false, 0, 0, 1},
        {true, 5, 0, 1},    // the user cannot pick what is not there
    };
    for (const Step& step : steps) {
        if (step.byUser) {
            list.UserSelect(step.index);
        } else {
            list.SetItemIndex(step.index);
        }
        EXPECT_EQ(list.ItemIndex(), step.shown) << (step.byUser ? "user " : "program ") << step.index;
        EXPECT_EQ(form.events.size(), step.events) << (step.byUser ? "user " : "program ") << step.index;
        ExpectWindowShows(list);
    }
    EXPECT_EQ(form.events.back(), &list);

    list.SetEnabled(false);
    // Entry 2 exists and is not the one shown, so the disabled state is all that can stop this
    // pick.
    list.UserSelect(2);
    EXPECT_EQ(list.ItemIndex(), 0) << "a disabled list takes no pick";
    EXPECT_EQ(form.events.size(), 1u);
}

TEST_F(FormLayer, ACheckBoxRaisesClickOnEveryChangeOfStateByProgramOrUser) {
    TCheckBox& box = *form.box;
    struct Step {
        bool byUser;
        bool value;  // for the program
        bool checked;
        std::size_t events;
    };
    // The totals run on from step to step: repeating a state adds nothing, while each real change
    // adds one, whoever makes it. The last step leaves the box unticked, so a click that got
    // through the disabled box below would show as a tick.
    const Step steps[] = {
        {false, false, false, 0},  // already unticked: nothing
        {false, true, true, 1},    // ticked by the program: a click
        {false, true, true, 1},
        {true, false, false, 2},   // the user's click flips it
        {true, false, true, 3},
        {false, false, false, 4},
    };
    for (const Step& step : steps) {
        if (step.byUser) {
            box.UserClick();
        } else {
            box.SetChecked(step.value);
        }
        EXPECT_EQ(box.Checked(), step.checked);
        EXPECT_EQ(form.events.size(), step.events);
        ExpectWindowShows(box);
    }
    box.SetEnabled(false);
    box.UserClick();
    EXPECT_FALSE(box.Checked()) << "a disabled box takes no click";
    box.SetChecked(true);
    EXPECT_EQ(form.events.size(), 5u) << "the program still can";
    ExpectWindowShows(box);
}

TEST_F(FormLayer, TabMovesThroughEnabledFocusableControlsInCreationOrderAndWraps) {
    // Five presses visit the four focusable controls and wrap to the first. The backward walk
    // starts from there, so its first step must wrap the other way, to the last one.
    const std::vector<TControl*> forward = {form.list, form.box, form.second, form.secondBox, form.list};
    for (TControl* expected : forward) {
        form.PressTab(false);
        EXPECT_EQ(form.FocusedControl(), expected);
    }
    const std::vector<TControl*> backward = {form.secondBox, form.second, form.box, form.list, form.secondBox};
    for (TControl* expected : backward) {
        form.PressTab(true);
        EXPECT_EQ(form.FocusedControl(), expected);
    }
    form.second->SetEnabled(false);
    // Focus is put just before the disabled list, so the next Tab would land on that list if it
    // were not skipped.
    form.FocusControl(*form.box);
    form.PressTab(false);
    EXPECT_EQ(form.FocusedControl(), form.secondBox) << "a disabled control is passed over";
    form.FocusControl(*form.label);
    EXPECT_EQ(form.FocusedControl(), form.secondBox) << "a label takes no focus";
}

TEST_F(FormLayer, PaintRaisesOnPaintOnceAndRepaintRequestsAreCounted) {
    int paints = 0;
    form.OnPaint = [&paints](platform::TForm&) { ++paints; };
    form.Paint();
#ifdef _WIN32
    PumpMessages();  // a shown window may also paint on its own
    EXPECT_GE(paints, 1);
#else
    EXPECT_EQ(paints, 1);
#endif
    // Two requests in a row must count as two, even though a window system may merge them into one
    // paint. The expected total also means that showing the form has not counted a request for
    // this control.
    form.plain->Invalidate();
    form.plain->Invalidate();
    EXPECT_EQ(form.plain->RepaintRequests(), 2);
}

}  // namespace
}  // namespace kestrovan::test
