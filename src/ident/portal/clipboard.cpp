// The clipboard through the remote desktop session's Clipboard interface
// (xdg-desktop-portal 1.17 on): set without the keyboard focus. Until the
// session is open, and where the operator or the desktop does not grant the
// clipboard, the toolkit's clipboard takes the text and the operator is told
// once what that means.
#include <QObject>

#include <memory>
#include <optional>
#include <string>

#include "ident/output_choice.h"
#include "ident/portal/outputs.h"
#include "protocol/utf8.h"

namespace terva::ident::portal {
namespace {

class PortalClipboard final : public QObject, public ClipboardOutput {
 public:
  PortalClipboard(std::shared_ptr<PortalSession> session, ClipboardOutput* fallback)
      : session_(std::move(session)), fallback_(fallback) {
    session_->wantClipboard();
    connect(session_.get(), &PortalSession::stateChanged, this, [this] { sessionChanged(); });
  }

  void setText(const std::u32string& text) override {
    switch (session_->state()) {
      case PortalSession::State::Ready:
        if (session_->clipboardEnabled()) return session_->setSelection(encodeUtf8(text));
        return useFallback(text);
      case PortalSession::State::Closed:
        session_->open();
        [[fallthrough]];
      case PortalSession::State::Opening:
        // Set as soon as the session is there.
        waiting_ = text;
        if (fallback_ != nullptr) fallback_->setText(text);
        return;
      case PortalSession::State::Refused:
        return useFallback(text);
    }
  }

 private:
  void sessionChanged() {
    if (!waiting_ || session_->state() == PortalSession::State::Opening) return;
    const std::u32string text = std::move(*waiting_);
    waiting_.reset();
    if (session_->state() == PortalSession::State::Closed) return useFallback(text);
    setText(text);
  }

  void useFallback(const std::u32string& text) {
    if (fallback_ != nullptr) fallback_->setText(text);
    if (!noticeGiven_) {
      noticeGiven_ = true;
      notice(kClipboardWhileActiveNotice);
    }
  }

  std::shared_ptr<PortalSession> session_;
  ClipboardOutput* fallback_;
  std::optional<std::u32string> waiting_;
  bool noticeGiven_ = false;
};

}  // namespace

std::unique_ptr<ClipboardOutput> makePortalClipboard(std::shared_ptr<PortalSession> session,
                                                     ClipboardOutput* fallback) {
  return std::make_unique<PortalClipboard>(std::move(session), fallback);
}

}  // namespace terva::ident::portal
