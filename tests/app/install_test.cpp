// The command line, an install into a temporary prefix as a desktop sees it,
// and the manual pages against the programs' own help.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

struct RunResult {
  int code = -1;
  QString out;
  QString err;
};

// Starts the program with the display variables removed and waits at most 60 s. On a timeout it
// returns a default RunResult (code -1, empty text), so every later check on the code or output
// fails instead of hanging. Both streams are decoded as UTF-8 because the help and error texts are
// Russian.
RunResult run(const QString& program, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // --help and --version need no display at all.
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(60000)) return {};
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

// The version text must match exactly, trailing newline included. The help must begin with the
// usage line and name each listed option. An unknown option must exit with 2, report on stderr and
// write nothing to stdout.
TEST(CommandLine, VersionHelpAndUnknownOption) {
  const QString exe = TERVA_BIN_DIR "/terva-rfid";
  const RunResult version = run(exe, {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "terva-rfid 1.0.8\n");

  const RunResult help = run(exe, {"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.startsWith(QString::fromUtf8("Использование: terva-rfid [параметры]"))) << help.out.toStdString();
  for (const char* option : {"--help", "--version", "--port", "--connect", "--settings"}) {
    EXPECT_TRUE(help.out.contains(option)) << option;
  }

  const RunResult bad = run(exe, {"--no-such-option"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_TRUE(bad.err.contains(QString::fromUtf8("Неизвестный параметр"))) << bad.err.toStdString();
  EXPECT_TRUE(bad.out.isEmpty());
}

// Installs the build tree into a fresh temporary prefix through cmake --install. QTemporaryDir
// deletes the prefix when the test ends.
TEST(Install, PutsProgramsDesktopEntryAndIconsInStandardPlaces) {
  QTemporaryDir prefix;
  const RunResult install = run(TERVA_CMAKE_COMMAND, {"--install", TERVA_BUILD_DIR, "--prefix", prefix.path()});
  // This is an ASSERT and not an EXPECT, because every later check reads files from the prefix and
  // would fail for that one reason alone.
  ASSERT_EQ(install.code, 0) << install.out.toStdString() << install.err.toStdString();

  for (const char* file : {"bin/terva-rfid", "bin/terva-cli", "bin/terva-reader-sim",
                           "share/applications/terva-rfid.desktop",
                           "share/icons/hicolor/scalable/apps/terva-rfid.svg",
                           "share/doc/terva-rfid/copyright"}) {
    EXPECT_TRUE(QFile::exists(prefix.filePath(file))) << file;
  }
  // Compressed, as man and Debian's policy want them.
  for (const char* file : {"share/man/man1/terva-rfid.1.gz", "share/man/man1/terva-cli.1.gz",
                           "share/man/man1/terva-reader-sim.1.gz", "share/doc/terva-rfid/changelog.gz"}) {
    QFile f(prefix.filePath(file));
    // If open fails, && skips the read and the file counts as missing. Otherwise the first two
    // bytes must be the gzip signature.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.read(2) == QByteArray("\x1f\x8b")) << file;
  }
  QFile metainfo(prefix.filePath("share/metainfo/ru.terva.rfid.metainfo.xml"));
  ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
  const QString info = QString::fromUtf8(metainfo.readAll());
  EXPECT_TRUE(info.contains("<launchable type=\"desktop-id\">terva-rfid.desktop</launchable>"));
  // Only the version and the start of the date attribute are checked, so any release date passes.
  EXPECT_TRUE(info.contains("<release version=\"1.0.8\" date=\"")) << info.toStdString();
  // arg fills both %1 places with the same number, so 48 gives
  // share/icons/hicolor/48x48/apps/terva-rfid.png.
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    const QString icon = QStringLiteral("share/icons/hicolor/%1x%1/apps/terva-rfid.png").arg(size);
    EXPECT_TRUE(QFile::exists(prefix.filePath(icon))) << icon.toStdString();
  }

  QFile entry(prefix.filePath("share/applications/terva-rfid.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  // The leading and trailing newlines force each key to match a whole line. A line such as
  // "Exec=terva-rfid %U" would therefore not pass the Exec check.
  EXPECT_TRUE(text.contains(QString::fromUtf8("\nName=ТЕРВА Контроль доступа - RFID\n")));
  EXPECT_TRUE(text.contains("\nCategories=Utility;\n"));
  EXPECT_TRUE(text.contains("\nExec=terva-rfid\n"));
  EXPECT_TRUE(text.contains("\nIcon=terva-rfid\n"));

  // The installed program runs from there.
  EXPECT_EQ(run(prefix.filePath("bin/terva-rfid"), {"--version"}).out, "terva-rfid 1.0.8\n");

  const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
  // When the validator is missing, GTEST_SKIP ends the test here. The checks above have already
  // been counted.
  if (validate.isEmpty()) GTEST_SKIP() << "desktop-file-validate not found (package desktop-file-utils): entry not validated";
  const RunResult check = run(validate, {entry.fileName()});
  EXPECT_EQ(check.code, 0) << check.out.toStdString() << check.err.toStdString();
  // The validator can print hints while still exiting with 0, so its output must also be empty.
  EXPECT_TRUE(check.out.trimmed().isEmpty()) << check.out.toStdString();
}

namespace {

// The first group of every match, sorted (a set prints readably when a check fails).
std::set<std::string> matches(const QString& text, const QString& pattern) {
  std::set<std::string> found;
  // Only capture group 1 is kept, and the set merges repeats. With kHelpOption, the text "--port P
  // --port" gives {"--port"}.
  for (const auto& m : QRegularExpression(pattern).globalMatch(text)) found.insert(m.captured(1).toStdString());
  return found;
}

// Reads the uncompressed troff source from TERVA_MAN_DIR. A missing page comes back as an empty
// string, which the callers assert against.
QString manPage(const char* name) {
  QFile page(QStringLiteral(TERVA_MAN_DIR "/%1.1").arg(name));
  if (!page.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(page.readAll());
}

// Where the section under `heading` begins and where the next one begins;
// {-1, -1} when the page has no such section.
std::pair<qsizetype, qsizetype> section(const QString& page, const char* heading) {
  // The heading is searched anywhere in the page and only its first occurrence is used.
  const qsizetype at = page.indexOf(QString::fromUtf8(heading));
  if (at < 0) return {-1, -1};
  // The search pattern starts with "\n", so it cannot match the heading found at `at`. The end is
  // next+1, which takes the newline with the section and leaves the next heading intact. For
  // "A\n.SH X\nb\n.SH Y" and ".SH X": at=2, next=9, end=10, and removing gives "A\n.SH Y". A last
  // section ends at page.size().
  const qsizetype next = page.indexOf(QStringLiteral("\n.SH "), at);
  return {at, next < 0 ? page.size() : next + 1};
}

// The page without its description and examples, which may show another
// program's command line.
QString ownOptionsPart(QString page) {
  // The positions are recomputed for each heading, because removing the first section shifts
  // everything after it.
  for (const char* heading : {".SH ОПИСАНИЕ", ".SH ПРИМЕРЫ"}) {
    const auto [at, end] = section(page, heading);
    if (at >= 0) page.remove(at, end - at);
  }
  return page;
}

// Concatenates stdout from each call. A non-zero exit is only an EXPECT failure, so the remaining
// calls still run.
QString helpOf(const char* program, const QList<QStringList>& calls) {
  QString text;
  for (const QStringList& args : calls) {
    const RunResult r = run(QStringLiteral(TERVA_BIN_DIR "/%1").arg(program), args);
    EXPECT_EQ(r.code, 0) << program << " " << args.join(' ').toStdString();
    text += r.out;
  }
  return text;
}

// Long options as the help prints them (--port) and as troff writes them (\-\-port).
const QString kHelpOption = QStringLiteral(R"((--[a-z][a-z-]*))");
// In the regex, "\\-" matches the troff escape "\-". Group 1 holds the bare name, while the group
// in kHelpOption keeps the leading "--".
const QString kManOption = QStringLiteral(R"(\\-\\-([a-z][a-z-]*))");

}  // namespace

// A page that lags behind the help (an option added, dropped or renamed) fails here.
TEST(ManualPages, NameTheOptionsTheHelpNames) {
  // terva-cli is asked for help once per subcommand, since each subcommand prints its own options.
  const struct {
    const char* program;
    QList<QStringList> helpCalls;
  } cases[] = {
      {"terva-rfid", {{"--help"}}},
      {"terva-cli",
       {{"--help"}, {"ports", "--help"}, {"read", "--help"}, {"send", "--help"}, {"version", "--help"},
        {"config", "--help"}}},
      {"terva-reader-sim", {{"--help"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const QString page = manPage(c.program);
    // An empty page means the file is missing. Because this ASSERT sits inside the loop, it ends
    // the whole test and not just this case.
    ASSERT_FALSE(page.isEmpty());
    std::set<std::string> inHelp;
    // substr(2) drops the "--", so both sets hold bare names such as "port".
    for (const std::string& o : matches(helpOf(c.program, c.helpCalls), kHelpOption)) inHelp.insert(o.substr(2));
    // Comparing the sets catches an option that appears only in the help as well as one that
    // appears only in the page.
    EXPECT_EQ(matches(ownOptionsPart(page), kManOption), inHelp);
  }
}

TEST(ManualPages, CliPageHasEveryCommandAndExitCode) {
  const QString help = helpOf("terva-cli", {{"--help"}});
  const QString page = manPage("terva-cli");
  const qsizetype commandsAt = help.indexOf(QString::fromUtf8("Команды:"));
  const qsizetype optionsAt = help.indexOf(QString::fromUtf8("Общие параметры:"));
  const qsizetype codesAt = help.indexOf(QString::fromUtf8("Коды завершения:"));
  // The three headings must all be present and in this order, because the slices below depend on
  // it.
  ASSERT_TRUE(commandsAt >= 0 && optionsAt > commandsAt && codesAt > optionsAt) << help.toStdString();

  // "  config show [ФАЙЛ.rcf]    ..." names the command "config show".
  const std::set<std::string> commands =
      matches(help.mid(commandsAt, optionsAt - commandsAt), QStringLiteral(R"(\n  ([a-z]+(?: [a-z]+)?))"));
  // The page names each command on a line of the form .SY "terva-cli <command>". The regex allows
  // one or two lowercase words, matching what the help slice yields.
  EXPECT_EQ(matches(page, QStringLiteral(R"(\n\.SY "terva-cli ([a-z]+(?: [a-z]+)?)\")")), commands);
  EXPECT_EQ(commands.size(), 7);

  const auto [pageCodesAt, pageCodesEnd] = section(page, ".SH КОД ЗАВЕРШЕНИЯ");
  ASSERT_GE(pageCodesAt, 0);
  // The page side takes each ".B N" line in the exit-code section. The help side takes each
  // indented "  N  " line from the exit-code heading to the end of the help.
  EXPECT_EQ(matches(page.mid(pageCodesAt, pageCodesEnd - pageCodesAt), QStringLiteral(R"(\n\.B ([0-9]+)\n)")),
            matches(help.mid(codesAt), QStringLiteral(R"(\n  ([0-9]+)  )")));
}
