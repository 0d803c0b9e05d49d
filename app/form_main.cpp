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
#include "platform/cp1250_qt.h"
#include "platform/dialog_font.h"
#include "platform/guarded_application.h"
#include "platform/plain_message_box.h"

TFormMain* FormMain = nullptr;

namespace {

const char* const ApologyText =
    "Omluva: Po preklepu doslo k prohozeni oznaceni pocasi Mlhavo a Oblacno oproti standardu "
    "Datatraku. Tento programek chybu napravi. Omlouvam se vsem, kterym tato chyba zpusobila "
    "nejake problemy. Moskel LOG Editor od verze 2.2.5.358 zobrazuje pocasi dobre.";

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, QRect place,
                  Qt::Alignment alignment) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  label->setAlignment(alignment);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect place) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(place);
  edit->setMaxLength(std::numeric_limits<int>::max());  // a path of any length
  return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, QRect place) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(place);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// Qt's own dialog, the same on every desktop and drivable by tests. Qt matches the
// filters case-insensitively, so ".log" files show too.
QFileDialog* MakeFileDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(mode);
  dialog->setNameFilters({QStringLiteral("LOG (*.LOG)"), QStringLiteral("All files (*)")});
  dialog->selectNameFilter(QStringLiteral("LOG (*.LOG)"));
  dialog->setDefaultSuffix(QStringLiteral("LOG"));
  return dialog;
}

// Runs a browse dialog from the file it returned last; gives the chosen file's full path,
// or nothing when the user cancelled.
bool Browse(QFileDialog* dialog, QString& lastFile) {
  if (!lastFile.isEmpty()) dialog->selectFile(lastFile);
  if (dialog->exec() != QDialog::Accepted) return false;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty()) return false;
  lastFile = files.first();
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

  // Created in the order of declaration; the tab order is set below.
  Edit1 = MakeEdit(this, "Edit1", QRect(140, 56, 257, 21));
  Edit2 = MakeEdit(this, "Edit2", QRect(140, 84, 257, 21));
  Label1 = MakeLabel(this, "Label1", ApologyText, QRect(8, 4, 469, 41),
                     Qt::AlignLeft | Qt::AlignTop);
  Label1->setWordWrap(true);
  Button1 = MakeButton(this, "Button1", "Opravit", QRect(220, 128, 75, 25));
  Button2 = MakeButton(this, "Button2", "Prohledat", QRect(404, 56, 75, 21));
  Button3 = MakeButton(this, "Button3", "Prohledat", QRect(404, 84, 75, 21));
  Label2 = MakeLabel(this, "Label2", "Puvodni soubor LOG", QRect(4, 60, 129, 13),
                     Qt::AlignRight | Qt::AlignTop);
  Label3 = MakeLabel(this, "Label3", "Opraveny soubor LOG", QRect(4, 88, 129, 13),
                     Qt::AlignRight | Qt::AlignTop);

  OpenDialog1 = MakeFileDialog(this, "OpenDialog1", QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  // The open dialog is not resizable, the save dialog is.
  OpenDialog1->setSizeGripEnabled(false);
  OpenDialog1->setFixedSize(OpenDialog1->sizeHint());
  SaveDialog1 = MakeFileDialog(this, "SaveDialog1", QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);

  setTabOrder(Edit1, Button2);
  setTabOrder(Button2, Edit2);
  setTabOrder(Edit2, Button3);
  setTabOrder(Button3, Button1);

  connect(Button1, &QPushButton::clicked, this, platform::Guarded([this] { Button1Click(); }));
  connect(Button2, &QPushButton::clicked, this, platform::Guarded([this] { Button2Click(); }));
  connect(Button3, &QPushButton::clicked, this, platform::Guarded([this] { Button3Click(); }));
}

void TFormMain::Button2Click() {
  if (Browse(OpenDialog1, openDialogFile_)) Edit1->setText(QDir::toNativeSeparators(openDialogFile_));
}

void TFormMain::Button3Click() {
  if (Browse(SaveDialog1, saveDialogFile_)) Edit2->setText(QDir::toNativeSeparators(saveDialogFile_));
}

void TFormMain::Button1Click() {
  const FixOutcome outcome = FixWeather(NativePath(Edit1->text()), NativePath(Edit2->text()));
  platform::ShowPlainMessage(platform::Cp1250ToQString(FixOutcomeMessage(outcome)));
}
