// The main window: layout, the two browse commands and the repair command.
#include "app/form_main.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>

#include <array>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "app/fix_weather.h"
#include "app/window_repair.h"
#include "app/form_main_layout.h"
#include "dive_log/dive_ring.h"
#include "message_dialog/hlaska.h"
#include "platform/qt/cp1250_qt.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/file_drop.h"
#include "platform/qt/guarded_application.h"
#include "platform/qt/plain_message_box.h"
#include "platform/qt/window_parts.h"
#include "platform/screen_cursor.h"

TFormMain* FormMain = nullptr;

namespace {

namespace layout = form_main_layout;

QString Text(std::string_view cp1250) { return platform::Cp1250ToQString(cp1250); }

QLineEdit* MakeEdit(QWidget* parent, const layout::Control& control) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(Text(control.name));
  edit->setGeometry(platform::RectOf(control.place));
  edit->setMaxLength(std::numeric_limits<int>::max());  // a path of any length
  return edit;
}

// Where the window stands on the screen, in the screen's own pixels, as laid out.
const QPoint LaidOutPosition(layout::WindowLeft, layout::WindowTop);

// A filter entry as Qt's dialog takes it: "LOG (*.LOG)". Qt matches the patterns
// case-insensitively, so ".log" files show too; "*.*" means every file where the layout
// comes from, and a name without a dot is a file as well, so it is Qt's "*".
QStringList LogFilters() {
  QStringList filters;
  for (const layout::FileFilter& filter : layout::LogFilters) {
    const QString pattern = filter.pattern == "*.*" ? QStringLiteral("*") : Text(filter.pattern);
    filters << Text(filter.label) + QStringLiteral(" (") + pattern + QLatin1Char(')');
  }
  return filters;
}

platform::FileDialog* MakeLogDialog(QWidget* parent, const char* name,
                                    QFileDialog::AcceptMode mode) {
  platform::FileDialog* dialog =
      platform::MakeFileDialog(parent, name, mode, parent->font(), LogFilters());
  dialog->setDefaultSuffix(Text(layout::DefaultExtension));
  return dialog;
}

// The folder of the file a box names, where it exists and reads as text; empty otherwise.
QString FolderOf(const std::optional<std::filesystem::path>& name) {
  if (!name || name->empty()) return QString();
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::absolute(*name, error).parent_path();
  if (error || !std::filesystem::is_directory(folder, error)) return QString();
  const QString text = QFile::decodeName(QByteArray::fromStdString(folder.native()));
  return NativePath(text) == folder ? text : QString();
}

bool CannotBeSpelt(const QString& text) { return text.contains(QChar::ReplacementCharacter); }

}  // namespace

