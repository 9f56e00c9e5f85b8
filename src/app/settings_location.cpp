/*
 * Picks the settings file's path: the executable's folder when it passes exeDirUsable, otherwise a
 * terva-rfid folder under XDG_CONFIG_HOME or HOME/.config, created on the way. The one-argument
 * form reads both variables from the environment and hands them to the three-argument form.
 */
#include "app/settings_location.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace terva::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "settings.ini";
constexpr const char* kAppFolder = "terva-rfid";

bool writable(const fs::path& p) {
#ifndef _WIN32
  return ::access(p.c_str(), W_OK) == 0;
#else
  std::error_code ec;
  const auto perms = fs::status(p, ec).permissions();
  return !ec && (perms & fs::perms::owner_write) != fs::perms::none;
#endif
}

// The folders that hold the programs of the whole system: an installed
// program never writes there, not even when root runs it.
bool systemProgramFolder(const fs::path& dir) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(dir, ec);
  // weakly_canonical resolves links and "..", so /opt/x/../../usr/bin still counts as /usr; on
  // error the path is compared as given.
  const fs::path p = ec ? dir : real;
  for (const char* top : {"/usr", "/bin", "/sbin", "/lib", "/lib64"}) {
    const fs::path t(top);
    // std::mismatch compares whole components, so /usr matches /usr/lib but not /usrlocal;
    // reaching t.end() means the whole top folder prefixes p.
    auto [end, it] = std::mismatch(t.begin(), t.end(), p.begin(), p.end());
    if (end == t.end()) return true;
  }
  return false;
}

bool exeDirUsable(const fs::path& exeDir) {
  std::error_code ec;
  if (exeDir.empty() || !fs::is_directory(exeDir, ec) || !writable(exeDir)) return false;
  if (systemProgramFolder(exeDir)) return false;
  const fs::path file = exeDir / kFileName;
  // A missing file is accepted because the folder is writable; an existing one, or a link seen
  // through symlink_status, must be writable itself.
  return !fs::exists(fs::symlink_status(file, ec)) || writable(file);
}

std::string_view env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

}  // namespace

fs::path settingsFilePath(const fs::path& exeDir, std::string_view xdgConfigHome, std::string_view home) {
  if (exeDirUsable(exeDir)) return exeDir / kFileName;
  fs::path folder;
  // A relative XDG_CONFIG_HOME is not valid and is ignored.
  if (!xdgConfigHome.empty() && fs::path(xdgConfigHome).is_absolute()) {
    folder = fs::path(xdgConfigHome) / kAppFolder;
  } else if (!home.empty()) {
    folder = fs::path(home) / ".config" / kAppFolder;
  } else {
    return exeDir / kFileName;
  }
  std::error_code ec;
  // The path is returned even when the folder could not be made.
  fs::create_directories(folder, ec);
  return folder / kFileName;
}

fs::path settingsFilePath(const fs::path& exeDir) {
  return settingsFilePath(exeDir, env("XDG_CONFIG_HOME"), env("HOME"));
}

}  // namespace terva::app
