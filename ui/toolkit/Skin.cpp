/*
 * Turns named, attribute-configured skins into painted backgrounds and keeps them in a pool looked
 * up by name. A skin is filled through SetAttribute, where each concrete class tries its own keys
 * first and passes the rest to the base, which takes the name. Draw then maps a control state to
 * an image frame or a colour, falling back when the skin has no entry for that state. The pool
 * files a skin under the name it has when added, so the name must be set before Add.
 */
#include "ui/toolkit/Skin.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/LayoutParams.h"

namespace velmora::ui {

bool ISkinObj::SetAttribute(const QString& name, const QString& value) {
  if (IsAttr(name, "name")) {
    m_name = value;
    return true;
  }
  return false;
}

// ---- SSkinImgList -----------------------------------------------------------------

bool SSkinImgList::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == QLatin1String("src")) {
    SApplication* app = SApplication::Instance();
    QImage image = app ? app->Resources().LoadImage(value) : QImage();
    // A failed load leaves the previous image in place.
    if (image.isNull()) return false;
    m_image = std::move(image);
    return true;
  }
  if (key == QLatin1String("states")) {
    int states = 0;
    // Zero is refused because Size() divides by the state count and FrameRect() clamps to count -
    // 1.
    if (!ParseNonNegative(value, states, 64) || states < 1) return false;
    m_states = states;
    return true;
  }
  if (key == QLatin1String("vertical")) return ParseFlag(value, m_vertical);
  if (key == QLatin1String("tile")) return ParseFlag(value, m_tile);
  if (key == QLatin1String("margin")) return SLayoutParams::ParseMargins(value, m_margin);
  return ISkinObj::SetAttribute(name, value);
}

// The size of one frame, not of the whole image. The division drops remainders: a 100 pixel wide
// strip with 3 states gives frames of 33, and the last column is never drawn.
QSize SSkinImgList::Size() const {
  if (m_image.isNull()) return {};
  return m_vertical ? QSize(m_image.width(), m_image.height() / m_states)
                    : QSize(m_image.width() / m_states, m_image.height());
}

QRect SSkinImgList::FrameRect(int state) const {
  const int frame = std::clamp(state, 0, m_states - 1);
  const QSize size = Size();
  return m_vertical ? QRect(0, frame * size.height(), size.width(), size.height())
                    : QRect(frame * size.width(), 0, size.width(), size.height());
}

void SSkinImgList::Draw(QPainter& painter, const QRect& rect, int state) const {
  if (m_image.isNull() || rect.isEmpty()) return;
  // A skin with two frames per state pair (unchecked/checked) keeps the checked
  // frames at 4..7; with fewer frames the checked states map onto the first four.
  int frame = state;
  // With 4 frames, state 5 becomes frame 1; with 6 frames it stays 5. Whatever is still too high
  // is clamped by FrameRect(): with 2 frames, state 7 becomes 3 and then 1.
  if (frame >= m_states && frame >= kSkinCheckedNormal) frame -= kSkinCheckedNormal;
  const QRect src = FrameRect(frame);
  // Happens when the image has fewer pixels along the strip than states, so a frame rounds down to
  // nothing.
  if (src.isEmpty()) return;
  if (m_tile) {
    // The frame is copied out first so that neighbouring frames do not enter the pattern. Tiling
    // takes precedence over the margin.
    painter.drawTiledPixmap(rect, QPixmap::fromImage(m_image.copy(src)));
    return;
  }
  if (m_margin.isNull()) {
    painter.drawImage(rect, m_image, src);
    return;
  }
  // Nine-patch: corners unscaled, edges stretched along one axis, centre both ways.
  const int l = std::min(m_margin.left(), src.width() / 2);
  // The right margin gets at most what the left one leaves: in a 10 pixel frame, margins of 4 and
  // 8 become 4 and 6.
  const int r = std::min(m_margin.right(), src.width() - l);
  const int t = std::min(m_margin.top(), src.height() / 2);
  const int b = std::min(m_margin.bottom(), src.height() - t);
  // Four cut positions bound three columns. QRect::right() is left + width - 1, hence the + 1 here
  // and the - 1 when the cells are built.
  const int sx[4] = {src.left(), src.left() + l, src.right() + 1 - r, src.right() + 1};
  const int sy[4] = {src.top(), src.top() + t, src.bottom() + 1 - b, src.bottom() + 1};
  const int dx[4] = {rect.left(), rect.left() + l, rect.right() + 1 - r, rect.right() + 1};
  const int dy[4] = {rect.top(), rect.top() + t, rect.bottom() + 1 - b, rect.bottom() + 1};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const QRect s(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1));
      const QRect d(QPoint(dx[col], dy[row]), QPoint(dx[col + 1] - 1, dy[row + 1] - 1));
      // Cells without area are skipped. In a target 6 wide with margins of 4, the cuts are 0, 4,
      // 2, 6: the centre has width -2 and is left out, while the unscaled corners overlap.
      if (s.width() > 0 && s.height() > 0 && d.width() > 0 && d.height() > 0) {
        painter.drawImage(d, m_image, s);
      }
    }
  }
}

