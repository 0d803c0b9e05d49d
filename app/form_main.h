// TFormMain, the main window: the source and target boxes, their browse commands and the
// repair command.
#pragma once

#include <QString>
#include <QWidget>

#include <filesystem>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormMain : public QWidget {
 public:
  explicit TFormMain(QWidget* parent = nullptr);

  // Browse for the source: confirming a file puts its full path into Edit1.
  void Button2Click();
  // Browse for the target: the same with SaveDialog1 and Edit2.
  void Button3Click();
  // The repair: FixWeather on the two boxes' names, its message in the plain message box.
  void Button1Click();

  // Puts a file name that came as the file system's bytes (the command line, a drop) into
  // Edit1 or Edit2: the box shows it as the file system's name decodes, and while the box
  // still shows exactly that, the repair uses the bytes as given, even bytes that decode
  // to no text.
  void SetFileName(QLineEdit* box, const std::filesystem::path& name);

  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLabel* Label1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QLabel* Label2;
  QLabel* Label3;
  QFileDialog* OpenDialog1;
  QFileDialog* SaveDialog1;

 private:
  // A name given as bytes, and the text the box showed for it.
  struct GivenName {
    QString shown;
    std::filesystem::path name;
  };
  std::filesystem::path NameIn(const QLineEdit* box, const GivenName& given) const;
  GivenName& GivenFor(const QLineEdit* box);

  // What each dialog returned last, where its next run starts; empty before the first.
  QString openDialogFile_;
  QString saveDialogFile_;
  GivenName givenSource_;
  GivenName givenTarget_;
};

// The file name a box holds, as the file system spells it (the bytes Qt would use for it).
std::filesystem::path NativePath(const QString& text);

// The single instance, set at start-up.
extern TFormMain* FormMain;
