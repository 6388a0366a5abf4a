// The form layer: the windows of the editor as the frame and the editor see
// them. A form is a window object that can be shown or hidden, embedded into
// a host's native window, placed and sized; it owns its child controls and
// lists them in creation order, which is also their window order and the
// order in which Tab moves between those that take focus.
//
// One interface, two backends chosen at build time:
//   forms_headless.cpp  plain objects (the native library and the tests);
//   forms_win32.cpp     real windows and standard controls (the Windows DLL).
// Every property below is held in the object on both backends; the Win32
// backend mirrors it into the control's window and takes the user's changes
// back from the window's notifications. The event rules are the same on
// both, and live in this header:
//   - a list raises OnChange when the user picks an entry, never when the
//     program selects one;
//   - a check box raises OnClick on every change of its state, the user's
//     or the program's (as a click would);
//   - Tab and Shift+Tab move the focus to the next or previous enabled
//     control that takes focus, in creation order, wrapping around. The form
//     does this itself: the host runs the message loop and need not hand
//     dialog keys to the form.
//
// The Win32 look is fixed: the button-face colour, "MS Sans Serif" with a
// character height of 11 pixels, layout in pixels with no scaling. A form
// whose parent is a window becomes a borderless child of it; a form with no
// parent, or with a parent that is no window, gets a hidden message-only
// window, so it still has a handle.
//
// Threads: a form and its controls belong to the thread that made them; all
// calls come from that thread (the host's user-interface thread).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/form_types.h"

namespace kestrovan::platform {

class TControl;
struct TNativeBackend;

// An event handler, given the object that raised the event.
using TNotifyEvent = std::function<void(TControl& sender)>;
using TFormEvent = std::function<void(TForm& sender)>;

// A child control of a form. A plain TControl has no window of its own.
class TControl {
public:
    explicit TControl(TForm& owner) : TControl(owner, Kind::Plain, false) {}
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    TForm& Owner() const { return owner_; }

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBounds(int left, int top, int width, int height);

    bool Enabled() const { return enabled_; }
    // A disabled control keeps its state but takes no input and no focus.
    void SetEnabled(bool enabled);

    // Whether the control takes the focus (and so a place in the Tab order).
    bool TabStop() const { return tabStop_; }
    bool Focused() const;

    // The tooltip text of this control itself; empty shows none.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);

    // Asks for the control to be repainted.
    void Invalidate();
    // Repaint requests made so far.
    int RepaintRequests() const { return repaintRequests_; }

    // The control's own window; null headless, for a plain control, or while
    // the form has no window.
    NativeWindow Handle() const { return window_; }

protected:
    enum class Kind : unsigned char { Plain, Label, ComboBox, CheckBox };
    TControl(TForm& owner, Kind kind, bool tabStop) : owner_(owner), kind_(kind), tabStop_(tabStop) {}
    // False once the form is being destroyed: no event reaches a handler then.
    bool EventsLive() const;

private:
    friend class TForm;
    friend struct TNativeBackend;
    void NativeBoundsChanged();
    void NativeEnabledChanged();
    void NativeHintChanged();
    void NativeInvalidate();

    TForm& owner_;
    Kind kind_;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool enabled_ = true;
    bool tabStop_;
    std::string hint_;
    int repaintRequests_ = 0;
    NativeWindow window_ = nullptr;
    void* nativeProc_ = nullptr;  // the window's own procedure, when subclassed
};

// A text that the program sets. The Win32 label sizes its width to its text.
class TLabel : public TControl {
public:
    explicit TLabel(TForm& owner) : TControl(owner, Kind::Label, false) {}

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

private:
    friend struct TNativeBackend;
    void NativeCaptionChanged();
    std::string caption_;
};

// A drop-down list of fixed entries: the user can only pick an entry.
class TComboBox : public TControl {
public:
    explicit TComboBox(TForm& owner) : TControl(owner, Kind::ComboBox, true) {}

    void SetItems(std::vector<std::string> items);
    const std::vector<std::string>& Items() const { return items_; }
    int ItemCount() const { return static_cast<int>(items_.size()); }

