#pragma once
// The five actions that move a configuration between the editor, the
// reader and a configuration file: write to and read from the reader, write
// to and read from a file, and the firmware version. They talk to the reader
// only through the link, to the operator only through the prompts and the
// file dialogs, keep no state between runs, and return how they ended so
// that a caller without windows (terva-cli) can turn it into an exit status.
#include <array>
#include <cstdint>
#include <string>

#include "config/config_record.h"

namespace terva {
class FileDialogs;
class Prompts;
class ReaderLink;
struct Reply;
}  // namespace terva

namespace terva::config {

class ConfigEditor;
class ObjectCodeCardWait;

// How a workflow ended.
enum class Ended {
  Done,
  Declined,          // the operator said No, or cancelled the file dialog
  Refused,           // the reader refused the command (`code`)
  NoAnswer,          // no reply, or a reply that holds no usable data
  WriteFailed,       // the port refused the command
  FileFailed,        // the file could not be read or written, or was not a good configuration file
  CardNotPresented,  // the master card with the object code did not come
  AlreadyRunning     // another of these actions was running
};

struct Outcome {
  Ended ended = Ended::Done;
  std::uint8_t code = 0;  // the reader's result code for Refused
  bool ok() const { return ended == Ended::Done; }
};

// The checksum shown after a configuration was applied (input box or message).
void showChecksum(Prompts& prompts, const ChecksumDisplay& display);

class ConfigWorkflows {
 public:
  ConfigWorkflows(ReaderLink& reader, ConfigEditor& editor, Prompts& prompts, FileDialogs& files,
                  ObjectCodeCardWait& objectCodeWait);

  // "Записать конфигурацию в USB-считыватель" (Button2).
  Outcome writeToReader();
  // "Считать конфигурацию из USB-считывателя" (Button18); `items` gets the record read.
  Outcome readFromReader(ConfigItems* items = nullptr);
  // "Записать конфигурацию в файл" (Button3).
  Outcome writeToFile();
  // "Считать конфигурацию из файла" (Button1).
  Outcome readFromFile();
  // "Получить версию микропрограммы считывателя" (Button12); `version` gets it.
  Outcome firmwareVersion(std::array<std::uint8_t, 3>* version = nullptr);

  // True while one of them runs (a start meanwhile is ignored).
  bool running() const { return running_; }

 private:
  Outcome failedSend(const Reply& reply);

  ReaderLink& reader_;
  ConfigEditor& editor_;
  Prompts& prompts_;
  FileDialogs& files_;
  ObjectCodeCardWait& objectCodeWait_;
  bool running_ = false;
};

}  // namespace terva::config
