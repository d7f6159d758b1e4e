#pragma once
// CAutorun: starting the program hidden when the user logs in. Linux and other XDG
// desktops: the autostart file ZazIrudi.desktop whose Exec line is "<path>" -hide, in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart); a file of that name in a
// system folder ($XDG_CONFIG_DIRS, default /etc/xdg) counts as registered too but is
// never changed. Windows: the value "ZazIrudi" of the current user's Run key (then the
// local machine's).

#include <QString>

namespace velmora::app {

class CAutorun {
 public:
  static constexpr char kEntryName[] = "ZazIrudi";

  /// programPath: the program's full path, as the entry starts it.
  explicit CAutorun(QString programPath);

  /// True when an entry starts this program (the path compared without regard to case).
  [[nodiscard]] bool IsRegistered() const;
  /// Registers when not registered, else removes the user's entry. False when nothing
  /// could be changed (the state then stays as it was).
  bool Toggle();

  [[nodiscard]] const QString& ProgramPath() const { return m_programPath; }

  /// The user's autostart file (XDG desktops).
  [[nodiscard]] static QString UserEntryPath();
  /// The system autostart files, in search order (XDG desktops).
  [[nodiscard]] static QStringList SystemEntryPaths();

  /// The program an entry text names: when its last double quote stands at the third
  /// character or later, the text is cut there; then, when it still holds a double
  /// quote, only what follows the first one is kept ("\"/opt/v/velmora\" -hide" ->
  /// "/opt/v/velmora").
  [[nodiscard]] static QString RegisteredProgram(const QString& entryText);
  /// The Exec value of a desktop entry's [Desktop Entry] group; empty when none.
  [[nodiscard]] static QString ExecValue(const QString& desktopFileText);
  /// The Exec value that starts programPath hidden: "\"<path>\" -hide", with the
  /// characters a quoted Exec argument must escape escaped.
  [[nodiscard]] static QString ExecFor(const QString& programPath);
  /// True when the Exec value starts programPath (case-insensitive comparison).
  [[nodiscard]] static bool ExecStartsProgram(const QString& execValue, const QString& programPath);

 private:
  bool Register();
  bool Unregister();

  QString m_programPath;
};

}  // namespace velmora::app
