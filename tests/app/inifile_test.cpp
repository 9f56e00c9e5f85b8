/*
 * Tests IniFile reading and writing settings files, and settingsFilePath choosing where they live.
 * SetUp gives each test a fresh temporary folder, and TearDown removes it after first restoring
 * owner permissions, so a test that locked the folder cannot block cleanup. Files are compared
 * byte for byte, pinning down that rewrites keep the BOM, line endings, comments and spacing of
 * lines they do not change. inLockedFolder runs code in a forked child that cannot create files in
 * the folder; tests that use it skip when the child cannot be set up.
 */
#include "app/inifile.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>

#include "app/settings_location.h"
#include "app/shell_settings.h"

namespace terva::app {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder; the assertion stops
    // the test when it fails.
    std::string tmpl = (fs::temp_directory_path() / "terva-ini-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    file = dir / "settings.ini";
  }
  void TearDown() override {
    std::error_code ec;
    // Owner rights come back first, since a folder left at 0555 would keep remove_all from
    // deleting its entries; errors are swallowed so cleanup never fails a test.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }

  static void put(const fs::path& p, const std::string& bytes) {
    // Binary mode, so CR, LF and BOM bytes land exactly as given and are read back unchanged.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    // Names only, used to check that writes leave no temporary file beside the settings file.
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
  }

  // An exit code distinct from fn's results and from 98, so setup failure can be told apart and
  // the test skipped.
  static constexpr int kNoChild = 200;

  // Runs fn in a child process that may not create files in dir; the settings
  // file stays writable for it only when fileWritable. Returns fn's result
  // (98 when it threw), or kNoChild when the child could not be set up. Root
  // ignores permission bits, so then the child runs as the unprivileged user.
  int inLockedFolder(bool fileWritable, const std::function<int()>& fn) {
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    std::error_code ec;
    // As root the child drops to kNobody, so the folder is left at 0755, closed to new files from
    // others, and the file's owner decides whether it can be written.
    if (root) {
      fs::permissions(dir, fs::perms(0755), ec);
      if (fs::exists(file)) {
        fs::permissions(file, fs::perms(0644), ec);
        if (::chown(file.c_str(), fileWritable ? kNobody : 0, fileWritable ? kNobody : 0) != 0) return kNoChild;
      }
    } else {
      // Without root, removing write bits is enough: 0555 forbids new files in the folder, 0444
      // forbids writing the file.
      fs::permissions(dir, fs::perms(0555), ec);
      if (fs::exists(file)) fs::permissions(file, fs::perms(fileWritable ? 0644 : 0444), ec);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Group before user, because once setuid gives up root, setgid would be refused.
      if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(kNoChild);
      // A folder the child cannot search, as when an ancestor is closed to kNobody, counts as a
      // setup failure.
      if (::access(dir.c_str(), X_OK) != 0) ::_exit(kNoChild);
      // The child leaves by _exit, so the copied test process runs no destructors or exit
      // handlers, and only the low 8 bits of the result reach the parent.
      int result = 98;
      try {
        result = fn();
      } catch (...) {
      }
      ::_exit(result);
    }
    int status = 0;
    // A failed fork skips the wait and reports kNoChild.
    if (pid > 0) ::waitpid(pid, &status, 0);
    // Rights restored before returning so the parent can read, compare and later remove the files,
    // whoever now owns the file.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    if (fs::exists(file)) fs::permissions(file, fs::perms(0644), ec);
    // A child ended by a signal also counts as kNoChild, so the test skips.
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : kNoChild;
  }

  fs::path dir;
  fs::path file;
};

TEST_F(IniFileTest, ValuesRoundTripExactly) {
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {
      {"template", "UID = dec3(n32n31)-dec5(b2b1) = b4b3b2b1 "},
      {"blanks", "  leading and trailing\t "},
      {"empty", ""},
      {"cyrillic", "Шаблон: ЧЧ=ММ, «кавычки»"},
      {"markers", "; not a comment # [not a section]"},
      {"quotes", "\"quoted\" 'and' \\escaped\\"},
  };
  IniFile ini(file);
  for (const auto& c : cases) ini.write("kelvor", c.key, c.value);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.read("kelvor", c.key, "default"), c.value);
  }
  // The leading LF shows that the key starts its line unindented and that the value's trailing
  // blank is written before the line break.
  EXPECT_NE(get(file).find("\ntemplate=UID = dec3(n32n31)-dec5(b2b1) = b4b3b2b1 \n"), std::string::npos);
  // Rewriting a value replaces it rather than adding a second key.
  ini.write("kelvor", "template", "x");
  EXPECT_EQ(ini.read("kelvor", "template", ""), "x");
  // The old value is gone from the bytes, not merely shadowed by a later line.
  EXPECT_EQ(get(file).find("b4b3b2b1"), std::string::npos);
}

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault) {
  IniFile ini(file);
  EXPECT_EQ(ini.read("kelvor", "port", "dflt"), "dflt");
  EXPECT_FALSE(fs::exists(file));  // reading never creates the file
  // A line without = is no key, and a key in another section is not found.
  put(file, "[other]\nport=COM1\n[kelvor]\nviewmode=2\nnoequals\n");
  EXPECT_EQ(ini.read("kelvor", "port", "dflt"), "dflt");
  EXPECT_EQ(ini.read("missing", "port", "dflt"), "dflt");
  EXPECT_EQ(ini.read("kelvor", "noequals", "dflt"), "dflt");
  EXPECT_EQ(IniFile(dir).read("kelvor", "port", "dflt"), "dflt");  // a folder, not a file
}

