/*
 * Keeps curves, targets and the box convention in per-channel slots and tells listeners about
 * changes. Setters store first and call Notify last, so a listener that reads back during its call
 * sees the new state. A change to one channel passes its number, a change to the whole store
 * passes -1 once. Channels outside 0 to 5 are ignored when set and read as empty.
 */
#include "measure/TuneMeasurements.h"

#include <algorithm>
#include <utility>

namespace velmora {
namespace {

bool ValidChannel(int channel) { return channel >= 0 && channel < CTuneMeasurements::kChannels; }

// Target returns a reference, so an invalid channel needs an object that outlives the call.
const MeasuredResponse& NoResponse() {
  static const MeasuredResponse none;
  return none;
}

const std::string& NoName() {
  static const std::string none;
  return none;
}

}  // namespace

void CTuneMeasurements::SetMeasured(int channel, ChannelCurves curves) {
  if (!ValidChannel(channel)) return;
  m_measured[static_cast<size_t>(channel)] = std::move(curves);
  Notify(channel);
}

void CTuneMeasurements::ClearMeasured(int channel) {
  // Clearing a channel that holds nothing notifies nobody.
  if (!ValidChannel(channel) || !m_measured[static_cast<size_t>(channel)]) return;
  m_measured[static_cast<size_t>(channel)].reset();
  Notify(channel);
}

const ChannelCurves* CTuneMeasurements::Measured(int channel) const {
  if (!ValidChannel(channel)) return nullptr;
  const auto& curves = m_measured[static_cast<size_t>(channel)];
  // The pointer leads into the store itself, so fetch it again after any change to the channel.
  return curves ? &*curves : nullptr;
}

void CTuneMeasurements::SetTarget(int channel, MeasuredResponse target, std::string name) {
  if (!ValidChannel(channel)) return;
  m_target[static_cast<size_t>(channel)] = std::move(target);
  m_targetName[static_cast<size_t>(channel)] = std::move(name);
  Notify(channel);
}

const MeasuredResponse& CTuneMeasurements::Target(int channel) const {
  return ValidChannel(channel) ? m_target[static_cast<size_t>(channel)] : NoResponse();
}

const std::string& CTuneMeasurements::TargetName(int channel) const {
  return ValidChannel(channel) ? m_targetName[static_cast<size_t>(channel)] : NoName();
}

void CTuneMeasurements::SetConvention(std::optional<BoxConvention> convention) {
  m_convention = convention;
  Notify(-1);
}

void CTuneMeasurements::Clear() {
  for (auto& curves : m_measured) curves.reset();
  for (auto& target : m_target) target = {};
  for (auto& name : m_targetName) name.clear();
  m_convention.reset();
  Notify(-1);
}

void CTuneMeasurements::Assign(const CTuneMeasurements& other) {
  if (&other == this) return;
  m_measured = other.m_measured;
  m_target = other.m_target;
  m_targetName = other.m_targetName;
  m_convention = other.m_convention;
  Notify(-1);
}

// A convention or a target name alone still counts as empty.
bool CTuneMeasurements::Empty() const {
  return std::none_of(m_measured.begin(), m_measured.end(), [](const auto& c) { return c.has_value(); }) &&
         std::all_of(m_target.begin(), m_target.end(), [](const auto& t) { return t.Empty(); });
}

int CTuneMeasurements::Listen(Listener listener) {
  // Handles count up and are not reused, so an old one cannot remove a later listener.
  const int handle = m_nextHandle++;
  m_listeners.emplace_back(handle, std::move(listener));
  return handle;
}

void CTuneMeasurements::Unlisten(int handle) {
  std::erase_if(m_listeners, [handle](const auto& entry) { return entry.first == handle; });
}

void CTuneMeasurements::Notify(int channel) {
  // A listener may unlisten while it is told; tell a copy.
  const auto listeners = m_listeners;
  // A listener removed during this round is still called in it; one added waits for the next.
  for (const auto& [handle, listener] : listeners) listener(channel);
}

}  // namespace velmora
