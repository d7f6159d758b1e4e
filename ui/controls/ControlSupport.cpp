/*
 * Looks up skins in the running application's pool and supplies theme colours for controls painted
 * without one. Each colour function asks the theme again on every call and keeps no copy here.
 */
#include "ui/controls/ControlSupport.h"

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Look.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

ISkinObj* FindNamedSkin(const QString& name) {
  SApplication* app = SApplication::Instance();
  if (app == nullptr || name.isEmpty()) return nullptr;
  return app->Skins().Get(name.trimmed());
}

bool ParsePositionFraction(const QString& value, float& out) {
  float v = 0.0f;
  // Parsing goes into v, so a refused value such as 10.5 leaves out untouched; exactly 10 or -10
  // passes.
  if (!ParseFloatAttribute(value, v) || v < -kMaxPositionFraction || v > kMaxPositionFraction) return false;
  out = v;
  return true;
}

namespace panel {
QColor Background() { return ThemeColor("control_bkgnd"); }
QColor Panel() { return ThemeColor("control_face"); }
QColor PanelRaised() { return ThemeColor("control_raised"); }
QColor Grid() { return ThemeColor("grid"); }
QColor Text() { return ThemeColor("text"); }
QColor TextDim() { return ThemeColor("control_text_dim"); }
QColor Accent() { return ThemeColor("control_accent"); }
QColor AccentHot() { return ThemeColor("control_accent_hot"); }
QColor Thumb() { return ThemeColor("control_thumb"); }
}  // namespace panel

}  // namespace velmora::ui
