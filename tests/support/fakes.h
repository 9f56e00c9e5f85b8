#pragma once
// Scripted stand-ins for what the program uses of the desktop and the reader.
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ident/delivery.h"
#include "ident/keyboard.h"
#include "ident/template_chooser.h"
#include "protocol/device_watch.h"
#include "protocol/operator.h"
#include "protocol/reader_link.h"

namespace terva::testing {

// Records every box shown; questions are answered from a preset queue (default Yes).
class FakePrompts : public Prompts {
 public:
  struct Shown {
    QString kind;  // "error", "message", "question", "warning", "input"
    QString text;  // for "input": the value shown
    QString caption;  // questions asked with a caption, input boxes
    QString prompt;   // input boxes
  };
  std::vector<Shown> shown;
  std::deque<bool> answers;
  std::function<void(const Shown&)> onShown;  // runs while the box would be open

  void error(const std::string& text) override { record("error", text); }
  void message(const std::string& text) override { record("message", text); }
  bool question(const std::string& text) override { return ask({}, text); }
  bool ask(const std::string& caption, const std::string& text) override {
    record("question", text, caption);
    return nextAnswer();
  }
  bool warningQuestion(const std::string& caption, const std::string& text) override {
    record("warning", text, caption);
    return nextAnswer();
  }
  void inputBox(const std::string& caption, const std::string& prompt, const std::string& value) override {
    record("input", value, caption, prompt);
  }
  QStringList texts() const {
    QStringList out;
    for (const auto& s : shown) out << s.text;
    return out;
  }
  // The texts of one kind of box, in order.
  std::vector<std::string> texts(const char* kind) const {
    std::vector<std::string> out;
    for (const auto& s : shown) {
      if (s.kind == QLatin1String(kind)) out.push_back(s.text.toStdString());
    }
    return out;
  }

 private:
  bool nextAnswer() {
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void record(const char* kind, const std::string& text, const std::string& caption = {},
              const std::string& prompt = {}) {
    Shown s;
    s.kind = kind;
    s.text = QString::fromStdString(text);
    s.caption = QString::fromStdString(caption);
    s.prompt = QString::fromStdString(prompt);
    shown.push_back(s);
    if (onShown) onShown(shown.back());
  }
};

// File dialogs answered from preset queues; an empty queue cancels.
class FakeFileDialogs : public FileDialogs {
 public:
  std::deque<std::string> openAnswers;
  std::deque<std::string> saveAnswers;
  std::vector<FileFilter> filtersShown;

  std::optional<std::string> openFileName(const FileFilter& filter, const std::string&) override {
    return next(filter, openAnswers);
  }
  std::optional<std::string> saveFileName(const FileFilter& filter, const std::string&, const std::string&) override {
    return next(filter, saveAnswers);
  }

 private:
  std::optional<std::string> next(const FileFilter& filter, std::deque<std::string>& q) {
    filtersShown.push_back(filter);
    if (q.empty()) return std::nullopt;
    std::string a = q.front();
    q.pop_front();
    return a;
  }
};

// The colour dialog answered from a preset queue; an empty queue cancels.
class FakeColourDialog : public ColourDialog {
 public:
  std::deque<std::uint32_t> answers;
  std::vector<std::uint32_t> initials;
  std::optional<std::uint32_t> pickColour(std::uint32_t initial) override {
    initials.push_back(initial);
    if (answers.empty()) return std::nullopt;
    const std::uint32_t a = answers.front();
    answers.pop_front();
    return a;
  }
};

class FakeClipboard : public ident::ClipboardOutput {
 public:
  std::vector<QString> texts;
  std::string limitation;  // said at every setText, as a limited clipboard would
  void setText(const std::u32string& text) override {
    texts.push_back(QString::fromStdU32String(text));
    if (!limitation.empty()) notice(limitation);
  }
};

// Records what it is asked to type. Typing finishes at once unless
// `holdTyping` is set; then finishTyping() ends the oldest request.
class FakeKeyboard : public ident::KeystrokeOutput {
 public:
  struct Typed {
    std::u32string text;
    bool enter;
  };
  bool isAvailable = true;
  bool holdTyping = false;
  std::vector<Typed> typed;
  std::deque<Done> typing;  // requests typed but not yet finished (holdTyping)
  int stops = 0;

  bool available() const override { return isAvailable; }
  std::string unavailableReason() const override { return isAvailable ? "" : "no keyboard here"; }
  std::string description() const override { return "typed by the fake"; }
  // What a backend tells the operator (the desktop refused, say).
  void say(const std::string& text) { notice(text); }
  void type(const std::u32string& text, bool enter, Done done) override {
    if (!isAvailable) return;
    typed.push_back({text, enter});
    if (!holdTyping) {
      if (done) done();
      return;
    }
    typing.push_back(std::move(done));
  }
  void stop() override {
    ++stops;
    typing.clear();
  }
  // Ends the oldest request still being typed; false when there is none.
  bool finishTyping() {
    if (typing.empty()) return false;
    Done done = std::move(typing.front());
    typing.pop_front();
    if (done) done();
    return true;
  }
};

// The template editor: each showing records its sample and gives the next preset answer.
class FakeTemplateChooser : public ident::TemplateChooser {
 public:
  std::vector<std::string> samples;
  std::deque<std::optional<std::string>> answers;
  std::optional<std::string> chooseTemplate(const std::string& sample) override {
    samples.push_back(sample);
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

// A device watch the test drives: it records what is watched, and change()
// reports a change as the kernel would.
class FakeDeviceWatch : public DeviceWatch {
 public:
  std::vector<std::string> folders;  // empty while not watching
  bool active = false;
  void watch(const std::vector<std::string>& f) override {
    folders = f;
    active = true;
  }
  void stop() override {
    folders.clear();
    active = false;
  }
  bool watching() const override { return active; }
  void change() {
    if (active && onChange) onChange();
  }
};

// A reader link that answers from a script: each command gets the next
// preset reply, `whenEmpty` once the script is used up.
class ScriptedReader : public ReaderLink {
 public:
  std::vector<std::string> sent;
  std::deque<Reply> replies;
  Reply whenEmpty{kResultNoReply, std::nullopt, {}};
  bool isConnected = true;
  // Runs while a command waits for its reply (replies arriving, a watch closing a dialog).
  std::function<void(std::string_view)> duringWait;

  Reply SendToComPort(std::string_view payload) override {
    if (!isConnected) return {};
    sent.emplace_back(payload);
    if (duringWait) duringWait(payload);
    if (replies.empty()) return whenEmpty;
    Reply r = std::move(replies.front());
    replies.pop_front();
    return r;
  }
  // Replies carrying only a result code.
  void results(std::initializer_list<std::uint8_t> codes) {
    for (auto c : codes) replies.push_back(Reply{c, std::nullopt, {}});
  }
  bool connected() const override { return isConnected; }
};

}  // namespace terva::testing
