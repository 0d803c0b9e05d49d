// TFormMain, the main window: the source and target boxes, their browse commands and the
// repair command.
#pragma once

#include <QString>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class FileDialog;
}

class TFormMain : public QWidget {
 public:
  explicit TFormMain(QWidget* parent = nullptr);

  // Browse for the source: confirming a file puts its full path into Edit1.
  void Button2Click();
  // Browse for the target: the same with SaveDialog1 and Edit2.
  void Button3Click();
  // The repair: RepairInWindow on the two boxes' names, its message in the plain message box,
  // then what else it has to say in the own dialog (window_repair.h).
  void Button1Click();

  // Puts a file name that came as the file system's bytes (the command line, a drop) into
  // Edit1 or Edit2: the box shows it as the file system's name decodes. Wherever that text
  // then stands, in this box or the other (copied, dragged, typed again), the repair uses
  // the bytes as given, even bytes that decode to no text.
  void SetFileName(QLineEdit* box, const std::filesystem::path& name);

  // The two file dialogs, made on first use and kept for the window's life, so that each
  // starts from the file it returned last. Building one reads the icon theme, most of
  // what the window's start-up would otherwise cost.
  platform::FileDialog* OpenDialog1();
  platform::FileDialog* SaveDialog1();

  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLabel* Label1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QLabel* Label2;
  QLabel* Label3;

 protected:
  // The window stands where it was laid out, in the screen's pixels, or where it keeps its
  // whole frame on a screen too small for that (at a large text size, say); once the window
  // system has framed it, that is checked again with the real frame.
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  // A name given as bytes, and the text a box shows for it.
  struct GivenName {
    QString shown;
    std::filesystem::path name;
  };
  // The file a box's text names: the bytes given for that text, else the text as the file
  // system spells it. Nothing when the text holds a character that stands for bytes that
  // are not text (U+FFFD) and no name was given for it: spelt out, it would name a
  // different file that only looks alike.
  std::optional<std::filesystem::path> NameIn(const QLineEdit* box) const;
  void Remember(const QString& shown, const std::filesystem::path& name);
  bool Browse(platform::FileDialog* dialog, QString& lastFile, QLineEdit* box, QPushButton* opener);

  bool framed_ = false;  // placed once more with its frame known
  platform::FileDialog* openDialog_ = nullptr;
  platform::FileDialog* saveDialog_ = nullptr;
  // What each dialog returned last, where its next run starts; empty before the first.
  QString openDialogFile_;
  QString saveDialogFile_;
  GivenName givenSource_;         // the name last given to Edit1
  GivenName givenTarget_;         // the name last given to Edit2
  std::vector<GivenName> given_;  // every name given as bytes or returned by a dialog
};

// The file name a box holds, as the file system spells it (the bytes Qt would use for it).
std::filesystem::path NativePath(const QString& text);

// The single instance, set at start-up.
extern TFormMain* FormMain;
