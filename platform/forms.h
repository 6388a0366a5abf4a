// The form layer: the windows of the editor as the frame and the editor see
// them. A form is a top-level window object that can be shown or hidden,
// embedded into a host's native window, placed and sized; it owns its child
// controls and lists them in creation order, which is also the tab order.
//
// One interface, two backends chosen at build time: a headless one (plain
// objects, for the native library and the tests) and a Win32 one (real
// windows and standard controls, in the Windows DLL).
#pragma once

#include <memory>
#include <vector>

namespace kestrovan::platform {

// A native window handle (HWND on Windows); an opaque token headless.
using NativeWindow = void*;

class TForm;

// A child control of a form.
class TControl {
public:
    explicit TControl(TForm& owner);
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    TForm& Owner() const { return owner_; }

    // Asks for the control to be repainted.
    void Invalidate();
    // Repaint requests made so far (what the headless backend can observe).
    int RepaintRequests() const { return repaintRequests_; }

private:
    TForm& owner_;
    int repaintRequests_ = 0;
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

    // Embeds the form into Parent as a child window (null: top level).
    void SetParentWindow(NativeWindow parent);
    NativeWindow ParentWindow() const { return parent_; }

    int Left() const { return left_; }
    int Top() const { return top_; }
    void SetLeft(int left);
    void SetTop(int top);

    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientSize(int width, int height);

    // The form's native window, made on first request.
    NativeWindow Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }

    // Direct child controls, in creation order.
    const std::vector<TControl*>& Controls() const { return controls_; }

protected:
    // Makes a child control owned by this form.
    template <class Control, class... Args>
    Control& Add(Args&&... args) {
        owned_.push_back(std::make_unique<Control>(*this, std::forward<Args>(args)...));
        auto& control = static_cast<Control&>(*owned_.back());
        controls_.push_back(&control);
        return control;
    }

private:
    bool visible_ = false;
    bool enabled_ = true;
    NativeWindow parent_ = nullptr;
    NativeWindow handle_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    std::vector<TControl*> controls_;
    std::vector<std::unique_ptr<TControl>> owned_;
};

// An editor class reference: makes a new form with no owner; the caller
// owns it and frees it with delete.
using TFormClass = TForm* (*)();

template <class Form>
TForm* MakeForm() {
    return new Form();
}

}  // namespace kestrovan::platform
