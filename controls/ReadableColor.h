#pragma once

#include <QColor>

// Contrast between two colours as WCAG measures it: from 1 (the same) to 21 (black on
// white). 4.5 is what normal text needs to be read easily.
double contrastRatio(const QColor& a, const QColor& b);

// The colour itself when it reaches the ratio against the background; otherwise the
// nearest shade of it that does: mixed with white on a dark background, with black on a
// light one, so that a blue stays a blue. A palette of any darkness keeps a text
// colour readable this way.
QColor readableColor(const QColor& colour, const QColor& background, double ratio = 4.5);
