/*
 * Converts dialog template rectangles to pixels, using integer arithmetic that rounds to nearest.
 */
#include "dialog_units.h"

#include <QFontMetrics>
#include <cstdlib>

namespace kzd {

int MulDiv(int a, int b, int c) {
  if (c == 0) {
    return -1;
  }
  const long long product = static_cast<long long>(a) * b;
  // Adding half the divisor rounds: 5 × 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3.
  const long long half = std::llabs(static_cast<long long>(c)) / 2;
  const bool negative = (product < 0) != (c < 0);
  const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
  return static_cast<int>(negative ? -magnitude : magnitude);
}

QRect DialogUnitsToPixels(QRect units, const QFont& dialogFont) {
  const QFontMetrics metrics(dialogFont);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Dividing 52 letters' width by 26 gives twice the average; 390 becomes 15, then 8.
  const int baseX = (letters / 26 + 1) / 2;
  const int baseY = metrics.height();
  return {MulDiv(units.x(), baseX, 4), MulDiv(units.y(), baseY, 8), MulDiv(units.width(), baseX, 4),
          MulDiv(units.height(), baseY, 8)};
}

}  // namespace kzd