TEST_F(IniFileTest, ReadsCrLfAndBomAndRewritesKeepingEverythingElse) {
  const std::string bom = "\xEF\xBB\xBF";
  put(file, bom +
                "; settings of the reader utility\r\n"
                "[Other]\r\n"
                "port=COM9\r\n"
                "\r\n"
                "[KELVOR]\r\n"
                "  Port  =  /dev/ttyUSB0\r\n"
                "# hand-written note\r\n"
                "viewmode=3\r\n"
                "\r\n"
                "[tail]\r\n"
                "x=1\r\n");
  IniFile ini(file);
  // Section and key names match ignoring case and surrounding blanks; the blanks before = are
  // dropped but those after it belong to the value.
  EXPECT_EQ(ini.read("kelvor", "port", ""), "  /dev/ttyUSB0");
  EXPECT_EQ(ini.read(" Kelvor\t", "PORT ", ""), "  /dev/ttyUSB0");
  EXPECT_EQ(ini.read("other", "port", ""), "COM9");
  EXPECT_EQ(ini.read("kelvor", "viewmode", ""), "3");  // no stray CR
  EXPECT_EQ(ini.read("tail", "x", ""), "1");

  // These writes reuse [KELVOR] and its Port line: the text before = stays, the value is replaced,
  // a new key goes after the section's last key and before its blank line, and a new section
  // follows a blank line, all in CR LF with the BOM kept.
  ini.write("kelvor", "viewmode", "2");
  ini.write("KELVOR", "port", "/dev/ttyACM0");
  ini.write("kelvor", "crlf", "1");
  ini.write("new", "a", "b");
  EXPECT_EQ(get(file), bom +
                           "; settings of the reader utility\r\n"
                           "[Other]\r\n"
                           "port=COM9\r\n"
                           "\r\n"
                           "[KELVOR]\r\n"
                           "  Port  =/dev/ttyACM0\r\n"
                           "# hand-written note\r\n"
                           "viewmode=2\r\n"
                           "crlf=1\r\n"
                           "\r\n"
                           "[tail]\r\n"
                           "x=1\r\n"
                           "\r\n"
                           "[new]\r\n"
                           "a=b\r\n");
}

