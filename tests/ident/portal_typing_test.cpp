/*
 * Tests the planning of keystrokes for typing through the desktop portal. The tests check the
 * mapping between characters and keysyms in both directions, the list of key and layout-switch
 * steps for a text with an optional Enter and optional keyboard layouts, and which texts depend on
 * the layout. describe() turns a plan into short strings so that a whole plan compares in a single
 * EXPECT_EQ.
 */
#include "ident/portal_typing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace terva::ident {
namespace {

// Steps as text: "k:<keysym hex>" for a key, "L<n>" for a layout switch.
std::vector<std::string> describe(const std::vector<PortalStep>& steps) {
  std::vector<std::string> out;
  char buf[32];
  for (const PortalStep& s : steps) {
    if (s.kind == PortalStep::Kind::Layout) {
      out.push_back("L" + std::to_string(s.layout));
    } else {
      // The keysym is printed in lower-case hex without leading zeros, so Return reads "k:ff0d"
      // and a Unicode keysym such as 0x0101F600 reads "k:101f600".
      std::snprintf(buf, sizeof buf, "k:%x", s.keysym);
      out.emplace_back(buf);
    }
  }
  return out;
}

TEST(PortalTyping, KeysymsOfCharacters) {
  struct Case {
    char32_t c;
    Keysym keysym;
  };
  // Latin-1 as itself, legacy keysyms where they exist, Unicode keysyms otherwise.
  const Case cases[] = {{U'1', 0x31}, {U'A', 0x41}, {U'a', 0x61}, {U' ', 0x20}, {0xA0, 0xA0},
                        {U'ж', 0x6d6}, {U'Ж', 0x6f6}, {U'Ё', 0x6b3}, {U'№', 0x6b0}, {U'€', 0x20ac},
                        {0x1F600, 0x0101F600}};
  // Each pair is checked both ways, so the mapping must round-trip: Ж goes to 0x6f6, and 0x6f6
  // comes back to Ж.
  for (const Case& c : cases) {
    EXPECT_EQ(keysymForCharacter(c.c), c.keysym) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(characterForKeysym(c.keysym), c.c) << std::hex << c.keysym;
  }
  // Return is a key with no character, so it maps back to 0.
  EXPECT_EQ(characterForKeysym(kReturnKeysym), 0u);
}

TEST(PortalTyping, Plans) {
  const KeyboardLayouts ruUs{{"ru", "us"}, 0};
  const KeyboardLayouts usRu{{"us", "ru"}, 0};
  const KeyboardLayouts phoneticRu{{"ru(phonetic)", "de", "us"}, 0};
  const KeyboardLayouts greekOnly{{"gr"}, 0};
  struct Case {
    const char* name;
    std::u32string text;
    bool enter;
    std::optional<KeyboardLayouts> layouts;
    std::vector<std::string> steps;
  };
  // The expected steps of the first HEX case read this way: '1' is typed in the current layout,
  // and L1 comes just before 'A'. The later keys stay in layout 1, and L0 after Enter returns to
  // the layout index the plan started from.
  const Case cases[] = {
      {"DEC, no layouts to switch", U"17", false, std::nullopt, {"k:31", "k:37"}},
      {"DEC in a Russian layout: no switch", U"17", true, ruUs, {"k:31", "k:37", "k:ff0d"}},
      {"HEX in a Russian layout: Latin for the letters, back after Enter",
       U"1A2b",
       true,
       ruUs,
       {"k:31", "L1", "k:41", "k:32", "k:62", "k:ff0d", "L0"}},
      {"HEX in a Latin layout: no switch", U"1A", false, usRu, {"k:31", "k:41"}},
      {"Cyrillic and № from a Latin layout, Latin again",
       U"Ж№ 1A",
       false,
       usRu,
       {"L1", "k:6f6", "k:6b0", "k:20", "k:31", "L0", "k:41"}},
      {"US preferred over other Latin layouts; variants count as their layout",
       U"a",
       false,
       phoneticRu,
       {"L2", "k:61", "L0"}},
      {"no layout has the letter: typed as it is", U"a", false, greekOnly, {"k:61"}},
      {"@ is missing from Russian layouts", U"@", false, ruUs, {"L1", "k:40", "L0"}},
      {"control characters are not typed", U"1\t\r\x7f" U"2", false, std::nullopt, {"k:31", "k:32"}},
      {"GNOME: nothing switched", U"Ж1A", true, std::nullopt, {"k:6f6", "k:31", "k:41", "k:ff0d"}},
      {"Enter alone", U"", true, ruUs, {"k:ff0d"}},
  };
  for (const Case& c : cases) {
    // Names the case in any failure message, since the loop shares one test.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(planPortalTyping(c.text, c.enter, c.layouts)), c.steps);
  }
}

TEST(PortalTyping, WhatDependsOnTheLayout) {
  // Digits and this punctuation count as independent of the layout, while Latin letters, Cyrillic,
  // № and # do not.
  EXPECT_FALSE(dependsOnLayout(U"1715004"));
  EXPECT_FALSE(dependsOnLayout(U"026-11068 = 17 (5%); 1.5, 2/3"));
  EXPECT_FALSE(dependsOnLayout(U"\t\r"));
  EXPECT_TRUE(dependsOnLayout(U"001A2B3C"));
  EXPECT_TRUE(dependsOnLayout(U"Карта 15"));
  EXPECT_TRUE(dependsOnLayout(U"№ 15"));
  EXPECT_TRUE(dependsOnLayout(U"#15"));
}

}  // namespace
}  // namespace terva::ident
