#include "ui/mainwnd/MainWindowResources.h"

#include <QByteArray>

#include <pugixml.hpp>

#include "ui/measure/MeasureResources.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Log.h"

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitMainWindowResources() { Q_INIT_RESOURCE(mainwnd); }

namespace velmora::ui {

bool LoadMainWindowResources(SApplication& app) {
  InitMainWindowResources();
  app.Resources().AddRoot(QStringLiteral(":/res/mainwnd"));
  // The measurement dialog opens from the window: its texts load with the window's.
  LoadMeasureResources(app);
  QByteArray xml;
  if (!app.Resources().Load(QStringLiteral("uidef:mainwnd"), xml)) {
    ToolkitLog("LoadMainWindowResources", QStringLiteral("uidef:mainwnd missing"));
    return false;
  }
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()))) {
    ToolkitLog("LoadMainWindowResources", QStringLiteral("uidef:mainwnd does not parse"));
    return false;
  }
  return app.UiDef().Load(doc.child("uidef"), app);
}

}  // namespace velmora::ui
