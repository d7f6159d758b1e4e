/*
 * Reads and changes the one entry that starts the program at login. Toggle asks IsRegistered
 * afresh each time and then calls Register or Unregister; nothing but the program path is kept
 * between calls. On XDG desktops a check passes the file's text through ExecValue,
 * RegisteredProgram and UnescapeQuotedArgument before comparing paths. These steps undo the layers
 * that ExecFor and Register put on, so the writing and reading sides must change together. On
 * Windows the same quoted form goes into the registry without the escaping.
 */
#include "app/Autorun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

#include "ui/toolkit/Log.h"

namespace velmora::app {

namespace {

QString EntryFileName() { return QString::fromLatin1(CAutorun::kEntryName) + QStringLiteral(".desktop"); }

#ifndef Q_OS_WIN  // the autostart files are the XDG desktops'
QString ReadText(const QString& path) {
  QFile file(path);
  // A missing or unreadable file reads as empty text, which gives an empty Exec value and so
  // counts as not registered.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}
#endif

// Undoes the escapes of a quoted Exec argument ("\\$" -> "$") and the doubled "%".
QString UnescapeQuotedArgument(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\\') && i + 1 < text.size()) {
      out += text[++i];
    } else if (c == QLatin1Char('%') && i + 1 < text.size() && text[i + 1] == QLatin1Char('%')) {
      out += c;
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// A path that would change what the Exec line runs, or break the file's lines.
bool IsSafeProgramPath(const QString& path) {
  // RegisteredProgram finds the path by its first and last double quote, so a quote inside the
  // path would make the entry read back as another program.
  return !path.isEmpty() && !path.contains(QLatin1Char('"')) && !path.contains(QLatin1Char('\n')) &&
         !path.contains(QLatin1Char('\r'));
}

#ifdef Q_OS_WIN
constexpr char kRunKeyUser[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunKeyMachine[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

bool RunKeyStarts(const char* key, const QString& programPath) {
  // Registry64Format picks the 64-bit view here as it does in Register, so a 32-bit build looks at
  // the same key as a 64-bit one.
  QSettings run(QString::fromLatin1(key), QSettings::Registry64Format);
  const QString value = run.value(QString::fromLatin1(CAutorun::kEntryName)).toString();
  if (value.isEmpty() || value.size() > 260) return false;
  // Both sides are brought to native separators, since Register writes backslashes while the
  // program path may hold forward slashes.
  return QDir::toNativeSeparators(CAutorun::RegisteredProgram(value))
             .compare(QDir::toNativeSeparators(programPath), Qt::CaseInsensitive) == 0;
}
#endif

}  // namespace

CAutorun::CAutorun(QString programPath) : m_programPath(std::move(programPath)) {}

QString CAutorun::UserEntryPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/autostart/") + EntryFileName();
}

QStringList CAutorun::SystemEntryPaths() {
  QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
  QStringList out;
  for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (QDir::isAbsolutePath(dir)) out << dir + QStringLiteral("/autostart/") + EntryFileName();
  }
  return out;
}

QString CAutorun::RegisteredProgram(const QString& entryText) {
  QString text = entryText;
  // An entry without quotes keeps its arguments: /opt/v/velmora -hide stays whole and so does not
  // equal /opt/v/velmora.
  const qsizetype lastQuote = text.lastIndexOf(QLatin1Char('"'));
  if (lastQuote >= 2) text.truncate(lastQuote);
  if (!text.isEmpty()) {
    const qsizetype firstQuote = text.indexOf(QLatin1Char('"'));
    if (firstQuote >= 0) text = text.mid(firstQuote + 1);
  }
  return text;
}

QString CAutorun::ExecValue(const QString& desktopFileText) {
  bool inEntry = false;
  const QStringList lines = desktopFileText.split(QLatin1Char('\n'));
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('['))) {
      inEntry = trimmed == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Exec")) continue;
    // The value's own escapes (\s, \n, \t, \r, \\); quoted-argument escapes stay.
    const QString raw = line.mid(eq + 1).trimmed();
    QString value;
    // Escapes are taken in pairs from left to right, so a doubled backslash before s gives a
    // backslash and an s, not a space. Line-break escapes are dropped, and an unknown pair such as
    // \$ keeps its backslash for UnescapeQuotedArgument.
    for (qsizetype i = 0; i < raw.size(); ++i) {
      if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size()) {
        const QChar next = raw[i + 1];
        if (next == QLatin1Char('s')) { value += QLatin1Char(' '); ++i; continue; }
        if (next == QLatin1Char('t')) { value += QLatin1Char('\t'); ++i; continue; }
        if (next == QLatin1Char('n') || next == QLatin1Char('r')) { ++i; continue; }
        if (next == QLatin1Char('\\')) { value += QLatin1Char('\\'); ++i; continue; }
      }
      value += raw[i];
    }
    return value;
  }
  return {};
}

