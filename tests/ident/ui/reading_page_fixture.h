#pragma once
// The page "Чтение" on its own, with every service scripted and the journal's
// wall clock in the test's hand.
#include <QDateTime>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ident/ui/reading_page.h"
#include "protocol/session.h"
#include "support/fakes.h"
#include "support/manual_clock.h"

namespace terva::testing {

// A local date and time on 5 March 2024, as the journal's wall clock gives it.
inline ident::WallTime localTime(int hour, int minute, int second) {
  return ident::WallTime(
      std::chrono::milliseconds(QDateTime(QDate(2024, 3, 5), QTime(hour, minute, second)).toMSecsSinceEpoch()));
}

struct ReadingPageTest : ::testing::Test {
  ManualClock clock;
  ReaderSession session{clock};
  FakePrompts prompts;
  FakeClipboard clipboard;
  FakeKeyboard keyboard;
  FakeFileDialogs files;
  ident::WallTime now = localTime(14, 7, 9);
  ident::ReadingPage page{{&session, &prompts, &clipboard, &keyboard, nullptr, [] { return false; }, &files,
                           [this] { return now; }}};
  std::vector<QString> shown;

  ReadingPageTest() {
    QObject::connect(&page, &ident::ReadingPage::identifierShown, [this](const QString& t) { shown.push_back(t); });
  }
  QString label() const { return page.findChild<QLabel*>("Label32")->text(); }
  std::vector<QString> typed() const {
    std::vector<QString> out;
    for (const auto& t : keyboard.typed) out.push_back(QString::fromStdU32String(t.text));
    return out;
  }
};

}  // namespace terva::testing
