/*
 * Implements the command-line program. parseArgs splits the argument list into a command,
 * positionals, valued options and flags, and run hands them to one Runner, turning any UsageError
 * into exit status 1 with a pointer to the help. Runner checks each command's allowed options,
 * then either lists ports or picks a port and opens a ReaderSession. It then runs a local
 * QEventLoop (read) or delegates to ConfigWorkflows, whose prompts, file dialogs and master-card
 * wait are replaced by the console adapters below. A StopRequest handler installed by Runner ends
 * whichever loop is running, and the destructor removes it and closes the session.
 */
#include "cli/cli.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

#include <unistd.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>

#include "app/settings_location.h"
#include "app/shell_settings.h"
#include "cards/form3_logic.h"
#include "cli/describe.h"
#include "config/card_wait.h"
#include "config/config_editor.h"
#include "config/config_workflows.h"
#include "config/reader_exchange.h"
#include "ident/render.h"
#include "protocol/commands.h"
#include "protocol/exchange.h"
#include "protocol/hextext.h"
#include "protocol/messages.h"
#include "protocol/operator.h"
#include "protocol/qt_clock.h"
#include "protocol/results.h"
#include "protocol/session.h"

namespace terva::cli {

namespace {

// Put before every usage error and in the pointer to the general help.
constexpr const char* kProgram = "terva-cli";

// Listed codes must stay in step with the ExitCode values in the header, since scripts rely on
// this text.
constexpr const char* kExitCodesHelp =
    "Коды завершения:\n"
    "  0  успешно\n"
    "  1  ошибка в командной строке\n"
    "  2  порт не найден, не открывается или занят; USB-считыватель отключен\n"
    "  3  нет ответа или ответ неверен; мастер-карта не приложена вовремя\n"
    "  4  считыватель отказал (код результата в сообщении)\n"
    "  5  ошибка файла конфигурации\n";

// Appended to the general help and to each command's help except ports, which opens no port.
constexpr const char* kPortHelp =
    "  --port ПУТЬ   порт считывателя; без него - порт, сохранённый программой,\n"
    "                или единственный порт ttyACM*/ttyUSB*\n"
    "  --settings ФАЙЛ  другой файл настроек окна (порт, представление, шаблон)\n";

// Keyed by the same command names as kAllowed; run looks the text up with at(), so a command added
// there without an entry here throws std::out_of_range on --help.
const std::map<std::string, std::string>& commandHelp() {
  // Built once, on the first call, and shared by all later calls.
  static const std::map<std::string, std::string> help{
      {"ports",
       "terva-cli ports [--json]\n"
       "Список последовательных портов, как в окне программы: путь и, если есть,\n"
       "название USB-устройства через табуляцию.\n"
       "  --json        массив объектов {\"name\", \"description\"}\n"},
      {"read",
       "terva-cli read [--view dec|hex|cst] [--template ШАБЛОН] [--count N] [--json] [--port ПУТЬ]\n"
       "Переводит считыватель в режим считывания карт и печатает по строке на каждую\n"
       "приложенную карту, сразу. Завершается после N карт, по Ctrl+C (код 0) или при\n"
       "отключении считывателя (код 2).\n"
       "  --view        dec, hex или cst (по шаблону); по умолчанию - как сохранено в окне\n"
       "  --template    шаблон для cst (по умолчанию сохранённый); без --view включает cst\n"
       "  --count N     завершиться после N карт\n"
       "  --json        по объекту JSON в строке: kind, identifier, raw (hex), text\n"},
      {"send",
       "terva-cli send ДАННЫЕ [--port ПУТЬ]\n"
       "Один обмен: ДАННЫЕ - hex-текст команды (например 0A01). Печатает отправленный\n"
       "кадр (\"> \"), принятые байты (\"< \") и текст результата; если считыватель\n"
       "ответил кадром с данными (0A01, 0B01), печатает этот ответ (код 0).\n"},
      {"version",
       "terva-cli version [--json] [--port ПУТЬ]\n"
       "Версия микропрограммы считывателя.\n"
       "  --json        {\"version\": \"1.0.8\"}\n"},
      {"config",
       "terva-cli config show [ФАЙЛ.rcf] [--json] [--port ПУТЬ]\n"
       "  Конфигурация считывателя (или файла) словами; --json для сценариев.\n"
       "terva-cli config save ФАЙЛ.rcf [--port ПУТЬ]\n"
       "  Считывает конфигурацию считывателя и записывает её в файл .rcf.\n"
       "terva-cli config write ФАЙЛ.rcf [--port ПУТЬ]\n"
       "  Записывает конфигурацию из файла в считыватель. В защищённых режимах ждёт\n"
       "  мастер-карту с кодом объекта (15 с, отсчёт в стандартный поток ошибок).\n"},
  };
  return help;
}

// Printed to standard output for --help and to standard error when no command is given.
std::string generalHelp() {
  std::string s =
      "terva-cli - USB-считыватель RFID из командной строки\n\n"
      "Команды:\n"
      "  ports                     список последовательных портов\n"
      "  read                      идентификаторы приложенных карт\n"
      "  send ДАННЫЕ               одна команда считывателю\n"
      "  version                   версия микропрограммы\n"
      "  config show [ФАЙЛ.rcf]    конфигурация считывателя или файла\n"
      "  config save ФАЙЛ.rcf      конфигурация считывателя в файл\n"
      "  config write ФАЙЛ.rcf     конфигурация из файла в считыватель\n\n"
      "Общие параметры:\n";
  s += kPortHelp;
  s += "  --help        справка по команде\n\n";
  s += kExitCodesHelp;
  return s;
}

// ---- the command line ----

struct Args {
  // The first non-option argument; empty when there is none.
  std::string command;
  // Every later non-option argument, including all arguments after "--"; for config, the
  // subcommand is positional[0].
  std::vector<std::string> positional;
  // A repeated option keeps its last value.
  std::map<std::string, std::string> values;  // --port, --view, --template, --count
  // A set, so a repeated flag counts once.
  std::set<std::string> flags;                // --json, --help
};

// Options that take a value, either as --name=value or as the following argument.
const std::set<std::string> kValueOptions{"--port", "--view", "--template", "--count", "--settings"};
// Flags; written with "=value" they are rejected as unknown.
const std::set<std::string> kFlagOptions{"--json", "--help"};

// The options each command takes (besides --help).
const std::map<std::string, std::set<std::string>> kAllowed{
    {"ports", {"--json"}},
    {"read", {"--port", "--settings", "--view", "--template", "--count", "--json"}},
    {"send", {"--port", "--settings"}},
    {"version", {"--port", "--settings", "--json"}},
    {"config", {"--port", "--settings", "--json"}},
};

// Thrown for any bad command line; caught in run, which prints it and returns kExitUsage.
struct UsageError {
  std::string text;
};

// Example: {"read", "--count=3", "--port", "/dev/ttyACM0"} gives command "read", values {--count:
// "3", --port: "/dev/ttyACM0"}, no flags. An argument like "-x" is not an option and becomes the
// command or a positional.
Args parseArgs(const std::vector<std::string>& argv) {
  Args a;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    std::string arg = argv[i];
    if (!optionsEnd && arg == "--") {
      optionsEnd = true;
      continue;
    }
    // Before "--" only, so "terva-cli help" shows the general help and "config help" shows
    // config's help.
    if (!optionsEnd && (arg == "-h" || arg == "help")) arg = "--help";
    // The length check keeps a bare "--" from being taken as an option; it is only reached here
    // after the first "--" has ended options.
    if (!optionsEnd && arg.size() > 2 && arg.rfind("--", 0) == 0) {
      std::string name = arg;
      std::optional<std::string> value;
      // Splits at the first '=': "--view=hex" gives name "--view", value "hex"; "--port=" gives an
      // empty value, which choosePort rejects.
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      }
      if (kValueOptions.count(name)) {
        // The next argument is taken whatever it looks like, so "--port --json" sets the port to
        // "--json".
        if (!value) {
          if (i + 1 >= argv.size()) throw UsageError{"Параметру " + name + " нужно значение."};
          value = argv[++i];
        }
        a.values[name] = *value;
      } else if (kFlagOptions.count(name) && !value) {
        a.flags.insert(name);
      } else {
        throw UsageError{"Неизвестный параметр: " + arg};
      }
      continue;
    }
    // Only the first non-option word is the command; the rest are positionals.
    if (a.command.empty()) {
      a.command = arg;
    } else {
      a.positional.push_back(arg);
    }
  }
  return a;
}

