// The master-card and protected-card operations through the whole program,
// against the simulated reader on a pseudo-terminal.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include "app/ui/program.h"
#include "app/ui/tform1.h"
#include "cards/ui/card_dialogs.h"
#include "cards/card_workflows.h"
#include "cards/ui/tform2.h"
#include "cards/ui/tform3.h"
#include "cards/ui/tform4.h"
#include "cards/ui/tform5.h"
#include "cards/ui/tform8.h"
#include "config/config_record.h"
#include "config/ui/config_page.h"
#include "config/config_workflows.h"
#include "protocol/commands.h"
#include "protocol/qt_clock.h"
#include "protocol/results.h"
#include "sim/pty_reader.h"
#include "support/program_harness.h"
#include "support/wait.h"

using namespace terva;
using namespace std::chrono_literals;
using terva::testing::waitUntil;

namespace {

using Script = terva::testing::DialogScript;

// Runs the whole program against a simulated reader on a pseudo-terminal and drives the
// master-card, protected-card and configuration operations end to end. Each test checks the frames
// the reader received, the message boxes shown and the cards the simulator holds afterwards. SetUp
// starts the simulator, points the program at its slave path and connects, counting stored frames
// and configChanged calls. Each operation opens a modal dialog and blocks, so DialogScript steps
// fire when their condition holds, presenting cards through the simulator's command channel or
// clicking controls. mark() and payloadsSinceMark() cut the host-to-reader frame log so each check
// sees only the operation under test.
class CardWorkflowsTest : public terva::testing::ProgramTest<QtClock> {
 protected:
  sim::PtyReader reader;
  int framesSeen = 0;   // frames the session stored
  int refreshes = 0;    // configChanged calls

  void SetUp() override {
    // The reader must be started first, because its slave path is given to the harness as the
    // port.
    reader.start();
    harness.commandLinePort = reader.slavePath();
    harness.start();
    // Both counters are hooked up before the connection, so every frame the session stores
    // afterwards is counted.
    QObject::connect(&program->session(), &ReaderSession::frameReceived, [this] { ++framesSeen; });
    program->masterCards().setConfigChanged([this] { ++refreshes; });
    harness.connect(reader);
    // Frames sent while connecting are excluded from payloadsSinceMark().
    mark();
  }

  config::ConfigEditor& editor() { return program->configEditor(); }
  cards::CardDialogs& dialogs() { return program->cardDialogs(); }

  // The payloads the reader has received since the last mark().
  std::size_t marked = 0;
  void mark() { marked = reader.framesFromHost().size(); }
  std::vector<std::string> payloadsSinceMark() {
    // Every command waits for its reply, so the reader has all of them once the run is over.
    std::vector<std::string> out;
    const auto frames = reader.framesFromHost();
    // Each frame loses its first four and last two characters and keeps the payload in between;
    // for example, a 20-character frame yields its middle 14.
    for (std::size_t i = marked; i < frames.size(); ++i) out.push_back(frames[i].substr(4, frames[i].size() - 6));
    return out;
  }
  // Frames the reader has had so far, for checks made while a box is open.
  std::size_t framesNow() { return reader.framesFromHost().size() - marked; }

  // An empty answer from the simulator's command channel fails the test.
  void present(const std::string& what) { EXPECT_NE(reader.command("present " + what), ""); }
  void presentAndWait(const std::string& what) {
    const int before = framesSeen;
    present(what);
    // Waits until the session stores a further frame, so the next step sees the card's reply
    // already handled.
    EXPECT_TRUE(waitUntil([&] { return framesSeen > before; }));
  }

