/*
 * Maps a car's geometry between millimetres and window pixels and derives speaker delays, drawing
 * rectangles and label texts from it. All state lives in the CarLayout the caller passes in.
 * LayOutCar has to run first, since it stores the window that both conversions read and the boxes
 * that the clamping and rectangle helpers use. ComputeCarDelays then fills the pixel positions,
 * delays and sound circle, and has to run again after the window, the scale or a position changes.
 * Millimetre y grows upwards and pixel y downwards, so the conversions flip it.
 */
#include "ui/controls/CarLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace velmora::ui {
namespace {

// The scale comes from layouts and from the stored car geometry; a scale below 1 mm per
// pixel would divide by zero, so the arithmetic works with at least 1.
int32_t MmPerPx(const CarLayout& layout) { return layout.mmPerPx > 0 ? layout.mmPerPx : 1; }

// Bounds the speaker loops whatever count is stored: -1 becomes 0 and the loops are skipped.
int32_t SpeakerCount(const CarLayout& layout) {
  return std::clamp<int32_t>(layout.speakerCount, 0, kMaxCarSpeakers);
}

// The geometry comes from layouts and from the stored car record, so any int32 can
// arrive here. Sums and products are taken in 64 bits or doubles and every result is
// limited: pixels to +-1e8 (a mark far off the screen, never an overflow), millimetres
// to the int32 range.
constexpr int64_t kPixelLimit = 100'000'000;

int32_t Px(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -kPixelLimit, kPixelLimit)); }

// NaN passes through std::clamp unchanged, and casting it to an integer is undefined, so it is
// caught first. Infinities end at the limit.
int32_t Px(double v) {
  if (std::isnan(v)) return 0;
  constexpr auto limit = static_cast<double>(kPixelLimit);
  return static_cast<int32_t>(std::clamp(v, -limit, limit));
}

int32_t Mm(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Widening comes before the subtraction, as edges of -2e9 and 2e9 are 4e9 apart, too much for
// int32.
int64_t Width(const CarRect& r) { return int64_t{r.right} - r.left; }
int64_t Height(const CarRect& r) { return int64_t{r.bottom} - r.top; }

double Distance(CarPoint a, CarPoint b) {
  const double dx = static_cast<double>(a.x) - b.x;
  const double dy = static_cast<double>(a.y) - b.y;
  return std::sqrt(dy * dy + dx * dx);
}

// snprintf returns the length the whole text would have had, so the length is cut to the 159
// characters the buffer can hold; an error gives an empty string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[160];
  const int n = std::snprintf(text, sizeof text, format, args...);
  return n > 0 ? std::string(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1))
               : std::string();
}

}  // namespace

// The origin is the pixel of millimetre point (0, 0) and the lower left corner of carBox. At 10 mm
// per pixel, carWidth 1800 and zhouJu 2700 give a box of 180 by 270; bodyRect adds half the width,
// 90, above and below, making it 450 high.
void LayOutCar(CarLayout& layout, const CarRect& window) {
  const int64_t mpp = MmPerPx(layout);
  layout.window = window;
  layout.originX = Px(int64_t{window.left} + layout.ldist - layout.xStart / mpp);
  layout.originY = Px(int64_t{window.bottom} + layout.yStart / mpp - layout.bdist);
  const int64_t w = Px(layout.carWidth / mpp);
  const int64_t h = Px(layout.zhouJu / mpp);
  const int64_t x = layout.originX;
  const int64_t y = layout.originY;
  layout.carBox = {Px(x), Px(y - h), Px(x + w), Px(y)};
  layout.bodyRect = {Px(x), Px(y - h - w / 2), Px(x + w), Px(y + w / 2)};
}

CarPoint CarMmToPx(const CarLayout& layout, CarPoint mm) {
  const int64_t mpp = MmPerPx(layout);
  return {Px((int64_t{mm.x} - layout.xStart) / mpp + layout.window.left + layout.ldist),
          Px(int64_t{layout.window.bottom} - ((int64_t{mm.y} - layout.yStart) / mpp + layout.bdist))};
}

// Undoes CarMmToPx only to the pixel, because that division drops the remainder: at 10 mm per
// pixel and xStart 0, 1234 mm comes back as 1230.
CarPoint CarPxToMm(const CarLayout& layout, CarPoint px) {
  const int64_t mpp = MmPerPx(layout);
  return {Mm((int64_t{px.x} - layout.window.left - layout.ldist) * mpp + layout.xStart),
          Mm((int64_t{layout.window.bottom} - layout.bdist - px.y) * mpp + layout.yStart)};
}

