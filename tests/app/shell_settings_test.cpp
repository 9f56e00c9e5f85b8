/*
 * Tests how the shell settings are parsed, read and written. The checks cover the single-value
 * parsers for flags and view mode, reading the "kelvor" section from an INI file or key by key
 * through a SettingsReader callback, and writing that section back. The fixture gives each test a
 * settings.ini path in a temporary directory, with put and get helpers that move raw bytes. `with`
 * builds an expected value from the defaults plus one change, and PrintTo makes whole-value
 * mismatches readable. Writes are compared byte for byte: key order, line endings, the keys and
 * sections that must survive, and the rule that a failed write leaves the file as it was.
 */
#include "app/shell_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include <QTemporaryDir>

namespace terva::app {

// Readable failure output for whole settings values.
void PrintTo(const ShellSettings& s, std::ostream* os) {
  *os << "{port=" << (s.port ? "\"" + *s.port + "\"" : std::string("unset")) << " viewmode=" << static_cast<int>(s.viewMode)
      << " template=\"" << s.templ << "\" tobuffer=" << s.tobuffer << " tokeyboard=" << s.tokeyboard
      << " crlf=" << s.crlf << " debugmode=" << s.debugmode << " autoconnect=" << s.autoconnect
      << " totray=" << s.totray << " readerid=\"" << s.readerid << "\" window=";
  // Each window field is optional and prints "-" when unset. A window of {10, 20, unset, unset}
  // prints "10,20,-,-," followed by the maximized flag.
  for (const auto& v : {s.window.left, s.window.top, s.window.width, s.window.height}) {
    *os << (v ? std::to_string(*v) : std::string("-")) << ",";
  }
  *os << s.window.maximized << "}";
}

namespace {

namespace fs = std::filesystem;
using ident::ViewMode;

class ShellSettingsTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  // Only the path is set up here. The file exists only once put or a write creates it.
  fs::path file = fs::path(tmp.path().toStdString()) / "settings.ini";

