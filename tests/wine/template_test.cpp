// The dialog template and the icon, as compiled into vantrel.exe and as the
// running dialog shows them, against the test's own copy of the controls as
// the template places them (template_controls.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "e2e_settings.h"
#include "inspector.h"
#include "remote_window.h"
#include "template_controls.h"
#include "vantrel_run.h"

namespace {

constexpr DWORD frameStyle = 0x80CA00C0;
constexpr DWORD buttonStyle = 0x50010000;
constexpr DWORD editStyle = 0x50810080;
constexpr WORD japanese = MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN);

std::wstring wide(const char* utf8) {
  wchar_t text[256];
  // With -1 as the source length the count includes the terminating null, which the next line
  // drops. A failed conversion, such as a text too long for the buffer, returns 0 and gives an
  // empty string.
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text, 256);
  return std::wstring(text, length > 0 ? length - 1 : 0);
}

// Reads a dialog template (the DLGTEMPLATE form) word by word.
class TemplateReader {
 public:
  // The reader keeps only its position: every read moves it on, so callers must take the fields in
  // the order the template stores them.
  explicit TemplateReader(const void* data) : at_(static_cast<const BYTE*>(data)) {}
  DWORD dword() {
    DWORD value;
    // memcpy because a DWORD may start on any word boundary once a string of odd length has gone
    // before.
    memcpy(&value, at_, 4);
    at_ += 4;
    return value;
  }
  WORD word() {
    WORD value;
    memcpy(&value, at_, 2);
    at_ += 2;
    return value;
  }
  short coordinate() { return static_cast<short>(word()); }
  // A name or an ordinal: "#n" for ordinal n, "" for none.
  std::wstring nameOrOrdinal() {
    WORD first = word();
    // 0xFFFF says that the next word is an ordinal, so the class atom 0x80 comes back as "#128".
    if (first == 0xFFFF) return L"#" + std::to_wstring(word());
    std::wstring name;
    // The loop starts with the word already read. If that is 0 the name is empty and just this one
    // word has been used up.
    for (WORD c = first; c != 0; c = word()) name += static_cast<wchar_t>(c);
    return name;
  }
  // Counts from `base`, which must be the start of the template: at offset 46 it moves on to 48,
  // at 48 it stays.
  void alignToDword(const void* base) {
    while ((at_ - static_cast<const BYTE*>(base)) % 4 != 0) ++at_;
  }

 private:
  const BYTE* at_;
};

// Window class names ignore case, so they are lowered before they are compared.
std::wstring lowered(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Maps the program as a data file, so its resources can be read without running any of its code.
// Pointers from resource() point into that mapping and hold until TearDown frees it.
class Resources : public testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExA(e2eSettings.vantrel.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << e2eSettings.vantrel;
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp has failed, and then there is no module to
    // free.
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // Returns null when the resource is not found, and leaves `*size` as it was.
  const void* resource(LPCSTR type, LPCSTR name, DWORD* size = nullptr) {
    HRSRC found = FindResourceExA(module_, type, name, japanese);
    if (found == nullptr) return nullptr;
    if (size != nullptr) *size = SizeofResource(module_, found);
    return LockResource(LoadResource(module_, found));
  }
  // Collects every language the resource exists in, so comparing with a one-element list also
  // fails when a second translation is present.
  std::vector<WORD> languages(LPCSTR type, LPCSTR name) {
    std::vector<WORD> found;
    EnumResourceLanguagesA(module_, type, name, addLanguage, reinterpret_cast<LONG_PTR>(&found));
    return found;
  }
  static BOOL CALLBACK addLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR list) {
    reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
    // TRUE keeps the enumeration going to the next language.
    return TRUE;
  }
  HMODULE module_ = nullptr;
};

