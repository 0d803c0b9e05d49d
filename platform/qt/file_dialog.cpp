// Qt's file dialog: its filters, its columns and side panel, and its ending.
#include "platform/qt/file_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QSplitter>
#include <QStyle>
#include <QTime>
#include <QTreeView>

#include <algorithm>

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

QFileDialog* MakeFileDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode,
                            const QFont& font, const QStringList& nameFilters) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(QString::fromLatin1(name));
  // A window does not take its parent's font; the dialog's parts take it from the dialog.
  dialog->setFont(font);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setAcceptMode(mode);
  dialog->setNameFilters(nameFilters);
  if (!nameFilters.isEmpty()) dialog->selectNameFilter(nameFilters.first());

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
  const int iconRoom = details->iconSize().width() > 0 ? details->iconSize().width()
                                                        : metrics.height();
  const int name = metrics.averageCharWidth() * 30 + iconRoom + padding;
  const int size = column(1, {locale.formattedDataSize(888'880), locale.formattedDataSize(888'880'000),
                              locale.formattedDataSize(888)});
  const int type = column(2, {QCoreApplication::translate("QAbstractFileIconProvider", "Folder"),
                              mimeTypes.mimeTypeForFile(QStringLiteral("dives.LOG"),
                                                        QMimeDatabase::MatchExtension).comment(),
                              mimeTypes.mimeTypeForName(QStringLiteral("application/octet-stream"))
                                  .comment()});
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

QString RunFileDialog(QFileDialog* dialog) {
  const bool accepted = dialog->exec() == QDialog::Accepted;
  for (QCompleter* completer : dialog->findChildren<QCompleter*>())
    if (QAbstractItemView* suggestions = completer->popup(); suggestions->isVisible())
      suggestions->hide();
  if (!accepted) return QString();
  const QStringList files = dialog->selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

}  // namespace platform
