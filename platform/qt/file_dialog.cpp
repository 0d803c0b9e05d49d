// Qt's file dialog: its filters, its columns and side panel, and its ending.
#include "platform/qt/file_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QScreen>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTime>
#include <QTreeView>
#include <QWindow>

#include "platform/qt/window_parts.h"

#include <algorithm>
#include <optional>

namespace platform {
namespace {

// Qt's file dialog names its parts; these are the names of Qt 6.
QTreeView* DetailsView(QFileDialog* dialog) {
  return dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
}
QListView* SidePanel(QFileDialog* dialog) {
  return dialog->findChild<QListView*>(QStringLiteral("sidebar"));
}
QSplitter* PanelSplitter(QFileDialog* dialog) {
  return dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
}
QLineEdit* NameBox(QFileDialog* dialog) {
  return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The file a name typed without an extension stands for: the file of that very name where
// there is one, else the name with the suffix in the case of a file of that name in the
// folder (the suffix's own case first), else the name with the suffix as given.
QString WithDefaultSuffix(const QString& typed, const QString& suffix) {
  const QFileInfo asTyped(typed);
  if (suffix.isEmpty() || asTyped.fileName().contains(QLatin1Char('.')) || asTyped.exists())
    return typed;
  const QString wanted = asTyped.fileName() + QLatin1Char('.') + suffix;
  const QDir folder = asTyped.dir();
  if (folder.exists(wanted)) return folder.filePath(wanted);
  const QStringList entries =
      folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& entry : entries)
    if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return folder.filePath(entry);
  return folder.filePath(wanted);
}

// A click outside an open suggestion list: the window system gives it to the list, which
// closes and, on X, swallows it. Here it also goes on to the dialog's control under the
// pointer, as the desktop the dialogs come from does, so that the first click on Cancel or
// on a folder does what it says. Installed after the completer's own filter, it sees the
// click first.
class ClickThroughClosingList : public QObject {
 public:
  ClickThroughClosingList(QWidget* list, QWidget* dialog)
      : QObject(list), list_(list), dialog_(dialog) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != list_ || event->type() != QEvent::MouseButtonPress) return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    const QPoint global = press->globalPosition().toPoint();
    if (list_->rect().contains(list_->mapFromGlobal(global))) return false;
    list_->hide();
    QWidget* target = QApplication::widgetAt(global);
    QWindow* window = dialog_ != nullptr ? dialog_->windowHandle() : nullptr;
    if (target == nullptr || target->window() != dialog_ || window == nullptr) return true;
    // Through the dialog's window, as the window system's own press goes, so that the
    // release that follows reaches the same control.
    const QPointF local = window->mapFromGlobal(press->globalPosition());
    QMouseEvent replay(QEvent::MouseButtonPress, local, local, press->globalPosition(),
                       press->button(), press->buttons(), press->modifiers(),
                       press->pointingDevice());
    QCoreApplication::sendEvent(window, &replay);
    return true;
  }

 private:
  QWidget* list_;
  QPointer<QWidget> dialog_;
};

// The details view's Size and Type columns in Czech where Qt 6.4's Czech leaves English:
// Qt's translation has no text for a folder's type, and the sizes under a kibibyte take
// their "bytes" from the system's locale, not from the translation.
class CzechFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files != nullptr && role == Qt::DisplayRole && index.isValid()) {
      const QModelIndex file = mapToSource(index);
      if (index.column() == SizeColumn && !files->isDir(file))
        return FileSizeText(files->size(file));
      if (index.column() == TypeColumn && files->isDir(file) && !files->fileInfo(file).isRoot())
        return FolderTypeText();
    }
    return QIdentityProxyModel::data(index, role);
  }

 private:
  static constexpr int SizeColumn = 1;
  static constexpr int TypeColumn = 2;
};

int WidestOf(const QFontMetrics& metrics, const QStringList& texts) {
  int widest = 0;
  for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
  return widest;
}

// The side panel's width for its places' names, with its frame.
int SidePanelWidth(QListView* panel) {
  return panel->sizeHintForColumn(0) + 2 * panel->frameWidth() +
         panel->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, panel) / 2;
}

}  // namespace