  // Writes `count` master cards of the editor's configuration onto blank cards.
  void createMasterCards(int count, bool lock) {
    Script s;
    // In lock mode the option is ticked as soon as the form shows; the click's warning goes to the
    // fake prompts.
    s.when([&] { return dialogs().builtForm2() && dialogs().builtForm2()->isVisible(); },
           [&] {
             if (lock) dialogs().builtForm2()->findChild<QCheckBox*>("CheckBox1")->click();
           });
    // The count button is only clicked once the option is really ticked, so the configuration sent
    // carries it.
    s.when([&] { return !lock || dialogs().form2().logic().optionTicked(); },
           [&] { dialogs().form2().findChild<QPushButton*>(QStringLiteral("Button%1").arg(count))->click(); });
    for (int i = 0; i < count; ++i) {
      // i is captured by value because the steps fire after the loop has ended; each blank is
      // presented only when the previous card has been counted.
      s.when([&, i] { return dialogs().form2().logic().secondPanelVisible() && dialogs().form2().logic().donecnt() == i; },
             [&] { present("blank"); });
    }
    program->masterCards().createMasterCards();
    // All steps must have fired; a step left waiting means the dialog never reached that state.
    EXPECT_TRUE(s.finished());
  }
};

std::string recordOf(const config::ReaderConfig& c) { return config::BuildConfigRecord(c); }

TEST_F(CardWorkflowsTest, TwoLockedMasterCardsAreWrittenThenOneIsReadBack) {
  editor().ComboBox4Change(1);  // object code mode: the option is offered
  std::size_t framesAtSuccess = 0;
  // Records how many commands had been sent when the success box appeared.
  prompts.onShown = [&](const auto& box) {
    if (box.text == QString::fromUtf8("Мастер-карты успешно созданы")) framesAtSuccess = framesNow();
  };
  createMasterCards(2, true);

  const config::ReaderConfig written = editor().config();
  EXPECT_EQ(written.blockAccessCode.size(), 32u);
  // Three commands in order: the locked configuration, the write for two cards, and the return to
  // card reading.
  EXPECT_EQ(payloadsSinceMark(), (std::vector<std::string>{commands::masterCardConfiguration(recordOf(written), true),
                                                            commands::writeMasterCards(2),
                                                            commands::cardReadingMode()}));
  EXPECT_EQ(payloadsSinceMark()[0].substr(0, 4), "0102");
  EXPECT_TRUE(payloadsSinceMark()[0].ends_with("1101AA"));
  EXPECT_EQ(payloadsSinceMark()[1], "020101020002");
  // Two frames at the success box means the ending command is sent only after the message.
  EXPECT_EQ(framesAtSuccess, 2u) << "the success message comes before \"0501\"";
  ASSERT_FALSE(prompts.shown.empty());
  EXPECT_EQ(prompts.shown[0].kind, "warning");
  EXPECT_EQ(prompts.shown[0].caption, QString::fromUtf8("Выбор опции"));
  EXPECT_TRUE(prompts.texts().contains(QString::fromUtf8("Мастер-карты успешно созданы")));
  // In object code mode the card type has a trailing space, as in the widget test's "MifareClassic
  // ".
  EXPECT_EQ(dialogs().form2().logic().crdtype, "MifarePLUS ");
  const auto cards = reader.snapshot().cards();
  ASSERT_EQ(cards.size(), 2u);
  // Both written cards are master cards, each knowing the count of 2 and the lock.
  for (const auto& c : cards) {
    EXPECT_EQ(c.kind, sim::CardKind::Master);
    EXPECT_EQ(c.count, 2);
    EXPECT_TRUE(c.lock);
  }

  // Another configuration in the editor; the first card brings the written one back.
  editor().ComboBox4Change(0);
  editor().SpinEdit3Change(5);
  // The editor must differ from what was written, or reading it back would prove nothing.
  ASSERT_NE(editor().config(), written);
  prompts.shown.clear();
  refreshes = 0;
  mark();
  Script s;
  s.when([&] { return dialogs().builtForm8() && dialogs().builtForm8()->isVisible(); }, [&] { present("1"); });
  program->masterCards().readFromMasterCard();

  // The record carries colours on the reader's grid: what comes back is what was sent.
  EXPECT_EQ(recordOf(editor().config()), recordOf(written));
  EXPECT_EQ(editor().config().readingMode, 1);
  EXPECT_EQ(editor().config().bitShift, written.bitShift);
  // At least one configChanged call tells the page to refresh from the read configuration.
  EXPECT_GE(refreshes, 1);
  // The closing box shows the checksum as the card reported it, and nothing else is shown.
  ASSERT_EQ(prompts.shown.size(), 1u);
  const auto& box = prompts.shown[0];
  EXPECT_EQ(box.kind, "input");
  EXPECT_EQ(box.caption, QString::fromUtf8("Конфигурация считана с мастер-карты №1 из 2"));
  EXPECT_EQ(box.prompt, QString::fromUtf8("Контрольная сумма кода объекта"));
  // The box's text with "0E02" in front equals the checksum item the simulator computes from the
  // first card's record and object code.
  EXPECT_EQ("0E02" + box.text.toStdString(), sim::ReaderSim::checksumItem(cards[0].recordHex, cards[0].objectCode));
  EXPECT_EQ(payloadsSinceMark(),
            (std::vector<std::string>{commands::readMasterCardConfiguration(), commands::cardReadingMode()}));
}

TEST_F(CardWorkflowsTest, MasterCardsInPlainModeHideTheOptionAndNameNoCardType) {
  // Without ComboBox4Change the editor stays in plain mode, so the option is never offered.
  createMasterCards(1, false);
  EXPECT_FALSE(dialogs().form2().logic().optionVisible());
  EXPECT_EQ(dialogs().form2().logic().crdtype, "");
  const auto p = payloadsSinceMark();
  ASSERT_EQ(p.size(), 3u);
  // The configuration ends with the same tail as an unticked option in the widget test.
  EXPECT_TRUE(p[0].ends_with("110100"));
  EXPECT_EQ(p[1], commands::writeMasterCards(1));
  // One card gives the singular success text.
  EXPECT_TRUE(prompts.texts().contains(QString::fromUtf8("Мастер-карта успешно создана")));
}

TEST_F(CardWorkflowsTest, ProtectedCardsCountEveryReportedCardAndFinishQuietly) {
  editor().ComboBox4Change(1);
  createMasterCards(1, false);
  prompts.shown.clear();
  mark();

  bool presentedDuringRefusal = false;
  prompts.onShown = [&](const auto& box) {
    // Only the first error box presents a card, and the flag keeps later boxes from doing so
    // again.
    if (!box.text.startsWith(QString::fromUtf8("Ошибка: ")) || presentedDuringRefusal) return;
    presentedDuringRefusal = true;
    presentAndWait("blank");  // reported while the refusal is still open
  };
  auto& f5 = dialogs().form5();
  Script s;
  s.when([&] { return f5.isVisible(); }, [&] { present("1"); });  // the master card
  s.when([&] { return f5.logic().secondPanelVisible(); }, [&] { present("blank"); });
  // The card presented here produces the refusal whose text, cardErrorText(9), is checked below.
  s.when([&] { return f5.logic().makecnt() == 1; }, [&] { present("blank plus 9"); });
  // makecnt reaches 2 from the first blank and the blank presented during the refusal box; had the
  // refused card counted as well, the count would pass 2 and this step would not fire.
  s.when([&] { return f5.logic().makecnt() == 2; },
         [&] {
           auto* finish = f5.findChild<QPushButton*>("Button1");
           EXPECT_EQ(finish->text(), QString::fromUtf8("Закончить создание защищенных карт"));
           finish->click();
         });
  program->protectedCards().createProtectedCards();

  EXPECT_TRUE(s.finished());
  EXPECT_TRUE(presentedDuringRefusal);
  EXPECT_EQ(f5.logic().result(), cards::ModalResult::Yes);
  EXPECT_EQ(f5.logic().makecnt(), 2);
  EXPECT_EQ(f5.windowTitle(), QString::fromUtf8("Создание защищенных карт"));
  EXPECT_EQ(prompts.shown[0].caption, QString::fromUtf8("Защищенные карты"));
  // Only the opening question and the refusal were shown: finishing adds no message of its own.
  EXPECT_EQ(prompts.texts(),
            (QStringList{QString::fromUtf8(cards::texts::kCreateQuestion.data()),
                         QString::fromStdString(cards::cardErrorText(9))}));
  EXPECT_EQ(payloadsSinceMark(),
            (std::vector<std::string>{commands::createProtectedCards(), commands::cardReadingMode()}));
  int protectedCards = 0;
  const sim::ReaderSim state = reader.snapshot();
  // The simulator agrees with makecnt: exactly two cards became protected.
  for (const auto& c : state.cards()) protectedCards += c.kind == sim::CardKind::Protected;
  EXPECT_EQ(protectedCards, 2);
}

TEST_F(CardWorkflowsTest, UnpluggingDuringMasterCardWritingClosesTheDialog) {
  Script s;
  s.when([&] { return dialogs().builtForm2() && dialogs().builtForm2()->isVisible(); },
         [&] { dialogs().form2().findChild<QPushButton*>("Button2")->click(); });
  // The reader is pulled only once the count has been chosen and the write command is on its way.
  s.when([&] { return dialogs().form2().logic().secondPanelVisible(); }, [&] { reader.unplug(); });
  program->masterCards().createMasterCards();

  EXPECT_TRUE(s.finished());
  EXPECT_FALSE(dialogs().form2().isVisible());
  EXPECT_EQ(dialogs().form2().logic().result(), cards::ModalResult::Cancel);
  EXPECT_FALSE(program->session().connected());
  // The disconnect message is the only box shown, because the dialog is closed by the watch rather
  // than by an error.
  EXPECT_TRUE(prompts.texts().contains(QString::fromUtf8("USB-считыватель отключен")));
  // "0501" found the port gone and was not sent; nothing else was shown.
  const auto p = payloadsSinceMark();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1], commands::writeMasterCards(2));
  EXPECT_EQ(prompts.shown.size(), 1u);
}