TEST_F(IniFileTest, NewFilesUseLfWithoutBomAndOtherFilesKeepTheirShape) {
  IniFile ini(file);
  // A fresh file gets LF endings and no BOM; an empty value still writes key=.
  ini.write("kelvor", "viewmode", "1");
  ini.write("kelvor", "port", "");
  EXPECT_EQ(get(file), "[kelvor]\nviewmode=1\nport=\n");

  // Keys before any header belong to section "", and a file ending without a line break still ends
  // without one: j=2 follows k=1 with no final LF.
  put(file, "top=0\n[a]\nk=1");  // keys before any section, no final line break
  ini.write("a", "j", "2");
  ini.write("", "top2", "3");
  EXPECT_EQ(get(file), "top=0\ntop2=3\n[a]\nk=1\nj=2");
  EXPECT_EQ(ini.read("", "top2", ""), "3");
}

TEST_F(IniFileTest, LinesNotChangedKeepTheirBytes) {
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  } cases[] = {
      {"mixed endings, first line changed", "a=1\nb=2\r\n", "", "a", "5", "a=5\nb=2\r\n"},
      {"mixed endings, last line changed", "a=1\r\nb=2\n", "", "b", "5", "a=1\r\nb=5\n"},
      {"mixed endings, key added in the style of the first line", "[s]\na=1\r\n", "s", "c", "3",
       "[s]\na=1\r\nc=3\n"},
      {"blanks and comments kept", "[s]\r\n x = 1 \t\r\n;c\n\nk=old\r\n", "s", "k", "new",
       "[s]\r\n x = 1 \t\r\n;c\n\nk=new\r\n"},
      {"last line ends with a lone CR, key added", "[s]\r\nk=v\r", "s", "j", "2", "[s]\r\nk=v\r\nj=2"},
      {"last line ends with a lone CR, section added", "k=v\r", "new", "a", "b", "k=v\r\n\r\n[new]\r\na=b"},
      {"last line ends with a lone CR, value changed", "[s]\nk=v\r", "s", "k", "w", "[s]\nk=w\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(file, c.before);
    IniFile ini(file);
    // Read before the write, so cases that change other keys can show that k is unaffected.
    const std::string untouched = ini.read("s", "k", "<absent>");
    ini.write(c.section, c.key, c.value);
    EXPECT_EQ(get(file), c.after);
    EXPECT_EQ(ini.read(c.section, c.key, "<absent>"), c.value);
    // A value the write did not touch reads the same as before.
    if (std::string(c.key) != "k") {
      EXPECT_EQ(ini.read("s", "k", "<absent>"), untouched);
    }
  }
  // A line ending in a lone CR at the end of the file reads without it.
  put(file, "k=v\r");
  EXPECT_EQ(IniFile(file).read("", "k", ""), "v");
}

