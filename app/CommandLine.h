#pragma once
// The program's command line: "-hide" (start in the tray) and the switches for trying
// the program without hardware and for smoke checks.

#include <QString>
#include <QStringList>

#include "VelmoraVersion.h"

namespace velmora::app {

/// The build's one version (CMake's project version); the About box shows the same.
inline constexpr const char* kProgramVersion = velmora::kVersion;

struct CommandLine {
  /// "-hide" appears somewhere in the arguments (case-sensitive substring, the way the
  /// autorun entry passes it).
  bool hide = false;
  /// A virtual box inside the process, so that the window shows a connected box.
  bool demo = false;
  /// Folder where virtual boxes (vhid sockets) are looked for; empty: the environment's.
  QString vhidDir;
  bool help = false;
  bool version = false;
  /// End with 0 right after the main window's first paint.
  bool quitAfterPaint = false;
  /// Arguments the program does not know (reported, then ignored).
  QStringList unknown;
  /// A switch that lacks its value ("--vhid" at the end); the program then ends.
  QString error;
};

/// Parses the arguments after the program name.
[[nodiscard]] CommandLine ParseCommandLine(const QStringList& arguments);

/// The text of --help.
[[nodiscard]] QString UsageText();

}  // namespace velmora::app