// Requires a known command, since kAllowed.at throws otherwise; run checks that first. --help is
// accepted by every command.
void checkOptions(const Args& a) {
  const auto& allowed = kAllowed.at(a.command);
  for (const auto& [name, value] : a.values)
    if (!allowed.count(name)) throw UsageError{"Команда " + a.command + " не принимает " + name + "."};
  for (const auto& name : a.flags)
    if (name != "--help" && !allowed.count(name)) throw UsageError{"Команда " + a.command + " не принимает " + name + "."};
}

// On surplus, names positional[max], the first extra argument.
void expectPositional(const Args& a, std::size_t min, std::size_t max) {
  if (a.positional.size() < min) throw UsageError{"Не хватает аргументов команды " + a.command + "."};
  if (a.positional.size() > max) throw UsageError{"Лишний аргумент: " + a.positional[max]};
}

// ---- output helpers ----

// The operator of a command line: errors go to standard error, messages to
// standard output unless the command prints its own result; there are no
// questions (the command is the consent) and no input boxes (the command
// prints what it read).
class CliPrompts : public Prompts {
 public:
  // Both streams are held by reference and must outlive the object.
  CliPrompts(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  bool quiet = false;       // messages are not shown
  std::string errorPrefix;  // put before each error (a file's name)

  // Errors are shown even when quiet.
  void error(const std::string& t) override { err_ << errorPrefix << t << std::endl; }
  void message(const std::string& t) override {
    if (!quiet) out_ << t << std::endl;
  }
  // Both questions are answered yes without asking.
  bool question(const std::string&) override { return true; }
  bool warningQuestion(const std::string&, const std::string&) override { return true; }
  void inputBox(const std::string&, const std::string&, const std::string&) override {}

 private:
  std::ostream& out_;
  std::ostream& err_;
};

// The file dialogs, answered with the file the command line names.
class GivenFile : public FileDialogs {
 public:
  // Set by Runner before each workflow; both dialogs return it whatever the filter, so they never
  // report a cancel.
  std::string path;
  std::optional<std::string> openFileName(const FileFilter&, const std::string&) override { return path; }
  std::optional<std::string> saveFileName(const FileFilter&, const std::string&, const std::string&) override {
    return path;
  }
};

// The wait for the master card with the object code, as a countdown on
// standard error (one line rewritten on a terminal, a line a second otherwise).
class ConsoleCardWait : public config::ObjectCodeCardWait {
 public:
  // All four are held by reference and must outlive the wait.
  ConsoleCardWait(ReaderSession& session, Clock& clock, std::ostream& err, const Environment& env)
      : session_(session), clock_(clock), err_(err), env_(env) {}

