/*
 * Scales dialog units and points to pixels through mulDiv, whose 64-bit product keeps the
 * multiplication from overflowing.
 */
#include "dialog_units.h"

#include <cstdint>

// A width of 371 gives 371 / 26 = 14, then 15 / 2 = 7.
DialogBaseUnits baseUnitsFromFont(int latinLettersWidth, int fontHeight) {
  // The average over 52 letters, rounded: (width / 26 + 1) / 2.
  return {(latinLettersWidth / 26 + 1) / 2, fontHeight};
}

int mulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(number) * numerator;
  bool negative = (product < 0) != (denominator < 0);
  int64_t magnitude = product < 0 ? -product : product;
  int64_t divisor = denominator < 0 ? -static_cast<int64_t>(denominator) : denominator;
  // Half the divisor is added to round: 35 / 4 becomes 37 / 4 = 9.
  int64_t rounded = (magnitude + divisor / 2) / divisor;
  return static_cast<int>(negative ? -rounded : rounded);
}

PixelRect pixelsFromDialogUnits(DialogBaseUnits units, int x, int y, int width, int height) {
  return {mulDiv(x, units.x, 4), mulDiv(y, units.y, 8), mulDiv(width, units.x, 4),
          mulDiv(height, units.y, 8)};
}

int pixelsFromPoints(int points) {
  return mulDiv(points, 96, 72);
}
