// Every text of the program readable whole, as the operator sees it: each
// page in each of its states and each dialog, at the smallest window
// (900×610) and at the default size, on Qt's offscreen platform with the
// project's fonts. Each label, button, check box, group title, field, list
// item and selector item fits the room its widget gives it (a label meant to
// wrap breaks its lines between whole words and shows all of them), and every
// control lies within its window: none is cut off at the edge of a page that
// would have to scroll. With TERVA_SCREENSHOTS=DIR each state is saved there
// as a PNG for a look.
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/program.h"
#include "app/ui/tform1.h"
#include "cards/card_workflows.h"
#include "cards/ui/tform2.h"
#include "cards/ui/tform3.h"
#include "cards/ui/tform4.h"
#include "cards/ui/tform5.h"
#include "cards/ui/tform8.h"
#include "config/config_editor.h"
#include "config/reader_exchange.h"
#include "config/ui/tform9.h"
#include "ident/ui/tform7.h"
#include "support/manual_clock.h"
#include "support/program_harness.h"

using namespace terva;
using namespace std::chrono_literals;

namespace {

using Problems = std::vector<std::string>;

std::string name(const QWidget* w) {
  const QString n = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
  return n.toStdString();
}

// A button's text as it is drawn: "&&" is one "&", a lone "&" marks the mnemonic.
QString shownText(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

void fits(Problems& out, const QWidget* w, const QString& text, int needed, int room) {
  if (needed > room) {
    out.push_back(name(w) + ": \"" + text.toStdString() + "\" needs " + std::to_string(needed) + " px, has " +
                  std::to_string(room));
  }
}

void checkLabel(Problems& out, const QLabel* l) {
  const QString text = l->text();
  if (text.isEmpty()) return;
  const int m = l->margin() + std::max(0, l->indent());
  const QRect room = l->contentsRect().adjusted(m, m, -m, -m);
  const QFontMetrics fm(l->font());
  if (!l->wordWrap()) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) fits(out, l, line, fm.horizontalAdvance(line), room.width());
    fits(out, l, text + " (height)", static_cast<int>(lines.size()) * fm.height(), room.height());
    return;
  }
  // The lines as the label breaks them.
  QTextLayout layout(text, l->font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal height = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(room.width());
    const int start = line.textStart();
    if (start > 0 && !text.at(start - 1).isSpace()) {
      out.push_back(name(l) + ": \"" + text.toStdString() + "\" breaks inside a word before \"" +
                    text.mid(start, 12).toStdString() + "\"");
    }
    fits(out, l, text.mid(start, line.textLength()), static_cast<int>(line.naturalTextWidth()), room.width());
    height += line.height();
  }
  layout.endLayout();
  fits(out, l, text + " (height)", static_cast<int>(height), room.height());
}

void checkButton(Problems& out, QAbstractButton* b) {
  const QString text = shownText(b->text());
  if (text.isEmpty()) return;
  if (auto* t = qobject_cast<QToolButton*>(b); t && t->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<QCheckBox*>(b)) contents = QStyle::SE_CheckBoxContents;
  if (qobject_cast<QRadioButton*>(b)) contents = QStyle::SE_RadioButtonContents;
  const QRect room = b->style()->subElementRect(contents, &opt, b);
  int needed = b->fontMetrics().horizontalAdvance(text);
  if (!b->icon().isNull()) needed += b->iconSize().width() + 4;
  fits(out, b, text, needed, room.width());
}

void checkComboBox(Problems& out, const QComboBox* c) {
  QStyleOptionComboBox opt;
  opt.initFrom(c);
  opt.editable = c->isEditable();
  opt.frame = c->hasFrame();
  const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
  // Every item, since any of them may be the one shown.
  for (int i = 0; i < c->count(); ++i) {
    const QString item = c->itemText(i);
    fits(out, c, item, c->fontMetrics().horizontalAdvance(item) + 2, field.width());
  }
}

