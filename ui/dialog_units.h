// Dialog units: template positions scaled by the dialog font, a quarter of its average
// character width across and an eighth of its height down.
#pragma once

#include <QFont>
#include <QRect>

namespace kzd {

// a × b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

QRect DialogUnitsToPixels(QRect units, const QFont& dialogFont);

}  // namespace kzd
