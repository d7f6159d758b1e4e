// Fuzz target: the layout builder over arbitrary XML (as a host window's layout and
// as a run-time child window, the way freqstyle.xml is built), then layout, language
// switch and painting of whatever was built. Runs on the offscreen platform.
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <cstddef>
#include <cstdint>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/LayoutBuilder.h"

namespace {

// Both live until the process ends and are never destroyed: libFuzzer leaves through
// exit(), after Qt's own statics are gone, where a QApplication destructor would crash.
QApplication* g_qt = nullptr;
velmora::ui::SApplication* g_toolkit = nullptr;

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

// Fontconfig keeps its font cache for the life of the process, filled lazily by the
// first text drawn in a new face or size; that is not a leak of the builder.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qtArgc = 1;
  static char* qtArgv[] = {(*argc > 0) ? (*argv)[0] : const_cast<char*>("fuzz_layout"), nullptr};
  g_qt = new QApplication(qtArgc, qtArgv);
  qInstallMessageHandler(Quiet);
  g_toolkit = new velmora::ui::SApplication();
  g_toolkit->InitUiDef();
  g_toolkit->LoadTranslator(QStringLiteral("cn"), true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QImage canvas(96, 64, QImage::Format_ARGB32_Premultiplied);
  {
    velmora::ui::SHostWnd host(QStringLiteral("LAYOUT:FUZZ"));
    if (host.CreateFromXml(xml)) {
      if (host.layout()) host.layout()->activate();
      host.SendMessage(velmora::ui::kMsgSetLanguage);
      canvas.fill(Qt::transparent);
      QPainter painter(&canvas);
      host.render(&painter);
    }
  }
  {
    QWidget parent;
    parent.resize(200, 120);
    velmora::ui::SLayoutBuilder builder(*g_toolkit);
    if (QWidget* built = builder.BuildFromXml(xml, &parent)) {
      if (parent.layout()) parent.layout()->activate();
      if (built->layout()) built->layout()->activate();
      canvas.fill(Qt::transparent);
      QPainter painter(&canvas);
      parent.render(&painter);
    }
  }
  return 0;
}
