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

/// The instrument-panel colours the controls paint with when no skin is given.
namespace panel {
inline const QColor kBackground{0x1b, 0x23, 0x2b};
inline const QColor kPanel{0x25, 0x31, 0x3c};
inline const QColor kPanelRaised{0x2f, 0x3d, 0x4a};
inline const QColor kGrid{0x2a, 0x3b, 0x49};
inline const QColor kText{0xcc, 0xcc, 0xcc};
inline const QColor kTextDim{0x8a, 0x96, 0xa0};
inline const QColor kAccent{0x46, 0xa6, 0xc8};
inline const QColor kAccentHot{0x6c, 0xc4, 0xe2};
inline const QColor kThumb{0xd9, 0xde, 0xe3};
}  // namespace panel

}  // namespace velmora::ui
