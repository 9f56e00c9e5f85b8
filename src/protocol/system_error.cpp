/*
 * Maps an errno value to a fixed Russian text by a linear search of a small table, falling back to
 * a numbered generic text when none matches. Entries for errors that not every platform defines
 * are compiled in only where their macro exists.
 */
#include "protocol/system_error.h"

#include <cerrno>

namespace terva {

namespace {

// One table row: an errno value and its text, which lives in static storage.
struct ErrorText {
  int error;
  const char* text;
};

// The errors of files, folders and devices a user can run into.
constexpr ErrorText kTexts[] = {
    {EPERM, "Операция не разрешена"},
    {ENOENT, "Нет такого файла или каталога"},
    {EIO, "Ошибка ввода-вывода"},
    {ENXIO, "Нет такого устройства или адреса"},
    {EBADF, "Неверный дескриптор файла"},
    {EAGAIN, "Ресурс временно недоступен"},
    {ENOMEM, "Недостаточно памяти"},
    {EACCES, "Отказано в доступе"},
    {EBUSY, "Устройство или ресурс занято"},
    {EEXIST, "Файл уже существует"},
    {EXDEV, "Перемещение между разными файловыми системами невозможно"},
    {ENODEV, "Нет такого устройства"},
    {ENOTDIR, "Это не каталог"},
    {EISDIR, "Это каталог"},
    {EINVAL, "Недопустимый аргумент"},
    {ENFILE, "Слишком много открытых файлов в системе"},
    {EMFILE, "Слишком много открытых файлов"},
    {ENOTTY, "Неподходящая операция для устройства"},
    {ETXTBSY, "Файл занят"},
    {EFBIG, "Файл слишком велик"},
    {ENOSPC, "Нет свободного места на устройстве"},
    {EROFS, "Файловая система доступна только для чтения"},
    {EMLINK, "Слишком много ссылок"},
    {EPIPE, "Канал закрыт"},
    {ENAMETOOLONG, "Слишком длинное имя файла"},
    {ENOTEMPTY, "Каталог не пуст"},
    {ELOOP, "Слишком много уровней символьных ссылок"},
    {EINTR, "Операция прервана"},
    {ETIMEDOUT, "Время ожидания истекло"},
    {EOVERFLOW, "Значение слишком велико"},
    {ENOTSUP, "Операция не поддерживается"},
#ifdef EDQUOT
    {EDQUOT, "Превышена дисковая квота"},
#endif
#ifdef ESTALE
    {ESTALE, "Устаревший дескриптор файла (сетевая файловая система)"},
#endif
#ifdef ENOLCK
    {ENOLCK, "Нет свободных блокировок"},
#endif
};

}  // namespace

// Scans the rows in order and returns the first match; zero or any unlisted value falls through to
// the generic text.
std::string systemErrorText(int error) {
  for (const ErrorText& t : kTexts) {
    if (t.error == error) return t.text;
  }
  // For example, 999 gives "Системная ошибка №999"; a negative number prints with its minus sign.
  return "Системная ошибка №" + std::to_string(error);
}

}  // namespace terva
