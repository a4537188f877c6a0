/*
 * Asks the font database first, because Qt silently substitutes a missing family.
 */
#include "platform/font_qt.h"

#include <QApplication>
#include <QFontDatabase>

QFont formFont() {
  if (!QFontDatabase::hasFamily("Tahoma")) return QApplication::font();
  QFont font("Tahoma");
  font.setPixelSize(11);
  return font;
}