// A negative carWidth puts right below left. Separate max and min steps still give a defined
// result then, the right edge, where std::clamp would be undefined.
CarPoint ClampToCarBox(const CarLayout& layout, CarPoint px) {
  const CarRect& box = layout.carBox;
  px.x = std::max(px.x, box.left);
  px.x = std::min(px.x, box.right);
  px.y = std::max(px.y, box.top);
  px.y = std::min(px.y, box.bottom);
  return px;
}

// Two passes are needed, since each delay depends on the farthest distance. Distances of 100 and
// 250 pixels at 10 mm per pixel give delays of 1500 and 0 mm. Speaker positions are indexed from
// 1, virtualPos and delayMm from 0.
void ComputeCarDelays(CarLayout& layout) {
  const int32_t mpp = MmPerPx(layout);
  const int32_t count = SpeakerCount(layout);
  layout.listenerPx = CarMmToPx(layout, layout.listenerMm);
  const CarPoint l = layout.listenerPx;

  // Indexed by n - 1, so kMaxCarSpeakers must not exceed 32.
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
      // k is at least 1, so the speaker moves outwards along its line from the listener onto the
      // circle; 250 / 100 moves it 2.5 times as far out.
      const double k = farthest / d;
      layout.virtualPos[n - 1] = {Px(k * (static_cast<double>(p.x) - l.x) + l.x),
                                  Px(k * (static_cast<double>(p.y) - l.y) + l.y)};
    } else {
      // A speaker on the listener has no direction to project along; its line to the
      // circle collapses onto the speaker.
      layout.virtualPos[n - 1] = p;
    }
    layout.delayMm[n - 1] = (farthest - d) * mpp;
  }

  layout.soundCircle = {Px(l.x - farthest), Px(l.y - farthest), Px(l.x + farthest), Px(l.y + farthest)};
}

// Cuts a quarter of the width and a third of the height from each side: a box of 180 by 270 leaves
// the middle 90 by 90.
CarRect CarInnerRect(const CarLayout& layout) {
  const CarRect& box = layout.carBox;
  const int64_t dx = Width(box) / 4;
  const int64_t dy = Height(box) / 3;
  return {Px(box.left + dx), Px(box.top + dy), Px(box.right - dx), Px(box.bottom - dy)};
}

// The sides are tested before the top, so a thumb beyond a corner gets its label beside it. One
// inside the rectangle or below it gets the label underneath.
CarPoint DelayLabelTopLeft(const CarRect& inner, CarPoint px, CarSize label, CarSize thumb) {
  const int64_t x = px.x;
  const int64_t y = px.y;
  if (px.x < inner.left) return {Px(x - thumb.width / 2 - label.width - 5), Px(y - label.height / 2)};
  if (px.x > inner.right) return {Px(x + thumb.width / 2 + 5), Px(y - label.height / 2)};
  if (px.y < inner.top) return {Px(x - label.width / 2), Px(y - thumb.height / 2 - label.height - 5)};
  return {Px(x - label.width / 2), Px(y + thumb.height / 2 + 5)};
}

// Coordinates are relative to the window's top left corner, with 20 pixels added left and right
// only.
CarRect CarPictureRect(const CarLayout& layout) {
  const CarRect& body = layout.bodyRect;
  const CarRect& w = layout.window;
  return {Px(int64_t{body.left} - w.left - 20), Px(int64_t{body.top} - w.top),
          Px(int64_t{body.right} - w.left + 20), Px(int64_t{body.bottom} - w.top)};
}

CarGridGeometry CarGridFor(const CarLayout& layout, const CarRect& grid) {
  CarGridGeometry g;
  g.x0 = Px(int64_t{grid.left} + layout.ldist);
  g.y0 = Px(int64_t{grid.top} + layout.tdist);
  g.x1 = Px(int64_t{grid.right} - layout.rdist);
  g.yA = Px(int64_t{grid.bottom} - layout.bdist);
  // Adding 0.5 before the cut rounds to the nearest pixel: 500 mm at 30 mm per pixel is 16.67 and
  // becomes 17.
  const int32_t step = Px(static_cast<double>(layout.mmPerScale) / MmPerPx(layout) + 0.5);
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

// One decimal means marks closer than 100 mm can share a text: 1010 and 1040 both give 1.0.
std::string CarAxisLabelText(int32_t mm) { return Format("%.01f", mm / 1000.0); }

}  // namespace velmora::ui