  // Ends a running wait (a stop request).
  void stop() {
    // logic_ is non-null only inside waitForObjectCodeCard; closing it fires onClosed, which ends
    // the wait's loop.
    if (logic_) logic_->close();
  }

  // Runs a Form3Logic against its own QEventLoop: received frames are pushed into it, unplugging
  // closes it, and onClosed ends the loop with 1 only for ModalResult::Yes. After the loop, Yes
  // means Presented, No means TimedOut, anything else Closed.
  config::CardWaitResult waitForObjectCodeCard() override {
    // Both streams are standard error, so no message of the wait reaches a script's standard
    // output.
    CliPrompts prompts(err_, err_);
    cards::Form3Logic wait(clock_, prompts);
    // Points at a stack object; cleared after the loop so stop() never reaches it once it is gone.
    logic_ = &wait;
    QEventLoop loop;
    std::string shownCountdown;
    bool countdownOpen = false;
    // On a terminal the countdown leaves the cursor on its line; this ends that line before any
    // other output.
    auto endCountdownLine = [&] {
      if (countdownOpen && env_.stderrIsTerminal) err_ << std::endl;
      countdownOpen = false;
    };
    wait.onChanged = [&] {
      // Redraws only when the shown text changes, since onChanged can fire more often than the
      // countdown moves.
      if (!wait.running() || wait.countdownText() == shownCountdown) return;
      shownCountdown = wait.countdownText();
      if (env_.stderrIsTerminal) {
        // "\r" returns to the start of the line and the trailing spaces cover a longer earlier
        // text, e.g. "10 с" followed by "9 с".
        err_ << "\r" << shownCountdown << " с  " << std::flush;
      } else {
        err_ << shownCountdown << " с" << std::endl;
      }
      countdownOpen = true;
    };
    // The exit code is how loop.exec reports the outcome below.
    wait.onClosed = [&](cards::ModalResult r) { loop.exit(r == cards::ModalResult::Yes ? 1 : 0); };
    // The loop is the context object, so these connections are dropped when the loop is destroyed
    // at the end of the method and their lambdas never see dead locals.
    QObject::connect(&session_, &ReaderSession::frameReceived, &loop, [&](const Answer& frame) {
      endCountdownLine();  // a refused card's message goes on its own line
      wait.pushReply(frame);
    });
    QObject::connect(&session_, &ReaderSession::unplugging, &loop, [&] { wait.close(); });
    err_ << config::kObjectCodeDialogTitle << ": " << config::kObjectCodeDialogText << std::endl;
    wait.show();
    // A stop requested before the wait began found logic_ null and closed nothing, so the loop is
    // not entered; that counts as not presented.
    const bool presented = (env_.stop && env_.stop->requested()) ? false : loop.exec() == 1;
    logic_ = nullptr;
    endCountdownLine();
    if (presented) return config::CardWaitResult::Presented;
    return wait.result() == cards::ModalResult::No ? config::CardWaitResult::TimedOut
                                                    : config::CardWaitResult::Closed;
  }