// The configuration of a master card cannot come from an unplugged reader:
// "Чтение конфигурации с мастер-карты" ends at once instead of holding the
// window for the rest of its 30 s, with the reading's own failure message.
TEST_F(CardWorkflowsTest, UnpluggingWhileReadingAMasterCardEndsTheReadingAtOnce) {
  Script s;
  // Unplugging as soon as Form8 shows must close it at once instead of waiting out its 30 seconds.
  s.when([&] { return dialogs().builtForm8() && dialogs().builtForm8()->isVisible(); }, [&] { reader.unplug(); });
  program->masterCards().readFromMasterCard();

  EXPECT_TRUE(s.finished());
  EXPECT_FALSE(dialogs().form8().isVisible());
  EXPECT_EQ(dialogs().form8().resstr(), "") << "closed, not run out";
  EXPECT_EQ(dialogs().form8().logic().result(), cards::ModalResult::Cancel);
  EXPECT_FALSE(program->session().connected());
  // The disconnect message comes first, then the reading's own failure text.
  EXPECT_EQ(prompts.texts(), (QStringList{QString::fromUtf8("USB-считыватель отключен"),
                                          QString::fromStdString(std::string(cards::texts::kReadMasterFailed))}));
  // "0501" found the port gone and was not sent.
  EXPECT_EQ(payloadsSinceMark(), std::vector<std::string>{commands::readMasterCardConfiguration()});
}

