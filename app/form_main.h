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
  // What each dialog returned last, where its next run starts; empty before the first.
  QString openDialogFile_;
  QString saveDialogFile_;
};

// The file name a box holds, as the file system spells it (the bytes Qt would use for it).
std::filesystem::path NativePath(const QString& text);

// The single instance, set at start-up.
extern TFormMain* FormMain;
