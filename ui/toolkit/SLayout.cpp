/*
 * Places child widgets by the layout parameters of their SWindow: at absolute positions, or in a
 * row or column. sizeHint adds up what the children ask for, and setGeometry hands out the space
 * really available. Both read the parent's parameters for padding, interval and kind of layout,
 * and each child's for size and margin. In a row or column, setGeometry first measures every
 * visible child, then shares the rest by weight, and only then positions them.
 */
#include "ui/toolkit/SLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

namespace {

// Stands in for widgets that are not an SWindow, so callers need no null check.
const SLayoutParams kDefaultParams;

const SLayoutParams& ParamsOf(const QWidget* w) {
  const SWindow* sw = w ? SWindow::FromWidget(w) : nullptr;
  return sw ? sw->LayoutParams() : kDefaultParams;
}

int Preferred(const QWidget* w, bool horizontal) {
  const QSize hint = w->sizeHint();
  const int v = horizontal ? hint.width() : hint.height();
  return std::max(0, v);
}

// Length of an extent along one axis. available is what the parent offers from the
// window's start position to the far edge.
int ExtentLength(const SExtent& e, const QWidget* w, bool horizontal, int available) {
  // With 300 pixels available, kFill gives 300 and kToEdge with value 10 gives 290. A fixed length
  // is not cut to the space available.
  switch (e.mode) {
    case SExtent::Mode::kFixed: return e.value;
    case SExtent::Mode::kFill: return std::max(0, available);
    case SExtent::Mode::kToEdge: return std::max(0, available - e.value);
    case SExtent::Mode::kAuto:
    case SExtent::Mode::kContent: break;
  }
  return Preferred(w, horizontal);
}

// With start 10, space 100 and length 40, centre gives 40 and end gives 70. A length greater than
// the space moves the result before start.
int Aligned(SGravity gravity, int start, int space, int length) {
  switch (gravity) {
    case SGravity::kCenter: return start + (space - length) / 2;
    case SGravity::kEnd: return start + space - length;
    case SGravity::kStart: break;
  }
  return start;
}

}  // namespace

SLayout::SLayout(QWidget* parent) : QLayout(parent) {
  // Distances come from the padding, margin and interval of the layout parameters, so Qt's own are
  // set to zero. SetNoConstraint keeps the layout from imposing size limits on the parent widget.
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
  setSizeConstraint(QLayout::SetNoConstraint);
}

// A QLayout must delete its items itself; this frees the items, not the widgets they refer to.
SLayout::~SLayout() {
  while (!m_items.isEmpty()) delete m_items.takeFirst();
}

// Answers null when the widget already has a layout of another kind. A new layout belongs to the
// widget.
SLayout* SLayout::Ensure(QWidget* widget) {
  if (!widget) return nullptr;
  if (QLayout* existing = widget->layout()) return dynamic_cast<SLayout*>(existing);
  return new SLayout(widget);
}

void SLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* SLayout::itemAt(int index) const {
  return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* SLayout::takeAt(int index) {
  // The item leaves the list, so the caller has to delete it.
  return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// Hidden children take no room. Two 50x20 children in a row with interval 8 and padding 4 on all
// sides give 50 + 8 + 50 + 8 = 116 by 28.
QSize SLayout::sizeHint() const {
  const SLayoutParams& own = ParamsOf(parentWidget());
  const QMargins pad = own.padding;
  int w = 0;
  int h = 0;
  int shown = 0;
  for (QLayoutItem* item : m_items) {
    QWidget* child = item->widget();
    if (!child || child->isHidden()) continue;
    const SLayoutParams& p = ParamsOf(child);
    const int cw = (p.width.mode == SExtent::Mode::kFixed ? p.width.value : Preferred(child, true)) +
                   p.margin.left() + p.margin.right();
    const int ch = (p.height.mode == SExtent::Mode::kFixed ? p.height.value : Preferred(child, false)) +
                   p.margin.top() + p.margin.bottom();
    switch (own.childLayout) {
      case SChildLayout::kHBox:
        w += cw + (shown > 0 ? own.interval : 0);
        h = std::max(h, ch);
        break;
      case SChildLayout::kVBox:
        h += ch + (shown > 0 ? own.interval : 0);
        w = std::max(w, cw);
        break;
      case SChildLayout::kAbsolute: {
        // Children may overlap, so the farthest reach counts, not the sum. A far-edge position
        // depends on the parent's final size and is taken as 0 here.
        const int x = p.hasPos && !p.x.fromFar ? p.x.value : 0;
        const int y = p.hasPos && !p.y.fromFar ? p.y.value : 0;
        w = std::max(w, x + cw);
        h = std::max(h, y + ch);
        break;
      }
    }
    ++shown;
  }
  return {w + pad.left() + pad.right(), h + pad.top() + pad.bottom()};
}

void SLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const SLayoutParams& own = ParamsOf(parentWidget());
  const QRect area = rect.marginsRemoved(own.padding);

  if (own.childLayout == SChildLayout::kAbsolute) {
    // Hidden children are placed as well here, unlike in a row or column.
    for (QLayoutItem* item : m_items) {
      QWidget* child = item->widget();
      if (!child) continue;
      const SLayoutParams& p = ParamsOf(child);
      QRect r;
      if (p.hasPos) {
        // The left/top edge first; a far-edge coordinate counts back from the far edge.
        const int x = p.x.fromFar ? area.right() + 1 - p.x.value : area.left() + p.x.value;
        // QRect::bottom() is the last pixel inside, hence the + 1. In an area from 0 with height
        // 200, a far y of 50 gives 199 + 1 - 50 = 150, and kFill then gets the remaining 50.
        const int y = p.y.fromFar ? area.bottom() + 1 - p.y.value : area.top() + p.y.value;
        const int w = ExtentLength(p.width, child, true, area.right() + 1 - x);
        const int h = ExtentLength(p.height, child, false, area.bottom() + 1 - y);
        r = QRect(x, y, w, h);
      } else {
        const QRect inner = area.marginsRemoved(p.margin);
        const bool autoBoth = p.width.mode == SExtent::Mode::kAuto &&
                              p.height.mode == SExtent::Mode::kAuto;
        if (autoBoth) {
          r = inner;  // no placement given: the window fills its parent
        } else {
          // With only one axis on kAuto, that axis fills the parent. This is decided before
          // ExtentLength, which would answer the preferred size.
          const int w = p.width.mode == SExtent::Mode::kAuto
                            ? inner.width()
                            : ExtentLength(p.width, child, true, inner.width());
          const int h = p.height.mode == SExtent::Mode::kAuto
                            ? inner.height()
                            : ExtentLength(p.height, child, false, inner.height());
          r = QRect(Aligned(own.gravity, inner.left(), inner.width(), w),
                    Aligned(own.gravity, inner.top(), inner.height(), h), w, h);
        }
      }
      child->setGeometry(r);
    }
    return;
  }

  const bool horizontal = own.childLayout == SChildLayout::kHBox;
  const int mainSpace = horizontal ? area.width() : area.height();
  const int crossSpace = horizontal ? area.height() : area.width();

  struct Slot {
    QWidget* widget;
    const SLayoutParams* params;
    int main;
    double weight;
  };
  QList<Slot> placed;
  int used = 0;
  double totalWeight = 0.0;
  for (QLayoutItem* item : m_items) {
    QWidget* child = item->widget();
    if (!child || child->isHidden()) continue;
    const SLayoutParams& p = ParamsOf(child);
    const SExtent& mainExtent = horizontal ? p.width : p.height;
    double weight = p.weight;
    // kFill without a weight shares space like a weight of 1. A positive weight takes precedence
    // over any extent, even a fixed one.
    if (weight <= 0.0 && mainExtent.mode == SExtent::Mode::kFill) weight = 1.0;
    int length = 0;
    if (weight <= 0.0) {
      length = mainExtent.mode == SExtent::Mode::kFixed ? mainExtent.value
                                                        : Preferred(child, horizontal);
    }
    const int marginSum = horizontal ? p.margin.left() + p.margin.right()
                                     : p.margin.top() + p.margin.bottom();
    // A weighted child adds only its margins here; its length is still 0 and is set once the
    // remaining space is known.
    used += length + marginSum;
    totalWeight += weight;
    placed.append({child, &p, length, weight});
  }
  used += own.interval * std::max<qsizetype>(0, placed.size() - 1);
  // When the fixed children already overrun the area, weighted ones get 0 and the row runs past
  // the edge.
  const int remaining = std::max(0, mainSpace - used);
  // Weighted windows share what the fixed ones leave; the last weighted window takes
  // the rounding remainder so that the row ends exactly at the edge.
  if (totalWeight > 0.0) {
    int given = 0;
    int lastWeighted = -1;
    for (int i = 0; i < placed.size(); ++i) {
      if (placed[i].weight <= 0.0) continue;
      // Rounding down never hands out too much: 100 pixels over three weights of 1 give 33 each,
      // and the last window gets 1 more.
      placed[i].main = static_cast<int>(std::floor(remaining * placed[i].weight / totalWeight));
      given += placed[i].main;
      lastWeighted = i;
    }
    if (lastWeighted >= 0) placed[lastWeighted].main += remaining - given;
  }

  int cursor = (horizontal ? area.left() : area.top());
  for (const Slot& s : placed) {
    const SLayoutParams& p = *s.params;
    const int before = horizontal ? p.margin.left() : p.margin.top();
    const int after = horizontal ? p.margin.right() : p.margin.bottom();
    const int crossBefore = horizontal ? p.margin.top() : p.margin.left();
    const int crossAfter = horizontal ? p.margin.bottom() : p.margin.right();
    const SExtent& crossExtent = horizontal ? p.height : p.width;
    const int crossAvail = std::max(0, crossSpace - crossBefore - crossAfter);
    // The whole cross space is the default; only kFixed and kContent change it. A fixed size may
    // exceed that space, a content size may not.
    int cross = crossAvail;
    if (crossExtent.mode == SExtent::Mode::kFixed) {
      cross = crossExtent.value;
    } else if (crossExtent.mode == SExtent::Mode::kContent) {
      cross = std::min(crossAvail, Preferred(s.widget, !horizontal));
    }
    const int crossStart = (horizontal ? area.top() : area.left()) + crossBefore;
    const int crossPos = Aligned(own.gravity, crossStart, crossAvail, cross);
    cursor += before;
    if (horizontal) {
      s.widget->setGeometry(cursor, crossPos, s.main, cross);
    } else {
      s.widget->setGeometry(crossPos, cursor, cross, s.main);
    }
    // With margins of 2, a length of 50 and interval 8, a child whose slot starts at 0 sits at 2
    // and the next slot starts at 62.
    cursor += s.main + after + own.interval;
  }
}

}  // namespace velmora::ui
