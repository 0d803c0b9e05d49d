// Qt's Czech translation, installed on the application object.
#include "platform/qt/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>

namespace platform {

CzechQtTexts::CzechQtTexts() {
  if (translator_.load(QStringLiteral("qtbase_cs"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installed_ = QCoreApplication::installTranslator(&translator_);
}

CzechQtTexts::~CzechQtTexts() {
  if (installed_) QCoreApplication::removeTranslator(&translator_);
}

}  // namespace platform
