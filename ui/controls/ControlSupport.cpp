/*
 * Looks skins up in the running application's pool and range-checks position fractions.
 */
#include "ui/controls/ControlSupport.h"

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

ISkinObj* FindNamedSkin(const QString& name) {
  SApplication* app = SApplication::Instance();
  if (app == nullptr || name.isEmpty()) return nullptr;
  return app->Skins().Get(name.trimmed());
}

bool ParsePositionFraction(const QString& value, float& out) {
  float v = 0.0f;
  // out is written only after every check, so a refused 10.5 leaves the old position standing.
  if (!ParseFloatAttribute(value, v) || v < -kMaxPositionFraction || v > kMaxPositionFraction) return false;
  out = v;
  return true;
}

}  // namespace velmora::ui