void checkList(Problems& out, const QListWidget* list) {
  const QRect viewport = list->viewport()->rect();
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    const QRect r = list->visualItemRect(item);
    if (!viewport.contains(r.topLeft()) || r.bottom() > viewport.bottom()) {
      out.push_back(name(list) + ": \"" + item->text().toStdString() + "\" lies outside the list's visible part");
    }
  }
  fits(out, list, "the widest item", list->sizeHintForColumn(0), viewport.width());
}

void checkLineEdit(Problems& out, const QLineEdit* e) {
  if (e->text().isEmpty() || e->echoMode() != QLineEdit::Normal) return;
  QStyleOptionFrame opt;
  opt.initFrom(e);
  opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
  const QMargins margins = e->textMargins();
  const QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
  // Two pixels of the field's own on each side.
  fits(out, e, e->text(), e->fontMetrics().horizontalAdvance(e->text()),
       room.width() - margins.left() - margins.right() - 4);
}

void checkGroupBox(Problems& out, const QGroupBox* g) {
  const QString title = shownText(g->title());
  fits(out, g, title, g->fontMetrics().horizontalAdvance(title) + 16, g->width());
}

void checkTabBar(Problems& out, const QTabBar* t) {
  for (int i = 0; i < t->count(); ++i) {
    const QString text = shownText(t->tabText(i));
    fits(out, t, text, t->fontMetrics().horizontalAdvance(text), t->tabRect(i).width() - 8);
  }
}

// The widget whole within each of its parents up to its window: a control
// cut off at the edge of a scrolled page or of the window is not readable.
void checkWithinWindow(Problems& out, const QWidget* w) {
  QRect r = w->rect();
  for (const QWidget* child = w; !child->isWindow(); child = child->parentWidget()) {
    r.translate(child->pos());
    const QWidget* parent = child->parentWidget();
    if (!parent->rect().contains(r)) {
      out.push_back(name(w) + " lies partly outside " + name(parent));
      return;
    }
  }
}

// A page whose scroll area shows a scroll bar does not fit its window (lists,
// grids and text views scroll their contents as they should).
void checkScrollArea(Problems& out, const QScrollArea* area) {
  for (const QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
    if (bar->isVisible()) out.push_back(name(area) + " needs scrolling");
  }
}

// Every visible text of a window; the insides of item views, selectors and
// spinners are theirs.
Problems textsCutOff(QWidget* window) {
  Problems out;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    if (!w->isVisible()) continue;
    bool inner = false;
    for (QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget()) {
      inner = inner || qobject_cast<QAbstractItemView*>(p) || qobject_cast<QComboBox*>(p) ||
              qobject_cast<QAbstractSpinBox*>(p);
    }
    if (inner) continue;
    bool checked = true;
    if (auto* l = qobject_cast<QLabel*>(w)) {
      checkLabel(out, l);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      checkButton(out, b);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      checkComboBox(out, c);
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
      checkList(out, list);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      checkLineEdit(out, e);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      checkGroupBox(out, g);
    } else if (auto* t = qobject_cast<QTabBar*>(w)) {
      checkTabBar(out, t);
    } else if (auto* a = qobject_cast<QScrollArea*>(w)) {
      checkScrollArea(out, a);
    } else {
      checked = qobject_cast<QAbstractSpinBox*>(w) != nullptr;
    }
    if (checked && w != window) checkWithinWindow(out, w);
  }
  return out;
}

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

class TextFitTest : public terva::testing::ProgramTest<terva::testing::ManualClock> {
 protected:
  // Records what is cut off in `window` as it is now, under `state`.
  void look(QWidget* window, const std::string& state) {
    settle();
    for (const auto& p : textsCutOff(window)) ADD_FAILURE() << state << ": " << p;
    const QString dir = qEnvironmentVariable("TERVA_SCREENSHOTS");
    if (!dir.isEmpty()) {
      QDir().mkpath(dir);
      window->grab().save(QDir(dir).filePath(QString::fromStdString(state) + ".png"));
    }
  }

  app::TForm1& start(const std::string& settingsText) {
    harness.writeSettings(settingsText);
    return harness.start().window();
  }

