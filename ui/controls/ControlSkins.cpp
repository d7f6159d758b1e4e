/*
 * Reads the controls' skin definitions from the compiled-in XML, parses them in memory and passes
 * the uidef element to the application's loader.
 */
#include "ui/controls/ControlSkins.h"

#include <QByteArray>
#include <QFile>

#include <pugixml.hpp>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Log.h"

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitControlResourcesForSkins() { Q_INIT_RESOURCE(controls); }

namespace velmora::ui {

bool LoadControlSkins(SApplication& app) {
  // Must come before the open: resources linked from a static library are found only once their
  // initialiser has run. Running it again is harmless.
  InitControlResourcesForSkins();
  QFile file(QStringLiteral(":/res/controls/skins.xml"));
  if (!file.open(QIODevice::ReadOnly)) {
    ToolkitLog("LoadControlSkins", QStringLiteral("resource :/res/controls/skins.xml missing"));
    return false;
  }
  const QByteArray xml = file.readAll();
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
  if (!parsed) {
    ToolkitLog("LoadControlSkins", QStringLiteral("skins.xml: %1").arg(QString::fromUtf8(parsed.description())));
    return false;
  }
  return app.UiDef().Load(doc.child("uidef"), app);
}

}  // namespace velmora::ui
