// Program start: parse the command line, hand over to a copy already running,
// create the desktop services and the program's parts, show the main window.
#include <QApplication>
#include <QCommandLineParser>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <utility>

#include "app/settings_location.h"
#include "app/shell_settings.h"
#include "app/signal_watch.h"
#include "app/ui/font_preload.h"
#include "app/ui/program.h"
#include "app/ui/services.h"
#include "app/ui/single_instance.h"
#include "app/ui/status_notifier.h"
#include "app/ui/tform1.h"
#include "app/ui/translations.h"
#include "protocol/qt_clock.h"

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

void print(std::FILE* to, const QString& text) {
  std::fputs(text.toUtf8().constData(), to);
  std::fflush(to);
}

// Qt's own help layout with its English headings in Russian.
QString russianHelp(const QCommandLineParser& parser) {
  QString text = parser.helpText();
  text.replace(QStringLiteral("<executable_name>"), QStringLiteral("terva-rfid"));
  text.replace(QStringLiteral("Usage:"), u8("Использование:"));
  text.replace(QStringLiteral("[options]"), u8("[параметры]"));
  text.replace(QStringLiteral("Options:"), u8("Параметры:"));
  return text;
}

// Qt's parse errors, which name the option, in Russian.
QString russianError(QString text) {
  static const std::pair<const char*, const char*> kTexts[] = {
      {"Unknown options: ", "Неизвестные параметры: "},
      {"Unknown option ", "Неизвестный параметр "},
      {"Missing value after ", "Не указано значение после "},
      {"Unexpected value after ", "Лишнее значение после "},
  };
  for (const auto& [en, ru] : kTexts) text.replace(QString::fromLatin1(en), u8(ru));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is read before any window system is reached, so --help
  // and --version work without a display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QCoreApplication::setApplicationName(QStringLiteral("terva-rfid"));
  QCoreApplication::setApplicationVersion(QString::fromStdString(terva::app::versionText()));

  QCommandLineParser parser;
  parser.setApplicationDescription(u8(terva::app::kApplicationTitle) + "\n" +
                                   u8("Чтение карт и настройка USB-считывателя RFID-карт."));
  const QCommandLineOption helpOption({"h", "help"}, u8("Показать эту справку и выйти."));
  const QCommandLineOption versionOption({"v", "version"}, u8("Показать версию программы и выйти."));
  const QCommandLineOption portOption(
      "port", u8("Показать устройство первым в списке портов и выбрать его (например, псевдотерминал имитатора считывателя)."),
      u8("путь"));
  const QCommandLineOption connectOption("connect", u8("Подключиться к выбранному порту сразу после запуска."));
  const QCommandLineOption settingsOption("settings", u8("Использовать другой файл настроек."), u8("файл"));
  parser.addOption(helpOption);
  parser.addOption(versionOption);
  parser.addOption(portOption);
  parser.addOption(connectOption);
  parser.addOption(settingsOption);
  if (!parser.parse(arguments)) {
    print(stderr, u8("terva-rfid: ") + russianError(parser.errorText()) + "\n" + u8("Справка: terva-rfid --help\n"));
    return 2;
  }
  if (parser.isSet(helpOption)) {
    print(stdout, russianHelp(parser));
    return 0;
  }
  if (parser.isSet(versionOption)) {
    print(stdout, QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion() + "\n");
    return 0;
  }
  if (!parser.positionalArguments().isEmpty()) {
    print(stderr, u8("terva-rfid: лишний аргумент: ") + parser.positionalArguments().first() + "\n" +
                      u8("Справка: terva-rfid --help\n"));
    return 2;
  }

  // The font configuration loads on another core meanwhile.
  terva::app::FontPreload fonts;
  QApplication app(argc, argv);
  terva::app::installRussianTranslations(app);
  // No application display name: Qt would append it to every window title,
  // and the title bar would name the program twice.
  QGuiApplication::setDesktopFileName(QStringLiteral("terva-rfid"));
  // The window may be hidden in the tray: closing a message box then must not
  // end the program; closing the main window does.
  QApplication::setQuitOnLastWindowClosed(false);

  const std::filesystem::path settingsFile =
      parser.isSet(settingsOption)
          ? std::filesystem::path(parser.value(settingsOption).toStdString())
          : terva::app::settingsFilePath(QCoreApplication::applicationDirPath().toStdString());

  // A second start brings the running copy's window forward and ends here.
  terva::app::SingleInstance instance(terva::app::SingleInstance::socketNameFor(settingsFile));
  if (!instance.claim()) {
    // The toolkit's font database goes with the application object: the load
    // must be over by then.
    fonts.finish();
    return 0;
  }

  terva::QtClock clock;
  // Typing and the clipboard as this desktop offers them; the remote desktop
  // portal's permission is kept beside the settings file.
  terva::app::DesktopServices desktop(settingsFile);
  terva::app::ProgramServices services = desktop.forProgram(clock);
  services.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  // Asked when the icon is first clicked; Qt, too, chooses its kind of tray once.
  services.trayClickActivates = [] {
    static const bool statusNotifier = terva::app::statusNotifierTrayPresent();
    return statusNotifier;
  };
  services.listPorts = terva::systemPorts;
  services.commandLinePort = parser.value(portOption).toStdString();
  services.connectAtStart = parser.isSet(connectOption);

  // The controls are built meanwhile; laying them out needs the fonts.
  services.beforeFirstLayout = [&fonts] { fonts.finish(); };
  terva::app::Program program(std::move(services));
  desktop.setParent(&program.window());
  QObject::connect(&instance, &terva::app::SingleInstance::activationRequested, &program,
                   &terva::app::Program::bringToFront);
  QObject::connect(&program.window(), &terva::app::TForm1::closing, &app, &QApplication::quit, Qt::QueuedConnection);
  // A logout, "systemctl --user stop", Ctrl+C in the terminal that started
  // it, or that terminal closed: the program ends as closing its window does.
  const terva::app::SignalWatch signalWatch({SIGTERM, SIGINT, SIGHUP}, [&program](int) { program.requestClose(); });
  // The end of the desktop session: the settings are saved when the session
  // manager asks; when it then ends the event loop, the close step runs.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &program,
                   [&program](QSessionManager&) { program.commitSettings(); });
  const bool quitAfterShow = qgetenv("TERVA_QUIT_AFTER_SHOW") == "1";
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &program, [&program, quitAfterShow] {
    if (!quitAfterShow) program.finalClose();
  });
  program.window().show();
  // For start-up measurements: quit as soon as the first show has run.
  if (quitAfterShow) QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return QApplication::exec();
}
