/*
 * Tests the zone settings code. It covers converting the 64-bit zone mask to and from a string of
 * 0s and 1s, the key filter for that field, and the default zone names. It also covers reading
 * names files as UTF-8 or Windows-1251, saving them, listing and choosing name sets in a settings
 * folder, and the ZoneNamesModel that ties choosing, editing and saving together. File tests run
 * in their own QTemporaryDir and use the two raw helpers to see the exact bytes on disk, so no
 * test depends on another's files.
 */
#include "config/text_codec.h"
#include "config/zones.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace terva::config;

namespace {

// Writes the bytes as given, with no encoding step, so tests can plant Windows-1251, BOM or
// oversized content. Both asserts return from this helper only, not from the calling test.
void writeRaw(const QString& path, const std::string& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// Returns an empty string when the file cannot be opened, so a missing file compares equal to an
// empty one.
std::string readRaw(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// The leftmost character is the highest bit: "10" is 2 and "101" is 5. Blanks around the digits
// are trimmed, but a blank inside them is refused. Empty text, blank text, any digit other than 0
// or 1, or more than 64 digits gives no mask.
TEST(ZoneBitString, ParsingTable) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> mask;
  };
  const Case cases[] = {
      {"1", 1},
      {"10", 2},
      {std::string(64, '1'), kAllZones},
      {std::string(65, '1'), std::nullopt},
      {" \t101 \r\n", 5},
      {"0000", 0},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"1021", std::nullopt},
      {"1 1", std::nullopt},
  };
  for (const auto& k : cases) EXPECT_EQ(parseZoneBitString(k.text), k.mask) << '"' << k.text << '"';

  // Printing always gives 64 characters, zero-padded on the left, so mask 1 is sixty-three 0s
  // followed by 1.
  EXPECT_EQ(zonesToBitString(1), std::string(63, '0') + "1");
  EXPECT_EQ(zonesToBitString(1ULL << 63), "1" + std::string(63, '0'));
  const std::uint64_t m = 0x8123'4567'89AB'CDEFULL;
  // A mask with bits set at both ends and in between must survive print then parse unchanged.
  EXPECT_EQ(parseZoneBitString(zonesToBitString(m)), m);
}

TEST(ZoneBitString, KeyFilter) {
  // Only 0, 1 and 0x08 pass through unchanged. Other digits, letters, blanks and other control
  // codes are refused.
  for (char32_t k : {U'0', U'1', char32_t{0x08}}) EXPECT_EQ(Edit1KeyPress(k), k);
  for (char32_t k : {U'2', U'a', U' ', char32_t{0x0D}, char32_t{0x16}}) EXPECT_FALSE(Edit1KeyPress(k));
}

// Default names are numbered from 1, so index 0 is zone 1 and index 63 is zone 64.
TEST(ZoneNames, Defaults) {
  const auto n = defaultZoneNames();
  EXPECT_EQ(n[0], "Зона прохода 1");
  EXPECT_EQ(n[63], "Зона прохода 64");
}

// Each line of the text replaces one name in order. Zones past the last line keep the start name:
// with ten lines, index 10 still holds the default "11".
TEST(NamesFileText, LinesTrimmingAndLimits) {
  const ZoneNames start = defaultZoneNames();
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "Name" + std::to_string(i) + "\r\n";
  auto r = namesFromText(ten, start);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.names[0], "Name1");
  EXPECT_EQ(r.names[9], "Name10");
  EXPECT_EQ(r.names[10], "Зона прохода 11");

  std::string seventy;
  for (int i = 1; i <= 70; ++i) seventy += "N" + std::to_string(i) + "\r\n";
  seventy += "bad\ttab\r\n";  // past line 64: never read
  r = namesFromText(seventy, start);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.names[63], "N64");

  // CR LF, a lone LF and a lone CR each end a line, and a last line without an ending still
  // counts. Leading and trailing blanks and tabs are trimmed.
  r = namesFromText("  \tGate A  \r\nB\nC\rD", start);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.names[0], "Gate A");
  EXPECT_EQ((std::vector<std::string>{r.names[1], r.names[2], r.names[3], r.names[4]}),
            (std::vector<std::string>{"B", "C", "D", "Зона прохода 5"}));

  // Empty text is not an error and leaves every start name as it was.
  r = namesFromText("", start);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.names, start);
}