QString CAutorun::ExecFor(const QString& programPath) {
  QString quoted;
  for (const QChar c : programPath) {
    // A double quote gets no escape here; Register turns such a path away before it calls this.
    if (c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) quoted += QLatin1Char('\\');
    if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
    quoted += c;
  }
  return QStringLiteral("\"%1\" -hide").arg(quoted);
}

bool CAutorun::ExecStartsProgram(const QString& execValue, const QString& programPath) {
  if (execValue.isEmpty() || programPath.isEmpty()) return false;
  // For /opt/a$b the file holds "/opt/a\\$b" -hide; ExecValue makes that "/opt/a\$b" -hide, the
  // quotes and the argument are cut off here, and unescaping gives /opt/a$b again.
  const QString program = UnescapeQuotedArgument(RegisteredProgram(execValue));
  return program.compare(programPath, Qt::CaseInsensitive) == 0;
}

bool CAutorun::IsRegistered() const {
#ifdef Q_OS_WIN
  return RunKeyStarts(kRunKeyUser, m_programPath) || RunKeyStarts(kRunKeyMachine, m_programPath);
#else
  if (ExecStartsProgram(ExecValue(ReadText(UserEntryPath())), m_programPath)) return true;
  for (const QString& path : SystemEntryPaths()) {
    if (ExecStartsProgram(ExecValue(ReadText(path)), m_programPath)) return true;
  }
  return false;
#endif
}

bool CAutorun::Toggle() { return IsRegistered() ? Unregister() : Register(); }

bool CAutorun::Register() {
  if (!IsSafeProgramPath(m_programPath)) {
    ui::ToolkitLog("CAutorun::Register",
                   QStringLiteral("program path %1 cannot stand in an autostart entry").arg(m_programPath));
    return false;
  }
#ifdef Q_OS_WIN
  QSettings run(QString::fromLatin1(kRunKeyUser), QSettings::Registry64Format);
  run.setValue(QString::fromLatin1(kEntryName),
               QStringLiteral("\"%1\" -hide").arg(QDir::toNativeSeparators(m_programPath)));
  // setValue may only fill the cache of QSettings; sync writes it out, so the status tells about
  // the write only after this call.
  run.sync();
  return run.status() == QSettings::NoError;
#else
  const QString path = UserEntryPath();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  // QSaveFile writes to a temporary file and replaces the target in commit, so a failed write
  // leaves the earlier entry whole. It does not create folders, hence mkpath first.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QTextStream out(&file);
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=Velmora\n"
      << "Exec=" << QString(ExecFor(m_programPath)).replace(QLatin1Char('\\'), QStringLiteral("\\\\")) << "\n"
      << "X-GNOME-Autostart-enabled=true\n";
  // The text stream has its own buffer; without this flush, commit could put an incomplete file in
  // place.
  out.flush();
  return file.commit();
#endif
}

bool CAutorun::Unregister() {
#ifdef Q_OS_WIN
  QSettings run(QString::fromLatin1(kRunKeyUser), QSettings::Registry64Format);
  // Without a value of the user's own there is nothing to change, even when the machine's key
  // starts the program.
  if (!run.contains(QString::fromLatin1(kEntryName))) return false;
  run.remove(QString::fromLatin1(kEntryName));
  run.sync();
  return run.status() == QSettings::NoError;
#else
  // Only the user's own entry can go; one in a system folder keeps the item checked.
  const QString path = UserEntryPath();
  return QFile::exists(path) && QFile::remove(path);
#endif
}

}  // namespace velmora::app
