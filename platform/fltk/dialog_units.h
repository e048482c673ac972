// Dialog units to pixels as the system does it: a dialog unit is a quarter
// of the dialog font's average character width across and an eighth of its
// height down.
#pragma once

struct DialogBaseUnits {
  int x;
  int y;
};

// From the width of "A..Za..z" in the dialog font and the font's height.
DialogBaseUnits baseUnitsFromFont(int latinLettersWidth, int fontHeight);

// number * numerator / denominator, rounded half away from zero.
int mulDiv(int number, int numerator, int denominator);

struct PixelRect {
  int x, y, width, height;
};

PixelRect pixelsFromDialogUnits(DialogBaseUnits units, int x, int y, int width, int height);

// Points at 96 dots an inch.
int pixelsFromPoints(int points);