 private:
  ReaderSession& session_;
  Clock& clock_;
  std::ostream& err_;
  const Environment& env_;
  cards::Form3Logic* logic_ = nullptr;
};

// Exit status for a failed exchange result.
int exitForResult(std::uint8_t result) {
  if (result == kResultOk) return kExitOk;
  if (result == kResultMalformed || result == kResultNoReply) return kExitNoReply;
  if (result == kResultNotSent) return kExitPort;  // payloads are checked first: the port is gone
  return kExitRefused;
}

// Exit status for how a configuration workflow ended.
int exitForOutcome(const config::Outcome& o, bool connected) {
  switch (o.ended) {
    case config::Ended::Done: return kExitOk;
    case config::Ended::Refused: return exitForResult(o.code);
    case config::Ended::NoAnswer: return kExitNoReply;
    case config::Ended::WriteFailed: return kExitPort;
    case config::Ended::FileFailed: return kExitFile;
    case config::Ended::CardNotPresented: return connected ? kExitNoReply : kExitPort;
    case config::Ended::Declined:
    case config::Ended::AlreadyRunning: break;  // no question is asked and one command runs at a time
  }
  return kExitUsage;
}

// Tests only the file name: "/dev/ttyACM0" and "/dev/ttyUSB1" match, "/dev/ttyS0" does not.
bool looksLikeReader(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return name.rfind("ttyACM", 0) == 0 || name.rfind("ttyUSB", 0) == 0;
}

// ---- one run ----

class Runner {
 public:
  // Members are built in declaration order: ownClock_ before clock_, session_ before cardWait_,
  // and editor_, prompts_, file_ and cardWait_ before flows_, which takes references to all of
  // them; reordering the fields breaks this.
  Runner(const Args& args, std::ostream& out, std::ostream& err, const Environment& env)
      : a_(args),
        out_(out),
        err_(err),
        env_(env),
        ownClock_(env.clock ? nullptr : std::make_unique<QtClock>()),
        clock_(env.clock ? *env.clock : *ownClock_),
        session_(std::make_unique<ReaderSession>(clock_)),
        prompts_(out, err),
        cardWait_(*session_, clock_, err, env),
        flows_(*session_, editor_, prompts_, file_, cardWait_) {
    // The handler captures this; the destructor clears it so a later request never calls into a
    // destroyed Runner.
    if (env_.stop) env_.stop->handler = [this] { onStop(); };
  }
  ~Runner() {
    if (env_.stop) env_.stop->handler = nullptr;
    closeSession();
  }

  int run();

 private:
  int ports();
  int read();
  int send();
  int version();
  int config();
  int configShow();
  int configSave();
  int configWrite();