// "No" to the opening question sends nothing at all.
struct Declined {
  const char* name;
  // name becomes the test's name suffix; run starts the operation on the program.
  void (*run)(app::Program&);
};
class DeclinedTest : public CardWorkflowsTest, public ::testing::WithParamInterface<Declined> {};

TEST_P(DeclinedTest, SendsNothing) {
  // The single queued answer is No to the opening question.
  prompts.answers = {false};
  GetParam().run(*program);
  // Exactly one box is shown, and it is that question.
  EXPECT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].kind, "question");
  EXPECT_TRUE(payloadsSinceMark().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Questions, DeclinedTest,
    ::testing::Values(Declined{"create", [](app::Program& p) { p.protectedCards().createProtectedCards(); }},
                      Declined{"clear", [](app::Program& p) { p.protectedCards().clearProtectedCards(); }},
                      Declined{"clearAll", [](app::Program& p) { p.protectedCards().clearAllProtectedCards(); }},
                      Declined{"clearMasters", [](app::Program& p) { p.masterCards().clearMasterCards(); }},
                      Declined{"copyInMode1",
                               [](app::Program& p) {
                                 // Copying asks only in mode 1; in mode 0 it goes straight to
                                 // Form3 without a question.
                                 p.configEditor().ComboBox4Change(1);
                                 p.masterCards().copyMasterCardToReader();
                               }}),
    [](const auto& p) { return std::string(p.param.name); });

