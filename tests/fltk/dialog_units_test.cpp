// Dialog units to pixels, rounded as the system rounds them.
#include <gtest/gtest.h>

#include "platform/fltk/dialog_units.h"

namespace {

struct MulDivCase {
  int number, numerator, denominator, expected;
};

const MulDivCase mulDivCases[] = {
    {323, 7, 4, 565},                                     // 565.25 rounds down
    {14, 13, 8, 23},                                      // 22.75 rounds up
    {309, 12, 8, 464},                                    // 463.5: halves round up
    {-309, 12, 8, -464},                                  // and away from zero below it
    {7, -6, 4, -11},                                      // -10.5
    {0, 7, 4, 0},        {2000000000, 3, 4, 1500000000},  // the product does not overflow
    {5, 1, 0, -1},                                        // no divisor
};

TEST(DialogUnits, MulDivRoundsHalvesAwayFromZero) {
  for (const MulDivCase& c : mulDivCases)
    EXPECT_EQ(mulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(DialogUnits, BaseUnitsAverageTheLetters) {
  EXPECT_EQ(baseUnitsFromFont(368, 13).x, 7);
  EXPECT_EQ(baseUnitsFromFont(368, 13).y, 13);
  // (w / 26 + 1) / 2: 337 / 26 is 12, so 6; 338 / 26 is 13, so 7.
  EXPECT_EQ(baseUnitsFromFont(337, 12).x, 6);
  EXPECT_EQ(baseUnitsFromFont(338, 12).x, 7);
}

TEST(DialogUnits, EachValueIsMappedOnItsOwn) {
  PixelRect rect = pixelsFromDialogUnits({7, 13}, 266, 7, 50, 14);
  EXPECT_EQ(rect.x, 466);      // 465.5
  EXPECT_EQ(rect.y, 11);       // 11.375
  EXPECT_EQ(rect.width, 88);   // 87.5
  EXPECT_EQ(rect.height, 23);  // 22.75
}

TEST(DialogUnits, NinePointsAreTwelvePixels) {
  EXPECT_EQ(pixelsFromPoints(9), 12);
}

}  // namespace
