// Qt's own texts (file dialogs, message boxes, their buttons) in Czech, like the program.
#pragma once

#include <QTranslator>

namespace platform {

// Loads Qt's translation qtbase_cs from Qt's translations folder
// (QLibraryInfo::TranslationsPath) and installs it for as long as the object lives; create
// it before the windows, which take their texts when they are built. Where the file is
// missing or unreadable nothing is installed and Qt's texts stay English. Needs the
// application object.
class CzechQtTexts {
 public:
  CzechQtTexts();
  ~CzechQtTexts();
  CzechQtTexts(const CzechQtTexts&) = delete;
  CzechQtTexts& operator=(const CzechQtTexts&) = delete;

  bool installed() const { return installed_; }

 private:
  QTranslator translator_;
  bool installed_ = false;
};

}  // namespace platform
