/*
 * Turns the argument list, without the program name, into a CommandLine in one pass and holds the
 * help text. Problems are recorded in the result and parsing goes on, so the caller has to look at
 * error and unknown itself.
 */
#include "app/CommandLine.h"

namespace velmora::app {

CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine line;
  line.hide = arguments.join(QLatin1Char(' ')).contains(QLatin1String("-hide"));
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    if (arg == QLatin1String("--demo")) {
      line.demo = true;
    } else if (arg == QLatin1String("--vhid")) {
      // A missing or empty folder sets error and consumes nothing, so an empty argument is met
      // again on the next turn and lands in unknown.
      if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
        line.error = QStringLiteral("--vhid needs a folder");
      } else {
        line.vhidDir = arguments[++i];
      }
    } else if (arg.startsWith(QLatin1String("--vhid="))) {
      // "--vhid=" is 7 characters long, so "--vhid=/tmp/v" leaves "/tmp/v".
      line.vhidDir = arg.mid(7);
      if (line.vhidDir.isEmpty()) line.error = QStringLiteral("--vhid needs a folder");
    } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      line.help = true;
    } else if (arg == QLatin1String("--version")) {
      line.version = true;
    } else if (arg == QLatin1String("--quit-after-paint")) {
      line.quitAfterPaint = true;
    } else if (!arg.contains(QLatin1String("-hide"))) {
      line.unknown << arg;
    }
  }
  return line;
}

QString UsageText() {
  return QStringLiteral(
      "Usage: velmora [-hide] [--demo] [--vhid DIR] [--quit-after-paint]\n"
      "Tunes the six-channel car-audio DSP box.\n"
      "\n"
      "  -hide               start hidden in the notification area\n"
      "  --demo              connect to a virtual box inside the program (no hardware)\n"
      "  --vhid DIR          look for virtual boxes (velmora-boxsim) in DIR\n"
      "  --quit-after-paint  end right after the main window is first painted\n"
      "  --version           print the version and end\n"
      "  --help              print this text and end\n");
}

}  // namespace velmora::app
