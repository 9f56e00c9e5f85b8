/*
 * Converts the zone mask to and from a bit string, filters the dialog's keys, and reads, writes
 * and lists zone-name files in a folder. ZoneNamesModel holds the folder, the grid's names and the
 * selector list. choose() goes through chooseNamesSet, readNamesFile and namesFromText, and save()
 * goes through saveNamesFile and then rebuilds the list with namesListAfterSave. Files are read as
 * UTF-8 when they decode as UTF-8 and as Windows-1251 otherwise. They are written in Windows-1251
 * unless those bytes would read back as UTF-8. Failures come back as message strings, and a failed
 * read leaves the names as they were.
 */
#include "config/zones.h"

#include "protocol/whole_file.h"

#include <algorithm>

#include "config/editor_texts.h"
#include "config/text_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace terva::config {

namespace {
// Counted as blank: space and every code below it, DEL, and 0x80 to 0x9F.
bool isBlankOrControl(char32_t c) { return c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }
// The same set without the plain space.
bool isControl(char32_t c) { return c != 0x20 && isBlankOrControl(c); }

// Works for both std::string and std::u32string. Each element is read as unsigned first, so a char
// byte counts as 0..255 and meets the same ranges as a code point.
template <typename S>
S trimmed(const S& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlankOrControl(static_cast<char32_t>(static_cast<std::make_unsigned_t<typename S::value_type>>(s[b])))) ++b;
  while (e > b && isBlankOrControl(static_cast<char32_t>(static_cast<std::make_unsigned_t<typename S::value_type>>(s[e - 1])))) --e;
  // A text that is all blank gives an empty result.
  return s.substr(b, e - b);
}

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

std::string zonesToBitString(std::uint64_t mask) {
  // Index 0 holds zone 64 and zone z lands at 64 - z. For mask 5 (zones 1 and 3), out[63] and
  // out[61] are '1', so the string ends "101".
  std::string out(64, '0');
  for (int z = 1; z <= 64; ++z)
    if ((mask >> (z - 1)) & 1U) out[static_cast<std::size_t>(64 - z)] = '1';
  return out;
}

std::optional<std::uint64_t> parseZoneBitString(std::string_view text) {
  const std::string t = trimmed(std::string(text));
  // More than 64 characters would shift bits out of the mask.
  if (t.empty() || t.size() > 64) return std::nullopt;
  std::uint64_t mask = 0;
  for (char ch : t) {
    if (ch != '0' && ch != '1') return std::nullopt;
    // The first character becomes the highest bit, so "101" gives 5, the same as the same digits
    // zero-filled on the left.
    mask = (mask << 1) | (ch == '1' ? 1U : 0U);
  }
  return mask;
}

std::optional<char32_t> Edit1KeyPress(char32_t key) {
  // 0x08 is backspace; a passed key comes back unchanged.
  if (key == U'0' || key == U'1' || key == 0x08) return key;
  return std::nullopt;
}

std::string defaultZoneName(int zone) { return "Зона прохода " + std::to_string(zone); }

ZoneNames defaultZoneNames() {
  ZoneNames n;
  for (int z = 1; z <= 64; ++z) n[static_cast<std::size_t>(z - 1)] = defaultZoneName(z);
  return n;
}

NamesList fillnamelist(const QString& folder, std::string_view name) {
  NamesList list;
  // Item 0 is always the standard names, so files start at index 1. selected stays 0 when `name`
  // is empty or not found.
  list.items.emplace_back(texts::kStandardNames);
  const QDir dir(folder);
  const auto entries = dir.entryInfoList({qs(kNamesFilePattern)}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QFileInfo& e : entries) {
    if (!e.isFile()) continue;
    list.items.push_back(e.fileName().toStdString());
    if (!name.empty() && list.items.back() == name) list.selected = static_cast<int>(list.items.size() - 1);
  }
  return list;
}

NamesList namesListAfterSave(const QString& folder, const QString& savedPath) {
  const QFileInfo saved(savedPath);
  // A file saved elsewhere is not in the folder's listing, so the list returns with item 0
  // selected.
  if (isOtherFolder(saved.absolutePath(), folder)) return fillnamelist(folder);
  return fillnamelist(folder, saved.fileName().toStdString());
}

NamesChoice chooseNamesSet(const NamesList& list, int index, int previousSelected, const QString& folder,
                           const ZoneNames& current) {
  // Starts from the current names and the asked index; each branch below changes only what it
  // must.
  NamesChoice out{current, index, std::nullopt};
  // Index 0, a negative index such as -1, or one past the list all give the default names on item
  // 0.
  if (index <= 0 || static_cast<std::size_t>(index) >= list.items.size()) {
    out.names = defaultZoneNames();
    out.selected = 0;
    return out;
  }
  const QString path = QDir(folder).filePath(qs(list.items[static_cast<std::size_t>(index)]));
  if (!QFileInfo(path).isFile()) {
    out.selected = 0;  // vanished since listing: back to the standard item, names kept
    return out;
  }
  NamesRead r = readNamesFile(path, current);
  if (r.error) {
    out.error = r.error;
    // On a read error the selector goes back to its previous item, and the names stay as they
    // were.
    out.selected = previousSelected;
    return out;
  }
  out.names = std::move(r.names);
  return out;
}