// writeMany must give exactly the bytes of the same entries written one by one, across missing,
// empty, CR LF, BOM, unterminated and duplicate-section files.
TEST_F(IniFileTest, WriteManyEqualsKeyByKeyWrites) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
  } cases[] = {
      {"no file", std::nullopt},
      {"empty file", ""},
      {"other sections only", "; top\n[other]\nport=COM9\n"},
      {"CR LF", "[kelvor]\r\nviewmode=2\r\n\r\n[tail]\r\nx=1\r\n"},
      {"BOM", bom + "[kelvor]\nport=COM1\n"},
      {"keys missing", "[kelvor]\ndebugmode=1\n# note\n\n[other]\na=b"},
      {"keys present", "[KELVOR]\nautoconnect=1\ntotray = 1\n crlf=1\ntokeyboard=\ntobuffer=1\nport=x\n"
                       "template=dec(b1)\nviewmode=3\n"},
      {"no final line break, lone CR", "[kelvor]\r\nviewmode=1\r"},
      {"mixed endings, section twice", "[kelvor]\nviewmode=1\r\n[o]\n[kelvor]\ncrlf=0\r\n"},
  };
  const std::vector<IniEntry> entries = {
      {"kelvor", "viewmode", "3"}, {"kelvor", "template", "UID dec(b2b1) "}, {"kelvor", "port", "/dev/ttyUSB0"},
      {"kelvor", "tobuffer", "1"}, {"kelvor", "tokeyboard", "0"},           {"kelvor", "crlf", "1"},
      {"kelvor", "totray", "0"},   {"kelvor", "autoconnect", "1"},          {"new", "viewmode", "2"},
      {"kelvor", "crlf", "0"},  // the same key twice: the last one wins
  };
  // Every write flushes its file to the disk, a hundred times here, and that
  // is not what is compared: on a memory file system where there is one.
  struct MemoryFolder {
    fs::path path;
    // When /dev/shm is absent or refuses the folder, path stays empty and the fixture's folder is
    // used instead.
    MemoryFolder() {
      std::string tmpl = "/dev/shm/terva-ini-XXXXXX";
      if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
    }
    ~MemoryFolder() {
      std::error_code ec;
      if (!path.empty()) fs::remove_all(path, ec);
    }
  } memory;
  const fs::path folder = memory.path.empty() ? dir : memory.path;
  const fs::path target = folder / "settings.ini";
  const fs::path single = folder / "single.ini";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are reset for each case; fs::remove returns false rather than throwing when the
    // file is absent.
    fs::remove(target);
    fs::remove(single);
    if (c.before) {
      put(target, *c.before);
      put(single, *c.before);
    }
    IniFile many(target);
    many.writeMany(entries);
    IniFile oneByOne(single);
    for (const auto& e : entries) oneByOne.write(e.section, e.key, e.value);
    // Equal bytes mean the batch applies its entries in order, so the later crlf wins in both
    // files.
    EXPECT_EQ(get(target), get(single));
    EXPECT_EQ(many.read("kelvor", "template", ""), "UID dec(b2b1) ");
    EXPECT_EQ(many.read("kelvor", "crlf", ""), "0");
  }
}

// One refused entry stops the whole batch: the valid first entry is not applied and no temporary
// file remains; an empty batch leaves the bytes alone.
TEST_F(IniFileTest, WriteManyChangesNothingWhenAnyEntryIsRefused) {
  const std::string before = "[kelvor]\nviewmode=2\n";
  put(file, before);
  EXPECT_THROW(IniFile(file).writeMany({{"kelvor", "viewmode", "1"}, {"kelvor", "template", "a\nb"}}),
               std::invalid_argument);
  EXPECT_EQ(get(file), before);
  EXPECT_EQ(entries(), std::vector<std::string>{"settings.ini"});
  IniFile(file).writeMany({});
  EXPECT_EQ(get(file), before);
}

TEST_F(IniFileTest, WriteThatChangesNoByteLeavesTheFileInPlace) {
  const std::string before = "[kelvor]\r\nviewmode=2\r\nport=COM3\r\n";
  put(file, before);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const ino_t inode = st.st_ino;
  // KELVOR matches [kelvor] ignoring case, so both entries equal the stored values and no byte
  // would change.
  IniFile(file).writeMany({{"KELVOR", "viewmode", "2"}, {"kelvor", "port", "COM3"}});
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);  // not replaced
  EXPECT_EQ(get(file), before);
  EXPECT_EQ(entries(), std::vector<std::string>{"settings.ini"});
  // One changed value does replace it.
  IniFile(file).writeMany({{"kelvor", "viewmode", "2"}, {"kelvor", "port", "COM4"}});
  // The replacement keeps CR LF and the unchanged viewmode line.
  EXPECT_EQ(get(file), "[kelvor]\r\nviewmode=2\r\nport=COM4\r\n");
}

