#pragma once
// Messages an output has for the operator about this desktop: what does not
// work here and what to do about it. They come on the thread that created the
// output; the reading page shows each text once.
#include <functional>
#include <string>
#include <utility>

namespace terva::ident {

class OutputNotices {
 public:
  using Handler = std::function<void(const std::string& text)>;
  void setNoticeHandler(Handler handler) { handler_ = std::move(handler); }

 protected:
  ~OutputNotices() = default;
  void notice(const std::string& text) const {
    if (handler_) handler_(text);
  }

 private:
  Handler handler_;
};

}  // namespace terva::ident
