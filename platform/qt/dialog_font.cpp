// The windows' font and its substitutes.
#include "platform/qt/dialog_font.h"

#include <QString>
#include <QStringList>

namespace platform {

QFont ClassicDialogFont() {
  static const bool substitutesRegistered = [] {
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans Condensed"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Arial")});
    return true;
  }();
  (void)substitutesRegistered;
  return QFont(QStringLiteral("MS Sans Serif"));
}

}  // namespace platform
