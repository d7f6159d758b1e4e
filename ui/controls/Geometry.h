#pragma once
// The integer rectangle the controls' layouts compute with (the car view and the EQ
// graph alike). Plain data, no Qt, so the geometry can be checked on its own.

#include <cstdint>

namespace velmora::ui {

/// A rectangle as the toolkit stores it: right and bottom are one past the last pixel.
struct SRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  [[nodiscard]] int32_t Width() const { return right - left; }
  [[nodiscard]] int32_t Height() const { return bottom - top; }
  friend bool operator==(const SRect&, const SRect&) = default;
};

}  // namespace velmora::ui
