// Headless backend of the form layer: every property is a plain field, and a
// form's native handle is a token that identifies it.
#include "platform/forms.h"

namespace kestrovan::platform {

TControl::TControl(TForm& owner) : owner_(owner) {}
TControl::~TControl() = default;

void TControl::Invalidate() { ++repaintRequests_; }

TForm::TForm() = default;
TForm::~TForm() = default;

void TForm::SetVisible(bool visible) { visible_ = visible; }
void TForm::SetEnabled(bool enabled) { enabled_ = enabled; }
void TForm::SetParentWindow(NativeWindow parent) { parent_ = parent; }
void TForm::SetLeft(int left) { left_ = left; }
void TForm::SetTop(int top) { top_ = top; }

void TForm::SetClientSize(int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
}

NativeWindow TForm::Handle() {
    if (handle_ == nullptr) handle_ = this;
    return handle_;
}

}  // namespace kestrovan::platform
