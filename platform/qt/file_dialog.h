// Qt's own file dialog (not the desktop's), the same on every desktop and drivable by
// tests, set up to read as the open and save dialogs of the windows' desktop read.
#pragma once

#include <QFileDialog>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class QFont;
class QMoveEvent;
class QWidget;

namespace platform {

// Qt's file dialog, reading a typed name as the dialogs of a disk that ignores case read it.
// A name typed without an extension gets the default suffix only where no file of that
// name exists: a file named exactly as typed is the answer, and so is one whose name is the
// typed one with the suffix in any case ("Example.log" for "Example" with the suffix "LOG"),
// the exact case first. The open dialog takes only a file that exists; the save dialog
// takes any name that is not a folder, in a folder that exists or not, and leaves it to
// whoever writes the file to report what fails. A folder's name opens that folder.
class FileDialog : public QFileDialog {
 public:
  explicit FileDialog(QWidget* parent) : QFileDialog(parent) {}

  // The full path of the file of the last accepted run; empty before one or after a cancel.
  const QString& chosenFile() const { return chosen_; }

  void accept() override;
  // Qt enables Open only for a name it finds with the suffix as given; this enables it too
  // where the typed name answers to a file as above. Called after each of Qt's checks.
  void EnableAcceptForTypedFile();

 protected:
  // Once the window system has framed it, the dialog is made to fit on its screen with the
  // frame it really got (a resizable window's may be larger than the main window's).
  void moveEvent(QMoveEvent* event) override;

 private:
  // The one file the typed name stands for, as a full path; nothing for several names, a
  // folder, or nothing typed.
  std::optional<QString> TypedFile();

  QString chosen_;
  bool framed_ = false;
};

// A file dialog of `parent` in `mode` at `font`, with the name filters given as
// "Label (patterns)", the first one selected, their patterns hidden so that each reads as
// its label. The details view sizes its Size, Type and Date columns to what they show, and
// the side panel is as wide as its places' names. The name box's suggestion list is in the
// dialog's font, and a click outside it both closes it and reaches what it was aimed at
// (where the window system would only close the list). The Size and Type columns read in
// Czech throughout (FileSizeText, FolderTypeText).
FileDialog* MakeFileDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode,
                           const QFont& font, const QStringList& nameFilters);

// What the details view shows where Qt's Czech leaves English: the type of a folder, and
// a file's size ("1 bajt", "3 bajty", "10 bajtů"; from a kibibyte on as the system's
// locale writes it, "97.66 KiB").
QString FolderTypeText();
QString FileSizeText(qint64 bytes);

// A size at which the dialog's columns (a name of about 30 letters, a size, a type, a date
// as the system's locale writes them) and its side panel read whole, with no scrolling
// sideways: wider than Qt's own guess, which was made for other dates and fonts.
QSize WholeColumnsSize(QFileDialog* dialog);

// Runs the dialog modally and gives the file the user chose, or nothing when the user
// cancelled. Nothing of the dialog stays on screen afterwards: the name box's suggestion
// list is closed too, which Qt leaves up when Return in that list ends the dialog.
QString RunFileDialog(FileDialog* dialog);

}  // namespace platform