    // The selected entry, or -1 for none.
    int ItemIndex() const { return itemIndex_; }
    // Selects an entry from the program: raises no OnChange. An index
    // outside the entries selects none.
    void SetItemIndex(int index);

    // Height of one entry of the dropped list, in pixels.
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);

    TNotifyEvent OnChange;

    // What the user's pick of an entry does: the list shows it and raises
    // OnChange. Nothing happens on a disabled list or for an index outside
    // the entries. (Tests act as the user through it; on Win32 it goes
    // through the window's own notification.)
    void UserSelect(int index);

private:
    friend struct TNativeBackend;
    void NativeItemsChanged();
    void NativeItemIndexChanged();
    void NativeItemHeightChanged();
    void NativeUserSelect(int index);
    // The user's pick has reached the list: show it, raise OnChange.
    void UserSelected(int index);

    std::vector<std::string> items_;
    int itemIndex_ = -1;
    int itemHeight_ = 13;
};

class TCheckBox : public TControl {
public:
    explicit TCheckBox(TForm& owner) : TControl(owner, Kind::CheckBox, true) {}

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // Caption left of the box (true) or right of it.
    bool CaptionLeft() const { return captionLeft_; }
    void SetCaptionLeft(bool left);

    bool Checked() const { return checked_; }
    // Ticks or unticks the box from the program; a change of state raises
    // OnClick at once, before this returns.
    void SetChecked(bool checked);

    TNotifyEvent OnClick;

    // What the user's click does: the state flips and OnClick is raised.
    // Nothing happens on a disabled box.
    void UserClick();

private:
    friend struct TNativeBackend;
    void NativeCaptionChanged();
    void NativeCheckedChanged();
    void NativeUserClick();
    // The user's click has reached the box, leaving it in state Checked.
    void UserClicked(bool checked);

    std::string caption_;
    bool captionLeft_ = false;
    bool checked_ = false;
};

class TForm {
public:
    // A form made with no owner: it lives until it is deleted.
    TForm();
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    // Embeds the form into Parent as a child window (null: none).
    void SetParentWindow(NativeWindow parent);
    NativeWindow ParentWindow() const { return parent_; }

    int Left() const { return left_; }
    int Top() const { return top_; }
    void SetLeft(int left);
    void SetTop(int top);

    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientSize(int width, int height);

    // The window text.
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    // The form's native window, made on first request (or when the form is
    // first shown), with the windows of all its controls.
    NativeWindow Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }

    // Direct child controls, in creation order.
    const std::vector<TControl*>& Controls() const { return controls_; }

    // Raised whenever the form paints, after the platform has drawn its
    // background and labels.
    TFormEvent OnPaint;
    // Paints the form now (tests act as the platform through it).
    void Paint();

    // The control that has the keyboard focus, or null.
    TControl* FocusedControl() const { return focused_; }
    // Gives Control the focus, when it takes focus and is enabled.
    void FocusControl(TControl& control);
    // What Tab (Shift false) and Shift+Tab (Shift true) do.
    void PressTab(bool shift);

protected:
    // Makes a child control owned by this form.
    template <class Control, class... Args>
    Control& Add(Args&&... args) {
        owned_.push_back(std::make_unique<Control>(*this, std::forward<Args>(args)...));
        auto& control = static_cast<Control&>(*owned_.back());
        controls_.push_back(&control);
        if (handle_ != nullptr) NativeCreateControl(control);
        return control;
    }

private:
    friend class TControl;
    friend struct TNativeBackend;
    void NativeCreateControl(TControl& control);
    void NativeDestroy();
    void NativeVisibleChanged();
    void NativeEnabledChanged();
    void NativeParentChanged();
    void NativePositionChanged();
    void NativeCaptionChanged();
    void NativePaint();
    void NativeFocus(TControl& control);
    NativeWindow NativeCreate();

    bool visible_ = false;
    bool enabled_ = true;
    bool destroying_ = false;  // no events reach handlers once set
    NativeWindow parent_ = nullptr;
    NativeWindow handle_ = nullptr;
    void* native_ = nullptr;  // backend state (fonts, tooltip) of the window
    int left_ = 0;
    int top_ = 0;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    std::string caption_;
    TControl* focused_ = nullptr;
    std::vector<TControl*> controls_;
    std::vector<std::unique_ptr<TControl>> owned_;
};

