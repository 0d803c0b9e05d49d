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
  // The window with all its controls, shown when the caller shows it.
  explicit TFormMain(QWidget* parent = nullptr);

  // The window on the screen first, then its controls: shown as soon as it has its title,
  // size, place and font, so that the window system frames and maps it while the controls
  // are made (their text, the first the program lays out, loads the fonts). They are all
  // there before the window's first paint, which waits for the event loop: what the user
  // sees is the same window, only sooner.
  struct ShownFirst {};
  explicit TFormMain(ShownFirst);

  // Browse for the source: confirming a file puts its full path into Edit1.
  void Button2Click();
  // Browse for the target: the same with SaveDialog1 and Edit2; while Edit2 is empty, and
  // until the dialog has returned a file, it starts in the folder of the source in Edit1,
  // so that a bare name typed there lands beside the source, not in the working folder;
  // with a bare name in Edit2, that name's folder is the source's too.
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

  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;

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
  // The files the two boxes name as the repair reads them (WindowSourceName,
  // WindowTargetName), the target's beside the source's.
  std::optional<std::filesystem::path> SourceNamed() const;
  std::optional<std::filesystem::path> TargetNamed() const;
  bool Browse(platform::FileDialog* dialog, QString& lastFile,
              const std::optional<std::filesystem::path>& named, QPushButton* opener);

  // The window itself (title, size, place, colours, font), then what it holds.
  void SetUpWindow();
  void MakeControls();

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
