// Win32 backend of the form layer: a form is a borderless child window of
// the host's window, its controls are the system's standard controls
// (STATIC labels, COMBOBOX drop-down lists, BUTTON check boxes).
//
// The shared code in forms.h keeps every property in the objects; this file
// mirrors each change into the windows and turns the windows' notifications
// (a pick in a list, a click on a box) into the shared code's user events.
// Programmatic changes go through messages that raise no notification
// (CB_SETCURSEL, BM_SETCHECK), so only the user's changes come back.
//
// Every control window is subclassed: the form learns which control has the
// focus, and Tab / Shift+Tab are handled in the control itself, because the
// host runs the message loop and cannot be relied on to call
// IsDialogMessage. The controls also ask for the Tab key (DLGC_WANTTAB), so a
// host that does run the dialog manager hands Tab to the same code.
#include "platform/forms.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kestrovan::platform {

namespace {

constexpr char kFormClassName[] = "KestrovanForm";
constexpr char kFontName[] = "MS Sans Serif";
constexpr int kFontCharacterHeight = 11;  // 8 points at 96 pixels per inch
// How many entries a dropped list shows before it scrolls.
constexpr int kDropDownCount = 8;
// A closed drop-down list is its selection field and a frame of 3 pixels
// above and below it.
constexpr int kComboFrameHeight = 6;

HWND AsWindow(NativeWindow window) { return static_cast<HWND>(window); }

// The square of a check box at 96 pixels per inch, and the gap between it
// and the caption: half the width of the digit 0 in the box's font.
constexpr int kCheckSquare = 13;
// The smallest character height a check box caption is set in to fit.
constexpr int kSmallestCaptionHeight = 8;

// What a form's window needs besides the window: its font and tooltip, and
// the smaller sizes of its font made for check box captions (by character
// height), all freed with the window.
struct TFormNative {
    HFONT font = nullptr;
    HWND tooltip = nullptr;
    std::vector<std::pair<int, HFONT>> captionFonts;
};

// The form's font at a character height. Where "MS Sans Serif" is missing
// (Wine brings none of its own; it maps the name to the first of its
// sans-serif stand-ins that is installed), the font mapper is asked for a
// proportional sans-serif face rather than whatever comes first.
HFONT MakeFormFont(int characterHeight) {
    return CreateFontA(-characterHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, kFontName);
}

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

// The form class is registered while any form window exists. A module must
// unregister its classes itself before it is unloaded, and an unloaded
// module's class would point into freed code.
int liveFormWindows = 0;

}  // namespace

struct TNativeBackend {
    static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    static TFormNative& Native(TForm& form) { return *static_cast<TFormNative*>(form.native_); }
    static int ControlId(const TControl& control);
    static void CreateControlWindow(TForm& form, TControl& control);
    static void ApplyComboGeometry(TComboBox& list);
    static void SetListItemHeight(TComboBox& list);
    static int ClosedHeight(HWND list);
    static void AutoSizeLabel(TLabel& label);
    static void FitCheckBoxCaption(TCheckBox& box);
    static HFONT CaptionFont(TForm& form, int characterHeight);
    static void UpdateTool(TControl& control);
    static void WindowGone(TForm& form);
};

// ---- The form window ---------------------------------------------------------