QString FolderTypeText() { return QString::fromUtf8("Složka"); }

QString FileSizeText(qint64 bytes) {
  const QLocale locale = QLocale::system();
  if (bytes >= 1024 || bytes < 0) return locale.formattedDataSize(bytes);
  // Czech counts one "bajt", two to four "bajty", five and more (and none) "bajtů".
  const char* unit = bytes == 1 ? "bajt" : bytes >= 2 && bytes <= 4 ? "bajty" : "bajtů";
  return locale.toString(bytes) + QLatin1Char(' ') + QString::fromUtf8(unit);
}

std::optional<QString> FileDialog::TypedFile() {
  QLineEdit* nameBox = NameBox(this);
  const QString typed = nameBox != nullptr ? nameBox->text() : QString();
  // Several names, "..": Qt's own business.
  if (typed.isEmpty() || typed.contains(QLatin1Char('"')) || typed == QLatin1String(".."))
    return std::nullopt;
  // Qt's reading of what was typed (a name in the folder shown, a full path, ~), without
  // the suffix, which is added only where no file answers to the name.
  const QString suffix = defaultSuffix();
  setDefaultSuffix(QString());
  const QStringList files = selectedFiles();
  setDefaultSuffix(suffix);
  if (files.size() != 1) return std::nullopt;
  const QString file = WithDefaultSuffix(files.first(), suffix);
  if (QFileInfo(file).isDir()) return std::nullopt;  // a folder's name opens the folder
  return QFileInfo(file).absoluteFilePath();
}

void FileDialog::EnableAcceptForTypedFile() {
  auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QPushButton* button = buttons != nullptr
                            ? buttons->button(acceptMode() == AcceptOpen ? QDialogButtonBox::Open
                                                                         : QDialogButtonBox::Save)
                            : nullptr;
  if (button == nullptr || button->isEnabled()) return;
  // Qt looks for the name with its suffix as given; the name may answer otherwise.
  if (const std::optional<QString> file = TypedFile(); file && QFileInfo::exists(*file))
    button->setEnabled(true);
}

void FileDialog::accept() {
  chosen_.clear();
  const std::optional<QString> file = TypedFile();
  if (!file || (acceptMode() == AcceptOpen && !QFileInfo::exists(*file))) {
    QFileDialog::accept();  // opens a folder, says a file is not there, or takes several
    return;
  }
  chosen_ = *file;
  QDialog::accept();
}

