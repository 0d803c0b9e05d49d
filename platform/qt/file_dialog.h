// Qt's own file dialog (not the desktop's), the same on every desktop and drivable by
// tests, set up to read as the open and save dialogs of the windows' desktop read.
#pragma once

#include <QFileDialog>
#include <QSize>
#include <QString>
#include <QStringList>

class QFont;
class QWidget;

namespace platform {

// A file dialog of `parent` in `mode` at `font`, with the name filters given as
// "Label (patterns)", the first one selected, their patterns hidden so that each reads as
// its label. The details view sizes its Size, Type and Date columns to what they show, and
// the side panel is as wide as its places' names.
QFileDialog* MakeFileDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode,
                            const QFont& font, const QStringList& nameFilters);

// A size at which the dialog's columns (a name of about 30 letters, a size, a type, a date
// as the system's locale writes them) and its side panel read whole, with no scrolling
// sideways: wider than Qt's own guess, which was made for other dates and fonts.
QSize WholeColumnsSize(QFileDialog* dialog);

// Runs the dialog modally and gives the file the user chose, or nothing when the user
// cancelled. Nothing of the dialog stays on screen afterwards: the name box's suggestion
// list is closed too, which Qt leaves up when Return in that list ends the dialog.
QString RunFileDialog(QFileDialog* dialog);

}  // namespace platform