  static constexpr QSize kSizes[] = {{900, 610}, {926, 647}};
  static std::string sized(const std::string& state, QSize size) {
    return state + "-" + std::to_string(size.width()) + "x" + std::to_string(size.height());
  }
};

TEST_F(TextFitTest, PagesAtTheSmallestAndTheDefaultSize) {
  for (const char* settingsText : {"", "[kelvor]\ndebugmode=1\n"}) {
    auto& w = start(settingsText);
    const std::string reading = *settingsText ? "reading-terminal" : "reading";
    for (const QSize size : kSizes) {
      w.resize(size);
      harness.openPage(0);
      look(&w, sized(reading, size));
    }
  }
  auto& w = harness.program->window();
  config::ConfigEditor& editor = harness.program->configEditor();
  for (const QSize size : kSizes) {
    w.resize(size);
    harness.openPage(1);
    for (int mode = 0; mode < config::kModeCount; ++mode) {
      editor.ComboBox4Change(mode);
      for (const bool userWidth : {false, true}) {
        editor.ComboBox2Change(userWidth);
        look(&w, sized("config-mode" + std::to_string(mode) + (userWidth ? "-width" : ""), size));
      }
    }
    harness.openPage(2);
    look(&w, sized("protected", size));
  }
}

TEST_F(TextFitTest, DialogsWithEachCallersTexts) {
  auto& w = start("");
  terva::testing::ScriptedReader reader;
  reader.whenEmpty = Reply{kResultOk, std::nullopt, {}};
  const Answer success{0, 1, "0D0100"};
  const auto str = [](std::string_view s) { return std::string(s); };

  cards::TForm2 form2(reader, clock, prompts, {}, &w);
  form2.begin("MifareClassic ", "AA", true);
  look(&form2, "form2-count");
  form2.logic().chooseCount(5);
  look(&form2, "form2-present");
  form2.closeByWatch();

  cards::TForm3 form3(clock, prompts, {}, &w);
  form3.begin(str(config::kObjectCodeDialogTitle), str(config::kObjectCodeDialogText));
  look(&form3, "form3-object-code");
  form3.begin(str(cards::texts::kCopyDialogTitle), str(cards::texts::kCopyInstruction));
  look(&form3, "form3-copy");
  form3.closeByWatch();

  cards::TForm4 form4(clock, prompts, &w);
  form4.begin(str(cards::texts::kClearMastersDialogTitle), str(cards::texts::kClearMastersInstruction),
              str(cards::texts::kClearMastersButton));
  look(&form4, "form4-masters");
  form4.begin(str(cards::texts::kClearDialogTitle), str(cards::texts::kClearAllInstruction),
              str(cards::texts::kClearAllButton));
  look(&form4, "form4-all");
  form4.closeByWatch();

  cards::TForm5 form5(clock, prompts, {}, &w);
  struct Run {
    const char* state;
    std::string_view title, counter, button;
  };
  const Run runs[] = {
      {"create", cards::texts::kCreateDialogTitle, cards::texts::kCreateCounter, cards::texts::kCreateButton},
      {"clear", cards::texts::kClearDialogTitle, cards::texts::kClearCounter, cards::texts::kClearButton},
  };
  for (const auto& run : runs) {
    form5.begin(str(run.title), str(run.counter), str(run.button));
    look(&form5, std::string("form5-master-") + run.state);
    form5.pushReply(success);
    clock.advance(100ms);
    ASSERT_TRUE(form5.logic().secondPanelVisible());
    look(&form5, std::string("form5-cards-") + run.state);
    form5.closeByWatch();
  }

  cards::TForm8 form8(clock, prompts, &w);
  form8.begin();
  look(&form8, "form8");
  form8.close();

  ident::TForm7 form7(&w);
  form7.prepare("1A2B3C");
  form7.show();
  look(&form7, "form7");
  form7.findChild<QPushButton*>("Button1")->click();
  look(&form7, "form7-applied");
  form7.close();

  config::TForm9 form9(&w);
  form9.field()->setText(QString(64, QLatin1Char('1')));
  form9.show();
  look(&form9, "form9");
  form9.close();
}

}  // namespace