TEST_F(Resources, DialogTemplateHoldsExactlyTheControls) {
  EXPECT_EQ(languages(RT_DIALOG, "VANTREL"), std::vector<WORD>{japanese});
  const void* data = resource(RT_DIALOG, "VANTREL");
  ASSERT_NE(data, nullptr) << "no Japanese dialog VANTREL";
  TemplateReader reader(data);
  // The checks do the reading too: each one moves the reader past its field, so removing or
  // reordering one shifts everything read after it.
  EXPECT_EQ(reader.dword(), frameStyle);
  EXPECT_EQ(reader.dword(), 0u) << "extended style";
  WORD count = reader.word();
  // Fatal, because the loop below reads as many items as templateControls has, and a shorter
  // template would send the reader past its end.
  ASSERT_EQ(count, 48);
  // A braced list is evaluated left to right, so the four reads are sure to come out as x, y,
  // width, height.
  const short frame[] = {reader.coordinate(), reader.coordinate(), reader.coordinate(),
                         reader.coordinate()};
  EXPECT_EQ(frame[0], 0);
  EXPECT_EQ(frame[1], 0);
  EXPECT_EQ(frame[2], 323);
  EXPECT_EQ(frame[3], 309);
  EXPECT_EQ(reader.nameOrOrdinal(), L"") << "menu";
  EXPECT_EQ(reader.nameOrOrdinal(), L"") << "class";
  EXPECT_EQ(reader.nameOrOrdinal(), L"van.trel") << "caption";
  EXPECT_EQ(reader.word(), 9) << "font size";
  EXPECT_EQ(reader.nameOrOrdinal(), wide("ＭＳ Ｐゴシック")) << "font";
  for (const TemplateControl& control : templateControls) {
    // Each item starts on a DWORD boundary, while the strings before it can end on any word.
    reader.alignToDword(data);
    SCOPED_TRACE("control " + std::to_string(control.id));
    EXPECT_EQ(reader.dword(), control.kind == button ? buttonStyle : editStyle) << "style";
    EXPECT_EQ(reader.dword(), 0u) << "extended style";
    EXPECT_EQ(reader.coordinate(), control.x);
    EXPECT_EQ(reader.coordinate(), control.y);
    EXPECT_EQ(reader.coordinate(), control.width);
    EXPECT_EQ(reader.coordinate(), control.height);
    EXPECT_EQ(reader.word(), control.id);
    // A class is a name or one of the predefined atoms (0x80 Button, 0x81 Edit).
    std::wstring windowClass = lowered(reader.nameOrOrdinal());
    if (windowClass == L"#128") windowClass = L"button";
    if (windowClass == L"#129") windowClass = L"edit";
    EXPECT_EQ(windowClass, control.kind == button ? L"button" : L"edit");
    EXPECT_EQ(reader.nameOrOrdinal(), wide(control.text));
    // This word is the length of the data that follows. The loop skips no such data, so the next
    // item is found only when it is 0.
    EXPECT_EQ(reader.word(), 0) << "creation data";
  }
}

TEST_F(Resources, IconGroupMainHoldsOne32By32SixteenColourIcon) {
  EXPECT_EQ(languages(RT_GROUP_ICON, "MAIN"), std::vector<WORD>{japanese});
  DWORD size = 0;
  const BYTE* group = static_cast<const BYTE*>(resource(RT_GROUP_ICON, "MAIN", &size));
  ASSERT_NE(group, nullptr) << "no Japanese icon group MAIN";
  // GRPICONDIR (reserved, type, count), then 14-byte entries.
  ASSERT_EQ(size, 6u + 14u);
  WORD header[3];
  memcpy(header, group, sizeof header);
  EXPECT_EQ(header[1], 1) << "an icon group";
  EXPECT_EQ(header[2], 1) << "one icon";
  const BYTE* entry = group + 6;
  EXPECT_EQ(entry[0], 32) << "width";
  EXPECT_EQ(entry[1], 32) << "height";
  EXPECT_EQ(entry[2], 16) << "colours";
  WORD bits, id;
  // The colour depth is at offset 6 of the entry and the icon's id at offset 12. The id is a WORD
  // that names the RT_ICON resource holding the image, which is fetched below.
  memcpy(&bits, entry + 6, 2);
  memcpy(&id, entry + 12, 2);
  EXPECT_EQ(bits, 4);
  EXPECT_EQ(id, 1);
  const BITMAPINFOHEADER* image =
      static_cast<const BITMAPINFOHEADER*>(resource(RT_ICON, MAKEINTRESOURCEA(1)));
  ASSERT_NE(image, nullptr) << "no icon 1";
  EXPECT_EQ(image->biWidth, 32);
  EXPECT_EQ(image->biHeight, 64) << "colour and mask halves";
  EXPECT_EQ(image->biBitCount, 4);
}

