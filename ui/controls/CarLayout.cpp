#include "ui/controls/CarLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora::ui {
namespace {

// The scale comes from layouts and from the stored car geometry; a scale below 1 mm per
// pixel would divide by zero, so the arithmetic works with at least 1.
int32_t MmPerPx(const CarLayout& layout) { return layout.mmPerPx > 0 ? layout.mmPerPx : 1; }

int32_t SpeakerCount(const CarLayout& layout) {
  return std::clamp<int32_t>(layout.speakerCount, 0, kMaxCarSpeakers);
}

double Distance(CarPoint a, CarPoint b) {
  const double dx = static_cast<double>(a.x) - b.x;
  const double dy = static_cast<double>(a.y) - b.y;
  return std::sqrt(dy * dy + dx * dx);
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[160];
  const int n = std::snprintf(text, sizeof text, format, args...);
  return n > 0 ? std::string(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1))
               : std::string();
}

}  // namespace

void LayOutCar(CarLayout& layout, const CarRect& window) {
  const int32_t mpp = MmPerPx(layout);
  layout.window = window;
  layout.originX = window.left + layout.ldist - layout.xStart / mpp;
  layout.originY = window.bottom + layout.yStart / mpp - layout.bdist;
  const int32_t w = layout.carWidth / mpp;
  const int32_t h = layout.zhouJu / mpp;
  layout.carBox = {layout.originX, layout.originY - h, layout.originX + w, layout.originY};
  layout.bodyRect = {layout.originX, layout.originY - h - w / 2, layout.originX + w,
                     layout.originY + w / 2};
}

CarPoint CarMmToPx(const CarLayout& layout, CarPoint mm) {
  const int32_t mpp = MmPerPx(layout);
  return {(mm.x - layout.xStart) / mpp + layout.window.left + layout.ldist,
          layout.window.bottom - ((mm.y - layout.yStart) / mpp + layout.bdist)};
}

CarPoint CarPxToMm(const CarLayout& layout, CarPoint px) {
  const int32_t mpp = MmPerPx(layout);
  return {(px.x - layout.window.left - layout.ldist) * mpp + layout.xStart,
          (layout.window.bottom - layout.bdist - px.y) * mpp + layout.yStart};
}

CarPoint ClampToCarBox(const CarLayout& layout, CarPoint px) {
  const CarRect& box = layout.carBox;
  px.x = std::max(px.x, box.left);
  px.x = std::min(px.x, box.right);
  px.y = std::max(px.y, box.top);
  px.y = std::min(px.y, box.bottom);
  return px;
}

void ComputeCarDelays(CarLayout& layout) {
  const int32_t mpp = MmPerPx(layout);
  const int32_t count = SpeakerCount(layout);
  layout.listenerPx = CarMmToPx(layout, layout.listenerMm);
  const CarPoint l = layout.listenerPx;

  std::array<double, 32> distance{};
  double farthest = 0.0;
  for (int32_t n = 1; n <= count; ++n) {
    layout.speakerPx[n] = CarMmToPx(layout, layout.speakerMm[n]);
    distance[n - 1] = Distance(layout.speakerPx[n], l);
    farthest = std::max(farthest, distance[n - 1]);
  }

  for (int32_t n = 1; n <= count; ++n) {
    const CarPoint p = layout.speakerPx[n];
    const double d = distance[n - 1];
    if (d > 0.0) {
      const double k = farthest / d;
      layout.virtualPos[n - 1] = {static_cast<int32_t>(k * (p.x - l.x) + l.x),
                                  static_cast<int32_t>(k * (p.y - l.y) + l.y)};
    } else {
      // A speaker on the listener has no direction to project along; its line to the
      // circle collapses onto the speaker.
      layout.virtualPos[n - 1] = p;
    }
    layout.delayMm[n - 1] = (farthest - d) * mpp;
  }

  layout.soundCircle = {static_cast<int32_t>(l.x - farthest), static_cast<int32_t>(l.y - farthest),
                        static_cast<int32_t>(l.x + farthest), static_cast<int32_t>(l.y + farthest)};
}

CarRect CarInnerRect(const CarLayout& layout) {
  const CarRect& box = layout.carBox;
  const int32_t dx = box.Width() / 4;
  const int32_t dy = box.Height() / 3;
  return {box.left + dx, box.top + dy, box.right - dx, box.bottom - dy};
}

CarPoint DelayLabelTopLeft(const CarRect& inner, CarPoint px, CarSize label, CarSize thumb) {
  if (px.x < inner.left) return {px.x - thumb.width / 2 - label.width - 5, px.y - label.height / 2};
  if (px.x > inner.right) return {px.x + thumb.width / 2 + 5, px.y - label.height / 2};
  if (px.y < inner.top) return {px.x - label.width / 2, px.y - thumb.height / 2 - label.height - 5};
  return {px.x - label.width / 2, px.y + thumb.height / 2 + 5};
}

CarRect CarPictureRect(const CarLayout& layout) {
  const CarRect& body = layout.bodyRect;
  const CarRect& w = layout.window;
  return {body.left - w.left - 20, body.top - w.top, body.right - w.left + 20, body.bottom - w.top};
}

CarGridGeometry CarGridFor(const CarLayout& layout, const CarRect& grid) {
  CarGridGeometry g;
  g.x0 = grid.left + layout.ldist;
  g.y0 = grid.top + layout.tdist;
  g.x1 = grid.right - layout.rdist;
  g.yA = grid.bottom - layout.bdist;
  const auto step = static_cast<int32_t>(static_cast<double>(layout.mmPerScale) / MmPerPx(layout) + 0.5);
  // A step below one pixel would never leave the plot.
  g.step = std::max<int32_t>(step, 1);
  return g;
}

std::string CarPositionTipText(CarPoint mm) {
  return Format("%.03fm,%.03fm", mm.x / 1000.0, mm.y / 1000.0);
}

std::string CarListenerTipText(CarPoint mm) {
  return Format("(%.03fm,%.03fm)", mm.x / 1000.0, mm.y / 1000.0);
}

std::string CarSpeakerTipText(CarPoint mm, double delayMm) {
  return Format("(%.03fm,%.03fm)\nDelay:%.02fmm\nDelay:%.03fms", mm.x / 1000.0, mm.y / 1000.0,
                delayMm, CarDelayMs(delayMm));
}

std::string CarDelayLabelText(double delayMm) { return Format("%.03fms", CarDelayMs(delayMm)); }

std::string CarAxisLabelText(int32_t mm) { return Format("%.01f", mm / 1000.0); }

}  // namespace velmora::ui
