#pragma once
// The program's folders and files: the program folder (caedata.dat, freqstyle.xml
// beside the program) and the per-user data folder "RozUvavuRaduru" that holds the
// settings file config_4x6_31.ini.

#include <string>

namespace velmora {

inline constexpr char kDataFolderName[] = "RozUvavuRaduru";
inline constexpr char kSettingsFileName[] = "config_4x6_31.ini";
inline constexpr char kCaeDataFileName[] = "caedata.dat";
inline constexpr char kFreqStyleFileName[] = "freqstyle.xml";

struct AppPaths {
  /// Folder of the program file, without a trailing separator; empty when unknown.
  std::string programFolder;
  /// Per-user data folder; empty when the system names no per-user data location.
  std::string dataFolder;
  /// Empty when dataFolder is empty: the settings then live in memory only and every
  /// save reports failure (rather than writing beside the file-system root).
  std::string settingsPath;
  /// Empty when programFolder is empty (the tuning defaults then apply).
  std::string caedataPath;
  std::string freqStylePath;

  /// Paths for a program file and a per-user data base folder (the folder that gets
  /// "RozUvavuRaduru"). Creates the data folder when it does not exist, the base too
  /// if needed; a folder that cannot be created leaves the paths as they are (saves
  /// then fail and say so).
  [[nodiscard]] static AppPaths Compute(const std::string& programFile,
                                        const std::string& dataBase);
  /// The same paths without creating anything: for commands that only read, and for
  /// those that create the data folder just before they write into it.
  [[nodiscard]] static AppPaths Locate(const std::string& programFile,
                                       const std::string& dataBase);

  /// Compute for the running program and the current user. programFile empty: the
  /// program's own file (Linux: /proc/self/exe).
  [[nodiscard]] static AppPaths ForCurrentUser(const std::string& programFile = {});
  /// Locate for the running program and the current user.
  [[nodiscard]] static AppPaths LocateForCurrentUser(const std::string& programFile = {});

  /// Creates the data folder (and its base, private to the user, when that is missing
  /// too). True when the folder exists afterwards; false when there is none to create.
  [[nodiscard]] bool CreateDataFolder() const;
};

/// The running program's file, or empty when the system does not say.
[[nodiscard]] std::string CurrentProgramFile();

/// The per-user data base folder: Linux and other Unix systems $XDG_DATA_HOME when it
/// is an absolute path, else $HOME/.local/share (home from the password database when
/// HOME is unset); Windows %LOCALAPPDATA%; macOS ~/Library/Application Support.
/// Empty when none is known.
[[nodiscard]] std::string UserDataBase();

}  // namespace velmora