TEST(Layout, RunningDialogPlacesEveryControl) {
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  Inspector inspector(e2eSettings.inspector.c_str(), run.threadId());
  ASSERT_TRUE(inspector.ready()) << "cannot hook the program's thread";
  // Dialog units to pixels as the running dialog maps them. The dialog
  // manager maps a control's position and its size each on its own, so the
  // rectangle here holds x, y, width, height rather than two corners.
  auto pixels = [&](int x, int y, int width, int height) {
    InspectRequest request = {};
    request.kind = inspectMapDialogRect;
    request.rect = {x, y, width, height};
    EXPECT_TRUE(inspector.ask(run.dialog(), &request)) << "MapDialogRect";
    return request.rect;
  };

  RECT frame;
  GetWindowRect(run.dialog(), &frame);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
  RECT client;
  GetClientRect(run.dialog(), &client);
  // The template's size is that of the client area, without caption and border. A client rectangle
  // starts at 0,0, so its right and bottom are the width and height.
  RECT size = pixels(0, 0, 323, 309);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);
  // Compares only the bits in frameStyle, since a running window can carry others, such as
  // WS_VISIBLE.
  EXPECT_EQ(GetWindowLongA(run.dialog(), GWL_STYLE) & frameStyle, frameStyle);

  // The dialog manager creates the controls in template order, each below the one before in the Z
  // order, so walking from the first child with GW_HWNDNEXT meets them in the order of the table.
  HWND child = GetWindow(run.dialog(), GW_CHILD);
  for (const TemplateControl& control : templateControls) {
    SCOPED_TRACE("control " + std::to_string(control.id));
    ASSERT_NE(child, nullptr) << "fewer than 48 controls";
    EXPECT_EQ(GetDlgCtrlID(child), control.id) << "out of template order";
    EXPECT_EQ(windowClass(child), control.kind == button ? "Button" : "Edit");
    EXPECT_EQ(hex(windowText(child)), hex(cp932(control.text)));
    DWORD style = GetWindowLongA(child, GWL_STYLE);
    DWORD extended = GetWindowLongA(child, GWL_EXSTYLE);
    if (control.kind == button) {
      EXPECT_EQ(style, buttonStyle);
    } else {
      // The edit control may draw its WS_BORDER as a client edge instead.
      bool asEdge = (style | WS_BORDER) == editStyle && (extended & WS_EX_CLIENTEDGE) != 0;
      EXPECT_TRUE(style == editStyle || asEdge) << std::hex << style;
      // Cleared for edit controls only, so a client edge on a button still fails the check below.
      extended &= ~WS_EX_CLIENTEDGE;
    }
    // The dialog manager adds WS_EX_NOPARENTNOTIFY to every control.
    EXPECT_EQ(extended & ~WS_EX_NOPARENTNOTIFY, 0u) << std::hex << extended;
    RECT placed;
    GetWindowRect(child, &placed);
    // GetWindowRect answers in screen coordinates; both corners are moved into the dialog's client
    // area, where the template's positions count from.
    MapWindowPoints(nullptr, run.dialog(), reinterpret_cast<POINT*>(&placed), 2);
    // Rounding makes the separate mapping matter. At 6 pixels to 4 units, x 265 maps to 398 and
    // width 33 to 50, but the right edge 298 maps to 447, and 447 - 398 would give 49.
    RECT expected = pixels(control.x, control.y, control.width, control.height);
    EXPECT_EQ(placed.left, expected.left) << "x";
    EXPECT_EQ(placed.top, expected.top) << "y";
    EXPECT_EQ(placed.right - placed.left, expected.right) << "width";
    EXPECT_EQ(placed.bottom - placed.top, expected.bottom) << "height";
    child = GetWindow(child, GW_HWNDNEXT);
  }
  // The loop has stepped past the last expected control, so a window left here is one the table
  // does not have.
  EXPECT_EQ(child, nullptr) << "more than 48 controls";
}

}  // namespace
