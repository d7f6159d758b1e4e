#pragma once
// Small helpers shared by the program's controls: skin lookup and the colours the
// controls fall back to when a layout gives them no skin. Attribute parsing is the
// toolkit's (AttrParse.h).

#include <QColor>
#include <QString>

#include "ui/toolkit/AttrParse.h"

class QPainter;
class QRect;

namespace velmora::ui {

class ISkinObj;

/// Largest position a thumb's xFloat/yFloat may give, as a fraction of its parent: a
/// thumb ten windows away is no layout, and the pixel arithmetic stays far from the
/// int range.
inline constexpr float kMaxPositionFraction = 10.0f;

/// A position fraction (xFloat, yFloat): a finite number within +-10; anything else is
/// refused and out keeps its value.
[[nodiscard]] bool ParsePositionFraction(const QString& value, float& out);

/// The skin of that name in the application's skin pool; null without an application,
/// for an empty name or an unknown skin.
[[nodiscard]] ISkinObj* FindNamedSkin(const QString& name);

/// The instrument-panel colours the controls paint with when no skin is given: the
/// uidef's colours (control_bkgnd, control_face, control_raised, grid, text,
/// control_text_dim, control_accent, control_accent_hot, control_thumb).
namespace panel {
[[nodiscard]] QColor Background();
[[nodiscard]] QColor Panel();
[[nodiscard]] QColor PanelRaised();
[[nodiscard]] QColor Grid();
[[nodiscard]] QColor Text();
[[nodiscard]] QColor TextDim();
[[nodiscard]] QColor Accent();
[[nodiscard]] QColor AccentHot();
[[nodiscard]] QColor Thumb();
}  // namespace panel

}  // namespace velmora::ui
