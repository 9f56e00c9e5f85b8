// Keystroke output through the remote desktop portal: one session for the
// whole run, one keysym per character (press and release), Return for Enter,
// at the output's pace. The desktop maps each keysym through the
// operator's active layout; where it lets programs switch layouts (KDE's
// org.kde.keyboard), letters are typed in a layout that has them and the
// operator's layout is restored afterwards.
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ident/portal/outputs.h"
#include "ident/portal_typing.h"

namespace terva::ident::portal {
namespace {

using Millis = std::chrono::milliseconds;

// Time for keys already sent to go through before the layout changes.
constexpr Millis kLayoutSettle{30};

const char* const kDescription =
    "Набор через портал удалённого рабочего стола (org.freedesktop.portal.RemoteDesktop): при первом "
    "наборе рабочий стол один раз спрашивает разрешение";
const char* const kRefusedReason =
    "Рабочий стол не разрешил программе имитацию набора на клавиатуре, и до перезапуска программы "
    "идентификатор не набирается. Идентификатор по-прежнему можно помещать в буфер обмена.";
const char* const kLayoutAdvice =
    "На этом рабочем столе программа не может переключать раскладку клавиатуры: буквы и знаки, которых "
    "нет в текущей раскладке, не набираются. Для шестнадцатеричного вида и шаблонов с латинскими "
    "буквами включите латинскую раскладку перед чтением карт или пользуйтесь буфером обмена.";

const QString kLayoutsService = QStringLiteral("org.kde.keyboard");
const QString kLayoutsObject = QStringLiteral("/Layouts");
const QString kLayoutsInterface = QStringLiteral("org.kde.KeyboardLayouts");

// The short names of getLayoutsList's a(sss...): the first string of each entry.
std::vector<std::string> layoutNames(const QDBusArgument& list) {
  std::vector<std::string> names;
  list.beginArray();
  while (!list.atEnd()) {
    list.beginStructure();
    QString first;
    bool haveFirst = false;
    while (!list.atEnd()) {
      QString field;
      list >> field;
      if (!haveFirst) first = field;
      haveFirst = true;
    }
    list.endStructure();
    names.push_back(first.toStdString());
  }
  list.endArray();
  return names;
}

class PortalKeystrokeOutput final : public QObject, public KeystrokeOutput {
 public:
  PortalKeystrokeOutput(std::shared_ptr<PortalSession> session, Millis pace)
      : session_(std::move(session)), pace_(pace) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { runSteps(); });
    connect(session_.get(), &PortalSession::stateChanged, this, [this] { sessionChanged(); });
  }
  ~PortalKeystrokeOutput() override { stop(); }

  bool available() const override { return session_->state() != PortalSession::State::Refused; }
  std::string unavailableReason() const override { return available() ? std::string() : kRefusedReason; }
  std::string description() const override { return kDescription; }

  void type(const std::u32string& text, bool enter, Done done) override {
    if (!available()) return;
    queue_.push_back({text, enter, std::move(done)});
    next();
  }

  void stop() override {
    queue_.clear();
    timer_.stop();
    ++generation_;  // answers still to come for the request being typed are ignored
    if (job_ && job_->switched) setLayout(job_->operatorLayout, {});
    job_.reset();
    keysInFlight_ = false;
  }

 private:
  struct Request {
    std::u32string text;
    bool enter = false;
    Done done;
  };
  struct Job {
    Request request;
    std::vector<PortalStep> steps;
    std::size_t next = 0;
    unsigned operatorLayout = 0;
    bool switched = false;
    bool advise = false;  // the operator is told afterwards why letters may be missing
  };

  void sessionChanged() {
    switch (session_->state()) {
      case PortalSession::State::Ready:
        return next();
      case PortalSession::State::Refused:
        endAllUntyped();
        return notice(kRefusedReason);
      case PortalSession::State::Closed:
        if (!session_->failure().empty()) {
          endAllUntyped();
          notice(session_->failure() + " Идентификатор не набран; при следующей карте программа попробует снова.");
        }
        return;
      case PortalSession::State::Opening:
        return;
    }
  }

  // The desktop refused or the portal failed: what was asked is over, untyped.
  void endAllUntyped() {
    std::deque<Request> ended;
    ended.swap(queue_);
    if (job_) {
      ended.push_front(std::move(job_->request));
      job_.reset();
    }
    timer_.stop();
    ++generation_;
    for (Request& r : ended) {
      if (r.done) QTimer::singleShot(0, this, std::move(r.done));
    }
  }

