// Fuzz target: freqstyle.xml through the main window's own path. The EQ panel reads
// the file beside the program, parses it and builds it into the range-label row; here
// every input is that file. The row is then laid out, switched to the other language
// and painted. Runs on the offscreen platform.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <string>

#include "effect/EffectController.h"
#include "effect/TuningValues.h"
#include "ui/mainwnd/ControlBindings.h"
#include "ui/mainwnd/EqPanel.h"
#include "ui/mainwnd/MainControls.h"
#include "ui/mainwnd/PanelHost.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/StdControls.h"

namespace {

// Live until the process ends (see fuzz_layout.cpp: libFuzzer leaves through exit()).
QApplication* g_qt = nullptr;
velmora::ui::SApplication* g_toolkit = nullptr;
velmora::CEffectController* g_controller = nullptr;
std::string* g_path = nullptr;

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

class CQuietHost final : public velmora::ui::IPanelHost {
 public:
  void ShowChangesNow() override {}
  void CheckGainAlert(int) override {}
  [[nodiscard]] bool IsRefreshing() const override { return false; }
  int RunPopupMenu(const QString&, QWidget*) override { return 0; }
};

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qtArgc = 1;
  static char* qtArgv[] = {(*argc > 0) ? (*argv)[0] : const_cast<char*>("fuzz_freqstyle"), nullptr};
  g_qt = new QApplication(qtArgc, qtArgv);
  qInstallMessageHandler(Quiet);
  g_toolkit = new velmora::ui::SApplication();
  g_toolkit->InitUiDef();
  g_toolkit->LoadTranslator(QStringLiteral("cn"), true);
  g_controller = new velmora::CEffectController();
  g_path = new std::string(QDir::temp().filePath(QStringLiteral("fuzz_freqstyle_%1.xml")
                                                     .arg(QCoreApplication::applicationPid()))
                               .toStdString());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    QFile file(QString::fromStdString(*g_path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  velmora::ui::SHostWnd host(QStringLiteral("LAYOUT:FUZZ"));
  host.resize(400, 60);
  auto* row = new velmora::ui::SWindowCtrl(&host);
  row->resize(400, 40);
  velmora::ui::CMainControls controls;
  controls.bandFreqRow = row;
  CQuietHost panelHost;
  velmora::TuningValues tuning;
  tuning.showFreqId = 0;
  int refreshing = 0;
  velmora::ui::CControlBindings bindings(*g_controller, refreshing);
  velmora::ui::CEqPanel panel(*g_controller, controls, panelHost, tuning, bindings);
  panel.Init(*g_path);
  if (row->layout()) row->layout()->activate();
  host.SendMessage(velmora::ui::kMsgSetLanguage);
  QImage canvas(96, 32, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  row->render(&painter);
  return 0;
}