// Text that is valid UTF-8 is read as UTF-8, with a leading byte-order mark dropped. Anything else
// is read as Windows-1251.
TEST(NamesFileText, EncodingsAndStrangeFiles) {
  const ZoneNames start = defaultZoneNames();
  // Windows-1251 "Вход" and "Ёлка"
  auto r = namesFromText("\xC2\xF5\xEE\xE4\r\n\xA8\xEB\xEA\xE0\r\n", start);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.names[0], "Вход");
  EXPECT_EQ(r.names[1], "Ёлка");
  // UTF-8 with and without BOM
  r = namesFromText("\xEF\xBB\xBFВход\r\n", start);
  EXPECT_EQ(r.names[0], "Вход");
  r = namesFromText("Выход №2\r\n", start);
  EXPECT_EQ(r.names[0], "Выход №2");

  // A control character inside a name shows as a blank; the file is taken.
  const struct {
    std::string bytes;
    std::size_t zone;
    const char* name;
  } inside[] = {
      {"\xC3\xEB\xE0\xE2\xED\xFB\xE9\t\xE2\xF5\xEE\xE4\r\n", 0, "Главный вход"},  // Windows-1251
      {"ok\r\nin\tside\r\n", 1, "in side"},
      {std::string("a\0b\r\n", 5), 0, "a b"},
      {"x\x98y", 0, "x y"},
      {"\t a\x01\x02" "b \x7F\r\n", 0, "a  b"},
  };
  for (const auto& c : inside) {
    SCOPED_TRACE(c.name);
    r = namesFromText(c.bytes, start);
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.names[c.zone], c.name);
    EXPECT_EQ(r.names[63], start[63]);
  }
}

// For each listed byte, decoding gives that code point and encoding gives the byte back.
TEST(TextCodec, Cp1251Table) {
  struct Case {
    unsigned char byte;
    char32_t cp;
  };
  const Case cases[] = {{0x41, U'A'}, {0xC0, U'А'}, {0xFF, U'я'}, {0xA8, U'Ё'}, {0xB8, U'ё'},
                        {0xB9, U'№'}, {0x88, U'€'}, {0xA5, U'Ґ'}, {0x96, U'–'}, {0xA0, 0xA0}};
  for (const auto& k : cases) {
    EXPECT_EQ(decodeCp1251(std::string(1, static_cast<char>(k.byte))), std::u32string(1, k.cp));
    EXPECT_EQ(encodeCp1251(k.cp), static_cast<char>(k.byte));
  }
  // Every byte except 0x98 survives decode and then encode, so the table is one-to-one on those
  // 255 bytes.
  for (unsigned b = 0; b < 256; ++b) {
    if (b == 0x98) continue;
    const char32_t cp = decodeCp1251(std::string(1, static_cast<char>(b)))[0];
    EXPECT_EQ(encodeCp1251(cp), static_cast<char>(b)) << b;
  }
  // A code point with no Windows-1251 byte encodes to nothing rather than to a substitute.
  EXPECT_FALSE(encodeCp1251(U'中'));
  EXPECT_FALSE(encodeCp1251(U'ä'));
  EXPECT_FALSE(isValidUtf8("\xC0\x80"));      // overlong
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(isValidUtf8("\xD0"));
  EXPECT_TRUE(isValidUtf8("Зона 😀"));
  EXPECT_EQ(encodeUtf8(*decodeUtf8("Зона 😀")), "Зона 😀");
}

// Saving writes each name in Windows-1251 followed by CR LF.
TEST(NamesFile, SaveWritesWindows1251AndReadsBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("names.znm");
  ZoneNames names = defaultZoneNames();
  names[0] = "Вход €";
  names[63] = "";
  ASSERT_FALSE(saveNamesFile(path, names));
  const std::string bytes = readRaw(path);
  // The first 8 bytes are the four letters, a space, the euro byte and CR LF.
  EXPECT_EQ(bytes.substr(0, 8), "\xC2\xF5\xEE\xE4 \x88\r\n");
  // Names[62] is still the default ending in "63", and the empty names[63] still gets its own CR
  // LF. So the file ends "63", CR LF, CR LF.
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "63\r\n\r\n");
  std::size_t lines = 0;
  // Counting CR LF pairs shows 64 lines: an empty last name still writes a line ending.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) lines += bytes.compare(i, 2, "\r\n") == 0;
  EXPECT_EQ(lines, 64u);

  auto back = readNamesFile(path, defaultZoneNames());
  ASSERT_FALSE(back.error);
  EXPECT_EQ(back.names, names);
}

