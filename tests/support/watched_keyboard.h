#pragma once
// A real keystroke output passed through, counting its requests and their
// ends: tests wait until everything asked of it is over, not for a time.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ident/keyboard.h"

namespace terva::testing {

class WatchedKeyboard final : public ident::KeystrokeOutput {
 public:
  explicit WatchedKeyboard(ident::KeystrokeOutput& output) : output_(output) {
    output_.setNoticeHandler([this](const std::string& text) { notice(text); });
  }
  ~WatchedKeyboard() override { output_.setNoticeHandler({}); }
  WatchedKeyboard(const WatchedKeyboard&) = delete;
  WatchedKeyboard& operator=(const WatchedKeyboard&) = delete;

  bool available() const override { return output_.available(); }
  std::string unavailableReason() const override { return output_.unavailableReason(); }
  std::string description() const override { return output_.description(); }
  void type(const std::u32string& text, bool enter, Done done) override {
    auto ended = std::make_shared<bool>(false);
    // An unavailable output drops the request and never ends it.
    if (output_.available()) {
      pending_.push_back(ended);
      ++requests_;
    }
    output_.type(text, enter, [ended, done = std::move(done)] {
      *ended = true;
      if (done) done();
    });
  }
  void stop() override {
    output_.stop();
    pending_.clear();  // dropped requests never end
  }

  // Every request made so far is over.
  bool idle() const {
    return std::all_of(pending_.begin(), pending_.end(), [](const auto& ended) { return *ended; });
  }
  // How many requests it has taken.
  int requests() const { return requests_; }

 private:
  ident::KeystrokeOutput& output_;
  // One flag a request, shared with its completion, which may outlive this wrapper.
  std::vector<std::shared_ptr<bool>> pending_;
  int requests_ = 0;
};

}  // namespace terva::testing