std::filesystem::path NativePath(const QString& text) {
  const QByteArray bytes = QFile::encodeName(text);
  return std::filesystem::path(
      std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

namespace {

constexpr Qt::WindowFlags MainWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

}  // namespace

TFormMain::TFormMain(QWidget* parent) : QWidget(parent, MainWindowFlags) {
  SetUpWindow();
  MakeControls();
}

TFormMain::TFormMain(ShownFirst) : QWidget(nullptr, MainWindowFlags) {
  SetUpWindow();
  show();
  MakeControls();
}

void TFormMain::SetUpWindow() {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(Text(layout::Caption));
  setFixedSize(layout::ClientWidth, layout::ClientHeight);
  platform::PlaceOnScreen(this, LaidOutPosition);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  QFont font = platform::ClassicDialogFont(layout::FontFace);
  font.setPointSize(layout::FontPoints);
  setFont(font);
}

void TFormMain::MakeControls() {
  // Created in the order of declaration; the tab order is set below. The window is no
  // dialog, so it has no default button: Return in a box does nothing, and on a button it
  // presses that button.
  std::array<QWidget*, layout::ControlCount> controls{};
  for (std::size_t i = 0; i < layout::Controls.size(); ++i) {
    const layout::Control& control = layout::Controls[i];
    const QRect place = platform::RectOf(control.place);
    switch (control.kind) {
      case layout::ControlKind::Edit: controls[i] = MakeEdit(this, control); break;
      case layout::ControlKind::Button:
        controls[i] = platform::MakeButton(this, control.name, control.text, place);
        break;
      case layout::ControlKind::Label: {
        const Qt::Alignment across =
            control.align == layout::TextAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
        QLabel* label =
            platform::MakeLabel(this, control.name, control.text, place, across | Qt::AlignTop);
        label->setWordWrap(control.wordWrap);
        controls[i] = label;
        break;
      }
    }
  }
  Edit1 = static_cast<QLineEdit*>(controls[layout::Edit1]);
  Edit2 = static_cast<QLineEdit*>(controls[layout::Edit2]);
  Label1 = static_cast<QLabel*>(controls[layout::Label1]);
  Button1 = static_cast<QPushButton*>(controls[layout::Button1]);
  Button2 = static_cast<QPushButton*>(controls[layout::Button2]);
  Button3 = static_cast<QPushButton*>(controls[layout::Button3]);
  Label2 = static_cast<QLabel*>(controls[layout::Label2]);
  Label3 = static_cast<QLabel*>(controls[layout::Label3]);

  for (std::size_t i = 1; i < layout::TabOrder.size(); ++i)
    setTabOrder(controls[layout::TabOrder[i - 1]], controls[layout::TabOrder[i]]);

  for (QLineEdit* box : {Edit1, Edit2})
    platform::AcceptFileDrop(
        box, [this, box](const std::filesystem::path& name) { SetFileName(box, name); });

  connect(Button1, &QPushButton::clicked, this, platform::Guarded([this] { Button1Click(); }));
  connect(Button2, &QPushButton::clicked, this, platform::Guarded([this] { Button2Click(); }));
  connect(Button3, &QPushButton::clicked, this, platform::Guarded([this] { Button3Click(); }));

  // A child made inside a window already shown stays hidden until it is shown itself.
  if (isVisible())
    for (QWidget* control : controls) control->show();
}

platform::FileDialog* TFormMain::OpenDialog1() {
  if (openDialog_ == nullptr) {
    openDialog_ = MakeLogDialog(this, "OpenDialog1", QFileDialog::AcceptOpen);
    openDialog_->setFileMode(QFileDialog::ExistingFile);
    // The open dialog is not resizable, the save dialog is; both start at the same size.
    // Either fits on the screen the window stands on, however large its text is scaled.
    openDialog_->setSizeGripEnabled(false);
    openDialog_->setFixedSize(
        platform::FitOnScreen(openDialog_, platform::WholeColumnsSize(openDialog_)));
  }
  return openDialog_;
}

platform::FileDialog* TFormMain::SaveDialog1() {
  if (saveDialog_ == nullptr) {
    saveDialog_ = MakeLogDialog(this, "SaveDialog1", QFileDialog::AcceptSave);
    saveDialog_->setFileMode(QFileDialog::AnyFile);
    saveDialog_->setOption(QFileDialog::DontConfirmOverwrite);
    const QSize size = platform::FitOnScreen(saveDialog_, platform::WholeColumnsSize(saveDialog_));
    saveDialog_->setMinimumSize(saveDialog_->minimumSizeHint().boundedTo(size));
    saveDialog_->resize(size);
  }
  return saveDialog_;
}

// Runs a browse dialog from the file it returned last; before it has returned one, from
// the folder of `named`, where it exists. True when the user chose a file: `lastFile` is
// then its full path, where the next run starts; a cancel changes nothing. Either way the
// focus is back on the button that opened the dialog.
bool TFormMain::Browse(platform::FileDialog* dialog, QString& lastFile,
                       const std::optional<std::filesystem::path>& named, QPushButton* opener) {
  if (!lastFile.isEmpty()) {
    dialog->selectFile(lastFile);
  } else if (const QString folder = FolderOf(named); !folder.isEmpty()) {
    dialog->setDirectory(folder);
  }
  const QString chosen = platform::RunFileDialog(dialog);
  opener->window()->activateWindow();
  opener->setFocus(Qt::OtherFocusReason);
  if (chosen.isEmpty()) return false;
  lastFile = chosen;
  Remember(QDir::toNativeSeparators(chosen), NativePath(chosen));
  return true;
}

std::optional<std::filesystem::path> TFormMain::SourceNamed() const {
  const std::optional<std::filesystem::path> typed = NameIn(Edit1);
  if (!typed) return std::nullopt;
  return WindowSourceName(*typed);
}

std::optional<std::filesystem::path> TFormMain::TargetNamed() const {
  const std::optional<std::filesystem::path> typed = NameIn(Edit2);
  if (!typed) return std::nullopt;
  return WindowTargetName(*typed, SourceNamed().value_or(std::filesystem::path()));
}

void TFormMain::Button2Click() {
  if (Browse(OpenDialog1(), openDialogFile_, SourceNamed(), Button2))
    Edit1->setText(QDir::toNativeSeparators(openDialogFile_));
}

void TFormMain::Button3Click() {
  const std::optional<std::filesystem::path> named =
      Edit2->text().isEmpty() ? SourceNamed() : TargetNamed();
  if (Browse(SaveDialog1(), saveDialogFile_, named, Button3))
    Edit2->setText(QDir::toNativeSeparators(saveDialogFile_));
}

void TFormMain::Button1Click() {
  const std::optional<std::filesystem::path> source = SourceNamed();
  const std::optional<std::filesystem::path> target = TargetNamed();
  const std::filesystem::path sourceName = source.value_or(std::filesystem::path());
  const std::filesystem::path targetName = target.value_or(std::filesystem::path());
  FixReport report;
  if (Edit1->text().isEmpty() || Edit2->text().isEmpty() || (source && target)) {
    report = RepairInWindow(sourceName, targetName);
  } else if (!source) {
    // A name that stands for no file it could be: as a source that is not there.
    report.outcome = foCannotOpen;
  } else {
    // A target that cannot be named is a target that cannot be written: the source is read
    // as a repair reads it, with its messages, and nothing is written.
    report = PreviewWeather(*source);
    if (report.outcome == foDone) {
      ShowHlaska(WriteErrorText, hkError);
      platform::SetScreenCursor(platform::ScreenCursor::Default);  // as a repair ends
      report.outcome = foCannotWrite;
    }
  }
  // Left as it was, as the own dialog has just said (the information, or the user's "Ne"):
  // nothing more to say.
  if (report.outcome != foRepairedBefore)
    platform::ShowPlainMessage(platform::Cp1250ToQString(FixOutcomeMessage(report.outcome)));
  ShowAfterOutcome(report, sourceName, targetName);
}

void TFormMain::SetFileName(QLineEdit* box, const std::filesystem::path& name) {
  const QString shown = QFile::decodeName(QByteArray::fromStdString(name.native()));
  Remember(shown, name);
  (box == Edit1 ? givenSource_ : givenTarget_) = {shown, name};
  box->setText(shown);
}

void TFormMain::Remember(const QString& shown, const std::filesystem::path& name) {
  for (const GivenName& given : given_)
    if (given.shown == shown && given.name == name) return;
  given_.push_back({shown, name});
}

std::optional<std::filesystem::path> TFormMain::NameIn(const QLineEdit* box) const {
  const QString text = box->text();
  // The name last given to this box, while it shows it; else the one name given anywhere
  // that shows as this text. Two names that show alike and neither given to this box: the
  // text cannot tell which it means.
  const GivenName& own = box == Edit1 ? givenSource_ : givenTarget_;
  if (!own.name.empty() && own.shown == text) return own.name;
  std::optional<std::filesystem::path> found;
  int matches = 0;
  for (const GivenName& given : given_)
    if (given.shown == text) {
      found = given.name;
      ++matches;
    }
  if (matches == 1) return found;
  if (CannotBeSpelt(text)) return std::nullopt;
  return NativePath(text);
}

void TFormMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) platform::PlaceOnScreen(this, LaidOutPosition);
}

void TFormMain::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (framed_ || frameGeometry() == geometry()) return;
  framed_ = true;
  platform::PlaceOnScreen(this, LaidOutPosition);
}
