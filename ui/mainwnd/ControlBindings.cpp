/*
 * Collects what changed in the controller as bits and later runs the view function for each marked
 * item. The observer callbacks and the Touch functions only set bits, so a parameter that changes
 * ten times within a batch is shown once, with its last value. ShowPending takes the bits and runs
 * the views in a fixed order under the quiet guard. Marks are kept only for the shown channel's
 * bands, crossover and dynamics, while volumes and delays are marked per channel.
 */
#include "ui/mainwnd/ControlBindings.h"

#include <utility>

#include "effect/EffectController.h"
#include "effect/ParamTable.h"
#include "ui/toolkit/QuietScope.h"

namespace velmora::ui {
namespace {

namespace pi = param_index;

using View = CControlBindings::View;

// Gives a view its bit position in m_dirty; kCount is the size of that set and not a valid
// position.
constexpr std::size_t At(View view) { return static_cast<std::size_t>(view); }

// The shown channel's crossover and dynamics parameters.
bool IsCrossover(int index, int c) {
  return index == pi::HighPassType(c) || index == pi::HighPassFreq(c) || index == pi::LowPassType(c) ||
         index == pi::LowPassFreq(c);
}

bool IsDynamics(int index, int c) {
  return index == pi::Threshold(c) || index == pi::Attack(c) || index == pi::Release(c);
}

}  // namespace

CControlBindings::CControlBindings(CEffectController& controller, int& refreshing)
    : m_controller(controller), m_refreshing(refreshing) {}

// The controller holds a pointer to this object as observer, so it must be removed before the
// object goes.
CControlBindings::~CControlBindings() { Unbind(); }

void CControlBindings::Bind(Views views) {
  m_views = std::move(views);
  // Binding again swaps the views but does not register a second time, which keeps one
  // RemoveObserver enough.
  if (!m_bound) m_controller.AddObserver(this);
  m_bound = true;
}

void CControlBindings::Unbind() {
  if (m_bound) m_controller.RemoveObserver(this);
  m_bound = false;
  // Drops the functions together with whatever they captured, so no view can reach a control after
  // this.
  m_views = {};
}

// Fields combine: Touch(3, kFreq | kGain) marks band 3 in m_freq and m_gain, leaves m_q alone and
// also marks the bypass view. That view shows whether every band is off, so it goes along with
// each gain mark.
void CControlBindings::Touch(int band, unsigned fields) {
  if (band < 0 || band >= kBands) return;
  const auto at = static_cast<std::size_t>(band);
  if ((fields & kFreq) != 0) m_freq.set(at);
  if ((fields & kQ) != 0) m_q.set(at);
  if ((fields & kGain) != 0) {
    m_gain.set(at);
    m_dirty.set(At(View::kBypass));
  }
}

void CControlBindings::Touch(View view) {
  // Setting the bit for kCount would be out of range, and std::bitset throws on that.
  if (view != View::kCount) m_dirty.set(At(view));
}

void CControlBindings::TouchVolume(int channel) {
  if (channel >= 0 && channel < kChannels) m_volume.set(static_cast<std::size_t>(channel));
}

void CControlBindings::TouchDelay(int channel) {
  if (channel >= 0 && channel < kChannels) m_delay.set(static_cast<std::size_t>(channel));
}

// Volumes and delays are left out because each channel has its own control for them, whichever
// channel is shown.
void CControlBindings::TouchShownChannel() {
  m_freq.set();
  m_q.set();
  m_gain.set();
  m_dirty.set(At(View::kBypass));
  m_dirty.set(At(View::kGraph));
  m_dirty.set(At(View::kCrossover));
  m_dirty.set(At(View::kDynamics));
  m_dirty.set(At(View::kSelection));
}

void CControlBindings::TouchAll() {
  TouchShownChannel();
  m_volume.set();
  m_delay.set();
  m_dirty.set();
}

// Every change of the model may end the connection read's being the last step: the
// notice's view runs after each.
void CControlBindings::OnParamChanged(int index) {
  Touch(View::kNotice);
  // Parameters that belong to no single channel are settled here; the rest fall through to the
  // per-channel tests below.
  switch (index) {
    case pi::kPassCtrl:
      // The EQ bypass bits switch every band of a channel off (or on again).
      m_gain.set();
      Touch(View::kBypass);
      return;
    case pi::kMainVol: Touch(View::kMaster); return;
    case pi::kMuteCtrl:
      // The master mute shows whether every channel is muted.
      Touch(View::kMute);
      Touch(View::kMaster);
      return;
    case pi::kPhaseCtrl: Touch(View::kPhase); return;
    case pi::kNoiseGate: Touch(View::kDynamics); return;
    default: break;
  }
  for (int i = 0; i < kChannels; ++i) {
    if (index == pi::Volume(i)) return TouchVolume(i);
    if (index == pi::Delay(i)) return TouchDelay(i);
  }
  // From here on, a change to a channel that is not shown marks nothing more. Its values appear
  // once it is selected, since OnSelectionChanged marks everything that depends on the shown
  // channel.
  const int c = m_controller.currentChannel;
  if (IsCrossover(index, c)) return Touch(View::kCrossover);
  if (IsDynamics(index, c)) return Touch(View::kDynamics);
  const int band = ParamTable::BandOf(index);
  // A negative band means the index is not an EQ parameter.
  if (band < 0 || ParamTable::ChannelOf(index) != c) return;
  if (index == pi::EqFreq(c, band)) {
    Touch(band, kFreq);
  } else if (index == pi::EqQ(c, band)) {
    Touch(band, kQ);
  } else if (index == pi::EqGain(c, band)) {
    Touch(band, kGain);
  }
}

// The channel is ignored because a single graph view covers the curves of all of them.
void CControlBindings::OnResponseChanged(int) {
  Touch(View::kNotice);
  // Every visible channel's curve is drawn; the thumbs are the shown channel's.
  Touch(View::kGraph);
}

void CControlBindings::OnBypassChanged(int channel) {
  Touch(View::kNotice);
  // A band's on/off check and gain show whether it is switched off.
  if (channel != m_controller.currentChannel) return;
  m_gain.set();
  Touch(View::kBypass);
}

void CControlBindings::OnSelectionChanged() {
  Touch(View::kNotice);
  TouchShownChannel();
}

void CControlBindings::OnStateChanged() {
  Touch(View::kNotice);
  Touch(View::kState);
}

void CControlBindings::OnBlockRead() { Touch(View::kNotice); }

void CControlBindings::OnTuneChanged() {
  Touch(View::kNotice);
  Touch(View::kTune);
}

void CControlBindings::Reset() {
  m_freq.reset();
  m_q.reset();
  m_gain.reset();
  m_volume.reset();
  m_delay.reset();
  m_dirty.reset();
}

// May run inside an open batch; marks set afterwards are shown when the batch closes. Without
// bound views the marks are dropped, so old ones do not surface after a later Bind.
void CControlBindings::ShowPending() {
  if (!m_bound) {
    Reset();
    return;
  }
  // Taken first: a view may raise notifications of its own (it never edits, but the
  // window's refresh paths may), which then show in a pass of their own.
  const std::bitset<kBands> freq = std::exchange(m_freq, {});
  const std::bitset<kBands> q = std::exchange(m_q, {});
  const std::bitset<kBands> gain = std::exchange(m_gain, {});
  const std::bitset<kChannels> volume = std::exchange(m_volume, {});
  const std::bitset<kChannels> delay = std::exchange(m_delay, {});
  const std::bitset<kViewCount> dirty = std::exchange(m_dirty, {});
  // Held until the function returns, so it covers every view below.
  SQuietScope quiet(m_refreshing);
  auto show = [&dirty](View view, const std::function<void()>& run) {
    // The tune and notice views may be empty, and calling an empty std::function would throw.
    if (dirty[At(view)] && run) run();
  };
  show(View::kSelection, m_views.selection);
  show(View::kMaster, m_views.master);
  for (int i = 0; i < kChannels; ++i) {
    if (volume[static_cast<std::size_t>(i)] && m_views.volume) m_views.volume(i);
  }
  show(View::kPhase, m_views.phase);
  show(View::kMute, m_views.mute);
  for (int i = 0; i < kChannels; ++i) {
    if (delay[static_cast<std::size_t>(i)] && m_views.delay) m_views.delay(i);
  }
  show(View::kCrossover, m_views.crossover);
  show(View::kDynamics, m_views.dynamics);
  if (m_views.band) {
    for (int b = 0; b < kBands; ++b) {
      const auto at = static_cast<std::size_t>(b);
      // Joins the three sets into one call per band: frequency and gain marked gives 1 | 4 = 5,
      // and an unmarked band is skipped.
      const unsigned fields = (freq[at] ? kFreq : 0u) | (q[at] ? kQ : 0u) | (gain[at] ? kGain : 0u);
      if (fields != 0) m_views.band(b, fields);
    }
  }
  show(View::kBypass, m_views.bypass);
  show(View::kGraph, m_views.graph);
  show(View::kState, m_views.state);
  show(View::kTune, m_views.tune);
  show(View::kNotice, m_views.notice);
}

}  // namespace velmora::ui