  // Binary mode keeps the line endings, such as \r\n, exactly as given.
  void put(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
  std::string get() {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// Takes a plain function pointer, so only capture-free lambdas can be passed.
ShellSettings with(void (*change)(ShellSettings&)) {
  ShellSettings s;
  change(s);
  return s;
}

// After blanks (spaces, tabs) are trimmed, only "1" turns a flag on, and only 1 to 3 are view
// modes; anything else gives 0. Leading zeros, a sign, words and two values are all rejected.
TEST(ShellSettingsValues, BlanksAroundFlagsAndViewModeAreIgnored) {
  struct Case {
    const char* text;
    bool flag;
    int viewMode;
  } cases[] = {
      {"1", true, 1},    {" 1", true, 1},   {"1 ", true, 1},   {"\t1\t", true, 1}, {"2 ", false, 2},
      {" 3", false, 3},  {"", false, 0},    {"  ", false, 0},  {"true", false, 0}, {"01", false, 0},
      {"1 1", false, 0}, {"0", false, 0},   {"4", false, 0},   {"+1", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(flagOn(c.text), c.flag);
    EXPECT_EQ(viewModeFromSetting(c.text), c.viewMode);
  }
  // These are the texts written back to the file for each mode.
  EXPECT_STREQ(viewModeText(ViewMode::Dec), "1");
  EXPECT_STREQ(viewModeText(ViewMode::Hex), "2");
  EXPECT_STREQ(viewModeText(ViewMode::Cst), "3");
}

TEST_F(ShellSettingsTest, ReadsEachKeyAsTheFirstShowApplies) {
  struct Case {
    const char* name;
    std::string text;  // contents of the section "kelvor"
    ShellSettings expected;
  } cases[] = {
      {"nothing stored", "", {}},
      {"hand-edited blanks", "debugmode = 1\nviewmode = 2 \ntobuffer=1 \ntokeyboard =\t1\n",
       with([](ShellSettings& s) { s.debugmode = s.tobuffer = s.tokeyboard = true; s.viewMode = ViewMode::Hex; })},
      {"all flags on", "crlf=1\nautoconnect=1\ntotray=1\n",
       with([](ShellSettings& s) { s.crlf = s.autoconnect = s.totray = true; })},
      {"flags that are not exactly 1", "tobuffer=true\ncrlf=01\ntotray=\nautoconnect=yes\n", {}},
      {"CST keeps the template's blanks", "viewmode= 3\ntemplate= dec(b1) = \n",
       with([](ShellSettings& s) { s.viewMode = ViewMode::Cst; s.templ = " dec(b1) = "; })},
      {"CST with no template", "viewmode=3\n", with([](ShellSettings& s) { s.viewMode = ViewMode::Cst; })},
      {"template read only for CST", "viewmode=2\ntemplate=dec(b1)\n",
       with([](ShellSettings& s) { s.viewMode = ViewMode::Hex; })},
      {"unknown view modes are DEC", "viewmode=4\ntemplate=x\n", {}},
      {"empty port is unset", "port=\n", {}},
      {"port kept exactly", "port= /dev/ttyUSB0\n", with([](ShellSettings& s) { s.port = " /dev/ttyUSB0"; })},
      {"reader and window", "readerid=/dev/serial/by-id/usb-Terva_RFID_01-if00\nwindowleft=-1280\nwindowtop= 24 \n"
                            "windowwidth=1000\nwindowheight=700\nwindowmaximized=1\n",
       with([](ShellSettings& s) {
         s.readerid = "/dev/serial/by-id/usb-Terva_RFID_01-if00";
         s.window = {-1280, 24, 1000, 700, true};
       })},
      {"window keys that are no whole numbers, or no size",
       "windowleft=12px\nwindowtop=\nwindowwidth=0\nwindowheight=-700\nwindowmaximized=yes\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An [other] section with the same keys comes first, so reading from the wrong section would
    // show up as extra values. put rewrites the file for each case.
    put("[other]\nviewmode=3\ntemplate=other\ntobuffer=1\n[kelvor]\n" + c.text);
    EXPECT_EQ(readShellSettings(file), c.expected);
  }
  fs::remove(file);
  // A missing file reads as the default settings, and reading does not create the file.
  EXPECT_EQ(readShellSettings(file), ShellSettings{});
  EXPECT_FALSE(fs::exists(file));
}

TEST(ShellSettingsRead, KeysAreReadInOrderAndAnErrorEndsTheReading) {
  const std::map<std::string, std::string, std::less<>> stored = {
      {"port", "COM3"}, {"viewmode", "3"},   {"template", "b1"},   {"tobuffer", "1"},  {"tokeyboard", "1"},
      {"crlf", "1"},    {"debugmode", "1"}, {"autoconnect", "1"}, {"totray", "1"},
      {"readerid", "usb:16c0:05e1:0042"}, {"windowleft", "10"}, {"windowtop", "20"}, {"windowwidth", "1000"},
      {"windowheight", "700"}, {"windowmaximized", "0"},
  };
  std::vector<std::string> asked;
  std::string failAt;
  // The second argument is ignored here. Each key that is asked for is recorded, and the reader
  // throws when the key equals failAt, which at first matches no key.
  const SettingsReader reader = [&](std::string_view key, std::string_view) {
    asked.emplace_back(key);
    if (key == failAt) throw std::runtime_error("unreadable");
    // find()->second assumes that every asked key is in `stored`.
    return stored.find(key)->second;
  };

  const ShellSettings all = readShellSettings(reader);
  EXPECT_EQ(asked, (std::vector<std::string>{"port", "viewmode", "template", "tobuffer", "tokeyboard", "crlf",
                                             "debugmode", "autoconnect", "totray", "readerid", "windowleft",
                                             "windowtop", "windowwidth", "windowheight", "windowmaximized"}));
  EXPECT_EQ(all, with([](ShellSettings& s) {
              s.port = "COM3"; s.viewMode = ViewMode::Cst; s.templ = "b1";
              s.tobuffer = s.tokeyboard = s.crlf = s.debugmode = s.autoconnect = s.totray = true;
              s.readerid = "usb:16c0:05e1:0042"; s.window = {10, 20, 1000, 700, false};
            }));

  asked.clear();
  // Failing at crlf keeps port, viewmode, template, tobuffer and tokeyboard as read. crlf and
  // every later key stay at their defaults, and crlf is the last key asked for.
  failAt = "crlf";
  EXPECT_EQ(readShellSettings(reader), with([](ShellSettings& s) {
              s.port = "COM3"; s.viewMode = ViewMode::Cst; s.templ = "b1"; s.tobuffer = s.tokeyboard = true;
            }));
  EXPECT_EQ(asked.back(), "crlf");
}

TEST_F(ShellSettingsTest, CloseWritesItsKeysInOrderAndNeverDebugmode) {
  ShellSettings s;
  s.port = "/dev/ttyUSB0";
  s.viewMode = ViewMode::Cst;
  s.templ = "UID dec(b2b1) ";
  s.tobuffer = s.crlf = s.totray = s.debugmode = true;
  s.readerid = "/dev/serial/by-id/usb-Terva_RFID_01-if00";
  s.window = {-8, 30, 1024, 700, true};
  ASSERT_TRUE(writeShellSettings(file, s));
  // debugmode is true in `s` but never written. The window keys come last, after readerid.
  EXPECT_EQ(get(),
            "[kelvor]\nviewmode=3\ntemplate=UID dec(b2b1) \nport=/dev/ttyUSB0\ntobuffer=1\ntokeyboard=0\ncrlf=1\n"
            "totray=1\nautoconnect=0\nreaderid=/dev/serial/by-id/usb-Terva_RFID_01-if00\nwindowleft=-8\n"
            "windowtop=30\nwindowwidth=1024\nwindowheight=700\nwindowmaximized=1\n");
  // debugmode is cleared before comparing, because the file does not store it.
  s.debugmode = false;
  EXPECT_EQ(readShellSettings(file), s);

  // No port selected keeps the stored one and its reader; a template is
  // stored only for CST; the hand-set debugmode and other sections stay.
  put("[kelvor]\r\ndebugmode=1\r\nport=COM7\r\nreaderid=usb:1:2:3\r\ntemplate=old\r\n[other]\r\nx=1\r\n");
  ShellSettings hex;
  hex.viewMode = ViewMode::Hex;
  hex.templ = "not saved";
  hex.autoconnect = true;
  // `hex` has no port and no window. The stored port and readerid are kept in place, template is
  // emptied because the mode is not CST, and no window keys are written. New keys are appended
  // before [other] in the existing \r\n style, and the hand-set debugmode line stays.
  ASSERT_TRUE(writeShellSettings(file, hex));
  EXPECT_EQ(get(),
            "[kelvor]\r\ndebugmode=1\r\nport=COM7\r\nreaderid=usb:1:2:3\r\ntemplate=\r\nviewmode=2\r\n"
            "tobuffer=0\r\ntokeyboard=0\r\ncrlf=0\r\ntotray=0\r\nautoconnect=1\r\n[other]\r\nx=1\r\n");
  EXPECT_EQ(readShellSettings(file), with([](ShellSettings& r) {
              r.port = "COM7"; r.viewMode = ViewMode::Hex; r.debugmode = r.autoconnect = true;
              r.readerid = "usb:1:2:3";
            }));
}

TEST_F(ShellSettingsTest, AFailedWriteReportsFalseAndChangesNothing) {
  // Both a parent folder that does not exist and a path that is a folder fail.
  EXPECT_FALSE(writeShellSettings(file.parent_path() / "missing" / "settings.ini", ShellSettings{}));
  EXPECT_FALSE(writeShellSettings(file.parent_path(), ShellSettings{}));  // a folder

  const std::string before = "[kelvor]\nviewmode=2\n";
  put(before);
  ShellSettings s;
  s.viewMode = ViewMode::Cst;
  s.templ = "two\nlines";
  // A template containing a newline is refused, and the bytes put before remain as they were.
  EXPECT_FALSE(writeShellSettings(file, s));
  EXPECT_EQ(get(), before);
}

}  // namespace
}  // namespace terva::app
