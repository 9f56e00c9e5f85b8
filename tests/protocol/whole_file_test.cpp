// Writing and reading files whole: leftovers of killed writes, the system's
// errors in Russian.
#include "protocol/system_error.h"
#include "protocol/whole_file.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace terva;
namespace fs = std::filesystem;

namespace {

// Writes through a temporary stream, which replaces any earlier content and is flushed and closed
// at the end of the statement.
void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sorted so that listings compare regardless of the order the directory returns them in.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A write killed halfway leaves its temporary file; the next write of the
// same target removes it, but not one that a running write holds, nor files
// that only look alike.
TEST(WholeFile, LeftoversOfKilledWritesGoWithTheNextWrite) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const fs::path dir = tmp.path().toStdString();
  const fs::path target = dir / "settings.ini";
  write(target, "old");
  // Named as temporary files of settings.ini: a dot, the target name, .tmp- and twelve lowercase
  // hex digits.
  for (const char* leftover : {".settings.ini.tmp-0123456789ab", ".settings.ini.tmp-aaaaaaaaaaaa"}) {
    write(dir / leftover, "half");
  }
  // Each one differs from that pattern in one way: another target, a non-hex suffix, uppercase
  // hex, or no leading dot.
  const std::vector<std::string> alike = {".other.ini.tmp-cccccccccccc", ".settings.ini.tmp-notours12345",
                                          ".settings.ini.tmp-ABCDEF012345", "settings.ini.tmp-dddddddddddd"};
  for (const auto& name : alike) write(dir / name, "not a leftover");
  const fs::path running = dir / ".settings.ini.tmp-bbbbbbbbbbbb";
  write(running, "being written");
  // An exclusive flock marks this file as the temporary file of a write still running, which
  // replaceFile must leave in place.
  const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // A false result is success; the call rewrites the target and removes the unlocked leftovers.
  ASSERT_FALSE(replaceFile(target, "new"));
  ::close(held);
  EXPECT_EQ(read(target), "new");
  // What should remain is the look-alikes, the locked file and the target; the two leftovers and
  // replaceFile's own temporary file are gone.
  std::vector<std::string> expected = alike;
  expected.push_back(".settings.ini.tmp-bbbbbbbbbbbb");
  expected.push_back("settings.ini");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names(dir), expected);

  EXPECT_TRUE(isTemporaryFileOf(".settings.ini.tmp-0123456789ab", "settings.ini"));
  // Eleven hex digits instead of twelve do not match.
  EXPECT_FALSE(isTemporaryFileOf(".settings.ini.tmp-0123456789a", "settings.ini"));
}

TEST(SystemErrorTexts, CommonNumbersInRussianOthersWithTheirNumber) {
  const struct {
    int error;
    const char* text;
  } cases[] = {
      {ENOSPC, "Нет свободного места на устройстве"},
      {EROFS, "Файловая система доступна только для чтения"},
      {EACCES, "Отказано в доступе"},
      {EPERM, "Операция не разрешена"},
      {ENOENT, "Нет такого файла или каталога"},
      {EISDIR, "Это каталог"},
      {EDQUOT, "Превышена дисковая квота"},
      {12345, "Системная ошибка №12345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(systemErrorText(c.error), c.text);
    // The extra text in the FileError does not appear in the result: the message comes from the
    // number alone.
    EXPECT_EQ(fileErrorText(FileError{c.error, "cannot write"}), c.text);
  }
}

TEST(WholeFile, ReadGivesTheBytesTheLimitOrTheSystemError) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const fs::path dir = tmp.path().toStdString();
  write(dir / "a", "abc");
  // A limit equal to the file size is accepted; one byte less is too large and gives no data.
  FileContents r = readWholeFile(dir / "a", 3);
  EXPECT_FALSE(r.error);
  EXPECT_FALSE(r.tooLarge);
  EXPECT_EQ(r.data, "abc");
  r = readWholeFile(dir / "a", 2);
  EXPECT_TRUE(r.tooLarge);
  EXPECT_TRUE(r.data.empty());
  r = readWholeFile(dir / "none", 10);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(fileErrorText(*r.error), "Нет такого файла или каталога");
  // Reading a directory fails with the directory error rather than giving empty data.
  r = readWholeFile(dir, 10);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(fileErrorText(*r.error), "Это каталог");
}

}  // namespace
