#include "settings/AppPaths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <pwd.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#include <windows.h>

#include <iterator>
#endif

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

#if defined(__unix__) || defined(__APPLE__)
std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  // getpwuid hands out static storage that a later call may overwrite, so pw_dir is copied into
  // the returned string at once.
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return {};
}
#endif

// The folder part of a file path: everything before the last separator.
std::string FolderOf(const std::string& file) {
#ifdef _WIN32
  const std::size_t cut = file.find_last_of("\\/");
#else
  const std::size_t cut = file.find_last_of('/');
#endif
  // "/opt/v/velmora" gives "/opt/v"; a bare "velmora" gives an empty string, which callers treat
  // as an unknown folder.
  return cut == std::string::npos ? std::string() : file.substr(0, cut);
}

bool EnsureFolder(const std::string& base, const std::string& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (!fs::is_directory(base, ec)) {
    // A fresh account may not have its data base folder yet (~/.local/share).
    fs::create_directories(base, ec);
#if defined(__unix__) || defined(__APPLE__)
    // Only a base created here gets the owner-only mode; one that already existed keeps the
    // permissions it has.
    if (!ec) fs::permissions(base, fs::perms::owner_all, fs::perm_options::replace, ec);
#endif
  }
  fs::create_directory(folder, ec);
  // The disk decides, not the error of the call above: a folder that another process made in the
  // meantime also counts as success.
  return fs::is_directory(folder, ec);
}

}  // namespace

std::string CurrentProgramFile() {
#ifdef __linux__
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
#elif defined(_WIN32)
  wchar_t name[32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, name, static_cast<DWORD>(std::size(name)));
  if (length == 0 || length >= std::size(name)) return {};
  return fs::path(std::wstring(name, length)).string();
#else
  return {};
#endif
}

std::string UserDataBase() {
#if defined(_WIN32)
  return Env("LOCALAPPDATA");
#elif defined(__APPLE__)
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/Library/Application Support";
#else
  const std::string xdg = Env("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.front() == '/') return xdg;  // relative values are to be ignored
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.local/share";
#endif
}

AppPaths AppPaths::Compute(const std::string& programFile, const std::string& dataBase) {
  AppPaths paths = Locate(programFile, dataBase);
  (void)paths.CreateDataFolder();  // a folder that cannot be made shows when saving
  return paths;
}

AppPaths AppPaths::Locate(const std::string& programFile, const std::string& dataBase) {
#ifdef _WIN32
  const char sep = '\\';
#else
  const char sep = '/';
#endif
  AppPaths paths;
  paths.programFolder = FolderOf(programFile);
  // Without this check an empty folder plus the separator would name a file in the root,
  // "/caedata.dat".
  if (!paths.programFolder.empty()) {
    paths.caedataPath = paths.programFolder + sep + kCaeDataFileName;
    paths.freqStylePath = paths.programFolder + sep + kFreqStyleFileName;
  }
  if (!dataBase.empty()) {
    paths.dataFolder = dataBase + sep + kDataFolderName;
    paths.settingsPath = paths.dataFolder + sep + kSettingsFileName;
  }
  return paths;
}

AppPaths AppPaths::ForCurrentUser(const std::string& programFile) {
  return Compute(programFile.empty() ? CurrentProgramFile() : programFile, UserDataBase());
}

AppPaths AppPaths::LocateForCurrentUser(const std::string& programFile) {
  return Locate(programFile.empty() ? CurrentProgramFile() : programFile, UserDataBase());
}

bool AppPaths::CreateDataFolder() const {
  if (dataFolder.empty()) return false;
  // FolderOf undoes the join made in Locate and so gives back the base folder.
  return EnsureFolder(FolderOf(dataFolder), dataFolder);
}

}  // namespace velmora
