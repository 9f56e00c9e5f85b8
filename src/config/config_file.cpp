/*
 * Builds and checks configuration files. To build one, the version "01" is put in front of the
 * record's hex text, the MD5 digest of that text goes in front of both, and the whole hex string
 * is turned into bytes. parseConfigFile reverses this, checking size, then digest, then version.
 * readConfigFile and writeConfigFile wrap it with file access and turn system errors into message
 * text.
 */
#include "config/config_file.h"

#include "protocol/whole_file.h"

#include "protocol/hextext.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace terva::config {

namespace {
std::string md5Hex(const std::string& text) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Md5);
  // Both sides of the digest check go through bytesToHex, so the hash is compared as text in the
  // same form.
  return bytesToHex(std::string_view(digest.constData(), static_cast<std::size_t>(digest.size())));
}
}  // namespace

QByteArray buildConfigFile(std::string_view recordHex) {
  // The digest covers the hex text t, not raw bytes, so parseConfigFile must turn the bytes after
  // the digest back into hex before hashing.
  const std::string t = "01" + std::string(recordHex);
  const std::string bytes = hexToBytes(md5Hex(t) + t);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

ConfigFileContents parseConfigFile(const QByteArray& bytes) {
  ConfigFileContents out;
  if (static_cast<std::size_t>(bytes.size()) < kMinConfigFileBytes) {
    out.error = std::string(kBadFileText);
    return out;
  }
  const std::string_view all(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  // The first 16 bytes are the stored MD5; everything after them is the hashed, versioned record.
  const std::string digest = bytesToHex(all.substr(0, 16));
  const std::string t = bytesToHex(all.substr(16));
  if (md5Hex(t) != digest) {
    out.error = std::string(kBadDigestText);
    return out;
  }
  if (t.compare(0, 2, "01") != 0) {
    out.error = std::string(kBadVersionText);
    return out;
  }
  // Dropping the two version digits leaves the record hex for ParseConfigItems.
  out.recordHex = t.substr(2);
  return out;
}

ConfigFileContents readConfigFile(const QString& path) {
  const QFileInfo info(path);
  // A missing path passes this check, so readWholeFile reports the system's own error. A directory
  // or an oversized file is refused as a bad file before it is read.
  if (info.exists() && (!info.isFile() || info.size() > kMaxConfigFileBytes)) return {std::string(kBadFileText), {}};
  // A file that cannot be opened or read is the system's business: its error, in Russian.
  const FileContents file =
      readWholeFile(QFile::encodeName(path).toStdString(), static_cast<std::size_t>(kMaxConfigFileBytes));
  if (file.error) return {fileErrorText(*file.error), {}};
  if (file.tooLarge) return {std::string(kBadFileText), {}};  // it grew meanwhile
  return parseConfigFile(QByteArray(file.data.data(), static_cast<qsizetype>(file.data.size())));
}

std::optional<std::string> writeConfigFile(const QString& path, const QByteArray& bytes) {
  const std::string_view data(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (const auto error = replaceFile(QFile::encodeName(path).toStdString(), data)) return fileErrorText(*error);
  return std::nullopt;
}

}  // namespace terva::config
