// The template data built from the resource script, found by name.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/fltk/dialog_resources.h"
#include "resources/resource.h"

namespace {

struct NameCase {
  const char* name;
  bool found;
};

const NameCase dialogNames[] = {
    {"vantrel", true},  // as the entry point asks for it
    {"VANTREL", true},  // as the script names it
    {"VanTrel", true}, {"vantrel2", false}, {"vantre", false}, {"", false},
};

TEST(DialogResources, DialogNamesCompareWithoutCase) {
  for (const NameCase& c : dialogNames)
    EXPECT_EQ(findDialogTemplate(c.name) != nullptr, c.found) << c.name;
  EXPECT_EQ(findDialogTemplate(nullptr), nullptr);
}

TEST(DialogResources, IconNamesCompareWithoutCase) {
  EXPECT_NE(findIconResource("main"), nullptr);
  EXPECT_NE(findIconResource("MAIN"), nullptr);
  EXPECT_EQ(findIconResource("vantrel"), nullptr);
}

// The script's names and texts come through: identifiers from resource.h
// and the system header, UTF-8 texts from a UTF-8 script.
TEST(DialogResources, TheTemplateKeepsTheScriptsValues) {
  const DialogTemplate* dialog = findDialogTemplate("vantrel");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(std::string(dialog->caption), "van.trel");
  EXPECT_EQ(std::string(dialog->fontName), "ＭＳ Ｐゴシック");
  EXPECT_EQ(dialog->fontPoints, 9);
  EXPECT_EQ(dialog->style, 0x80CA00C0u);
  ASSERT_EQ(dialog->controlCount, 48);
  const ControlTemplate& first = dialog->controls[0];
  EXPECT_EQ(first.id, IDCANCEL);
  EXPECT_EQ(std::string(first.text), "閉じる");
  EXPECT_EQ(std::string(first.className), "Button");
  EXPECT_EQ(first.style, 0x50010000u);  // BUTTON_STYLE, the script's define
  const ControlTemplate& lastKey = dialog->controls[33];
  EXPECT_EQ(lastKey.id, IDC_KEY0 + 12);  // "IDC_KEY0 + 12" evaluated
  EXPECT_EQ(lastKey.style, 0x50810080u);
  EXPECT_EQ(dialog->controls[47].id, IDC_SECTION_PREV);
}

}  // namespace