  // --settings wins over the environment's file; with neither, default settings are used. The file
  // is read again on every call.
  app::ShellSettings settings() const {
    if (const auto it = a_.values.find("--settings"); it != a_.values.end()) return app::readShellSettings(it->second);
    return env_.settingsFile.empty() ? app::ShellSettings{} : app::readShellSettings(env_.settingsFile);
  }
  // Without a lister the machine has no ports.
  std::vector<PortEntry> machinePorts() const { return env_.listPorts ? env_.listPorts() : std::vector<PortEntry>{}; }
  // The port to use, or the exit status after the message.
  std::optional<std::string> choosePort(int& status);
  // Opens the session on the chosen port; kExitOk or the status after the message.
  int connect();
  void closeSession();
  // One exchange; a refused write is shown.
  Reply exchange(std::string_view payload);
  // Reads the reader's configuration into the editor, quietly; kExitOk or the status after the message.
  int readReaderConfig(config::ConfigItems& items);
  // Reads a configuration file into the editor, quietly; kExitOk or kExitFile after the message.
  int readFileConfig(const std::string& path);
  void onStop();

  // Refers to the Args that run keeps alive for the Runner's whole life.
  const Args& a_;
  std::ostream& out_;
  std::ostream& err_;
  const Environment& env_;
  // Created only when the environment supplies no clock; clock_ then refers to it.
  std::unique_ptr<QtClock> ownClock_;
  Clock& clock_;
  std::unique_ptr<ReaderSession> session_;
  config::ConfigEditor editor_;
  CliPrompts prompts_;
  GivenFile file_;
  ConsoleCardWait cardWait_;
  config::ConfigWorkflows flows_;
  QEventLoop* loop_ = nullptr;  // the loop a stop request ends
  // The status a stopped read loop returns; read sets it to kExitOk so Ctrl+C ends with 0.
  int stopStatus_ = kExitOk;
};

// Order: no command shows the general help (0 with --help, 1 otherwise), an unknown command is a
// usage error, and --help is answered before the options are checked.
int Runner::run() {
  if (a_.command.empty()) {
    if (a_.flags.count("--help")) {
      out_ << generalHelp();
      return kExitOk;
    }
    err_ << generalHelp();
    return kExitUsage;
  }
  if (!kAllowed.count(a_.command)) throw UsageError{"Неизвестная команда: " + a_.command};
  if (a_.flags.count("--help")) {
    out_ << commandHelp().at(a_.command);
    // ports opens no port, so the port options are left out of its help.
    if (a_.command != "ports") out_ << kPortHelp;
    out_ << "\n" << kExitCodesHelp;
    return kExitOk;
  }
  checkOptions(a_);
  if (a_.command == "ports") return ports();
  if (a_.command == "read") return read();
  if (a_.command == "send") return send();
  if (a_.command == "version") return version();
  return config();
}

// Ends the card wait if one runs and the read loop if one runs; either may be absent.
void Runner::onStop() {
  cardWait_.stop();
  if (loop_) loop_->exit(stopStatus_);
}

std::optional<std::string> Runner::choosePort(int& status) {
  status = kExitPort;
  if (const auto it = a_.values.find("--port"); it != a_.values.end()) {
    if (it->second.empty()) {
      status = kExitUsage;
      err_ << "Пустой путь порта." << std::endl;
      return std::nullopt;
    }
    return it->second;
  }
  const auto machine = machinePorts();
  if (const auto saved = settings().port) {
    bool listed = false;
    // A saved port is used if the lister knows it or its path exists; otherwise the automatic
    // choice below applies.
    for (const auto& p : machine) listed = listed || p.name == *saved;
    if (listed || QFileInfo::exists(QString::fromStdString(*saved))) return *saved;
  }
  std::vector<PortEntry> readers;
  for (const auto& p : machine)
    if (looksLikeReader(p.name)) readers.push_back(p);
  // Example: ports /dev/ttyS0 and /dev/ttyACM0 give /dev/ttyACM0; two ACM ports give none and the
  // list below.
  if (readers.size() == 1) return readers[0].name;
  if (readers.empty()) {
    err_ << "USB-считыватель не найден: нет портов ttyACM*/ttyUSB*. Укажите порт: --port ПУТЬ" << std::endl;
  } else {
    err_ << "Найдено несколько портов, похожих на USB-считыватель; укажите один: --port ПУТЬ" << std::endl;
    for (const auto& p : readers) {
      err_ << "  " << p.name;
      if (!p.description.empty()) err_ << "  " << p.description;
      err_ << std::endl;
    }
  }
  return std::nullopt;
}

// Connected before open so line errors raised while opening already reach standard error.
int Runner::connect() {
  int status = kExitOk;
  const auto path = choosePort(status);
  if (!path) return status;
  // No context object: the connection lasts as long as the session.
  QObject::connect(session_.get(), &ReaderSession::lineErrors, [this](const std::vector<std::string>& messages) {
    for (const auto& m : messages) err_ << m << std::endl;
  });
  if (const auto error = session_->open(*path)) {
    err_ << *error << std::endl;
    return kExitPort;
  }
  return kExitOk;
}

// Also called by the destructor.
void Runner::closeSession() {
  session_->close();
  // The port object is released once its own handlers have returned.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Prints only a failed write; a reader's result code is left for the caller to report.
Reply Runner::exchange(std::string_view payload) {
  Reply reply = session_->SendToComPort(payload);
  if (!reply.writeError.empty()) err_ << failureText(reply) << std::endl;
  return reply;
}

// ---- ports ----

int Runner::ports() {
  // Returns 0 even with no ports; the notice goes to standard error, so with --json standard
  // output still holds "[]".
  expectPositional(a_, 0, 0);
  const auto list = machinePorts();
  if (a_.flags.count("--json")) {
    std::string json = "[";
    // A comma goes before each object except the first.
    for (std::size_t i = 0; i < list.size(); ++i) {
      json += std::string(i ? "," : "") + "{\"name\":" + jsonString(QString::fromStdString(list[i].name)) +
              ",\"description\":" + jsonString(QString::fromStdString(list[i].description)) + "}";
    }
    out_ << json << "]" << std::endl;
  } else {
    for (const auto& p : list) {
      out_ << p.name;
      if (!p.description.empty()) out_ << "\t" << p.description;
      out_ << "\n";
    }
    out_ << std::flush;
  }
  if (list.empty()) err_ << "Последовательные порты не найдены." << std::endl;
  return kExitOk;
}

// ---- read ----

int Runner::read() {
  // Parses and checks every argument before the port is touched.
  expectPositional(a_, 0, 0);
  std::optional<long long> count;
  if (const auto it = a_.values.find("--count"); it != a_.values.end()) {
    try {
      std::size_t used = 0;
      // The used-length check rejects trailing text such as "3x"; an empty or non-numeric value,
      // or one too big for long long, throws and is reported the same way; "0" and "-2" fail the
      // lower bound.
      count = std::stoll(it->second, &used);
      if (used != it->second.size() || *count < 1) throw std::invalid_argument("count");
    } catch (const std::exception&) {
      throw UsageError{"--count: нужно целое число от 1."};
    }
  }
  // The view as the window would have it, unless the command line says otherwise.
  ident::IdentDisplay display;
  // Starts from the window's saved view: a saved cst view loads the saved template as well.
  const auto saved = settings();
  if (saved.viewMode == ident::ViewMode::Cst) {
    display.startupTemplate(saved.templ);
  } else {
    display.setViewMode(saved.viewMode);
  }
  const auto viewIt = a_.values.find("--view");
  const auto tmplIt = a_.values.find("--template");
  // --view wins; --template alone switches to cst. With "--view hex --template X" the template is
  // set but the view stays hex.
  if (viewIt != a_.values.end()) {
    static const std::map<std::string, ident::ViewMode> views{
        {"dec", ident::kViewDec}, {"hex", ident::kViewHex}, {"cst", ident::kViewCst}};
    const auto v = views.find(viewIt->second);
    if (v == views.end()) throw UsageError{"--view: dec, hex или cst."};
    display.setViewMode(v->second);
  } else if (tmplIt != a_.values.end()) {
    display.setViewMode(ident::kViewCst);
  }
  if (tmplIt != a_.values.end()) display.setActiveTemplate(tmplIt->second);
  // Checked before connecting, so a cst view without a template never opens the port.
  if (display.viewMode() == ident::kViewCst && display.activeTemplate().empty()) {
    throw UsageError{"Для представления cst нужен шаблон: --template ШАБЛОН."};
  }
  const bool json = a_.flags.count("--json") > 0;

  if (const int s = connect()) return s;
  QEventLoop loop;
  long long seen = 0;
  // Connected before the reading-mode exchange, so cards reported while its reply is awaited are
  // printed and counted too. Cards beyond the count are ignored.
  QObject::connect(session_.get(), &ReaderSession::identifierReceived, &loop, [&](const IdMessage& msg) {
    if (count && seen >= *count) return;
    const std::string rendered = display.show(msg.identifier);
    out_ << (json ? identifierJson(msg, rendered) : ident::identifierLine(rendered)) << std::endl;
    if (count && ++seen >= *count) loop.exit(kExitOk);
  });
  QObject::connect(session_.get(), &ReaderSession::unplugged, &loop, [&] {
    err_ << kUnpluggedText << std::endl;
    loop.exit(kExitPort);
  });
  // Puts the reader into card-reading mode; the connections above are already live during this
  // exchange.
  const Reply reply = exchange(commands::cardReadingMode());
  if (!reply.writeError.empty()) return kExitPort;
  // A card shown while the reply was awaited also tells that the reader is reading.
  const bool cardDuringWait = display.shownMode().has_value();
  // A missing reply is tolerated when a card was rendered meanwhile; any other failure ends with
  // its message and status.
  if (!reply.ok() && !(reply.code == kResultNoReply && cardDuringWait)) {
    err_ << errtotext(reply.code) << std::endl;
    return exitForResult(reply.code);
  }
  // A reply can arrive and the port still be lost afterwards.
  if (!session_->connected()) {
    err_ << kUnpluggedText << std::endl;
    return kExitPort;
  }
  // The count may already be reached by cards seen during the exchange, so the loop is skipped.
  if (count && seen >= *count) return kExitOk;
  // A stop requested before this point found loop_ null, so it is honoured here instead.
  if (env_.stop && env_.stop->requested()) return kExitOk;
  loop_ = &loop;
  stopStatus_ = kExitOk;
  // Returns kExitOk when the count is reached or on a stop request, kExitPort when the reader is
  // unplugged.
  const int status = loop.exec();
  loop_ = nullptr;
  return status;
}

// ---- send ----

int Runner::send() {
  // Exactly one positional: the payload.
  expectPositional(a_, 1, 1);
  const std::string& payload = a_.positional[0];
  // The payload must be non-empty, all hex digits, and accepted by buildFrame; all of this is
  // checked before connecting.
  bool hex = !payload.empty();
  for (char c : payload) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
  if (!hex || !buildFrame(payload)) {
    throw UsageError{"ДАННЫЕ: чётное число hex-цифр, не больше " + std::to_string(kMaxPayloadBytes) + " байт."};
  }
  if (const int s = connect()) return s;
  // Printed while the exchange runs: the sent frame as "> " and each received chunk as "< ".
  QObject::connect(session_.get(), &ReaderSession::frameSent,
                   [this](const std::string& frame) { out_ << "> " << frame << std::endl; });
  QObject::connect(session_.get(), &ReaderSession::bytesReceived,
                   [this](const std::string& hexText) { out_ << "< " << hexText << std::endl; });
  const Reply reply = exchange(payload);
  if (!reply.writeError.empty()) return kExitPort;
  // Three endings: a success result prints the done text, a data frame prints the answer and
  // counts as success, anything else prints the result's text.
  if (reply.ok()) {
    out_ << kDoneText << std::endl;
  } else if (answeredWithData(reply)) {
    // A command that reads data is answered with a frame, not a result.
    out_ << answerText(*reply.frame) << std::endl;
    return kExitOk;
  } else {
    err_ << errtotext(reply.code) << std::endl;
  }
  return exitForResult(reply.code);
}

// ---- version ----

int Runner::version() {
  expectPositional(a_, 0, 0);
  if (const int s = connect()) return s;
  const bool json = a_.flags.count("--json") > 0;
  // With --json the workflow's own message is held back so standard output holds only the JSON.
  prompts_.quiet = json;
  std::array<std::uint8_t, 3> v{};
  const config::Outcome o = flows_.firmwareVersion(&v);
  if (o.ok() && json) {
    // Each byte is printed as a number: {1, 0, 8} gives {"version":"1.0.8"}.
    out_ << "{\"version\":\"" << int{v[0]} << "." << int{v[1]} << "." << int{v[2]} << "\"}" << std::endl;
  }
  return exitForOutcome(o, session_->connected());
}

// ---- config ----

int Runner::config() {
  // The subcommand is positional[0], so the counts given to expectPositional below include it.
  if (a_.positional.empty()) throw UsageError{"config: show, save или write."};
  const std::string& sub = a_.positional[0];
  if (sub == "show") return configShow();
  if (sub == "save") return configSave();
  if (sub == "write") return configWrite();
  throw UsageError{"config: неизвестная команда " + sub + " (show, save, write)."};
}

// Quiet only for the workflow so its messages stay off standard output; errors still go to
// standard error.
int Runner::readReaderConfig(config::ConfigItems& items) {
  if (const int s = connect()) return s;
  prompts_.quiet = true;
  const config::Outcome o = flows_.readFromReader(&items);
  prompts_.quiet = false;
  return exitForOutcome(o, session_->connected());
}

// Errors are prefixed with the file's path; no reader is involved, so exitForOutcome is told there
// is no connection.
int Runner::readFileConfig(const std::string& path) {
  file_.path = path;
  prompts_.quiet = true;
  prompts_.errorPrefix = path + ": ";
  const config::Outcome o = flows_.readFromFile();
  prompts_.quiet = false;
  prompts_.errorPrefix.clear();
  return exitForOutcome(o, false);
}

int Runner::configShow() {
  // One positional reads the reader ("config show"), two read a file ("config show f.rcf").
  expectPositional(a_, 1, 2);
  config::ConfigItems items;
  const bool fromFile = a_.positional.size() == 2;
  const int s = fromFile ? readFileConfig(a_.positional[1]) : readReaderConfig(items);
  if (s != kExitOk) return s;
  // Items are passed only for a reader's configuration, so the checksum line appears only then.
  const auto* shown = fromFile ? nullptr : &items;  // files carry no checksums
  out_ << (a_.flags.count("--json") ? configJson(editor_.config(), shown) : describeConfig(editor_.config(), shown))
       << std::flush;
  return kExitOk;
}

// Reads the reader first, then writes the file; the error prefix is left set because the command
// ends here.
int Runner::configSave() {
  expectPositional(a_, 2, 2);
  if (a_.flags.count("--json")) throw UsageError{"config save не принимает --json."};
  config::ConfigItems items;
  if (const int s = readReaderConfig(items)) return s;
  file_.path = a_.positional[1];
  prompts_.errorPrefix = file_.path + ": ";
  return exitForOutcome(flows_.writeToFile(), session_->connected());
}

int Runner::configWrite() {
  expectPositional(a_, 2, 2);
  if (a_.flags.count("--json")) throw UsageError{"config write не принимает --json."};
  // The file is judged before the reader is touched.
  if (const int s = readFileConfig(a_.positional[1])) return s;
  // The port is opened only after the file has been read successfully.
  if (const int s = connect()) return s;
  const config::Outcome o = flows_.writeToReader();
  const bool connected = session_->connected();
  // An unplugged reader ends the card wait without a presented card; this says why before status 2
  // is returned.
  if (o.ended == config::Ended::CardNotPresented && !connected) err_ << kUnpluggedText << std::endl;
  return exitForOutcome(o, connected);
}

}  // namespace

// Leaves the clock and the stop request null: Runner then makes its own QtClock, and main supplies
// the stop request.
Environment systemEnvironment(const std::filesystem::path& exeDir) {
  Environment env;
  env.settingsFile = app::settingsFilePath(exeDir);
  env.listPorts = [] { return systemPorts(); };
  env.stderrIsTerminal = ::isatty(STDERR_FILENO) == 1;
  return env;
}

// Only UsageError is caught here; the parsed Args outlive the Runner that refers to them.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Environment& env) {
  try {
    const Args parsed = parseArgs(args);
    Runner runner(parsed, out, err, env);
    return runner.run();
  } catch (const UsageError& e) {
    err << kProgram << ": " << e.text << std::endl << "Справка: " << kProgram << " --help" << std::endl;
    return kExitUsage;
  }
}

}  // namespace terva::cli
