#include "ui/mainwnd/ControlBindings.h"

#include <utility>

#include "effect/EffectController.h"
#include "effect/ParamTable.h"
#include "ui/toolkit/QuietScope.h"

namespace velmora::ui {
namespace {

namespace pi = param_index;

}  // namespace

CControlBindings::CControlBindings(CEffectController& controller, int& refreshing)
    : m_controller(controller), m_refreshing(refreshing) {}

CControlBindings::~CControlBindings() { Unbind(); }

void CControlBindings::Bind(Views views) {
  m_views = std::move(views);
  if (!m_bound) m_controller.AddObserver(this);
  m_bound = true;
}

void CControlBindings::Unbind() {
  if (m_bound) m_controller.RemoveObserver(this);
  m_bound = false;
  m_views = {};
}

void CControlBindings::Touch(int band, unsigned fields) {
  if (band < 0 || band >= kBands) return;
  const auto at = static_cast<std::size_t>(band);
  if ((fields & kFreq) != 0) m_freq.set(at);
  if ((fields & kQ) != 0) m_q.set(at);
  if ((fields & kGain) != 0) {
    m_gain.set(at);
    m_bypass = true;
  }
}

void CControlBindings::TouchAll() {
  m_freq.set();
  m_q.set();
  m_gain.set();
  m_bypass = true;
  m_graph = true;
}

void CControlBindings::OnParamChanged(int index) {
  if (index == pi::kPassCtrl) {
    // The EQ bypass bits switch every band of a channel off (or on again).
    m_gain.set();
    m_bypass = true;
      return;
  }
  const int c = m_controller.currentChannel;
  const int band = ParamTable::BandOf(index);
  if (band < 0 || ParamTable::ChannelOf(index) != c) return;
  if (index == pi::EqFreq(c, band)) {
    Touch(band, kFreq);
  } else if (index == pi::EqQ(c, band)) {
    Touch(band, kQ);
  } else if (index == pi::EqGain(c, band)) {
    Touch(band, kGain);
  }
}

void CControlBindings::OnResponseChanged(int) {
  // Every visible channel's curve is drawn; the thumbs are the shown channel's.
  m_graph = true;
}

void CControlBindings::OnStateChanged() {
  m_state = true;
}

void CControlBindings::ShowChanged() {
  if (!m_bound) {
    m_freq.reset();
    m_q.reset();
    m_gain.reset();
    m_bypass = m_graph = m_state = false;
    return;
  }
  // Taken first: a view may raise notifications of its own (it never edits, but the
  // window's refresh paths may), which then show in a pass of their own.
  const std::bitset<kBands> freq = std::exchange(m_freq, {});
  const std::bitset<kBands> q = std::exchange(m_q, {});
  const std::bitset<kBands> gain = std::exchange(m_gain, {});
  const bool bypass = std::exchange(m_bypass, false);
  const bool graph = std::exchange(m_graph, false);
  const bool state = std::exchange(m_state, false);
  SQuietScope quiet(m_refreshing);
  if (m_views.band) {
    for (int b = 0; b < kBands; ++b) {
      const auto at = static_cast<std::size_t>(b);
      const unsigned fields = (freq[at] ? kFreq : 0u) | (q[at] ? kQ : 0u) | (gain[at] ? kGain : 0u);
      if (fields != 0) m_views.band(b, fields);
    }
  }
  if (bypass && m_views.bypass) m_views.bypass();
  if (graph && m_views.graph) m_views.graph();
  if (state && m_views.state) m_views.state();
}

}  // namespace velmora::ui