// Each refusal throws invalid_argument before the file is touched: a line break would split a
// value, and a blank key or a key or section that would read back as a comment, header, key=value
// split or BOM is refused.
TEST_F(IniFileTest, RefusesWhatCannotBeStoredAndChangesNothing) {
  const std::string before = "[kelvor]\r\ntemplate=keep me\r\n";
  put(file, before);
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"LF in value", "kelvor", "template", "a\nb"},
      {"CR in value", "kelvor", "template", "a\r"},
      {"CR LF value", "kelvor", "template", "\r\n"},
      {"empty key", "kelvor", "  ", "v"},
      {"key with =", "kelvor", "a=b", "v"},
      {"key like a comment", "kelvor", ";k", "v"},
      {"key like a section", "kelvor", "[k", "v"},
      {"section with ]", "a]b", "k", "v"},
      {"section with LF", "a\nb", "k", "v"},
      // A key line at the start of the file would lose its mark to the BOM rule.
      {"key opening with a BOM, no section", "", "\xEF\xBB\xBFk", "v"},
      {"key opening with a BOM", "kelvor", " \xEF\xBB\xBFk", "v"},
  };
  IniFile ini(file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(ini.write(c.section, c.key, c.value), std::invalid_argument);
    EXPECT_EQ(get(file), before);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"settings.ini"});
}

// The 0640 mode set here must survive the rewrite, and the folder must hold only the settings file
// afterwards.
TEST_F(IniFileTest, ReplacesTheFileWithoutLeftoversKeepingPermissionsAndLinks) {
  put(file, "[kelvor]\nport=a\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  IniFile ini(file);
  ini.write("kelvor", "port", "b");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(), std::vector<std::string>{"settings.ini"});

  // Written through a symbolic link, the link stays and its target changes.
  const fs::path link = dir / "link.ini";
  fs::create_symlink(file, link);
  IniFile(link).write("kelvor", "port", "c");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(get(file), "[kelvor]\nport=c\n");
}

