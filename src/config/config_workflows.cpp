/*
 * Runs the operator's configuration tasks: writing to or reading from the reader, reading the
 * firmware version, and writing to or reading from a file. Each returns an Outcome and reports to
 * the operator through Prompts. A shared running_ flag, held by a Running guard for the whole
 * call, makes any task started meanwhile return AlreadyRunning at once. A configuration that is
 * read in goes through ConfigEditor::ApplyConfigRecord, whose listeners redraw the page.
 */
#include "config/config_workflows.h"

#include <QString>

#include "config/card_wait.h"
#include "config/config_editor.h"
#include "config/config_file.h"
#include "config/reader_exchange.h"
#include "protocol/commands.h"
#include "protocol/operator.h"
#include "protocol/reader_link.h"
#include "protocol/results.h"

namespace terva::config {

namespace {

FileFilter configFileFilter() { return {std::string(kConfigFileDescription), std::string(kConfigFilePattern)}; }

// Marks a workflow as running for its whole length.
class Running {
 public:
  // The destructor clears the flag on every return path, so an early return cannot leave later
  // tasks refused.
  explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
  ~Running() { flag_ = false; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  bool& flag_;
};

// Success paths return {}; ended carries the reason and, for a refusal, the reader's result code.
Outcome ended(Ended e, std::uint8_t code = 0) { return {e, code}; }

}  // namespace

void showChecksum(Prompts& prompts, const ChecksumDisplay& d) {
  switch (d.kind) {
    case ChecksumDisplay::Kind::InputBox:
      prompts.inputBox(d.caption, d.prompt, d.value);
      break;
    case ChecksumDisplay::Kind::Message:
      prompts.message(d.caption);
      break;
    case ChecksumDisplay::Kind::None:
      break;
  }
}

ConfigWorkflows::ConfigWorkflows(ReaderLink& reader, ConfigEditor& editor, Prompts& prompts, FileDialogs& files,
                                 ObjectCodeCardWait& objectCodeWait)
    : reader_(reader), editor_(editor), prompts_(prompts), files_(files), objectCodeWait_(objectCodeWait) {}

Outcome ConfigWorkflows::failedSend(const Reply& reply) {
  prompts_.error(failureText(reply));
  // Each reader task checks writeError first, so a failed send is reported before any reply code
  // or body is looked at.
  return ended(Ended::WriteFailed);
}

Outcome ConfigWorkflows::writeToReader() {
  if (running_) return ended(Ended::AlreadyRunning);
  Running run(running_);
  // The field shows the code as it is sent, also when the operator declines.
  editor_.fillAccessCode();
  const ReaderConfig config = editor_.config();
  const bool protectedMode = needsObjectCodeMasterCard(config.readingMode);
  // In a mode that needs the object-code master card, the operator may decline before anything is
  // sent.
  if (protectedMode && !prompts_.ask(std::string(kConfigCaption), std::string(kMasterCardQuestion))) {
    return ended(Ended::Declined);
  }

  const Reply reply = reader_.SendToComPort(writeConfigPayload(config));
  // This stays a success unless a branch below sets a failure; a protected write with the card
  // presented keeps it.
  Outcome outcome;
  if (!reply.writeError.empty()) {
    outcome = failedSend(reply);
  } else if (!reply.ok()) {
    prompts_.error(errtotext(reply.code));
    outcome = ended(Ended::Refused, reply.code);
  } else if (protectedMode) {
    // The reader now waits for the master card that holds the object code.
    if (objectCodeWait_.waitForObjectCodeCard() == CardWaitResult::Presented) {
      prompts_.message(kDoneText);
    } else {
      prompts_.error(std::string(kObjectCodeNotWrittenText));
      outcome = ended(Ended::CardNotPresented);
    }
  } else {
    prompts_.message(kDoneText);
  }
  // Back to card reading on every path once the command went out; its result is not examined.
  reader_.SendToComPort(commands::cardReadingMode());
  return outcome;
}

Outcome ConfigWorkflows::readFromReader(ConfigItems* itemsOut) {
  if (running_) return ended(Ended::AlreadyRunning);
  Running run(running_);
  // Only the body of the reply counts, whatever the result.
  const Reply reply = reader_.SendToComPort(commands::readConfiguration());
  if (!reply.writeError.empty()) return failedSend(reply);
  // A body that does not parse ends as NoAnswer, and the editor is left unchanged.
  const auto items = parseConfigReply(reply.body());
  if (!items) {
    prompts_.error(std::string(kReadConfigFailedText));
    return ended(Ended::NoAnswer);
  }
  // A reply that parses but is refused by the decoder also ends as NoAnswer, and the configuration
  // stays as it was.
  if (!editor_.ApplyConfigRecord(*items)) {
    prompts_.error(std::string(kApplyFailedText));
    return ended(Ended::NoAnswer);
  }
  // The items are passed out only after they were applied.
  if (itemsOut) *itemsOut = *items;
  // The checksum prompt uses the mode just loaded, not the one in place before the read.
  showChecksum(prompts_, checksumDisplay(*items, editor_.config().readingMode, kReadFromReaderCaption));
  return {};
}

Outcome ConfigWorkflows::firmwareVersion(std::array<std::uint8_t, 3>* versionOut) {
  if (running_) return ended(Ended::AlreadyRunning);
  Running run(running_);
  const Reply reply = reader_.SendToComPort(commands::readFirmwareVersion());
  if (!reply.writeError.empty()) return failedSend(reply);
  const auto version = parseVersionReply(reply.body());
  if (!version) {
    prompts_.error(std::string(kVersionFailedText));
    return ended(Ended::NoAnswer);
  }
  // The version is passed out before the message is shown, and only when it parsed.
  if (versionOut) *versionOut = *version;
  prompts_.message(versionText(*version));
  return {};
}

Outcome ConfigWorkflows::writeToFile() {
  if (running_) return ended(Ended::AlreadyRunning);
  Running run(running_);
  // A cancelled dialog ends as Declined before the access code is touched.
  const auto path = files_.saveFileName(configFileFilter(), {}, std::string(kConfigFileSuffix));
  if (!path) return ended(Ended::Declined);
  // As in writeToReader, the code is filled first, so the file and the field agree.
  editor_.fillAccessCode();
  const QByteArray bytes = buildConfigFile(BuildConfigRecord(editor_.config()));
  if (const auto error = writeConfigFile(QString::fromStdString(*path), bytes)) {
    prompts_.error(*error);
    return ended(Ended::FileFailed);
  }
  prompts_.message(kDoneText);
  return {};
}

Outcome ConfigWorkflows::readFromFile() {
  if (running_) return ended(Ended::AlreadyRunning);
  Running run(running_);
  const auto path = files_.openFileName(configFileFilter(), {});
  if (!path) return ended(Ended::Declined);
  const ConfigFileContents file = readConfigFile(QString::fromStdString(*path));
  if (file.error) {
    prompts_.error(*file.error);
    return ended(Ended::FileFailed);
  }
  // ParseConfigItems always yields items, so only the decoder can refuse a file whose digest and
  // version passed.
  if (!editor_.ApplyConfigRecord(ParseConfigItems(file.recordHex))) {
    prompts_.error(std::string(kApplyFailedText));
    return ended(Ended::FileFailed);
  }
  prompts_.message(std::string(kReadFromFileText));
  return {};
}

}  // namespace terva::config
