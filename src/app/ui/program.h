#pragma once
// The program's parts, created and wired: the session with the reader, the
// connection bar's controller, the pages and the main window that hosts them,
// and the start-up and close steps that carry the settings file.
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/closing_prompts.h"
#include "app/shell_settings.h"
#include "config/config_editor.h"
#include "ident/journal.h"
#include "protocol/clock.h"
#include "protocol/connection.h"
#include "protocol/device_watch.h"
#include "protocol/operator.h"
#include "protocol/session.h"

namespace terva::ident {
class ClipboardOutput;
class KeystrokeOutput;
class ReadingPage;
class TemplateChooser;
}  // namespace terva::ident

namespace terva::cards {
class CardDialogs;
class MasterCardWorkflows;
class OperationLock;
class ProtectedCardWorkflows;
}  // namespace terva::cards

namespace terva::config {
class ConfigPage;
class ConfigWorkflows;
}  // namespace terva::config

namespace terva::app {

class TForm1;
class LazyPage;
class TerminalPanel;
class TrayIconBinding;

// Everything the program needs of the desktop and the machine. Every
// service must be given: the program falls back on nothing.
struct ProgramServices {
  Clock* clock = nullptr;
  Prompts* prompts = nullptr;
  FileDialogs* files = nullptr;
  ColourDialog* colours = nullptr;
  ident::ClipboardOutput* clipboard = nullptr;
  ident::KeystrokeOutput* keyboard = nullptr;
  ident::TemplateChooser* templateEditor = nullptr;
  std::filesystem::path settingsFile;
  PortLister listPorts;         // the machine's serial ports
  DeviceWatchMaker deviceWatch;  // notices a reader's return
  ident::WallClock wallClock;   // the date and time of the cards in the journal
  std::string commandLinePort;  // --port: listed first and selected
  bool connectAtStart = false;  // --connect: as if auto-connect were ticked
  std::function<bool()> trayAvailable;  // the desktop has a notification area now
  // Its tray reports a click on the icon as an activation (a StatusNotifier tray).
  std::function<bool()> trayClickActivates;
  // Optional: called once the window's controls exist and before any text is
  // measured (main waits here for the font configuration loading on another core).
  std::function<void()> beforeFirstLayout;
};

class Program : public QObject {
  Q_OBJECT
 public:
  // Throws std::invalid_argument naming a service that was not given.
  explicit Program(ProgramServices services);
  ~Program() override;

  TForm1& window() { return *window_; }
  ReaderSession& session() { return session_; }
  ConnectionController& connection() { return connection_; }
  ident::ReadingPage& readingPage() { return *reading_; }
  // The reader configuration: its editor (apply records, read the current
  // one), its page and the workflows of the page's configuration buttons.
  config::ConfigEditor& configEditor() { return configEditor_; }
  // The page "Конфигурация", built now when it has not been shown yet.
  config::ConfigPage& configPage();
  config::ConfigWorkflows& configWorkflows() { return *configFlows_; }
  TrayIconBinding& tray() { return *tray_; }
  // The diagnostic terminal, built now when it was not yet.
  TerminalPanel& terminal();

  // The diagnostic mode (debugmode "1", read at first show): the terminal is
  // shown and the card dialogs get their longer limits.
  bool debugMode() const { return debugmode_; }
  std::function<bool()> debugModeQuery() const {
    return [this] { return debugmode_; };
  }
  // A second start of the program: the window comes back (from the tray too).
  void bringToFront();

  // Ends the program as closing the main window does; a signal comes here.
  // Every close (the window's close box, the tray's "Закрыть", this) waits
  // for an operation that runs and for a command that waits for its reply:
  // the operation's dialog is closed, no box is shown any more, and once it
  // has ended (with its "0501" where it put the reader into a card mode)
  // the close step runs.
  void requestClose();
  // The program is closing: an operation is being wound up first.
  bool closing() const { return closing_; }
  // The desktop session ends: the settings are written now (the session
  // manager may end the program afterwards without a close).
  void commitSettings();
  // The event loop has ended: the close step runs if no close has run it.
  void finalClose();
  // The card presentation dialogs and the master-card and protected-card operations.
  cards::CardDialogs& cardDialogs() { return *cardDialogs_; }
  cards::MasterCardWorkflows& masterCards() { return *masterCards_; }
  cards::ProtectedCardWorkflows& protectedCards() { return *protectedCards_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void firstShowStep();
  void closeStep();
  // An operation runs or a command waits for its reply.
  bool busy() const;
  // Carries out a close that waited, once nothing runs any more.
  void closeWhenIdle();
  // A close while an operation runs: the operation is wound up first.
  void beginClosing();
  // Runs an operation of the page "Конфигурация" under the operation lock.
  void operation(const std::function<void()>& run);
  ShellSettings currentSettings() const;

  ProgramServices services_;
  bool closing_ = false;
  bool closeStepDone_ = false;
  ClosingPrompts prompts_;
  std::unique_ptr<DeviceWatch> deviceWatch_;
  ReaderSession session_;
  ConnectionController connection_;
  config::ConfigEditor configEditor_;
  std::unique_ptr<TForm1> window_;
  std::unique_ptr<cards::CardDialogs> cardDialogs_;
  std::unique_ptr<cards::OperationLock> cardLock_;
  std::unique_ptr<config::ConfigWorkflows> configFlows_;
  std::unique_ptr<cards::MasterCardWorkflows> masterCards_;
  std::unique_ptr<cards::ProtectedCardWorkflows> protectedCards_;
  ident::ReadingPage* reading_ = nullptr;  // owned by the window
  LazyPage* configHost_ = nullptr;         // owned by the window; holds the page "Конфигурация"
  TerminalPanel* terminal_ = nullptr;      // owned by the reading page
  std::unique_ptr<TrayIconBinding> tray_;
  std::unique_ptr<Timer> Timer3;           // minimise at start
  bool debugmode_ = false;                 // the diagnostic terminal's switch, set only by hand
};

}  // namespace terva::app