// A missing parent, a parent that is a regular file and a path that is a folder each throw
// system_error, and the failed write must not create the missing folder.
TEST_F(IniFileTest, WriteFailuresThrowAndLeaveNoTrace) {
  put(dir / "plain", "x");
  EXPECT_THROW(IniFile(dir / "missing" / "settings.ini").write("kelvor", "k", "v"), std::system_error);
  EXPECT_THROW(IniFile(dir / "plain" / "settings.ini").write("kelvor", "k", "v"), std::system_error);
  EXPECT_THROW(IniFile(dir).write("kelvor", "k", "v"), std::system_error);  // the path is a folder
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// With the folder refusing new files but the file writable, the file is rewritten where it is; it
// grows and then shrinks, and no bytes of the longer value may remain at its end.
TEST_F(IniFileTest, FolderRefusingNewFilesIsWrittenInPlace) {
  put(file, "[kelvor]\r\nk=old\r\n; note\r\n");
  const int r = inLockedFolder(true, [this] {
    IniFile ini(file);
    ini.write("kelvor", "k", "a much longer value than before");
    ini.write("kelvor", "k", "new");  // shorter again: the file must shrink
    ini.write("kelvor", "a", "1");
    return 0;
  });
  // kNoChild means the locked setup could not run, not that the writes failed.
  if (r == kNoChild) GTEST_SKIP() << "no unprivileged user can reach the test folder";
  ASSERT_EQ(r, 0);
  EXPECT_EQ(get(file), "[kelvor]\r\nk=new\r\n; note\r\na=1\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(IniFileTest, NothingWritableThrowsAndLeavesTheFileWhole) {
  const std::string before = "[kelvor]\nk=old\n";
  put(file, before);
  // The expected system_error maps to exit code 0 and a write that succeeds to 1; any other
  // exception leaves inLockedFolder's 98.
  const auto refused = [this] {
    try {
      IniFile(file).write("kelvor", "k", "v");
    } catch (const std::system_error&) {
      return 0;
    }
    return 1;
  };
  // Neither the folder nor the file may be written.
  int r = inLockedFolder(false, refused);
  if (r == kNoChild) GTEST_SKIP() << "no unprivileged user can reach the test folder";
  EXPECT_EQ(r, 0);
  EXPECT_EQ(get(file), before);
  // No file yet, and the folder takes none.
  fs::remove(file);
  EXPECT_EQ(inLockedFolder(false, refused), 0);
  EXPECT_TRUE(entries().empty());
}

TEST_F(IniFileTest, CloseInALockedFolderSavesWhatTheFileAllows) {
  put(file, "[kelvor]\ndebugmode=1\n");
  ShellSettings s;
  s.tobuffer = true;
  // writeShellSettings reports failure by its result; in the writable case it keeps the unrelated
  // debugmode key and appends each field in a fixed order, the unset ones at their defaults.
  const auto save = [&] { return writeShellSettings(file, s) ? 0 : 1; };
  const int r = inLockedFolder(true, save);
  if (r == kNoChild) GTEST_SKIP() << "no unprivileged user can reach the test folder";
  EXPECT_EQ(r, 0);
  const std::string saved = get(file);
  EXPECT_EQ(saved,
            "[kelvor]\ndebugmode=1\nviewmode=1\ntemplate=\ntobuffer=1\ntokeyboard=0\ncrlf=0\ntotray=0\n"
            "autoconnect=0\n");
  s.crlf = true;
  EXPECT_EQ(inLockedFolder(false, save), 1);  // nothing writable: reported, not thrown
  EXPECT_EQ(get(file), saved);
}

// The cases try the executable's folder, then an absolute XDG folder, then HOME/.config, and fall
// back to the executable's folder when none is usable; system program folders are skipped even
// after resolving "..".
TEST_F(IniFileTest, SettingsFilePathFallsBackToTheUserConfigFolder) {
  const fs::path exe = dir / "bin";
  const fs::path xdg = dir / "xdg";
  const fs::path home = dir / "home";
  fs::create_directories(exe);
  put(dir / "plain", "x");
  struct Case {
    const char* name;
    fs::path exeDir;
    std::string xdg;
    std::string home;
    fs::path expected;
  } cases[] = {
      {"writable executable folder", exe, xdg.string(), home.string(), exe / "settings.ini"},
      {"missing folder, XDG set", dir / "gone", xdg.string(), home.string(), xdg / "terva-rfid" / "settings.ini"},
      {"XDG empty", dir / "gone", "", home.string(), home / ".config" / "terva-rfid" / "settings.ini"},
      {"XDG relative", dir / "gone", "rel/cfg", home.string(), home / ".config" / "terva-rfid" / "settings.ini"},
      {"executable folder is a file", dir / "plain", xdg.string(), "", xdg / "terva-rfid" / "settings.ini"},
      {"nothing usable", dir / "gone", "", "", dir / "gone" / "settings.ini"},
      // An installed program never writes beside itself, even when root could.
      {"system program folder", "/usr/bin", xdg.string(), "", xdg / "terva-rfid" / "settings.ini"},
      {"system folder by another name", "/usr/local/../bin", xdg.string(), "", xdg / "terva-rfid" / "settings.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(settingsFilePath(c.exeDir, c.xdg, c.home), c.expected);
    // The chosen folder exists once the path is returned, except in the fallback case.
    EXPECT_TRUE(fs::is_directory(c.expected.parent_path()) || c.name == std::string("nothing usable"));
  }

  // The one-argument form reads the environment.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv below may invalidate the pointer getenv returned; saved still tells
  // whether the variable existed.
  const std::string savedValue = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", (dir / "envxdg").c_str(), 1);
  EXPECT_EQ(settingsFilePath(dir / "gone"), dir / "envxdg" / "terva-rfid" / "settings.ini");
  // Restored so later tests in the same process see the original environment.
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

TEST_F(IniFileTest, SettingsFilePathAvoidsAReadOnlyExecutableFolderOrFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  const fs::path exe = dir / "bin";
  const fs::path xdg = dir / "xdg";
  fs::create_directories(exe);
  put(exe / "settings.ini", "");
  fs::permissions(exe / "settings.ini", fs::perms::owner_read);
  EXPECT_EQ(settingsFilePath(exe, xdg.string(), ""), xdg / "terva-rfid" / "settings.ini");
  fs::permissions(exe / "settings.ini", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(exe, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(settingsFilePath(exe, xdg.string(), ""), xdg / "terva-rfid" / "settings.ini");
  // Write access back, since TearDown opens only the top folder and the file inside bin could not
  // be removed otherwise.
  fs::permissions(exe, fs::perms::owner_all);
}

}  // namespace
}  // namespace terva::app
