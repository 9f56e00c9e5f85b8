/*
 * Puts Qt behind the program's operator interfaces. Message boxes, file dialogs and the colour
 * dialog all open modal to whatever window setParent() gave them; before that window exists they
 * have no parent. DesktopServices owns one of each, together with the system outputs for typing
 * and the clipboard, and fills a ProgramServices with pointers to them.
 */
#include "app/ui/services.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "app/shell_settings.h"
#include "protocol/results.h"

namespace terva::app {

namespace {
QString u8(const std::string& s) { return QString::fromStdString(s); }
// "Description (pattern)"; a description that already ends with its pattern keeps it once.
QString filterText(const FileFilter& f) {
  // For example, the description "Text (*.txt)" with the pattern "*.txt" is kept as it is, while
  // the description "Text" becomes "Text (*.txt)".
  const QString pattern = " (" + u8(f.pattern) + ")";
  const QString d = u8(f.description);
  return d.endsWith(pattern) ? d : d + pattern;
}
}  // namespace

void QtPrompts::error(const std::string& text) {
  QMessageBox::critical(parent_, QString::fromUtf8(kErrorCaption), u8(text));
}

void QtPrompts::message(const std::string& text) {
  // A plain message: the application's title, the text and OK, no icon.
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle), u8(text), QMessageBox::Ok, parent_);
  box.exec();
}

bool QtPrompts::question(const std::string& text) {
  return QMessageBox::question(parent_, QString::fromUtf8(kApplicationTitle), u8(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool QtPrompts::ask(const std::string& caption, const std::string& text) {
  return QMessageBox::question(parent_, u8(caption), u8(text), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

bool QtPrompts::warningQuestion(const std::string& caption, const std::string& text) {
  return QMessageBox::warning(parent_, u8(caption), u8(text), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void QtPrompts::inputBox(const std::string& caption, const std::string& prompt, const std::string& value) {
  // Only for reading or copying the value: the answer is not taken.
  (void)QInputDialog::getText(parent_, u8(caption), u8(prompt), QLineEdit::Normal, u8(value));
}

std::optional<std::string> QtFileDialogs::openFileName(const FileFilter& filter, const std::string& folder) {
  const QString name = QFileDialog::getOpenFileName(parent_, QString(), u8(folder), filterText(filter));
  // The dialog returns an empty name when the operator cancels, and that is reported as no file.
  if (name.isEmpty()) return std::nullopt;
  return name.toStdString();
}

std::optional<std::string> QtFileDialogs::saveFileName(const FileFilter& filter, const std::string& folder,
                                                       const std::string& suffix) {
  QFileDialog dialog(parent_, QString(), u8(folder), filterText(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(u8(suffix));
  // The program's save dialogs replace an existing file without asking.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // A cancel, or an accept with no selected file, gives no name.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

std::optional<std::uint32_t> QtColourDialog::pickColour(std::uint32_t initial) {
  // The colour is packed with red in the lowest byte, green in the next and blue in the third, so
  // 0x0000FF is pure red. The result is packed the same way, and any top byte in initial is
  // ignored.
  const QColor start(static_cast<int>(initial & 0xFF), static_cast<int>((initial >> 8) & 0xFF),
                     static_cast<int>((initial >> 16) & 0xFF));
  const QColor c = QColorDialog::getColor(start, parent_);
  // A cancelled dialog gives an invalid colour, which is reported as no choice.
  if (!c.isValid()) return std::nullopt;
  return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
         static_cast<std::uint32_t>(c.blue()) << 16;
}

void QtClipboard::setText(const std::u32string& text) {
  QApplication::clipboard()->setText(QString::fromStdU32String(text));
}

namespace {
ident::SystemOutputOptions outputOptions(ident::ClipboardOutput* toolkit, const std::filesystem::path& settingsFile) {
  ident::SystemOutputOptions o;
  o.toolkitClipboard = toolkit;
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(settingsFile, ec);
  // The token file sits next to the settings file. If making the path absolute fails, the path
  // given is used, so for "shell.ini" the token file is relative to the working folder.
  o.portalTokenFile = (ec ? settingsFile : absolute).parent_path() / "remote-desktop-token";
  return o;
}
}  // namespace

DesktopServices::DesktopServices(std::filesystem::path settings)
    : settingsFile(std::move(settings)),
      outputs(ident::makeSystemOutputs(outputOptions(&toolkitClipboard, settingsFile))) {}

// listPorts, trayAvailable and trayClickActivates are left empty here, and the caller must fill
// them in before building Program, or its check throws.
ProgramServices DesktopServices::forProgram(Clock& clock) {
  ProgramServices s;
  s.clock = &clock;
  s.prompts = &prompts;
  s.files = &files;
  s.colours = &colours;
  s.clipboard = outputs.clipboard.get();
  s.keyboard = outputs.keyboard.get();
  s.templateEditor = &templateEditor;
  s.settingsFile = settingsFile;
  s.deviceWatch = makeDeviceWatch;
  s.wallClock = [] { return std::chrono::system_clock::now(); };
  return s;
}

// Every dialog owner is pointed at the window, the template editor included.
void DesktopServices::setParent(QWidget* window) {
  prompts.setParent(window);
  files.setParent(window);
  colours.setParent(window);
  templateEditor.setParent(window);
}

}  // namespace terva::app
