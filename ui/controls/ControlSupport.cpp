#include "ui/controls/ControlSupport.h"

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

ISkinObj* FindNamedSkin(const QString& name) {
  SApplication* app = SApplication::Instance();
  if (app == nullptr || name.isEmpty()) return nullptr;
  return app->Skins().Get(name.trimmed());
}

}  // namespace velmora::ui
