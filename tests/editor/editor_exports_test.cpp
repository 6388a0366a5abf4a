// The product's editor through its entry points, as a host drives it: the
// size, creating, connecting and destroying the editor. On Windows also the
// real window tree inside a host window: classes, styles, sizes, window
// order, Tab through the host's own message loop, and the user's changes
// reaching the effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host_window.h"
#include "screen_picture.h"
#include "support/module.h"

#ifdef _WIN32
#include <commctrl.h>
#endif

namespace kestrovan::test {
namespace {

class ProductEditor : public ::testing::Test {
protected:
    EntryPoints& api() { return api_; }

    Module module_{PRODUCT_MODULE};
    EntryPoints api_{module_};
    THostWindow host_;
};

TEST_F(ProductEditor, TheEditorSizeIs616By260EveryTime) {
    for (int i = 0; i < 3; ++i) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        EXPECT_EQ(api().TamselGetEditorSize(&width, &height), 0);
        EXPECT_EQ(width, 616);
        EXPECT_EQ(height, 260);
    }
}

TEST_F(ProductEditor, CreateConnectAndDestroy) {
    void* effect = api().TamselCreateEffect();
    api().TamselSetParamsDirty(effect, 0);
    void* window = nullptr;
    void* editor = nullptr;
    EXPECT_EQ(api().TamselCreateEditor(nullptr, host_.Get(), &window, &editor), 0);
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(api().TamselConnectEditor(effect, editor), 0);
    EXPECT_EQ(api().TamselGetParamsDirty(effect), 0) << "connecting stores nothing";
    EXPECT_EQ(api().TamselSetParameter(effect, 1, 0.37f), 0);
    EXPECT_EQ(api().TamselGetParameter(effect, 1), 0.37f);
    EXPECT_EQ(api().TamselGetParameter(effect, 0), 0.0f) << "the editor's values did not flow back";
    EXPECT_EQ(api().TamselFocusEditor(effect), 0);
    EXPECT_EQ(api().TamselDestroyEditor(effect), 0);
    EXPECT_EQ(api().TamselDestroyEditor(effect), 0);
    EXPECT_EQ(api().TamselFreeEffect(effect), 0);
}

TEST_F(ProductEditor, AnEffectFreedWhileItsEditorIsOpenLeavesTheEditorUsable) {
    void* first = api().TamselCreateEffect();
    void* window = nullptr;
    void* editor = nullptr;
    api().TamselCreateEditor(nullptr, host_.Get(), &window, &editor);
    api().TamselConnectEditor(first, editor);
    EXPECT_EQ(api().TamselFreeEffect(first), 0);
    // The open editor goes to another effect and is closed through it.
    void* second = api().TamselCreateEffect();
    EXPECT_EQ(api().TamselConnectEditor(second, editor), 0);
    EXPECT_EQ(api().TamselSetParameter(second, 10, 1.0f), 0);
    EXPECT_EQ(api().TamselDestroyEditor(second), 0);
    api().TamselFreeEffect(second);
}

#ifdef _WIN32

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    char text[128] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

RECT PlaceIn(HWND window, HWND parent) {
    RECT rect;
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

LONG StyleOf(HWND window) { return static_cast<LONG>(GetWindowLongPtrA(window, GWL_STYLE)); }

class ProductEditorWindows : public ProductEditor {
protected:
    void SetUp() override {
        if (host_.Get() == nullptr) GTEST_SKIP() << "no display to make windows on";
        effect_ = api().TamselCreateEffect();
        void* window = nullptr;
        api().TamselCreateEditor(nullptr, host_.Get(), &window, &editor_);
        form_ = static_cast<HWND>(window);
        api().TamselConnectEditor(effect_, editor_);
        for (HWND child = GetWindow(form_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            children_.push_back(child);
        }
    }
    void TearDown() override {
        if (effect_ == nullptr) return;
        api().TamselDestroyEditor(effect_);
        api().TamselFreeEffect(effect_);
    }
    // The 16 parameter controls in window order.
    std::vector<HWND> ParameterWindows() const {
        std::vector<HWND> controls;
        for (HWND child : children_) {
            if (ClassOf(child) != "Static") controls.push_back(child);
        }
        return controls;
    }

    void* effect_ = nullptr;
    void* editor_ = nullptr;
    HWND form_ = nullptr;
    std::vector<HWND> children_;
};

TEST_F(ProductEditorWindows, TheFormIsABorderlessChildOfTheHostWindowAt00) {
    EXPECT_EQ(GetParent(form_), static_cast<HWND>(host_.Get()));
    const LONG style = StyleOf(form_);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_FALSE(style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_HSCROLL | WS_VSCROLL));
    RECT client;
    GetClientRect(form_, &client);
    EXPECT_EQ(client.right, 616);
    EXPECT_EQ(client.bottom, 260);
    const RECT place = PlaceIn(form_, static_cast<HWND>(host_.Get()));
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.top, 0);
    EXPECT_EQ(GetClassLongPtrA(form_, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    EXPECT_EQ(TextOf(form_), "Kestrovan");

    LOGFONTA font = {};
    const auto handle = reinterpret_cast<HFONT>(SendMessageA(children_.at(0), WM_GETFONT, 0, 0));
    ASSERT_NE(handle, nullptr);
    GetObjectA(handle, sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(std::string(font.lfFaceName), "MS Sans Serif");
}

TEST_F(ProductEditorWindows, WindowOrderPutsEachLabelRightBeforeItsListAndTheControlsInParameterOrder) {
    struct Expected {
        const char* windowClass;
        const char* text;  // for a list: the entry it shows
        int left, top;
        int entries;       // lists only
    };
    const Expected expected[] = {
        {"Static", "Kestrovan V2.0 (edition for the blind)", 7, 8, 0},
        {"Static", "Mode", 16, 64, 0},
        {"ComboBox", "Remove", 56, 62, 2},
        {"Static", "Gain", 16, 88, 0},
        {"ComboBox", "0 db", 56, 86, 21},
        {"Button", "Enable Center Channel Method", 168, 64, 0},
        {"Static", "Bass Cutoff", 168, 88, 0},
        {"ComboBox", "100 Hz", 265, 86, 9},
        {"Static", "Treble Cutoff", 168, 112, 0},
        {"ComboBox", "Off", 265, 110, 9},
        {"Static", "Centre Width", 168, 136, 0},
        {"ComboBox", "10%", 265, 134, 11},
        {"Static", "Centre Profile", 168, 160, 0},
        {"ComboBox", "6", 265, 158, 11},
        {"Static", "Phase Window", 168, 184, 0},
        {"ComboBox", "5Pi/16", 265, 182, 9},
        {"Static", "Phase Profile", 168, 208, 0},
        {"ComboBox", "6", 265, 206, 11},
        {"Button", "Enable Cepstral Lifter Method", 376, 64, 0},
        {"Static", "Track Low", 376, 88, 0},
        {"ComboBox", "E3", 473, 86, 10},
        {"Static", "Track Range", 376, 112, 0},
        {"ComboBox", "2 Oct", 473, 110, 7},
        {"Static", "F#3 to Eb5 (185 to 622 Hz)", 376, 136, 0},
        {"Static", "Node Width", 376, 160, 0},
        {"ComboBox", "2", 473, 158, 11},
        {"Static", "Long Nodes", 376, 184, 0},
        {"ComboBox", "2", 473, 182, 9},
        {"Static", "Track Node", 376, 208, 0},
        {"ComboBox", "2", 473, 206, 9},
        {"Static", "Short Node", 376, 232, 0},
        {"ComboBox", "2", 473, 230, 9},
    };
    ASSERT_EQ(children_.size(), std::size(expected));
    for (std::size_t i = 0; i < children_.size(); ++i) {
        const HWND child = children_[i];
        const Expected& e = expected[i];
        const std::string kind = ClassOf(child);
        // Class names compare without regard to case.
        EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, kind.c_str(), -1, e.windowClass, -1), CSTR_EQUAL)
            << i << ": " << kind;
        const LONG style = StyleOf(child);
        const RECT place = PlaceIn(child, form_);
        EXPECT_EQ(place.left, e.left) << e.text;
        EXPECT_EQ(place.top, e.top) << e.text;
        EXPECT_TRUE(style & WS_VISIBLE) << e.text;
        if (e.entries > 0) {
            EXPECT_EQ(style & 0x3, CBS_DROPDOWNLIST) << "a fixed list: " << e.text;
            EXPECT_TRUE(style & WS_TABSTOP);
            EXPECT_EQ(place.right - place.left, 73);
            EXPECT_EQ(place.bottom - place.top, 21);
            EXPECT_EQ(SendMessageA(child, CB_GETITEMHEIGHT, 0, 0), 13);
            EXPECT_EQ(SendMessageA(child, CB_GETCOUNT, 0, 0), e.entries);
            char shown[64] = {};
            SendMessageA(child, CB_GETLBTEXT, static_cast<WPARAM>(SendMessageA(child, CB_GETCURSEL, 0, 0)),
                         reinterpret_cast<LPARAM>(shown));
            EXPECT_EQ(std::string(shown), e.text);
        } else {
            EXPECT_EQ(TextOf(child), e.text);
            if (kind == "Button") {
                EXPECT_EQ(style & 0xF, BS_AUTOCHECKBOX);
                EXPECT_TRUE(style & BS_LEFTTEXT) << "caption left of the box";
                EXPECT_TRUE(style & WS_TABSTOP);
                EXPECT_EQ(place.right - place.left, 169);
                EXPECT_EQ(place.bottom - place.top, 17);
            } else {
                EXPECT_FALSE(style & WS_TABSTOP) << "a label takes no focus: " << e.text;
                EXPECT_EQ(place.bottom - place.top, 13);
                EXPECT_GT(place.right - place.left, 0) << "sized to its text: " << e.text;
            }
        }
    }
}

BOOL CALLBACK CollectTooltip(HWND window, LPARAM found) {
    if (ClassOf(window) == TOOLTIPS_CLASSA) *reinterpret_cast<HWND*>(found) = window;
    return TRUE;
}

TEST_F(ProductEditorWindows, EveryListShowsTheTooltipDepth) {
    HWND tooltip = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &CollectTooltip, reinterpret_cast<LPARAM>(&tooltip));
    ASSERT_NE(tooltip, nullptr);
    for (HWND control : ParameterWindows()) {
        char text[80] = {};
        TTTOOLINFOA tool = {};
        tool.cbSize = TTTOOLINFOA_V1_SIZE;
        tool.hwnd = form_;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = text;
        SendMessageA(tooltip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
        EXPECT_EQ(std::string(text), ClassOf(control) == "Button" ? "" : "Depth") << TextOf(control);
    }
}

// The host's loop: no IsDialogMessage, so the form itself must move the
// focus on Tab.
void PressTab(bool shift) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
    PumpMessages();
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

TEST_F(ProductEditorWindows, TabAndShiftTabMoveThroughTheSixteenControlsInParameterOrder) {
    api().TamselSetParameter(effect_, 9, 1.0f);  // the lifter's lists take focus too
    const std::vector<HWND> controls = ParameterWindows();
    ASSERT_EQ(controls.size(), 16u);
    SetForegroundWindow(static_cast<HWND>(host_.Get()));
    SetFocus(controls.front());
    PumpMessages();
    ASSERT_EQ(GetFocus(), controls.front());
    for (std::size_t i = 1; i <= controls.size(); ++i) {
        PressTab(false);
        EXPECT_EQ(GetFocus(), controls[i % controls.size()]) << "Tab " << i;
    }
    for (std::size_t i = controls.size(); i-- > 0;) {
        PressTab(true);
        EXPECT_EQ(GetFocus(), controls[i]) << "Shift+Tab to " << i;
    }
    EXPECT_NE(SendMessageA(controls.front(), WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB, 0)
        << "a host's dialog manager hands Tab to the control";
}

TEST_F(ProductEditorWindows, TheUsersChangesInTheWindowsReachTheEffect) {
    const std::vector<HWND> controls = ParameterWindows();
    api().TamselSetParamsDirty(effect_, 0);
    SetForegroundWindow(static_cast<HWND>(host_.Get()));
    SetFocus(controls[1]);  // Gain, "0 db"
    PostMessageA(controls[1], WM_KEYDOWN, VK_DOWN, 1);
    PumpMessages();
    EXPECT_EQ(SendMessageA(controls[1], CB_GETCURSEL, 0, 0), 11);
    EXPECT_EQ(api().TamselGetParameter(effect_, 1), 0.55f) << "+2 db";
    EXPECT_EQ(api().TamselGetParamsDirty(effect_), -1);

    SendMessageA(controls[2], BM_CLICK, 0, 0);  // unticks the centre method
    PumpMessages();
    EXPECT_EQ(api().TamselGetParameter(effect_, 2), 0.0f);
    EXPECT_FALSE(IsWindowEnabled(controls[3])) << "its lists are disabled";

    // The host's change shows in the window and raises no change back.
    api().TamselSetParameter(effect_, 1, 0.0f);
    EXPECT_EQ(SendMessageA(controls[1], CB_GETCURSEL, 0, 0), 0);
    api().TamselSetParameter(effect_, 2, 1.0f);
    EXPECT_EQ(SendMessageA(controls[2], BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(IsWindowEnabled(controls[3]));
    EXPECT_EQ(api().TamselGetParameter(effect_, 1), 0.0f);
}

// ---- What the editor looks like on the screen ---------------------------------

// The face the system really draws a font in (a missing face is drawn in a
// stand-in), and its cell height.
struct DrawnFont {
    std::string face;
    int cellHeight = 0;
};

DrawnFont DrawnFontOf(HFONT font) {
    DrawnFont drawn;
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, sizeof face, face);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    drawn.face = face;
    drawn.cellHeight = static_cast<int>(metrics.tmHeight);
    return drawn;
}

HFONT FontOf(HWND window) { return reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)); }

// Where the ink of Text lies, drawn unclipped in Font from the top left
// corner as a label draws it: the columns and rows from 0 to the last with
// ink, plus one.
struct InkExtent {
    int width = 0;
    int height = 0;
};

InkExtent InkOf(HFONT font, const std::string& text) {
    const int width = 600;
    const int height = 120;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    const HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    InkExtent ink;
    if (bitmap != nullptr && bits != nullptr) {
        SelectObject(dc, bitmap);
        SelectObject(dc, font);
        RECT all = {0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, text.c_str(), -1, &all, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        GdiFlush();
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if ((pixels[y * width + x] & 0xFFFFFFu) == 0xFFFFFFu) continue;
                ink.width = std::max(ink.width, x + 1);
                ink.height = std::max(ink.height, y + 1);
            }
        }
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    DeleteDC(dc);
    return ink;
}

std::uint32_t Rgb(int systemColour) {
    const COLORREF c = GetSysColor(systemColour);
    return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
           GetBValue(c);
}

bool Dark(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 3 * 96; }

// A check box's square as the picture shows it: 13 x 13 pixels whose outer
// frame is drawn all round (none of it in the form's background colour) and
// whose inside, 9 x 9 within a frame of 2, is the window colour with the dark
// pixels of the tick when the box is ticked. A caption drawn over the square
// leaves no such square.
struct Square {
    bool found = false;
    bool ticked = false;
    int left = 0;
};

Square FindSquare(const TScreenPicture& picture, const RECT& box) {
    const std::uint32_t face = Rgb(COLOR_BTNFACE);
    const std::uint32_t window = Rgb(COLOR_WINDOW);
    const int side = 13;
    for (int top = box.top; top + side <= box.bottom; ++top) {
        for (int left = box.left; left + side <= box.right; ++left) {
            bool frame = true;
            for (int i = 0; i < side && frame; ++i) {
                frame = picture.At(left + i, top) != face && picture.At(left + i, top + side - 1) != face &&
                        picture.At(left, top + i) != face && picture.At(left + side - 1, top + i) != face;
            }
            if (!frame) continue;
            int paper = 0;
            int dark = 0;
            for (int y = top + 2; y < top + side - 2; ++y) {
                for (int x = left + 2; x < left + side - 2; ++x) {
                    const std::uint32_t pixel = picture.At(x, y);
                    paper += pixel == window;
                    dark += Dark(pixel);
                }
            }
            if (paper + dark < 9 * 9 * 9 / 10) continue;  // not a check box's inside
            Square square;
            square.found = true;
            square.ticked = dark >= 5;
            square.left = left;
            return square;
        }
    }
    return {};
}

// The picture's file name, after the face the form is drawn in.
std::string PictureName(const std::string& face) {
    std::string name = "editor-";
    for (char c : face) name += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name + ".png";
}

// Which face Wine draws the form's "MS Sans Serif" in is Wine's choice among
// the fonts installed (it brings no "MS Sans Serif" of its own), so no test
// predicts it: what matters of it, each check box's square and every label
// drawn whole, the picture test below judges in every font setup. This one
// judges the setup: the form is drawn in one face, and not in a family that
// the setup hides, or the run would not stand for the machines it is meant
// to (a Wine prefix remembers every font it has seen).
TEST_F(ProductEditorWindows, TheFormIsDrawnInOneFaceThatThisFontSetupDoesNotHide) {
    const DrawnFont drawn = DrawnFontOf(FontOf(children_.at(0)));
    RecordProperty("drawn_face", drawn.face);
    std::printf("the form's \"MS Sans Serif\" is drawn in %s, cell height %d\n", drawn.face.c_str(), drawn.cellHeight);
    EXPECT_FALSE(drawn.face.empty());
    EXPECT_GT(drawn.cellHeight, 0);
    for (HWND child : children_) {
        EXPECT_EQ(DrawnFontOf(FontOf(child)).face, drawn.face) << TextOf(child);
    }

    // The families the setup hides, separated by commas (none with the
    // machine's own fonts).
    const char* hidden = std::getenv("KESTROVAN_HIDDEN_FACES");
    std::istringstream families(hidden != nullptr ? hidden : "");
    for (std::string family; std::getline(families, family, ',');) {
        EXPECT_NE(drawn.face, family) << "the form is drawn in a family this font setup hides";
    }
}

TEST_F(ProductEditorWindows, ThePictureShowsBothCheckBoxSquaresWithTheirStatesAndEveryLabelWhole) {
    const DrawnFont drawn = DrawnFontOf(FontOf(children_.at(0)));
    const std::string file = PictureName(drawn.face);
    const TScreenPicture picture = TScreenPicture::Of(form_);
    ASSERT_EQ(picture.Width(), 616);
    ASSERT_EQ(picture.Height(), 260);
    EXPECT_TRUE(picture.SavePng(file)) << file;

    // The defaults tick the centre method and leave the lifter unticked;
    // the host's change shows in the next picture.
    struct Case {
        const char* caption;
        bool tickedByDefault;
        int parameter;
    };
    const Case cases[] = {
        {"Enable Center Channel Method", true, 2},
        {"Enable Cepstral Lifter Method", false, 9},
    };
    for (const Case& c : cases) {
        HWND box = nullptr;
        for (HWND child : children_) {
            if (TextOf(child) == c.caption) box = child;
        }
        ASSERT_NE(box, nullptr) << c.caption;
        const RECT place = PlaceIn(box, form_);
        const Square square = FindSquare(picture, place);
        EXPECT_TRUE(square.found) << "the square of \"" << c.caption << "\" is not drawn whole; see " << file;
        EXPECT_EQ(square.ticked, c.tickedByDefault) << c.caption << "; see " << file;
        EXPECT_EQ(square.left + 13, place.right) << "the square is right of the caption: " << c.caption;

        // The caption is in the form's face, at most at the form's height,
        // and ends before the square.
        LOGFONTA font = {};
        GetObjectA(FontOf(box), sizeof font, &font);
        EXPECT_EQ(std::string(font.lfFaceName), "MS Sans Serif") << c.caption;
        EXPECT_GE(font.lfHeight, -11) << c.caption;
        EXPECT_LT(place.left + InkOf(FontOf(box), c.caption).width, square.left) << c.caption;

        api().TamselSetParameter(effect_, c.parameter, c.tickedByDefault ? 0.0f : 1.0f);
        const Square flipped = FindSquare(TScreenPicture::Of(form_), place);
        EXPECT_TRUE(flipped.found) << c.caption;
        EXPECT_EQ(flipped.ticked, !c.tickedByDefault) << c.caption << " after the host's change";
    }

    // A label's window holds all the ink of its text, so nothing of it is
    // cut: not at the end (the title's closing parenthesis was), nor below
    // (a face much taller than the form's 13-pixel text).
    for (HWND child : children_) {
        if (ClassOf(child) != "Static") continue;
        const std::string text = TextOf(child);
        const RECT place = PlaceIn(child, form_);
        const InkExtent ink = InkOf(FontOf(child), text);
        EXPECT_GT(ink.width, 0) << text;
        EXPECT_LE(ink.width, place.right - place.left) << "cut at the end: " << text;
        EXPECT_LE(ink.height, place.bottom - place.top) << "cut below: " << text;
    }
}

TEST_F(ProductEditorWindows, DestroyingTheEditorRemovesItsWindowFromTheHost) {
    api().TamselDestroyEditor(effect_);
    EXPECT_FALSE(IsWindow(form_));
    EXPECT_EQ(GetWindow(static_cast<HWND>(host_.Get()), GW_CHILD), nullptr);
}

#endif  // _WIN32

}  // namespace
}  // namespace kestrovan::test
