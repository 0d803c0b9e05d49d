// The main window: layout, the two browse commands and the repair command.
#include "app/form_main.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <filesystem>
#include <limits>
#include <string>

#include "app/fix_weather.h"
#include "platform/qt/cp1250_qt.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/file_drop.h"
#include "platform/qt/guarded_application.h"
#include "platform/qt/plain_message_box.h"
#include "platform/qt/window_parts.h"

TFormMain* FormMain = nullptr;

namespace {

const char* const ApologyText =
    "Omluva: Po preklepu doslo k prohozeni oznaceni pocasi Mlhavo a Oblacno oproti standardu "
    "Datatraku. Tento programek chybu napravi. Omlouvam se vsem, kterym tato chyba zpusobila "
    "nejake problemy. Moskel LOG Editor od verze 2.2.5.358 zobrazuje pocasi dobre.";

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect place) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(place);
  edit->setMaxLength(std::numeric_limits<int>::max());  // a path of any length
  return edit;
}

// Qt matches the filters case-insensitively, so ".log" files show too.
QFileDialog* MakeLogDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode) {
  QFileDialog* dialog = platform::MakeFileDialog(
      parent, name, mode, parent->font(), {QStringLiteral("LOG (*.LOG)"), QStringLiteral("All files (*)")});
  dialog->setDefaultSuffix(QStringLiteral("LOG"));
  return dialog;
}

// Runs a browse dialog from the file it returned last. True when the user chose a file:
// `lastFile` is then its full path, where the next run starts; a cancel changes nothing.
// Either way the focus is back on the button that opened the dialog.
bool Browse(QFileDialog* dialog, QString& lastFile, QPushButton* opener) {
  if (!lastFile.isEmpty()) dialog->selectFile(lastFile);
  const QString chosen = platform::RunFileDialog(dialog);
  opener->window()->activateWindow();
  opener->setFocus(Qt::OtherFocusReason);
  if (chosen.isEmpty()) return false;
  lastFile = chosen;
  return true;
}

}  // namespace

std::filesystem::path NativePath(const QString& text) {
  const QByteArray bytes = QFile::encodeName(text);
  return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

TFormMain::TFormMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QStringLiteral("Moskel LOG Editor Patch - Oprava pocasi v logu"));
  setFixedSize(487, 161);
  move(261, 155);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  QFont font = platform::ClassicDialogFont();
  font.setPointSize(8);
  setFont(font);

  // Created in the order of declaration; the tab order is set below. The window is no
  // dialog, so it has no default button: Return in a box does nothing, and on a button it
  // presses that button.
  Edit1 = MakeEdit(this, "Edit1", QRect(140, 56, 257, 21));
  Edit2 = MakeEdit(this, "Edit2", QRect(140, 84, 257, 21));
  Label1 = platform::MakeLabel(this, "Label1", ApologyText, QRect(8, 4, 469, 41),
                               Qt::AlignLeft | Qt::AlignTop);
  Label1->setWordWrap(true);
  Button1 = platform::MakeButton(this, "Button1", "Opravit", QRect(220, 128, 75, 25));
  Button2 = platform::MakeButton(this, "Button2", "Prohledat", QRect(404, 56, 75, 21));
  Button3 = platform::MakeButton(this, "Button3", "Prohledat", QRect(404, 84, 75, 21));
  Label2 = platform::MakeLabel(this, "Label2", "Puvodni soubor LOG", QRect(4, 60, 129, 13),
                               Qt::AlignRight | Qt::AlignTop);
  Label3 = platform::MakeLabel(this, "Label3", "Opraveny soubor LOG", QRect(4, 88, 129, 13),
                               Qt::AlignRight | Qt::AlignTop);

  OpenDialog1 = MakeLogDialog(this, "OpenDialog1", QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  // The open dialog is not resizable, the save dialog is; both start at the same size.
  OpenDialog1->setSizeGripEnabled(false);
  OpenDialog1->setFixedSize(platform::WholeColumnsSize(OpenDialog1));
  SaveDialog1 = MakeLogDialog(this, "SaveDialog1", QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
  SaveDialog1->resize(platform::WholeColumnsSize(SaveDialog1));

  setTabOrder(Edit1, Button2);
  setTabOrder(Button2, Edit2);
  setTabOrder(Edit2, Button3);
  setTabOrder(Button3, Button1);

  for (QLineEdit* box : {Edit1, Edit2})
    platform::AcceptFileDrop(box, [this, box](const std::filesystem::path& name) {
      SetFileName(box, name);
    });

  connect(Button1, &QPushButton::clicked, this, platform::Guarded([this] { Button1Click(); }));
  connect(Button2, &QPushButton::clicked, this, platform::Guarded([this] { Button2Click(); }));
  connect(Button3, &QPushButton::clicked, this, platform::Guarded([this] { Button3Click(); }));
}

void TFormMain::Button2Click() {
  if (Browse(OpenDialog1, openDialogFile_, Button2))
    Edit1->setText(QDir::toNativeSeparators(openDialogFile_));
}

void TFormMain::Button3Click() {
  if (Browse(SaveDialog1, saveDialogFile_, Button3))
    Edit2->setText(QDir::toNativeSeparators(saveDialogFile_));
}

void TFormMain::Button1Click() {
  const FixOutcome outcome =
      FixWeather(NameIn(Edit1, givenSource_), NameIn(Edit2, givenTarget_));
  platform::ShowPlainMessage(platform::Cp1250ToQString(FixOutcomeMessage(outcome)));
}

void TFormMain::SetFileName(QLineEdit* box, const std::filesystem::path& name) {
  GivenName& given = GivenFor(box);
  given.name = name;
  given.shown = QFile::decodeName(QByteArray::fromStdString(name.native()));
  box->setText(given.shown);
}

TFormMain::GivenName& TFormMain::GivenFor(const QLineEdit* box) {
  return box == Edit1 ? givenSource_ : givenTarget_;
}

std::filesystem::path TFormMain::NameIn(const QLineEdit* box, const GivenName& given) const {
  const QString text = box->text();
  if (!given.name.empty() && text == given.shown) return given.name;
  return NativePath(text);
}
