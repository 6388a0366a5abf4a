// Headless backend of the form layer: every property is the plain field the
// shared code keeps, a form's native handle is a token that identifies it,
// and what the user does reaches the controls directly.
#include "platform/forms.h"

namespace kestrovan::platform {

void TControl::NativeBoundsChanged() {}
void TControl::NativeEnabledChanged() {}
void TControl::NativeHintChanged() {}
void TControl::NativeInvalidate() {}

void TLabel::NativeCaptionChanged() {}

void TComboBox::NativeItemsChanged() {}
void TComboBox::NativeItemIndexChanged() {}
void TComboBox::NativeItemHeightChanged() {}
void TComboBox::NativeUserSelect(int index) { UserSelected(index); }

void TCheckBox::NativeCaptionChanged() {}
void TCheckBox::NativeCheckedChanged() {}
void TCheckBox::NativeUserClick() { UserClicked(!Checked()); }

TForm::TForm() = default;

TForm::~TForm() { destroying_ = true; }

void TForm::NativeCreateControl(TControl&) {}
void TForm::NativeDestroy() {}
void TForm::NativeVisibleChanged() {}
void TForm::NativeEnabledChanged() {}
void TForm::NativeParentChanged() {}
void TForm::NativePositionChanged() {}
void TForm::NativeCaptionChanged() {}
void TForm::NativeFocus(TControl&) {}

void TForm::NativePaint() {
    if (OnPaint && !destroying_) OnPaint(*this);
}

NativeWindow TForm::NativeCreate() { return this; }

}  // namespace kestrovan::platform
