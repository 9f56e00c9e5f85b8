#pragma once
// The master-card and protected-card operations, each a straight sequence:
// the opening question, the start command, a card dialog, and "0501" to end
// the card mode on every path once a start command has gone out. They talk
// to the reader through the link, to the operator through the prompts and
// to the card dialogs through CardPresentation.
#include <functional>
#include <string>
#include <string_view>

namespace terva {
class Prompts;
class ReaderLink;
}  // namespace terva

namespace terva::config {
class ConfigEditor;
}

namespace terva::cards {

class CardPresentation;

// One card operation at a time: a second start while one runs (a click that
// an exchange's wait let through, say) is ignored. The master-card and the
// protected-card workflows share one.
class OperationLock {
 public:
  class Held {
   public:
    explicit Held(OperationLock& lock) : lock_(lock), owns_(!lock.held_) { lock_.held_ = true; }
    ~Held() {
      if (!owns_) return;
      lock_.held_ = false;
      if (lock_.onReleased) lock_.onReleased();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    explicit operator bool() const { return owns_; }

   private:
    OperationLock& lock_;
    bool owns_;
  };

  // An operation runs (it may have the reader in a card mode).
  bool held() const { return held_; }
  // Called when an operation has ended, "0501" sent where it was due.
  std::function<void()> onReleased;

 private:
  bool held_ = false;
};

// " №" + (index + 1) + " из " + count for an item 01 of exactly 4 hex digits; empty otherwise.
std::string masterCardNumberText(std::string_view item01);
// The card-type word of the master-card texts by reading mode; `selectedFormatRow`
// is the row selected (not ticked) in the card-format list, -1 for none.
std::string masterCardType(int readingMode, int selectedFormatRow);

namespace texts {
inline constexpr std::string_view kClearMastersTitle = "Очистка";
inline constexpr std::string_view kClearMastersQuestion =
    "Внимание! Все данные на поднесённых к USB-считывателю мастер-картах будут уничтожены. Продолжить?";
inline constexpr std::string_view kClearMastersDialogTitle = "Очистка мастер-карт";
inline constexpr std::string_view kClearMastersInstruction = "По очереди подносите мастер-карты к USB-считывателю";
inline constexpr std::string_view kClearMastersButton = "Закончить очистку мастер-карт";

inline constexpr std::string_view kReadMasterFailed = "Не удалось считать конфигурацию.";
inline constexpr std::string_view kReadMasterCaption = "Конфигурация считана с мастер-карты";
inline constexpr std::size_t kShortestMasterRecord = 40;

inline constexpr std::string_view kCopyQuestionTitle = "Конфигурация";
inline constexpr std::string_view kCopyQuestion =
    "Для записи конфигурации в USB-считыватель потребуется ранее созданная мастер-карта. Продолжить?";
inline constexpr std::string_view kCopyDialogTitle = "Чтение/запись конфигурации";
inline constexpr std::string_view kCopyInstruction = "Поднесите мастер-карту с конфигурацией к USB-считывателю";
inline constexpr std::string_view kCopyFailed = "Ошибка чтения/записи конфигурации.";

inline constexpr std::string_view kProtectedTitle = "Защищенные карты";
inline constexpr std::string_view kProtectedHeading =
    "Конфигурация защищенных карт для режима \"Код объекта\" или \"Зоны прохода\"";
inline constexpr std::string_view kButton13 = "Создать защищенные карты - записать код объекта / зоны прохода";
inline constexpr std::string_view kButton14 = "Очистить защищенные карты - удалить код объекта / зоны прохода";
inline constexpr std::string_view kButton16 = "Очистить защищенные карты - удалить все коды объектов / зоны прохода";
inline constexpr std::string_view kCreateQuestion =
    "Для создания защищенных карт потребуется ранее созданная мастер-карта с заданным кодом объекта. Продолжить?";
inline constexpr std::string_view kClearQuestion =
    "Для очистки защищенных карт потребуется ранее созданная мастер-карта с заданным кодом объекта. Продолжить?";
inline constexpr std::string_view kClearAllQuestion =
    "Во время очистки защищенных карт будут удалены ВСЕ коды объектов. Продолжить?";
inline constexpr std::string_view kCreateDialogTitle = "Создание защищенных карт";
inline constexpr std::string_view kClearDialogTitle = "Очистка защищенных карт";
inline constexpr std::string_view kCreateCounter = "Создано защищенных карт:";
inline constexpr std::string_view kClearCounter = "Очищено защищенных карт:";
inline constexpr std::string_view kCreateButton = "Закончить создание защищенных карт";
inline constexpr std::string_view kClearButton = "Закончить очистку защищенных карт";
inline constexpr std::string_view kClearAllInstruction = "По очереди подносите карты к USB-считывателю";
inline constexpr std::string_view kClearAllButton = "Закончить очистку карт";
inline constexpr std::string_view kCreateTimedOut = "Ошибка создания защищенных карт.";
inline constexpr std::string_view kClearTimedOut = "Ошибка очистки защищенных карт.";
}  // namespace texts

// "Создать мастер-карты", "Очистить мастер-карты", "Считать конфигурацию с
// мастер-карты" and "Считать конфигурацию с мастер-карты и записать в
// USB-считыватель", over the configuration editor.
class MasterCardWorkflows {
 public:
  MasterCardWorkflows(ReaderLink& reader, Prompts& prompts, CardPresentation& dialogs, OperationLock& lock,
                      config::ConfigEditor& editor);

  // Runs after the editor changed (access code filled, configuration read),
  // so the page shows it again.
  void setConfigChanged(std::function<void()> f) { configChanged_ = std::move(f); }
  // The selected row of the card-format list (-1 for none); it picks the card type in mode 1.
  void setSelectedFormatRow(std::function<int()> f) { selectedFormatRow_ = std::move(f); }

  void createMasterCards();     // Button4
  void clearMasterCards();      // Button5
  void readFromMasterCard();    // Button17
  void copyMasterCardToReader();  // Button15

 private:
  void changed();
  void backToCardReading();

  ReaderLink& reader_;
  Prompts& prompts_;
  CardPresentation& dialogs_;
  OperationLock& lock_;
  config::ConfigEditor& editor_;
  std::function<void()> configChanged_;
  std::function<int()> selectedFormatRow_;
};

// The three buttons of the page "Защищенные карты". They do not look at the editor.
class ProtectedCardWorkflows {
 public:
  ProtectedCardWorkflows(ReaderLink& reader, Prompts& prompts, CardPresentation& dialogs, OperationLock& lock)
      : reader_(reader), prompts_(prompts), dialogs_(dialogs), lock_(lock) {}

  void createProtectedCards();    // Button13
  void clearProtectedCards();     // Button14
  void clearAllProtectedCards();  // Button16

 private:
  struct Texts {
    std::string_view question, title, counter, button, timedOut;
  };
  void withMasterCard(const std::string& command, const Texts& t);
  // Sends the start command; a refusal is reported after the card mode has ended.
  bool start(const std::string& command);

  ReaderLink& reader_;
  Prompts& prompts_;
  CardPresentation& dialogs_;
  OperationLock& lock_;
};

}  // namespace terva::cards
