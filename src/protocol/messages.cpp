/*
 * Turns serial port failures into operator text: Russian sentences for a failed open, built from
 * the error kind, device path and access group, and English lines for each set line-error bit.
 */
#include "protocol/messages.h"

#include "protocol/system_error.h"

namespace terva {

std::string openErrorCause(serial::PortErrorKind kind, int osError, const std::string& devicePath,
                           const std::string& group) {
  using serial::PortErrorKind;
  switch (kind) {
    case PortErrorKind::NotFound:
      return "Устройство " + devicePath + " не найдено. Проверьте, что считыватель подключён.";
    case PortErrorKind::Busy:
      return "Порт " + devicePath + " занят другой программой. Закройте её и повторите попытку.";
    case PortErrorKind::PermissionDenied:
      // Spells out the usermod command with the group, then asks for a new login, since group
      // membership applies to new sessions.
      return "Нет прав на доступ к порту " + devicePath + ". Добавьте пользователя в группу " + group +
             " командой «sudo usermod -aG " + group + " $USER» и войдите в систему заново.";
    case PortErrorKind::DeviceGone:
      return "Устройство " + devicePath + " не отвечает или было отключено.";
    case PortErrorKind::None:
      return "Неизвестная ошибка.";
    case PortErrorKind::Other:
      break;
  }
  // Other ends here, with the system's text for osError followed by the number itself.
  return "Системная ошибка: " + systemErrorText(osError) + " (код " + std::to_string(osError) + ").";
}

std::string openErrorText(const serial::EComPort& error, const std::string& devicePath) {
  // Only a positive WinCode is passed on; zero or a negative code becomes 0.
  const int err = error.WinCode > 0 ? error.WinCode : 0;
  // The device's group is looked up only for a permission failure, the one cause that names it.
  // Other causes get an empty string.
  const std::string group =
      error.Kind == serial::PortErrorKind::PermissionDenied ? serial::DeviceAccessGroup(devicePath) : std::string();
  return std::string(kOpenErrorHeading) + "\n" + openErrorCause(error.Kind, err, devicePath, group);
}

std::vector<std::string> lineErrorMessages(serial::TComErrors errors) {
  static const struct {
    serial::TComErrors bit;
    const char* text;
  } kMessages[] = {
      {serial::ceRxParity, "ERROR: The hardware detected a parity error."},
      {serial::ceFrame, "ERROR: The hardware detected a framing error."},
      {serial::ceOverrun, "ERROR: A charachter buffer overrun has occured."},
      {serial::ceBreak, "ERROR: The hardware detected a break condition."},
      {serial::ceIO, "ERROR: An I/O error occured during communication with the device."},
      {serial::ceMode, "ERROR: The requested mode is not supported."},
      {serial::ceRxOver, "ERROR: An input buffer overflow has occured."},
      {serial::ceTxFull, "ERROR: The output buffer is full."},
  };
  std::vector<std::string> out;
  // Messages follow the table's order; when no bit is set, the list is empty.
  for (const auto& m : kMessages) {
    if (errors & m.bit) out.emplace_back(m.text);
  }
  return out;
}

}  // namespace terva
