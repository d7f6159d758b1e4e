#pragma once
// CTuneMeasurements: what was measured in the car for the tune being edited, kept beside
// it so that the EQ graph can show, per channel, the measured response, the response the
// box's current filters predict from it, and the target the auto-tune aims at.
//
// A measurement remembers the block the box held while it was taken: the prediction is
// the measured response with the filters of that block taken out and the filters of the
// tune now being edited put in (by the box convention identified for the box, when one
// was). Listeners hear which channel changed (-1: all of them); they run on the thread
// that made the change, the window's.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "effect/EffectBlock.h"
#include "measure/BoxModel.h"
#include "measure/MeasuredResponse.h"

namespace velmora {

struct ChannelCurves {
  MeasuredResponse measured;     ///< at the listening seats (their average), calibrated
  EffectBlock measuredWith;      ///< what the box held while it was measured
  std::string seats;             ///< how it was taken, for the legend ("driver", "all seats")
};

class CTuneMeasurements {
 public:
  static constexpr int kChannels = 6;
  using Listener = std::function<void(int channel)>;

  void SetMeasured(int channel, ChannelCurves curves);
  void ClearMeasured(int channel);
  [[nodiscard]] const ChannelCurves* Measured(int channel) const;

  /// The target of channel (empty: none).
  void SetTarget(int channel, MeasuredResponse target, std::string name);
  [[nodiscard]] const MeasuredResponse& Target(int channel) const;
  [[nodiscard]] const std::string& TargetName(int channel) const;

  void SetConvention(std::optional<BoxConvention> convention);
  [[nodiscard]] std::optional<BoxConvention> Convention() const { return m_convention; }

  /// Forgets everything (a new tune); listeners hear -1.
  void Clear();
  /// Takes other's measurements, targets and convention (not its listeners); listeners
  /// hear -1.
  void Assign(const CTuneMeasurements& other);
  [[nodiscard]] bool Empty() const;

  /// Returns a handle for Unlisten.
  int Listen(Listener listener);
  void Unlisten(int handle);

 private:
  void Notify(int channel);

  std::array<std::optional<ChannelCurves>, kChannels> m_measured;
  std::array<MeasuredResponse, kChannels> m_target;
  std::array<std::string, kChannels> m_targetName;
  std::optional<BoxConvention> m_convention;
  std::vector<std::pair<int, Listener>> m_listeners;
  int m_nextHandle = 1;
};

}  // namespace velmora