// The body of an editor class reference (TFormClass): a new Form.
template <class Form>
TForm* MakeForm() {
    return new Form();
}

// ---- The behaviour both backends share -------------------------------------

inline TControl::~TControl() {
    if (owner_.focused_ == this) owner_.focused_ = nullptr;
}

inline void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    NativeBoundsChanged();
}

inline void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    NativeEnabledChanged();
}

inline bool TControl::EventsLive() const { return !owner_.destroying_; }

inline bool TControl::Focused() const { return owner_.focused_ == this; }

inline void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    NativeHintChanged();
}

inline void TControl::Invalidate() {
    ++repaintRequests_;
    NativeInvalidate();
}

inline void TLabel::SetCaption(const std::string& caption) {
    caption_ = caption;
    NativeCaptionChanged();
}

inline void TComboBox::SetItems(std::vector<std::string> items) {
    items_ = std::move(items);
    itemIndex_ = -1;
    NativeItemsChanged();
}

inline void TComboBox::SetItemIndex(int index) {
    if (index < 0 || index >= ItemCount()) index = -1;
    if (index == itemIndex_) return;
    itemIndex_ = index;
    NativeItemIndexChanged();
}

inline void TComboBox::SetItemHeight(int height) {
    itemHeight_ = height;
    NativeItemHeightChanged();
}

inline void TComboBox::UserSelect(int index) {
    if (!Enabled() || index < 0 || index >= ItemCount()) return;
    NativeUserSelect(index);
}

inline void TComboBox::UserSelected(int index) {
    itemIndex_ = index < 0 || index >= ItemCount() ? -1 : index;
    if (OnChange && EventsLive()) OnChange(*this);
}

inline void TCheckBox::SetCaption(const std::string& caption) {
    caption_ = caption;
    NativeCaptionChanged();
}

inline void TCheckBox::SetCaptionLeft(bool left) {
    captionLeft_ = left;
    NativeCaptionChanged();
}

inline void TCheckBox::SetChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    NativeCheckedChanged();
    if (OnClick && EventsLive()) OnClick(*this);
}

inline void TCheckBox::UserClick() {
    if (!Enabled()) return;
    NativeUserClick();
}

inline void TCheckBox::UserClicked(bool checked) {
    checked_ = checked;
    if (OnClick && EventsLive()) OnClick(*this);
}

inline void TForm::SetVisible(bool visible) {
    visible_ = visible;
    NativeVisibleChanged();
}

inline void TForm::SetEnabled(bool enabled) {
    enabled_ = enabled;
    NativeEnabledChanged();
}

inline void TForm::SetParentWindow(NativeWindow parent) {
    parent_ = parent;
    NativeParentChanged();
}

inline void TForm::SetLeft(int left) {
    left_ = left;
    NativePositionChanged();
}

inline void TForm::SetTop(int top) {
    top_ = top;
    NativePositionChanged();
}

inline void TForm::SetClientSize(int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
    NativePositionChanged();
}

inline void TForm::SetCaption(const std::string& caption) {
    caption_ = caption;
    NativeCaptionChanged();
}

inline NativeWindow TForm::Handle() {
    if (handle_ == nullptr) handle_ = NativeCreate();
    return handle_;
}

inline void TForm::Paint() { NativePaint(); }

inline void TForm::FocusControl(TControl& control) {
    if (!control.TabStop() || !control.Enabled() || &control.Owner() != this) return;
    focused_ = &control;
    NativeFocus(control);
}

inline void TForm::PressTab(bool shift) {
    const int count = static_cast<int>(controls_.size());
    int at = -1;
    for (int i = 0; i < count; ++i) {
        if (controls_[static_cast<std::size_t>(i)] == focused_) at = i;
    }
    if (at < 0) at = shift ? 0 : count - 1;  // start before the first / after the last
    for (int step = 1; step <= count; ++step) {
        const int i = ((shift ? at - step : at + step) % count + count) % count;
        TControl& next = *controls_[static_cast<std::size_t>(i)];
        if (next.TabStop() && next.Enabled()) {
            FocusControl(next);
            return;
        }
    }
}

}  // namespace kestrovan::platform