LRESULT CALLBACK TNativeBackend::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (form == nullptr) return DefWindowProcA(window, message, wParam, lParam);

    switch (message) {
        case WM_COMMAND: {
            const HWND child = reinterpret_cast<HWND>(lParam);
            auto* control = child == nullptr ? nullptr
                                             : reinterpret_cast<TControl*>(GetWindowLongPtrA(child, GWLP_USERDATA));
            if (control == nullptr || &control->Owner() != form || control->window_ != child) break;
            const UINT code = HIWORD(wParam);
            if (control->kind_ == TControl::Kind::ComboBox && code == CBN_SELCHANGE) {
                const auto index = static_cast<int>(SendMessageA(child, CB_GETCURSEL, 0, 0));
                static_cast<TComboBox*>(control)->UserSelected(index);
                return 0;
            }
            if (control->kind_ == TControl::Kind::CheckBox && code == BN_CLICKED) {
                const bool checked = SendMessageA(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
                static_cast<TCheckBox*>(control)->UserClicked(checked);
                return 0;
            }
            break;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            if (form->OnPaint && !form->destroying_) form->OnPaint(*form);
            return 0;
        }
        case WM_SETFOCUS: {
            // Focus given to the form goes on to the control that had it, or
            // to the first one that takes it.
            TControl* focused = form->focused_;
            if (focused != nullptr && focused->Enabled() && focused->window_ != nullptr) {
                SetFocus(AsWindow(focused->window_));
            } else {
                form->PressTab(false);
            }
            return 0;
        }
        case WM_DESTROY: {
            TFormNative& native = Native(*form);
            if (native.tooltip != nullptr) DestroyWindow(native.tooltip);
            native.tooltip = nullptr;
            break;
        }
        case WM_NCDESTROY: {
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            WindowGone(*form);
            break;
        }
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The form's window was destroyed, by the form itself or with the host's
// window: forget it and everything made for it.
void TNativeBackend::WindowGone(TForm& form) {
    auto* native = static_cast<TFormNative*>(form.native_);
    if (native != nullptr) {
        if (native->font != nullptr) DeleteObject(native->font);
        for (const auto& sized : native->captionFonts) DeleteObject(sized.second);
        delete native;
    }
    form.native_ = nullptr;
    form.handle_ = nullptr;
    for (TControl* control : form.controls_) control->window_ = nullptr;
    if (--liveFormWindows == 0) UnregisterClassA(kFormClassName, ThisModule());
}

NativeWindow TForm::NativeCreate() {
    const HINSTANCE module = ThisModule();
    if (liveFormWindows == 0) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = &TNativeBackend::FormProc;
        windowClass.hInstance = module;
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        windowClass.lpszClassName = kFormClassName;
        RegisterClassA(&windowClass);  // already registered is fine
    }

    auto* native = new TFormNative;
    native->font = MakeFormFont(kFontCharacterHeight);
    native_ = native;

    // Borderless and without scroll bars, so the client area is the window.
    const HWND parent = IsWindow(AsWindow(parent_)) ? AsWindow(parent_) : HWND_MESSAGE;
    const DWORD style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (enabled_ ? 0 : WS_DISABLED);
    ++liveFormWindows;
    const HWND window = CreateWindowExA(WS_EX_CONTROLPARENT, kFormClassName, caption_.c_str(), style, left_, top_,
                                        clientWidth_, clientHeight_, parent, nullptr, module, this);
    if (window == nullptr) {
        // No WM_NCDESTROY comes for a window that was never made.
        if (native->font != nullptr) DeleteObject(native->font);
        delete native;
        native_ = nullptr;
        if (--liveFormWindows == 0) UnregisterClassA(kFormClassName, module);
        return nullptr;
    }
    handle_ = window;
    for (TControl* control : controls_) TNativeBackend::CreateControlWindow(*this, *control);
    if (visible_) ShowWindow(window, SW_SHOWNA);
    return window;
}

TForm::TForm() = default;

TForm::~TForm() {
    destroying_ = true;
    NativeDestroy();
}

void TForm::NativeDestroy() {
    if (handle_ != nullptr) DestroyWindow(AsWindow(handle_));
}

void TForm::NativeCreateControl(TControl& control) { TNativeBackend::CreateControlWindow(*this, control); }

void TForm::NativeVisibleChanged() {
    // Showing a form makes its window, as a form's window is needed then.
    if (visible_ && handle_ == nullptr) Handle();
    if (handle_ != nullptr) ShowWindow(AsWindow(handle_), visible_ ? SW_SHOWNA : SW_HIDE);
}

void TForm::NativeEnabledChanged() {
    if (handle_ != nullptr) EnableWindow(AsWindow(handle_), enabled_ ? TRUE : FALSE);
}

void TForm::NativeParentChanged() {
    if (handle_ == nullptr) return;
    SetParent(AsWindow(handle_), IsWindow(AsWindow(parent_)) ? AsWindow(parent_) : HWND_MESSAGE);
}

void TForm::NativePositionChanged() {
    if (handle_ == nullptr) return;
    SetWindowPos(AsWindow(handle_), nullptr, left_, top_, clientWidth_, clientHeight_,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::NativeCaptionChanged() {
    if (handle_ != nullptr) SetWindowTextA(AsWindow(handle_), caption_.c_str());
}

void TForm::NativePaint() {
    if (handle_ != nullptr && IsWindowVisible(AsWindow(handle_))) {
        // The platform's own painting, which ends in OnPaint (WM_PAINT).
        RedrawWindow(AsWindow(handle_), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        return;
    }
    if (OnPaint && !destroying_) OnPaint(*this);
}

void TForm::NativeFocus(TControl& control) {
    if (control.window_ != nullptr) SetFocus(AsWindow(control.window_));
}

// ---- Control windows -----------------------------------------------------------

int TNativeBackend::ControlId(const TControl& control) {
    const std::vector<TControl*>& controls = control.Owner().controls_;
    return static_cast<int>(std::find(controls.begin(), controls.end(), &control) - controls.begin()) + 1;
}

void TNativeBackend::CreateControlWindow(TForm& form, TControl& control) {
    const char* windowClass = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE | (control.enabled_ ? 0 : WS_DISABLED);
    const char* text = "";
    int height = control.height_;
    switch (control.kind_) {
        case TControl::Kind::Plain:
            return;
        case TControl::Kind::Label:
            windowClass = "STATIC";
            style |= SS_LEFT | SS_NOPREFIX;
            text = static_cast<TLabel&>(control).caption_.c_str();
            break;
        case TControl::Kind::ComboBox:
            windowClass = "COMBOBOX";
            style |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
            break;
        case TControl::Kind::CheckBox: {
            const auto& box = static_cast<TCheckBox&>(control);
            windowClass = "BUTTON";
            style |= BS_AUTOCHECKBOX | WS_TABSTOP | (box.captionLeft_ ? BS_LEFTTEXT : 0);
            text = box.caption_.c_str();
            break;
        }
    }
    const HWND window = CreateWindowExA(0, windowClass, text, style, control.left_, control.top_, control.width_,
                                        height, AsWindow(form.handle_),
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(control))),
                                        ThisModule(), nullptr);
    if (window == nullptr) return;  // the control goes on without a window
    control.window_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&control));
    control.nativeProc_ = reinterpret_cast<void*>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TNativeBackend::ControlProc)));
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(Native(form).font), FALSE);

    switch (control.kind_) {
        case TControl::Kind::Label:
            AutoSizeLabel(static_cast<TLabel&>(control));
            break;
        case TControl::Kind::ComboBox: {
            auto& list = static_cast<TComboBox&>(control);
            for (const std::string& item : list.items_) SendMessageA(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
            ApplyComboGeometry(list);
            SendMessageA(window, CB_SETCURSEL, static_cast<WPARAM>(list.itemIndex_), 0);
            break;
        }
        case TControl::Kind::CheckBox:
            FitCheckBoxCaption(static_cast<TCheckBox&>(control));
            SendMessageA(window, BM_SETCHECK, static_cast<TCheckBox&>(control).checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case TControl::Kind::Plain:
            break;
    }
    if (!control.hint_.empty()) UpdateTool(control);
}

// A list's window is as high as the list dropped; its closed height is the
// height of its selection field plus the field's frame. Both heights are set
// after the font, which resets them.
//
// The selection field is set so that the closed list is Height pixels high.
// What CB_GETITEMHEIGHT reports for the field is not the height that
// CB_SETITEMHEIGHT took (Wine reports two pixels more than it was given), so
// the closed height is measured and the field corrected by the difference;
// setting the field from the reported height would overshoot by those two.
void TNativeBackend::ApplyComboGeometry(TComboBox& list) {
    const HWND window = AsWindow(list.window_);
    SetListItemHeight(list);
    const int shown = std::max(1, std::min(kDropDownCount, list.ItemCount()));
    SetWindowPos(window, nullptr, list.left_, list.top_, list.width_, list.height_ + shown * list.itemHeight_ + 2,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    int field = list.height_ - kComboFrameHeight;
    for (int attempt = 0; attempt < 3 && field > 0; ++attempt) {
        SendMessageA(window, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
        const int closed = ClosedHeight(window);
        if (closed == list.height_) break;
        field += list.height_ - closed;
    }
}

int TNativeBackend::ClosedHeight(HWND list) {
    RECT closed;
    GetWindowRect(list, &closed);
    return static_cast<int>(closed.bottom - closed.top);
}

// The entries of the dropped list. Windows takes their height through the
// combo box; Wine honours CB_SETITEMHEIGHT for the entries only in an
// owner-drawn list and keeps the font's height otherwise, so there the
// height goes to the list box itself.
void TNativeBackend::SetListItemHeight(TComboBox& list) {
    const HWND window = AsWindow(list.window_);
    SendMessageA(window, CB_SETITEMHEIGHT, 0, list.itemHeight_);
    if (SendMessageA(window, CB_GETITEMHEIGHT, 0, 0) == list.itemHeight_) return;
    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    if (GetComboBoxInfo(window, &info) && info.hwndList != nullptr) {
        SendMessageA(info.hwndList, LB_SETITEMHEIGHT, 0, list.itemHeight_);
    }
}

namespace {

// How far the text's drawing reaches to the right, in pixels from where it
// starts: its advance width, or more where the drawn glyphs reach past it
// (Wine's smoothed outline glyphs do, by a pixel, at the end of a long
// text). The text is drawn once off screen in Font to find out.
int TextReach(HDC reference, HFONT font, const std::string& text) {
    const HGDIOBJ old = SelectObject(reference, font);
    SIZE extent = {0, 0};
    TEXTMETRICA metrics = {};
    GetTextExtentPoint32A(reference, text.c_str(), static_cast<int>(text.size()), &extent);
    GetTextMetricsA(reference, &metrics);
    SelectObject(reference, old);
    int reach = static_cast<int>(extent.cx);
    if (text.empty()) return reach;

    const int width = reach + static_cast<int>(metrics.tmMaxCharWidth) + 2;
    const int height = std::max(1, static_cast<int>(metrics.tmHeight));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC dc = CreateCompatibleDC(reference);
    const HBITMAP bitmap = dc == nullptr ? nullptr : CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
        const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        const HGDIOBJ oldFont = SelectObject(dc, font);
        RECT all = {0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &all, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        GdiFlush();
        const auto* pixels = static_cast<const DWORD*>(bits);
        for (int x = width - 1; x >= reach; --x) {
            bool ink = false;
            for (int y = 0; y < height && !ink; ++y) ink = (pixels[y * width + x] & 0xFFFFFFu) != 0xFFFFFFu;
            if (ink) {
                reach = x + 1;
                break;
            }
        }
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (dc != nullptr) DeleteDC(dc);
    return reach;
}

}  // namespace

// A label is as wide as its text reaches, so that none of it is clipped.
void TNativeBackend::AutoSizeLabel(TLabel& label) {
    const HWND window = AsWindow(label.window_);
    int width = 0;
    if (HDC dc = GetDC(window)) {
        width = TextReach(dc, Native(label.Owner()).font, label.caption_);
        ReleaseDC(window, dc);
    }
    label.width_ = width;
    SetWindowPos(window, nullptr, label.left_, label.top_, label.width_, label.height_, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A check box shows its caption and its square side by side in its width;
// a caption wider than the room beside the square is drawn over the square,
// and whether the box is ticked can no longer be seen. A caption that does
// not fit in the form's font is set in the form's face at the largest
// smaller character height at which it fits (Wine's stand-in for "MS Sans
// Serif" where no Liberation Sans is installed, DejaVu Sans, sets both
// method captions a sixth wider than the original font does).
void TNativeBackend::FitCheckBoxCaption(TCheckBox& box) {
    const HWND window = AsWindow(box.window_);
    TForm& form = box.Owner();
    HFONT chosen = Native(form).font;
    if (HDC dc = GetDC(window)) {
        auto fits = [&](HFONT font) {
            if (font == nullptr) return false;
            const HGDIOBJ old = SelectObject(dc, font);
            INT zero = 0;
            GetCharWidth32A(dc, '0', '0', &zero);
            SelectObject(dc, old);
            return TextReach(dc, font, box.caption_) <= box.width_ - kCheckSquare - zero / 2;
        };
        if (!fits(chosen)) {
            for (int height = kFontCharacterHeight - 1; height >= kSmallestCaptionHeight; --height) {
                HFONT smaller = CaptionFont(form, height);
                if (fits(smaller)) {
                    chosen = smaller;
                    break;
                }
            }
        }
        ReleaseDC(window, dc);
    }
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
}

// The form's font at a smaller character height, made once per form.
HFONT TNativeBackend::CaptionFont(TForm& form, int characterHeight) {
    TFormNative& native = Native(form);
    for (const auto& sized : native.captionFonts) {
        if (sized.first == characterHeight) return sized.second;
    }
    HFONT font = MakeFormFont(characterHeight);
    if (font != nullptr) native.captionFonts.emplace_back(characterHeight, font);
    return font;
}

// Registers (or re-registers) the control's hint with the form's tooltip.
void TNativeBackend::UpdateTool(TControl& control) {
    TForm& form = control.Owner();
    TFormNative& native = Native(form);
    if (native.tooltip == nullptr) {
        INITCOMMONCONTROLSEX init = {sizeof init, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&init);
        native.tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                         AsWindow(form.handle_), nullptr, ThisModule(), nullptr);
        if (native.tooltip == nullptr) return;
    }
    // The first layout of the record: every version of the tooltip control
    // accepts it.
    TTTOOLINFOA tool = {};
    tool.cbSize = TTTOOLINFOA_V1_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = AsWindow(form.handle_);
    tool.uId = reinterpret_cast<UINT_PTR>(control.window_);
    SendMessageA(native.tooltip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    if (control.hint_.empty()) return;
    tool.lpszText = const_cast<char*>(control.hint_.c_str());  // copied by the tooltip
    SendMessageA(native.tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

LRESULT CALLBACK TNativeBackend::ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = reinterpret_cast<TControl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    const auto original = reinterpret_cast<WNDPROC>(control->nativeProc_);
    switch (message) {
        case WM_GETDLGCODE:
            if (control->tabStop_) return CallWindowProcA(original, window, message, wParam, lParam) | DLGC_WANTTAB;
            break;
        case WM_KEYDOWN:
            if (control->tabStop_ && wParam == VK_TAB) {
                if (control->kind_ == TControl::Kind::ComboBox) SendMessageA(window, CB_SHOWDROPDOWN, FALSE, 0);
                control->Owner().PressTab(GetKeyState(VK_SHIFT) < 0);
                return 0;
            }
            break;
        case WM_CHAR:
            if (control->tabStop_ && wParam == '\t') return 0;  // no beep for the key handled above
            break;
        case WM_SETFOCUS:
            control->Owner().focused_ = control;
            break;
        case WM_NCDESTROY: {
            const LRESULT result = CallWindowProcA(original, window, message, wParam, lParam);
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            control->window_ = nullptr;
            return result;
        }
        default:
            break;
    }
    return CallWindowProcA(original, window, message, wParam, lParam);
}

void TControl::NativeBoundsChanged() {
    if (window_ == nullptr) return;
    if (kind_ == Kind::ComboBox) {
        TNativeBackend::ApplyComboGeometry(static_cast<TComboBox&>(*this));
    } else if (kind_ == Kind::Label) {
        TNativeBackend::AutoSizeLabel(static_cast<TLabel&>(*this));
    } else {
        SetWindowPos(AsWindow(window_), nullptr, left_, top_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
        if (kind_ == Kind::CheckBox) TNativeBackend::FitCheckBoxCaption(static_cast<TCheckBox&>(*this));
    }
}

void TControl::NativeEnabledChanged() {
    if (window_ != nullptr) EnableWindow(AsWindow(window_), enabled_ ? TRUE : FALSE);
}

void TControl::NativeHintChanged() {
    if (window_ != nullptr) TNativeBackend::UpdateTool(*this);
}

void TControl::NativeInvalidate() {
    if (window_ != nullptr) InvalidateRect(AsWindow(window_), nullptr, TRUE);
}

void TLabel::NativeCaptionChanged() {
    if (Handle() == nullptr) return;
    SetWindowTextA(AsWindow(Handle()), caption_.c_str());
    TNativeBackend::AutoSizeLabel(*this);
}

void TComboBox::NativeItemsChanged() {
    if (Handle() == nullptr) return;
    const HWND window = AsWindow(Handle());
    SendMessageA(window, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items_) SendMessageA(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    TNativeBackend::ApplyComboGeometry(*this);
}

void TComboBox::NativeItemIndexChanged() {
    if (Handle() != nullptr) SendMessageA(AsWindow(Handle()), CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

void TComboBox::NativeItemHeightChanged() {
    if (Handle() != nullptr) TNativeBackend::ApplyComboGeometry(*this);
}

// The user's pick as the list reports it: the selection, then CBN_SELCHANGE
// to the form.
void TComboBox::NativeUserSelect(int index) {
    if (Handle() == nullptr || !Owner().HandleAllocated()) {
        UserSelected(index);
        return;
    }
    const HWND window = AsWindow(Handle());
    SendMessageA(window, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(AsWindow(Owner().Handle()), WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(TNativeBackend::ControlId(*this)), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(window));
}

void TCheckBox::NativeCaptionChanged() {
    if (Handle() == nullptr) return;
    const HWND window = AsWindow(Handle());
    SetWindowTextA(window, caption_.c_str());
    auto style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    style = captionLeft_ ? (style | BS_LEFTTEXT) : (style & ~static_cast<DWORD>(BS_LEFTTEXT));
    SetWindowLongPtrA(window, GWL_STYLE, static_cast<LONG_PTR>(style));
    TNativeBackend::FitCheckBoxCaption(*this);
    InvalidateRect(window, nullptr, TRUE);
}

void TCheckBox::NativeCheckedChanged() {
    if (Handle() != nullptr) SendMessageA(AsWindow(Handle()), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The user's click as an automatic check box reports it: the state flips,
// then BN_CLICKED to the form.
void TCheckBox::NativeUserClick() {
    if (Handle() == nullptr || !Owner().HandleAllocated()) {
        UserClicked(!checked_);
        return;
    }
    const HWND window = AsWindow(Handle());
    SendMessageA(window, BM_SETCHECK, checked_ ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessageA(AsWindow(Owner().Handle()), WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(TNativeBackend::ControlId(*this)), BN_CLICKED),
                 reinterpret_cast<LPARAM>(window));
}

}  // namespace kestrovan::platform
