// The windows' font and its substitutes.
#include "platform/qt/dialog_font.h"

#include <QString>
#include <QStringList>

#include "platform/classic_font.h"

namespace platform {

namespace {

QString Latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QFont ClassicDialogFont(std::string_view face) {
  // Registered once per face: Qt keeps the substitutions for the program's life.
  static QStringList registered;
  const QString family = Latin1(face);
  if (!registered.contains(family)) {
    QStringList substitutes;
    for (std::string_view substitute : ClassicFontSubstitutes) substitutes << Latin1(substitute);
    QFont::insertSubstitutions(family, substitutes);
    registered << family;
  }
  return QFont(family);
}

}  // namespace platform
