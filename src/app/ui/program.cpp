/*
 * Builds the whole program in one constructor and wires its parts together. ProgramServices is
 * checked first, then the session, the connection controller and the window are made, and then the
 * pages: the reading page at once, while "Конфигурация" and "Защищенные карты" are built on first
 * show. The workflows they call are created after the pages are added. Closing runs as a protocol.
 * The event filter swallows a Close while an operation or command runs, and beginClosing() winds
 * that operation up. The lock's release or the session's commandEnded then calls closeWhenIdle(),
 * which closes the window again from the event loop. The window's closing signal runs closeStep(),
 * and finalClose() runs it if no close did.
 */
#include "app/ui/program.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/shell_settings.h"
#include "app/ui/app_icon.h"
#include "app/ui/lazy_page.h"
#include "app/ui/terminal_panel.h"
#include "app/ui/tform1.h"
#include "app/ui/tray_icon.h"
#include "app/ui/window_geometry.h"
#include "cards/card_workflows.h"
#include "cards/ui/card_dialogs.h"
#include "cards/ui/protected_cards_page.h"
#include "config/config_workflows.h"
#include "config/ui/config_page.h"
#include "ident/ui/reading_page.h"

#include <stdexcept>

namespace terva::app {

namespace {
QString u8(const char* text) { return QString::fromUtf8(text); }

// The services, checked: a missing one is the caller's mistake, named at once.
ProgramServices checked(ProgramServices s) {
  // The entries are checked in list order, so when several services are absent only the first one
  // is named in the exception.
  const std::pair<bool, const char*> required[] = {
      {s.clock != nullptr, "clock"},
      {s.prompts != nullptr, "prompts"},
      {s.files != nullptr, "files"},
      {s.colours != nullptr, "colours"},
      {s.clipboard != nullptr, "clipboard"},
      {s.keyboard != nullptr, "keyboard"},
      {s.templateEditor != nullptr, "templateEditor"},
      {!s.settingsFile.empty(), "settingsFile"},
      {static_cast<bool>(s.listPorts), "listPorts"},
      {static_cast<bool>(s.deviceWatch), "deviceWatch"},
      {static_cast<bool>(s.wallClock), "wallClock"},
      {static_cast<bool>(s.trayAvailable), "trayAvailable"},
      {static_cast<bool>(s.trayClickActivates), "trayClickActivates"},
  };
  for (const auto& [given, name] : required) {
    if (!given) throw std::invalid_argument(std::string("Program: the service '") + name + "' was not given");
  }
  return s;
}
}  // namespace

// Members are initialised in their declaration order in the header, not in this list's order.
// services_ must come first because every later initialiser reads it, and closing_ must precede
// prompts_, which keeps a reference to it; reordering the header's members would break both.
Program::Program(ProgramServices services)
    : services_(checked(std::move(services))),
      prompts_(*services_.prompts, closing_),
      deviceWatch_(services_.deviceWatch(*services_.clock)),
      session_(*services_.clock),
      connection_(session_, prompts_, *services_.clock, services_.listPorts, *deviceWatch_,
                  services_.commandLinePort),
      window_(std::make_unique<TForm1>(connection_)),
      Timer3(services_.clock->createTimer()) {
  ident::ReadingPageServices rs;
  rs.session = &session_;
  rs.prompts = &prompts_;
  rs.clipboard = services_.clipboard;
  rs.keyboard = services_.keyboard;
  rs.templateEditor = services_.templateEditor;
  // The lambda dereferences window_, which the initialiser list has already created.
  rs.mainWindowActive = [this] { return window_->isActiveWindow(); };
  rs.files = services_.files;
  rs.wallClock = services_.wallClock;
  reading_ = new ident::ReadingPage(std::move(rs));
  // Runs after the reading page's widgets exist and before the first addPage, which is where text
  // first gets laid out.
  if (services_.beforeFirstLayout) services_.beforeFirstLayout();
  window_->addPage(reading_, u8("Чтение"));
  window_->setWindowIcon(programIcon());
  tray_ = std::make_unique<TrayIconBinding>(*window_, services_.trayAvailable, services_.trayClickActivates);

  // Names files live beside the settings file, wherever the working folder is.
  std::error_code ec;
  // If making the path absolute fails, the path is used as given. For example, "shell.ini" becomes
  // "/home/op/shell.ini" with folder "/home/op", but on failure its parent path is empty.
  const auto settingsPath = std::filesystem::absolute(services_.settingsFile, ec);
  const QString settingsFolder =
      QString::fromStdString((ec ? services_.settingsFile : settingsPath).parent_path().string());
  // The page "Конфигурация" is built when it is first shown: the page control
  // is disabled until a reader is connected, so never at start-up.
  configHost_ = new LazyPage([this, settingsFolder] {
    auto* page =
        new config::ConfigPage({&configEditor_, &prompts_, services_.files, services_.colours, settingsFolder});
    // The configuration buttons go through operation(), so they run only under the card lock. The
    // master-card buttons below call their workflows directly, and those workflows were given
    // cardLock_ when they were created.
    connect(page, &config::ConfigPage::writeToReaderClicked, this,
            [this] { operation([this] { configFlows_->writeToReader(); }); });
    connect(page, &config::ConfigPage::readFromReaderClicked, this,
            [this] { operation([this] { configFlows_->readFromReader(); }); });
    connect(page, &config::ConfigPage::writeToFileClicked, this,
            [this] { operation([this] { configFlows_->writeToFile(); }); });
    connect(page, &config::ConfigPage::readFromFileClicked, this,
            [this] { operation([this] { configFlows_->readFromFile(); }); });
    connect(page, &config::ConfigPage::firmwareVersionClicked, this,
            [this] { operation([this] { configFlows_->firmwareVersion(); }); });
    connect(page, &config::ConfigPage::createMasterCardsClicked, this, [this] { masterCards_->createMasterCards(); });
    connect(page, &config::ConfigPage::clearMasterCardsClicked, this, [this] { masterCards_->clearMasterCards(); });
    connect(page, &config::ConfigPage::readMasterCardClicked, this, [this] { masterCards_->readFromMasterCard(); });
    connect(page, &config::ConfigPage::copyMasterCardClicked, this,
            [this] { masterCards_->copyMasterCardToReader(); });
    return page;
  });
  window_->addPage(configHost_, u8("Конфигурация"));
  // The dialogs read debugmode_ through the lambda, so the value loaded later in firstShowStep()
  // still reaches them.
  cardDialogs_ = std::make_unique<cards::CardDialogs>(session_, *services_.clock, prompts_,
                                                      [this] { return debugmode_; }, window_.get());
  // Made after cardDialogs_, which it takes by reference.
  configFlows_ =
      std::make_unique<config::ConfigWorkflows>(session_, configEditor_, prompts_, *services_.files, *cardDialogs_);

  cardLock_ = std::make_unique<cards::OperationLock>();
  // A close that came while an operation ran is carried out once it has
  // ended, back in the event loop.
  cardLock_->onReleased = [this] { closeWhenIdle(); };
  // busy() also counts a command waiting for its reply, so the end of such a command is a second
  // point at which a waiting close may proceed.
  connect(&session_, &ReaderSession::commandEnded, this, &Program::closeWhenIdle);
  masterCards_ = std::make_unique<cards::MasterCardWorkflows>(session_, prompts_, *cardDialogs_, *cardLock_,
                                                              configEditor_);
  // A page not built yet shows the editor's configuration when it is, and has
  // no row selected.
  masterCards_->setConfigChanged([this] {
    if (configHost_->built()) configPage().refresh();
  });
  masterCards_->setSelectedFormatRow(
      [this] { return configHost_->built() ? configPage().selectedCardFormatRow() : -1; });

  protectedCards_ = std::make_unique<cards::ProtectedCardWorkflows>(session_, prompts_, *cardDialogs_, *cardLock_);
  // Built when first shown too: measuring its wrapped bold heading was most of
  // the window's first show.
  window_->addPage(new LazyPage([this] { return new cards::ProtectedCardsPage(*protectedCards_); }),
                   u8("Защищенные карты"));

  // The timer is stopped in its own timeout, which makes it fire once. minimise() then chooses the
  // tray or an ordinary minimise.
  Timer3->onTimeout = [this] {
    Timer3->stop();
    tray_->behaviour().minimise();
  };
  connect(window_.get(), &TForm1::firstShown, this, &Program::firstShowStep);
  connect(window_.get(), &TForm1::closing, this, &Program::closeStep);
  window_->installEventFilter(this);
}

// Resetting window_ here destroys the pages before protectedCards_, masterCards_, configFlows_ and
// cardDialogs_. Those members are declared after window_, so the implicit order would destroy them
// first while ProtectedCardsPage still referred to them.
Program::~Program() {
  // The window's pages hold on to the session: they go first.
  tray_.reset();
  window_.reset();
}

// The cast relies on the factory in the constructor returning a ConfigPage.
config::ConfigPage& Program::configPage() { return static_cast<config::ConfigPage&>(*configHost_->contents()); }

TerminalPanel& Program::terminal() {
  // Built when first needed: only the diagnostic mode shows it.
  if (!terminal_) {
    terminal_ = new TerminalPanel(session_, prompts_, services_.files, reading_);
    // The panel is handed to the reading page's terminal area, which owns it from then on.
    reading_->terminalArea()->addWidget(terminal_);
  }
  return *terminal_;
}

void Program::bringToFront() { tray_->behaviour().restore(); }

// The order of steps matters. The port list is filled before selectByName() so that a saved port
// can be found in it. A --port given on the command line wins over the saved reader. debugmode_ is
// set before terminal() is presented. The settings are restored between setFirstShow(true) and
// setFirstShow(false).
void Program::firstShowStep() {
  reading_->setFirstShow(true);
  connection_.FillDeviceList();
  configEditor_.applyPageDefaults();
  const ShellSettings saved = readShellSettings(services_.settingsFile);
  if (saved.port && services_.commandLinePort.empty()) {
    connection_.selectByName(*saved.port);
    connection_.setSavedReader(*saved.port, saved.readerid);
  }
  reading_->restoreViewMode(saved.viewMode, saved.templ);
  reading_->setDelivery({saved.tobuffer, saved.tokeyboard, saved.crlf});
  debugmode_ = saved.debugmode;
  if (debugmode_) terminal().present();
  reading_->autoConnectOption()->setChecked(saved.autoconnect);
  // Connecting waits 500 ms, so it starts from the event loop after the first show has finished.
  if (saved.autoconnect || services_.connectAtStart) connection_.connectLater(Millis(500));
  reading_->startInTrayOption()->setChecked(saved.totray);
  // The 10 ms timer makes the minimise to the tray happen after this first show rather than during
  // it.
  if (saved.totray) Timer3->start(Millis(10));
  restorePlacement(*window_, saved.window);
  reading_->setFirstShow(false);
}

ShellSettings Program::currentSettings() const {
  ShellSettings s;
  // The port and reader identity are written only when the connection offers a reader to save;
  // otherwise they keep ShellSettings' defaults.
  if (const auto reader = connection_.readerToSave()) {
    s.port = reader->port;
    s.readerid = reader->identity;
  }
  s.viewMode = reading_->display().viewMode();
  s.templ = reading_->display().templateToSave();
  const ident::DeliveryOptions d = reading_->delivery();
  s.tobuffer = d.toClipboard;
  s.tokeyboard = d.toKeyboard;
  s.crlf = d.enterAfter;
  s.autoconnect = reading_->autoConnectOption()->isChecked();
  s.totray = reading_->startInTrayOption()->isChecked();
  s.window = placementOf(*window_);
  return s;
}

void Program::closeStep() {
  // Set first, so that finalClose() will not run these steps a second time.
  closeStepDone_ = true;
  // An unwritable settings file costs the operator's choices, nothing else.
  writeShellSettings(services_.settingsFile, currentSettings());
  Timer3->stop();
  connection_.Disconnect();
  reading_->stopTyping();
}

void Program::requestClose() { window_->close(); }

bool Program::busy() const { return cardLock_->held() || session_.busy(); }

bool Program::eventFilter(QObject* watched, QEvent* event) {
  // Only a Close sent to the main window while busy() is held back. Any other close passes on, and
  // the window's closing signal then runs closeStep().
  if (watched == window_.get() && event->type() == QEvent::Close && busy()) {
    // What runs ends first; closeWhenIdle() closes the window again.
    beginClosing();
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void Program::closeWhenIdle() {
  // Does nothing unless a close is waiting. busy() is checked again inside the single-shot because
  // another operation may have started before the event loop runs it.
  if (!closing_ || busy()) return;
  QTimer::singleShot(0, window_.get(), [this] {
    if (!busy()) window_->close();
  });
}

void Program::beginClosing() {
  // Repeated closes while winding up reach this point as well, and closing_ makes them do nothing.
  if (closing_) return;
  closing_ = true;
  cardDialogs_->shutDown();
  // A box the operation has open (a question, a message, a file dialog) is
  // closed as its close box would; no new one is shown (ClosingPrompts).
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != window_.get() && w->isVisible() && w->isModal()) {
      // The call is queued so that each box closes from the event loop, after this call has
      // returned, and its own modal loop unwinds normally.
      QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    }
  }
}

void Program::operation(const std::function<void()>& run) {
  // run() is called only when op reports the lock as taken. A click that arrives while another
  // operation holds the lock is dropped.
  cards::OperationLock::Held op(*cardLock_);
  if (op) run();
}

// Writes the same settings as closeStep() but leaves the reader connected.
void Program::commitSettings() { writeShellSettings(services_.settingsFile, currentSettings()); }

void Program::finalClose() {
  if (!closeStepDone_) closeStep();
}

}  // namespace terva::app
