#include "ui/controls/ControlSupport.h"

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

bool ParseIntAttribute(const QString& value, int& out) {
  bool ok = false;
  const int parsed = value.trimmed().toInt(&ok, 0);
  if (ok) out = parsed;
  return ok;
}

bool ParseFloatAttribute(const QString& value, float& out) {
  bool ok = false;
  const float parsed = value.trimmed().toFloat(&ok);
  if (ok) out = parsed;
  return ok;
}

ISkinObj* FindNamedSkin(const QString& name) {
  SApplication* app = SApplication::Instance();
  if (app == nullptr || name.isEmpty()) return nullptr;
  return app->Skins().Get(name.trimmed());
}

}  // namespace velmora::ui
