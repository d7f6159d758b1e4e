#pragma once
// Geometry of the car view: the plan of the car seen from above, the millimetre <->
// pixel mapping and the delays that make every speaker arrive with the farthest one.
// Plain data and functions, no widgets, so the arithmetic can be checked on its own.

#include <array>
#include <cstdint>
#include <string>

#include "ui/controls/Geometry.h"

namespace velmora::ui {

struct CarPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const CarPoint&, const CarPoint&) = default;
};

/// The car view's rectangles (window, car box, body, sound circle).
using CarRect = SRect;

/// Speaker slots of the car view: thumbs carry data 1 … kMaxCarSpeakers.
inline constexpr int kMaxCarSpeakers = 31;
/// Speed of sound used for every delay: millimetres per millisecond.
inline constexpr double kSoundMmPerMs = 346.0;

/// Everything the car view and its painting children share. Millimetres have x growing to
/// the right and y growing towards the front of the car (up on screen); pixels are the
/// car view's own coordinates.
///
/// Index conventions: speakerMm and speakerPx hold speaker n at index n (1-based, index 0
/// unused); virtualPos and delayMm hold speaker n at index n - 1.
struct CarLayout {
  int32_t ldist = 40;
  int32_t tdist = 20;
  int32_t rdist = 20;
  int32_t bdist = 20;
  int32_t xStart = -2000;
  int32_t yStart = -2000;
  int32_t mmPerPx = 10;
  int32_t mmPerScale = 1000;
  int32_t carWidth = 1825;
  int32_t zhouJu = 2680;

  int32_t originX = 0;
  int32_t originY = 0;
  CarRect window;
  CarRect carBox;
  CarRect bodyRect;

  int32_t speakerCount = 0;
  std::array<CarPoint, 32> speakerMm{};
  std::array<CarPoint, 32> speakerPx{};
  std::array<CarPoint, 32> virtualPos{};
  std::array<double, 32> delayMm{};
  CarPoint listenerMm;
  CarPoint listenerPx;
  CarRect soundCircle;
  int32_t initialised = 0;

  friend bool operator==(const CarLayout&, const CarLayout&) = default;
};

/// Places the plot in the car view's rectangle: origin, car box and body rectangle.
void LayOutCar(CarLayout& layout, const CarRect& window);

/// Millimetres to car-view pixels (integer divisions truncating toward zero).
[[nodiscard]] CarPoint CarMmToPx(const CarLayout& layout, CarPoint mm);
/// Car-view pixels to millimetres.
[[nodiscard]] CarPoint CarPxToMm(const CarLayout& layout, CarPoint px);
/// The point moved into the car box (edges included).
[[nodiscard]] CarPoint ClampToCarBox(const CarLayout& layout, CarPoint px);

/// Recomputes the listener and speaker pixels, each speaker's projection onto the sound
/// circle (the circle around the listener through the farthest speaker), the delays in
/// millimetres and the circle's bounding box.
void ComputeCarDelays(CarLayout& layout);

/// The car box shrunk by a quarter of its width at each side and a third of its height
/// at the top and bottom: speakers inside it get their label below or above the marker,
/// speakers outside it beside the marker.
[[nodiscard]] CarRect CarInnerRect(const CarLayout& layout);

struct CarSize {
  int32_t width = 0;
  int32_t height = 0;
};

/// Top-left corner of a speaker's delay label of size label beside a marker of size
/// thumb centred on px.
[[nodiscard]] CarPoint DelayLabelTopLeft(const CarRect& inner, CarPoint px, CarSize label,
                                         CarSize thumb);

/// The rectangle of the car picture relative to the car view: the body rectangle widened
/// by 20 px on each side.
[[nodiscard]] CarRect CarPictureRect(const CarLayout& layout);

/// Where the axes and labels go, for a grid rectangle (normally the car view's).
struct CarGridGeometry {
  int32_t x0 = 0;  ///< y axis, left end of the x axis
  int32_t y0 = 0;  ///< top end of the y axis
  int32_t x1 = 0;  ///< right end of the x axis
  int32_t yA = 0;  ///< x axis
  int32_t step = 1;  ///< pixels between labels, at least 1
};
[[nodiscard]] CarGridGeometry CarGridFor(const CarLayout& layout, const CarRect& grid);

/// Delay in milliseconds of a delay in millimetres.
[[nodiscard]] inline double CarDelayMs(double delayMm) { return delayMm / kSoundMmPerMs; }

/// "0.530m,1.580m": the position tip shown while a marker is dragged.
[[nodiscard]] std::string CarPositionTipText(CarPoint mm);
/// "(0.530m,1.580m)": the listener's tooltip.
[[nodiscard]] std::string CarListenerTipText(CarPoint mm);
/// "(0.000m,2.680m)\nDelay:346.00mm\nDelay:1.000ms": a speaker's tooltip.
[[nodiscard]] std::string CarSpeakerTipText(CarPoint mm, double delayMm);
/// "1.000ms": a speaker's delay label.
[[nodiscard]] std::string CarDelayLabelText(double delayMm);
/// "-2.0": an axis label for a value in millimetres.
[[nodiscard]] std::string CarAxisLabelText(int32_t mm);

}  // namespace velmora::ui