// A file whose Windows-1251 bytes happen to be valid UTF-8 would be read back
// as other letters: such a file is saved as UTF-8 with a byte-order mark.
TEST(NamesFile, NamesWhoseWindows1251BytesLookLikeUtf8ReadBackUnchanged) {
  QTemporaryDir dir;
  const QString path = dir.filePath("names.znm");
  for (const char* name : {"Рё", "п»ї", "Рђ 1"}) {
    SCOPED_TRACE(name);
    ZoneNames names;
    // Plain ASCII names fill the other zones, so only names[0] decides how the file is encoded.
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = "Zone " + std::to_string(i + 1);
    names[0] = name;
    ASSERT_FALSE(saveNamesFile(path, names));
    EXPECT_EQ(readRaw(path).substr(0, 3), "\xEF\xBB\xBF");
    const auto back = readNamesFile(path, defaultZoneNames());
    ASSERT_FALSE(back.error);
    EXPECT_EQ(back.names, names);
  }
}

// A name that cannot be written is reported with its one-based zone number, so index 4 is zone 5.
// Nothing is written in that case.
TEST(NamesFile, UnwritableNameIsRefusedAndNothingWritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("names.znm");
  writeRaw(path, "old\r\n");
  ZoneNames names = defaultZoneNames();
  names[4] = "Ворота 中";
  auto err = saveNamesFile(path, names);
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("Имя зоны прохода 5"), std::string::npos);
  EXPECT_NE(err->find("Windows-1251"), std::string::npos);
  names[4] = "line\nbreak";
  err = saveNamesFile(path, names);
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("Имя зоны прохода 5"), std::string::npos);
  // The refused saves leave the old bytes in place, and the folder holds no extra or temporary
  // file.
  EXPECT_EQ(readRaw(path), "old\r\n");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"names.znm"});
}

TEST(NamesFile, ListChooseAndSaveSelection) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  writeRaw(dir.filePath("b.znm"), "B1\r\n");
  writeRaw(dir.filePath("a.znm"), "A1\r\nA2\r\n");
  writeRaw(dir.filePath("notes.txt"), "x");
  writeRaw(dir.filePath("strange.znm"), std::string(static_cast<std::size_t>(kMaxNamesFileBytes) + 1, 'a'));
  QDir(dir.path()).mkdir("folder.znm");

  // The list starts with the standard-names item, followed by the .znm files sorted by name. It
  // skips other extensions and folders. An oversized .znm is still listed, because size is checked
  // only when the file is chosen.
  NamesList list = fillnamelist(dir.path());
  EXPECT_EQ(list.items, (std::vector<std::string>{"стандартные имена", "a.znm", "b.znm", "strange.znm"}));
  EXPECT_EQ(list.selected, 0);
  // The remembered file name selects its row. An unknown name falls back to row 0.
  EXPECT_EQ(fillnamelist(dir.path(), "b.znm").selected, 2);
  EXPECT_EQ(fillnamelist(dir.path(), "c.znm").selected, 0);

  ZoneNames names = defaultZoneNames();
  names[5] = "edited";
  // Choosing a file lays its lines over the current names. Zones 1 and 2 come from a.znm, while
  // the edited zone 6 stays.
  auto choice = chooseNamesSet(list, 1, 0, dir.path(), names);
  ASSERT_FALSE(choice.error);
  EXPECT_EQ(choice.selected, 1);
  EXPECT_EQ(choice.names[1], "A2");
  EXPECT_EQ(choice.names[5], "edited");

  // A refused file keeps the previous selection (1) and leaves the names unchanged.
  choice = chooseNamesSet(list, 3, 1, dir.path(), names);  // too large: nothing changes
  ASSERT_TRUE(choice.error);
  EXPECT_EQ(choice.selected, 1);
  EXPECT_EQ(choice.names, names);

  QFile::remove(dir.filePath("b.znm"));
  // A listed file that has gone is not an error. The selection drops to the standard item, but the
  // names are kept, not reset.
  choice = chooseNamesSet(list, 2, 1, dir.path(), names);  // vanished: standard item, names kept
  EXPECT_FALSE(choice.error);
  EXPECT_EQ(choice.selected, 0);
  EXPECT_EQ(choice.names, names);

  // Choosing row 0 gives the default names whatever was shown before.
  choice = chooseNamesSet(list, 0, 1, dir.path(), names);
  EXPECT_EQ(choice.names, defaultZoneNames());

  // After a save: selected only when saved into the settings folder.
  ASSERT_FALSE(saveNamesFile(dir.filePath("c.znm"), names));
  // After a save into the settings folder, the rebuilt list selects the saved file. A save into
  // any other folder leaves row 0 selected, even if a file of the same name exists in the settings
  // folder.
  list = namesListAfterSave(dir.path(), dir.filePath("c.znm"));
  EXPECT_EQ(list.items[static_cast<std::size_t>(list.selected)], "c.znm");
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  ASSERT_FALSE(saveNamesFile(QDir(other.path()).filePath("a.znm"), names));
  EXPECT_EQ(namesListAfterSave(dir.path(), QDir(other.path()).filePath("a.znm")).selected, 0);
}

