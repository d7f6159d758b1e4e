/*
 * Loads the graph's skin definitions: the resource is registered, read whole and parsed, and its
 * uidef element goes to the application's loader, whose answer is returned.
 */
#include "ui/controls/EqGraphSkins.h"

#include <QByteArray>
#include <QFile>

#include <pugixml.hpp>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Log.h"

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitEqGraphResources() { Q_INIT_RESOURCE(eqgraph); }

namespace velmora::ui {

bool LoadEqGraphSkins(SApplication& app) {
  InitEqGraphResources();
  const QString path = QStringLiteral(":/res/eqgraph/uidef/eqgraph.xml");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ToolkitLog("LoadEqGraphSkins", QStringLiteral("resource %1 missing").arg(path));
    return false;
  }
  const QByteArray xml = file.readAll();
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
  if (!parsed) {
    ToolkitLog("LoadEqGraphSkins", QStringLiteral("%1: %2").arg(path, QString::fromUtf8(parsed.description())));
    return false;
  }
  // XML without a uidef root still parses; child then gives an empty node, and the result is
  // whatever Load answers for it.
  return app.UiDef().Load(doc.child("uidef"), app);
}

}  // namespace velmora::ui