NamesRead namesFromText(std::string_view bytes, const ZoneNames& current) {
  NamesRead out{std::nullopt, current};
  std::u32string text;
  std::string_view body = bytes;
  // The byte-order mark is removed only for the UTF-8 attempt.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  if (auto u = decodeUtf8(body))
    text = std::move(*u);
  else
    text = decodeCp1251(bytes);

  // Lines end with CR LF, LF or CR; an ending after the last line adds none.
  std::vector<std::u32string> lines;
  std::u32string cur;
  bool pending = false;
  // Reading stops once 64 lines are collected; the rest of the text is ignored.
  for (std::size_t i = 0; i < text.size() && lines.size() < 64; ++i) {
    const char32_t c = text[i];
    if (c == U'\r' || c == U'\n') {
      // CR LF counts as one ending, and a lone CR or LF each end a line, so "a\n\nb" gives three
      // lines with an empty middle one.
      if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      lines.push_back(std::move(cur));
      cur.clear();
      pending = false;
    } else {
      cur.push_back(c);
      pending = true;
    }
  }
  // pending is set only by characters after the last ending: "a\n" gives one line, "a\nb" two.
  if (pending && lines.size() < 64) lines.push_back(std::move(cur));

  ZoneNames names = current;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A blank line gives its zone an empty name rather than keeping the current one.
    std::u32string name = trimmed(lines[i]);
    // A tab or another control character inside a name shows as a blank.
    for (char32_t& c : name) {
      if (isControl(c)) c = U' ';
    }
    // Zones past the last line read keep their names from `current`.
    names[i] = encodeUtf8(name);
  }
  out.names = std::move(names);
  return out;
}

NamesRead readNamesFile(const QString& path, const ZoneNames& current) {
  const FileContents file =
      readWholeFile(QFile::encodeName(path).toStdString(), static_cast<std::size_t>(kMaxNamesFileBytes));
  if (file.error) return {"Не удалось прочитать файл имён зон прохода: " + fileErrorText(*file.error) + ".", current};
  if (file.tooLarge) return {std::string("Неверный файл имён зон прохода: файл слишком велик."), current};
  return namesFromText(file.data, current);
}

std::optional<std::string> saveNamesFile(const QString& path, const ZoneNames& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto zone = std::to_string(i + 1);
    // A stored name that is not valid UTF-8 stops the save before anything is written.
    const auto u = decodeUtf8(names[i]);
    if (!u) return "Имя зоны прохода " + zone + " не является текстом.";
    for (char32_t c : *u) {
      if (isControl(c)) return "Имя зоны прохода " + zone + " содержит управляющий символ.";
      const auto b = encodeCp1251(c);
      if (!b)
        return "Имя зоны прохода " + zone + " («" + names[i] +
               "») содержит символы, которых нет в кодировке Windows-1251. Файл не сохранён.";
      out.push_back(*b);
    }
    // Every name gets a line, empty ones included, so the file always has 64 lines.
    out += "\r\n";
  }
  // Reading takes a file whose bytes are valid UTF-8 as UTF-8. Should these
  // Windows-1251 bytes happen to be (say "Рё", D0 B8), they would come back as
  // other letters: such a file is written as UTF-8 with a byte-order mark.
  const bool asciiOnly = std::all_of(out.begin(), out.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  // Pure ASCII reads the same either way, so it stays. Otherwise the text is rebuilt from the
  // names, which are already UTF-8. The checks above still apply, so a name outside Windows-1251
  // is refused either way.
  if (!asciiOnly && isValidUtf8(out)) {
    out = "\xEF\xBB\xBF";
    for (const auto& name : names) out += name + "\r\n";
  }
  if (const auto error = replaceFile(QFile::encodeName(path).toStdString(), out)) return fileErrorText(*error);
  return std::nullopt;
}

ZoneNamesModel::ZoneNamesModel(QString settingsFolder)
    : folder_(std::move(settingsFolder)), names_(defaultZoneNames()), list_(fillnamelist(folder_)) {}

void ZoneNamesModel::setName(int zone, std::string name) {
  // A zone outside 1..64 is ignored.
  if (zone >= 1 && zone <= 64) names_[static_cast<std::size_t>(zone - 1)] = std::move(name);
}

void ZoneNamesModel::refreshList(std::string_view name) { list_ = fillnamelist(folder_, name); }

std::optional<std::string> ZoneNamesModel::choose(int index) {
  // Passing its own selection as the previous one lets a read error restore it.
  NamesChoice c = chooseNamesSet(list_, index, list_.selected, folder_, names_);
  names_ = std::move(c.names);
  list_.selected = c.selected;
  return c.error;
}

bool ZoneNamesModel::asksBeforeSaving(const QString& path) const {
  return isOtherFolder(QFileInfo(path).absolutePath(), folder_);
}

std::optional<std::string> ZoneNamesModel::save(const QString& path) {
  if (auto err = saveNamesFile(path, names_)) return err;
  // The list is rebuilt only after a successful save.
  list_ = namesListAfterSave(folder_, path);
  return std::nullopt;
}

bool isOtherFolder(const QString& chosenFolder, const QString& settingsFolder) {
  // Separators are unified and ".", ".." and trailing slashes are removed, so "C:\a\b\" and
  // "C:/a/b" compare equal; symbolic links are not resolved.
  QString a = QDir::cleanPath(QDir::fromNativeSeparators(chosenFolder));
  QString b = QDir::cleanPath(QDir::fromNativeSeparators(settingsFolder));
#ifdef Q_OS_WIN
  // Windows paths compare without regard to case.
  return a.compare(b, Qt::CaseInsensitive) != 0;
#else
  return a != b;
#endif
}

}  // namespace terva::config