// A refused start command: the refusal's text, and "0501" before it or after it.
struct Refused {
  const char* name;
  void (*run)(app::Program&);
  // command gives the expected first payload; endsBeforeMessage says whether the reading mode is
  // restored before the error box shows.
  std::string (*command)();
  bool endsBeforeMessage;
};
class RefusedTest : public CardWorkflowsTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedTest, ReportsTheCodeAndEndsTheCardMode) {
  // The simulator refuses the next command with code 14, whose text must be shown.
  ASSERT_NE(reader.command("result 14"), "");
  std::size_t framesAtMessage = 0;
  prompts.onShown = [&](const auto& box) {
    if (box.kind == "error") framesAtMessage = framesNow();
  };
  GetParam().run(*program);
  EXPECT_EQ(prompts.shown.back().kind, "error");
  EXPECT_EQ(prompts.shown.back().text.toStdString(), errtotext(14));
  EXPECT_EQ(payloadsSinceMark(), (std::vector<std::string>{GetParam().command(), commands::cardReadingMode()}));
  // Two frames at the error box mean the ending command came first, as for the create, clear,
  // clearAll and copy cases; one frame means it came after, as for clearMasters and readMaster.
  EXPECT_EQ(framesAtMessage, GetParam().endsBeforeMessage ? 2u : 1u);
  EXPECT_EQ(dialogs().builtForm4(), nullptr);  // no dialog was needed, none was built
  EXPECT_EQ(dialogs().builtForm5(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    StartCommands, RefusedTest,
    ::testing::Values(
        Refused{"create", [](app::Program& p) { p.protectedCards().createProtectedCards(); },
                commands::createProtectedCards, true},
        Refused{"clear", [](app::Program& p) { p.protectedCards().clearProtectedCards(); },
                commands::clearProtectedCards, true},
        Refused{"clearAll", [](app::Program& p) { p.protectedCards().clearAllProtectedCards(); },
                commands::clearAllProtectedCards, true},
        Refused{"copy", [](app::Program& p) { p.masterCards().copyMasterCardToReader(); },
                commands::copyMasterCardConfiguration, true},
        Refused{"clearMasters", [](app::Program& p) { p.masterCards().clearMasterCards(); },
                commands::clearMasterCards, false},
        Refused{"readMaster", [](app::Program& p) { p.masterCards().readFromMasterCard(); },
                commands::readMasterCardConfiguration, false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// The configuration page's buttons reach the card operations.
TEST_F(CardWorkflowsTest, PageButtonClosedBeforeAnyCountSendsOnlyTheEnd) {
  Script s;
  s.when([&] { return dialogs().builtForm2() && dialogs().builtForm2()->isVisible(); },
         [&] { dialogs().form2().close(); });  // the close box
  // The page's button reaches the same operation; closing Form2 before any count is chosen sends
  // only the ending command and shows no box.
  program->configPage().createMasterCardsButton()->click();
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(payloadsSinceMark(), std::vector<std::string>{commands::cardReadingMode()});
  EXPECT_TRUE(prompts.shown.empty());
}

// Writing a protected configuration waits in "Чтение кода объекта" for the master card.
TEST_F(CardWorkflowsTest, ProtectedWriteTakesTheObjectCodeFromAMasterCard) {
  editor().ComboBox4Change(1);
  createMasterCards(1, false);
  mark();
  Script s;
  // In object code mode writing to the reader first waits in Form3 for the master card with the
  // object code.
  s.when([&] { return dialogs().builtForm3() && dialogs().builtForm3()->isVisible(); }, [&] { present("1"); });
  program->configWorkflows().writeToReader();
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(dialogs().form3().windowTitle(), QString::fromUtf8("Чтение кода объекта"));
  EXPECT_EQ(dialogs().form3().logic().result(), cards::ModalResult::Yes);
  // The simulator now holds an object code taken from that card.
  EXPECT_FALSE(reader.snapshot().objectCode().empty());
  const auto p = payloadsSinceMark();
  ASSERT_EQ(p.size(), 2u);
  // The configuration is written, then card reading is restored.
  EXPECT_EQ(p[0].substr(0, 4), "0101");
  EXPECT_EQ(p[1], commands::cardReadingMode());
}

// Copying a master card's configuration into the reader, and clearing master cards.
TEST_F(CardWorkflowsTest, CopyAndClearMasterCards) {
  createMasterCards(2, false);
  mark();
  prompts.shown.clear();
  Script copy;
  copy.when([&] { return dialogs().builtForm3() && dialogs().builtForm3()->isVisible(); }, [&] { present("2"); });
  // Card "2" is the second of the two master cards written above.
  program->masterCards().copyMasterCardToReader();  // mode 0: no question
  EXPECT_EQ(dialogs().form3().windowTitle(), QString::fromUtf8("Чтение/запись конфигурации"));
  EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(kDoneText)});
  EXPECT_EQ(payloadsSinceMark(),
            (std::vector<std::string>{commands::copyMasterCardConfiguration(), commands::cardReadingMode()}));

  mark();
  prompts.shown.clear();
  auto& f4 = dialogs().form4();
  Script clear;
  // Each master card is presented only after the previous one is counted as cleared, and finishing
  // follows the second.
  clear.when([&] { return f4.isVisible(); }, [&] { present("1"); });
  clear.when([&] { return f4.logic().clearcnt() == 1; }, [&] { present("2"); });
  clear.when([&] { return f4.logic().clearcnt() == 2; }, [&] { f4.findChild<QPushButton*>("Button1")->click(); });
  program->masterCards().clearMasterCards();
  EXPECT_TRUE(clear.finished());
  EXPECT_EQ(f4.windowTitle(), QString::fromUtf8("Очистка мастер-карт"));
  ASSERT_EQ(prompts.shown.size(), 1u);
  // Only the closing box with the caption "Очистка" is shown, since the plain-mode clearing asked
  // no question.
  EXPECT_EQ(prompts.shown[0].caption, QString::fromUtf8("Очистка"));
  EXPECT_EQ(payloadsSinceMark(), (std::vector<std::string>{commands::clearMasterCards(), commands::cardReadingMode()}));
  const sim::ReaderSim state = reader.snapshot();
  // Clearing turned every card in the simulator back into a blank.
  for (const auto& c : state.cards()) EXPECT_EQ(c.kind, sim::CardKind::Blank);
}

}  // namespace

namespace {

TEST_F(CardWorkflowsTest, ProtectedCardsPageNamesItsControlsAndStartsTheOperations) {
  // Built when the operator first opens its tab.
  EXPECT_EQ(program->window().findChild<QWidget*>("TabSheet3"), nullptr);
  // Selecting the third tab is what builds TabSheet3.
  program->window().findChild<QTabWidget*>("PageControl1")->setCurrentIndex(2);
  auto* page = program->window().findChild<QWidget*>("TabSheet3");
  ASSERT_NE(page, nullptr);
  auto* heading = page->findChild<QLabel*>("Label17");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->text(),
            QString::fromUtf8("Конфигурация защищенных карт для режима \"Код объекта\" или \"Зоны прохода\""));
  const std::pair<const char*, std::string_view> buttons[] = {{"Button13", cards::texts::kCreateQuestion},
                                                              {"Button14", cards::texts::kClearQuestion},
                                                              {"Button16", cards::texts::kClearAllQuestion}};
  for (const auto& [name, question] : buttons) {
    auto* b = page->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_FALSE(b->accessibleName().isEmpty());
    EXPECT_EQ(b->accessibleName(), b->text());
    prompts.shown.clear();
    // Each button must show exactly its own question; answering No stops it there.
    prompts.answers = {false};
    b->click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text.toStdString(), question);
  }
  // None of the three declined questions sent anything to the reader.
  EXPECT_TRUE(payloadsSinceMark().empty());
}

}  // namespace