// An oversized file is refused before any name is changed, and a missing file is also an error.
TEST(NamesFile, OversizedFileIsRefused) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("big.znm");
  writeRaw(path, std::string(static_cast<std::size_t>(kMaxNamesFileBytes) + 1, 'a'));
  const auto r = readNamesFile(path, defaultZoneNames());
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.names, defaultZoneNames());
  EXPECT_TRUE(readNamesFile(dir.filePath("none.znm"), defaultZoneNames()).error);
}

TEST(NamesFile, OtherFolderComparison) {
  struct Case {
    const char* chosen;
    const char* settings;
    bool other;
  };
  // Paths are compared after cleaning, so a trailing slash or a ".." step does not make a folder
  // other. A subfolder or a parent folder does.
  const Case cases[] = {
      {"/opt/terva", "/opt/terva", false}, {"/opt/terva/", "/opt/terva", false},
      {"/opt/x/../terva", "/opt/terva", false}, {"/opt/terva/sub", "/opt/terva", true},
      {"/opt", "/opt/terva", true},
  };
  for (const auto& k : cases) EXPECT_EQ(isOtherFolder(k.chosen, k.settings), k.other) << k.chosen;
}

}  // namespace

namespace {

TEST(ZoneNamesModel, ChooseEditSaveInTheSettingsFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  writeRaw(dir.filePath("gates.znm"), "\xC2\xF5\xEE\xE4\r\n");  // "Вход" in Windows-1251
  // A new model starts on the standard item with default names.
  ZoneNamesModel m(dir.path());
  EXPECT_EQ(m.list().selected, 0);
  EXPECT_EQ(m.names(), defaultZoneNames());

  EXPECT_FALSE(m.choose(1));
  EXPECT_EQ(m.names()[0], "Вход");
  // Editing a name keeps the current selection, here gates.znm at row 1.
  m.setName(2, "Склад");
  EXPECT_EQ(m.list().selected, 1);

  const QString mine = dir.filePath("new.znm");
  // Saving into the settings folder asks nothing. The saved file then becomes the selection.
  EXPECT_FALSE(m.asksBeforeSaving(mine));
  ASSERT_FALSE(m.save(mine));
  EXPECT_EQ(m.list().items[static_cast<std::size_t>(m.list().selected)], "new.znm");

  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  // Saving into another folder asks first. After that save the selection returns to row 0, but the
  // edited names stay shown.
  EXPECT_TRUE(m.asksBeforeSaving(QDir(other.path()).filePath("x.znm")));
  ASSERT_FALSE(m.save(QDir(other.path()).filePath("x.znm")));
  EXPECT_EQ(m.list().selected, 0);
  EXPECT_EQ(m.names()[1], "Склад");  // the grid keeps the names just saved

  EXPECT_FALSE(m.choose(0));
  EXPECT_EQ(m.names(), defaultZoneNames());
}

}  // namespace