FileDialog* MakeFileDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode,
                           const QFont& font, const QStringList& nameFilters) {
  auto* dialog = new FileDialog(parent);
  dialog->setObjectName(QString::fromLatin1(name));
  // A window does not take its parent's font; the dialog's parts take it from the dialog.
  dialog->setFont(font);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setAcceptMode(mode);
  dialog->setNameFilters(nameFilters);
  if (!nameFilters.isEmpty()) dialog->selectNameFilter(nameFilters.first());
  // Before the columns are set up: the views take the proxy as their model anew.
  dialog->setProxyModel(new CzechFileColumns(dialog));

  if (QTreeView* details = DetailsView(dialog)) {
    // Qt gives the columns fixed widths for "128.88 GB" and "10/29/81 02:02PM" at the
    // font it had when built; the system's locale writes other sizes and dates.
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  if (QListView* panel = SidePanel(dialog)) {
    if (QSplitter* splitter = PanelSplitter(dialog)) {
      const int panelWidth = SidePanelWidth(panel);
      splitter->setSizes({panelWidth, std::max(1, dialog->width() - panelWidth)});
      splitter->setStretchFactor(0, 0);
      splitter->setStretchFactor(1, 1);
    }
  }
  if (QLineEdit* nameBox = NameBox(dialog)) {
    // After Qt's own check of the name, which these connections follow.
    QObject::connect(nameBox, &QLineEdit::textChanged, dialog,
                     [dialog] { dialog->EnableAcceptForTypedFile(); });
    QObject::connect(dialog, &QFileDialog::currentChanged, dialog,
                     [dialog] { dialog->EnableAcceptForTypedFile(); });
    if (QCompleter* completer = nameBox->completer()) {
      // The list is a window of its own and takes the application's font, not the dialog's.
      QAbstractItemView* suggestions = completer->popup();
      suggestions->setFont(font);
      // The click goes on once, ours, also where Qt would pass it on itself.
      suggestions->setAttribute(Qt::WA_NoMouseReplay);
      suggestions->installEventFilter(new ClickThroughClosingList(suggestions, dialog));
    }
  }
  return dialog;
}

QSize WholeColumnsSize(QFileDialog* dialog) {
  const QSize guess = dialog->sizeHint();
  QTreeView* details = DetailsView(dialog);
  QListView* panel = SidePanel(dialog);
  QSplitter* splitter = PanelSplitter(dialog);
  if (details == nullptr || panel == nullptr || splitter == nullptr || dialog->layout() == nullptr)
    return guess;

  const QFontMetrics metrics(details->font());
  const QLocale locale = QLocale::system();
  const QMimeDatabase mimeTypes;
  const int padding = 2 * metrics.averageCharWidth();
  // Each column as wide as its widest likely text or its heading.
  auto column = [&](int index, const QStringList& texts) {
    return std::max(WidestOf(metrics, texts) + padding, details->header()->sectionSizeHint(index));
  };
  const int iconRoom =
      details->iconSize().width() > 0 ? details->iconSize().width() : metrics.height();
  const int name = metrics.averageCharWidth() * 30 + iconRoom + padding;
  const int size = column(1, {FileSizeText(888'880), FileSizeText(888'880'000), FileSizeText(888)});
  const int type = column(
      2, {FolderTypeText(),
          mimeTypes.mimeTypeForFile(QStringLiteral("dives.LOG"), QMimeDatabase::MatchExtension)
              .comment(),
          mimeTypes.mimeTypeForName(QStringLiteral("application/octet-stream")).comment()});
  QStringList dates;  // month names differ in width
  for (int month = 1; month <= 12; ++month)
    dates << locale.toString(QDateTime(QDate(2000, month, 28), QTime(20, 58, 58)),
                             QLocale::ShortFormat);
  const int date = column(3, dates);
  const int scrollBar = details->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, details);
  const int inside = name + size + type + date + scrollBar + 2 * details->frameWidth();

  // What lies around the two panels: measured on the laid-out dialog.
  dialog->resize(guess);
  dialog->layout()->activate();
  const int around = dialog->width() - splitter->width();
  const int width = around + SidePanelWidth(panel) + splitter->handleWidth() + inside;
  return QSize(std::max(guess.width(), width), guess.height());
}

void FileDialog::moveEvent(QMoveEvent* event) {
  QFileDialog::moveEvent(event);
  if (framed_ || frameGeometry() == geometry()) return;
  framed_ = true;
  const QSize fitting = FitOnScreen(this, size());
  // Its whole frame on the screen, as near as may be to where it was placed: a dialog
  // centred on its parent at a scale such as 1.5 may stand a pixel past the edge.
  const QRect area = WholePixelsArea(screen());
  QRect frame(frameGeometry().topLeft(), frameGeometry().size() - (size() - fitting));
  frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
  frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height()));
  if (fitting == size()) {
    if (frame.topLeft() != frameGeometry().topLeft()) move(frame.topLeft());
    return;
  }
  if (minimumSize() == maximumSize()) {
    setFixedSize(fitting);
  } else {
    setMinimumSize(minimumSize().boundedTo(fitting));
    resize(fitting);
  }
  move(frame.topLeft());  // a framed window's position is its frame's
}

QString RunFileDialog(FileDialog* dialog) {
  const bool accepted = dialog->exec() == QDialog::Accepted;
  for (QCompleter* completer : dialog->findChildren<QCompleter*>())
    if (QAbstractItemView* suggestions = completer->popup(); suggestions->isVisible())
      suggestions->hide();
  if (!accepted) return QString();
  if (!dialog->chosenFile().isEmpty()) return dialog->chosenFile();
  // Accepted by Qt's own handling (a file chosen in the list, say).
  const QStringList files = dialog->selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

}  // namespace platform
