// Screenshots of the About box in English and in Chinese, built from the program's own
// layout XML_ABOUT (the shell's resources).

#include <QTest>

#include "tools/screenshots/Shots.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/HostDialog.h"

// Outside any namespace, as Q_INIT_RESOURCE requires: the shell's resources live in
// its static library.
static void InitShellResources() { Q_INIT_RESOURCE(app); }

namespace velmora::screenshots {
namespace {

QImage RenderAbout(ui::SApplication& app, int language) {
  static const bool ready = [&app] {
    InitShellResources();
    app.Resources().AddRoot(QStringLiteral(":/res/app"));
    return app.InitUiDef(QStringLiteral("uidef:xml_shell"));
  }();
  if (!ready) return {};
  (void)app.LoadTranslator(language == 0 ? QStringLiteral("cn") : QStringLiteral("en"), true);
  ui::SHostDialog about(QStringLiteral("LAYOUT:XML_ABOUT"), nullptr, &app);
  if (!about.Create()) return {};
  about.show();
  (void)QTest::qWaitForWindowExposed(&about);
  return about.grab().toImage();
}

}  // namespace

void AddAboutShots(std::vector<Shot>& shots) {
  shots.push_back({QStringLiteral("about"), [](ui::SApplication& app) { return RenderAbout(app, 1); }});
  shots.push_back({QStringLiteral("about_cn"), [](ui::SApplication& app) { return RenderAbout(app, 0); }});
}

}  // namespace velmora::screenshots