// ---- SSkinColorRect ---------------------------------------------------------------

bool SSkinColorRect::SetAttribute(const QString& name, const QString& value) {
  // The position in this table is the state index into m_colors, so the order matters.
  static const char* const kStateNames[8] = {"normal",  "hover",        "pushdown",
                                             "disable", "checked",      "checkedhover",
                                             "checkedpushdown", "checkeddisable"};
  const QString key = name.toLower();
  for (int i = 0; i < 8; ++i) {
    if (key == QLatin1String(kStateNames[i])) {
      const QColor color = ParseColor(value);
      if (!color.isValid()) return false;
      m_colors[i] = color;
      return true;
    }
  }
  if (key == QLatin1String("border")) {
    m_border = ParseColor(value);
    return m_border.isValid();
  }
  if (key == QLatin1String("borderwidth")) return ParseNonNegative(value, m_borderWidth, 64);
  if (key == QLatin1String("radius")) return ParseNonNegative(value, m_radius, 1000);
  return ISkinObj::SetAttribute(name, value);
}

// Unlike the attribute path, this accepts an invalid colour, which unsets the state and lets
// Draw() fall back.
void SSkinColorRect::SetColor(int state, const QColor& color) {
  if (state >= 0 && state < 8) m_colors[state] = color;
}

// Highest set state plus one, gaps included: with only "normal" and "disable" set the result is 4.
int SSkinColorRect::StateCount() const {
  for (int i = 7; i >= 0; --i) {
    if (m_colors[i].isValid()) return i + 1;
  }
  return 1;
}

void SSkinColorRect::Draw(QPainter& painter, const QRect& rect, int state) const {
  if (rect.isEmpty()) return;
  int s = std::clamp(state, 0, 7);
  // Missing states fall back: checked-* to checked, then to the unchecked state of
  // the same kind, then to normal.
  if (!m_colors[s].isValid() && s > kSkinCheckedNormal && m_colors[kSkinCheckedNormal].isValid()) {
    s = kSkinCheckedNormal;
  }
  // State 6 without a colour of its own or a "checked" one becomes 2, and then 0 if 2 is unset as
  // well.
  if (!m_colors[s].isValid() && s >= kSkinCheckedNormal) s -= kSkinCheckedNormal;
  if (!m_colors[s].isValid()) s = kSkinNormal;
  const QColor fill = m_colors[s];
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, m_radius > 0);
  const qreal half = m_borderWidth / 2.0;
  // A pen is centred on its path, so insetting by half its width keeps the border inside rect: a
  // width of 3 insets each side by 1.5.
  const QRectF r = QRectF(rect).adjusted(half, half, -half, -half);
  painter.setPen(m_borderWidth > 0 && m_border.isValid() ? QPen(m_border, m_borderWidth)
                                                         : QPen(Qt::NoPen));
  painter.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
  if (m_radius > 0) {
    painter.drawRoundedRect(r, m_radius, m_radius);
  } else {
    painter.drawRect(r);
  }
  painter.restore();
}

// ---- SSkinPool --------------------------------------------------------------------

ISkinObj* SSkinPool::Add(std::unique_ptr<ISkinObj> skin) {
  if (!skin) return nullptr;
  std::shared_ptr<ISkinObj> stored(std::move(skin));
  ISkinObj* raw = stored.get();
  auto old = m_skins.constFind(raw->GetName());
  // Controls hold plain pointers to skins, so a replaced skin is kept alive here rather than
  // destroyed by the insert below.
  if (old != m_skins.constEnd()) m_replaced.push_back(*old);
  m_skins.insert(raw->GetName(), std::move(stored));
  return raw;
}

// The pool keeps ownership; an unknown name gives null, which makes a control's "skin" attribute
// fail.
ISkinObj* SSkinPool::Get(const QString& name) const {
  auto it = m_skins.constFind(name);
  return it == m_skins.constEnd() ? nullptr : it->get();
}

}  // namespace velmora::ui