  void next() {
    if (job_ || queue_.empty()) return;
    if (session_->state() == PortalSession::State::Closed) session_->open();
    if (session_->state() != PortalSession::State::Ready) return;
    job_ = Job{std::move(queue_.front()), {}, 0, 0, false, false};
    queue_.pop_front();
    const unsigned generation = generation_;
    readLayouts([this, generation](std::optional<KeyboardLayouts> layouts) {
      if (generation != generation_ || !job_) return;
      if (!layouts && !adviceGiven_ && dependsOnLayout(job_->request.text)) {
        adviceGiven_ = true;
        job_->advise = true;
      }
      job_->steps = planPortalTyping(job_->request.text, job_->request.enter, layouts);
      if (layouts) job_->operatorLayout = layouts->active;
      runSteps();
    });
  }

  void runSteps() {
    if (!job_) return;
    while (job_->next < job_->steps.size()) {
      const PortalStep step = job_->steps[job_->next];
      if (step.kind == PortalStep::Kind::Layout) {
        if (keysInFlight_) {
          // Keys and the layout switch reach the compositor by different
          // ways: the keys typed so far go through first.
          keysInFlight_ = false;
          timer_.start(kLayoutSettle);
          return;
        }
        ++job_->next;
        job_->switched = step.layout != job_->operatorLayout;
        const unsigned generation = generation_;
        setLayout(step.layout, [this, generation] {
          if (generation == generation_) runSteps();
        });
        return;
      }
      ++job_->next;
      session_->notifyKeysym(step.keysym, true);
      session_->notifyKeysym(step.keysym, false);
      keysInFlight_ = true;
      if (job_->next < job_->steps.size() && job_->steps[job_->next].kind == PortalStep::Kind::Key) {
        timer_.start(pace_);
        return;
      }
    }
    keysInFlight_ = false;
    Done done = std::move(job_->request.done);
    const bool advise = job_->advise;
    job_.reset();
    if (done) QTimer::singleShot(0, this, std::move(done));
    // Said once the keys are out: a message box would take them.
    if (advise) QTimer::singleShot(0, this, [this] { notice(kLayoutAdvice); });
    next();
  }

  // The desktop's layouts (KDE); nothing where it offers no way to switch them.
  void readLayouts(std::function<void(std::optional<KeyboardLayouts>)> then) {
    if (layoutService_ == LayoutService::Absent) return then(std::nullopt);
    const QDBusConnection& bus = session_->bus();
    auto* list = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(kLayoutsService, kLayoutsObject, kLayoutsInterface,
                                                     QStringLiteral("getLayoutsList"))),
        this);
    connect(list, &QDBusPendingCallWatcher::finished, this, [this, list, then = std::move(then)] {
      list->deleteLater();
      const QDBusMessage reply = list->reply();
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        layoutService_ = LayoutService::Absent;
        return then(std::nullopt);
      }
      KeyboardLayouts layouts;
      layouts.names = layoutNames(qvariant_cast<QDBusArgument>(reply.arguments().first()));
      auto* active = new QDBusPendingCallWatcher(
          session_->bus().asyncCall(QDBusMessage::createMethodCall(kLayoutsService, kLayoutsObject,
                                                                   kLayoutsInterface, QStringLiteral("getLayout"))),
          this);
      connect(active, &QDBusPendingCallWatcher::finished, this, [active, layouts, then]() mutable {
        active->deleteLater();
        const QDBusPendingReply<unsigned> index = *active;
        if (index.isError()) return then(std::nullopt);
        layouts.active = index.value();
        then(layouts);
      });
    });
  }

  // Makes `index` the active layout; `then` runs once the desktop has answered.
  void setLayout(unsigned index, std::function<void()> then) {
    QDBusMessage call = QDBusMessage::createMethodCall(kLayoutsService, kLayoutsObject, kLayoutsInterface,
                                                       QStringLiteral("setLayout"));
    call << index;
    auto* watcher = new QDBusPendingCallWatcher(session_->bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then = std::move(then)] {
      watcher->deleteLater();
      if (then) then();
    });
  }

  enum class LayoutService { Unknown, Absent };

  std::shared_ptr<PortalSession> session_;
  const Millis pace_;
  std::deque<Request> queue_;
  std::optional<Job> job_;
  QTimer timer_;
  unsigned generation_ = 0;  // counts stop() and abandoned requests
  bool keysInFlight_ = false;  // keys sent since the last layout switch
  bool adviceGiven_ = false;
  LayoutService layoutService_ = LayoutService::Unknown;
};

}  // namespace

std::unique_ptr<KeystrokeOutput> makePortalKeystrokeOutput(std::shared_ptr<PortalSession> session,
                                                           std::chrono::milliseconds pace) {
  return std::make_unique<PortalKeystrokeOutput>(std::move(session), pace);
}

}  // namespace terva::ident::portal
