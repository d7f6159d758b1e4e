#pragma once
// CControlBindings: the main window's controls bound to what they show. The effect
// controller tells what changed (a parameter, a channel's response or band bypass, the
// shown channel and the links, the connection and lock state); each control shows one
// thing, through one view function bound once:
//   - a band's frequency, Q and gain fields, slider and on/off check: the shown
//     channel's band parameters, its band bypass (and PassCtrl, which switches every
//     band off);
//   - BypassEQ: whether every band of the shown channel is off;
//   - the graph's thumbs, curves and curve checks: the channels' responses;
//   - the master strip: MainVol, and MuteCtrl for the master mute;
//   - each channel's volume slider and text: its Volume (per channel);
//   - the phase checks: PhaseCtrl; the mute checks: MuteCtrl;
//   - the crossover combos and corner fields: the shown channel's crossover parameters;
//   - threshold, attack, release and the noise gate: the shown channel's dynamics and
//     NoiseGate;
//   - each channel's delay field: its Delay (per channel);
//   - the channel buttons, delay marks, channel label and link checks: the shown
//     channel and the links;
//   - the connection button and the permission overlay: the state;
//   - the A and B buttons: which tune is active (the A/B compare tells, CTuneHistory);
//   - the tune notice: whether the connection's read is still the last step, which any
//     change of the mirror, the state or the tunes may end, so every change shows it.
// The views run under the window's quiet guard, so that what they write raises no edit.
// Changes are collected and shown once, when the outermost Batch closes: every routed
// event, history command and refresh of the window is one. A change made outside any
// (the controller driven from elsewhere) waits for the next one, as it waited for the
// window's next refresh before.
// Whatever changed the mirror — a gesture, undo, a block read, A/B, an import, a
// recall, a reset, a link — the controls follow from the notification, by the same code.

#include <bitset>
#include <functional>

#include "effect/EffectObserver.h"

namespace velmora {
class CEffectController;
}  // namespace velmora

namespace velmora::ui {

class CControlBindings final : public IEffectObserver {
 public:
  static constexpr int kBands = 31;
  static constexpr int kChannels = 6;

  /// What a band shows: bit flags of ShowBand's fields.
  enum Field : unsigned { kFreq = 1u, kQ = 2u, kGain = 4u, kAllFields = 7u };

  /// The views that show one thing for the whole window (or its shown channel).
  enum class View : unsigned {
    kBypass,
    kGraph,
    kMaster,
    kPhase,
    kMute,
    kCrossover,
    kDynamics,
    kSelection,
    kState,
    kTune,
    kNotice,
    kCount
  };

  struct Views {
    std::function<void(int band, unsigned fields)> band;
    std::function<void()> bypass;
    std::function<void()> graph;
    std::function<void()> master;
    std::function<void(int channel)> volume;
    std::function<void()> phase;
    std::function<void()> mute;
    std::function<void()> crossover;
    std::function<void()> dynamics;
    std::function<void(int channel)> delay;
    std::function<void()> selection;
    std::function<void()> state;
    // Bound by the window only (a view list without them leaves them empty).
    std::function<void()> tune = {};
    std::function<void()> notice = {};
  };

  /// refreshing: the window's quiet-guard counter.
  CControlBindings(CEffectController& controller, int& refreshing);
  ~CControlBindings();
  CControlBindings(const CControlBindings&) = delete;
  CControlBindings& operator=(const CControlBindings&) = delete;

  /// Binds the views and starts listening to the controller.
  void Bind(Views views);
  /// Stops listening (before the controls go).
  void Unbind();

  // Shows from the model although nothing changed: a gesture whose control shows
  // something other than what it stored (typed text that stored the value the model
  // already had, a check the model refused) touches what it came from.
  void Touch(int band, unsigned fields);
  void Touch(View view);
  void TouchVolume(int channel);
  void TouchDelay(int channel);
  /// Every view: the window shows everything from the model.
  void TouchAll();
  /// Shows what changed so far at once, inside a batch too: the window behind a
  /// dialog (a recall, an import report) is up to date while the dialog is open.
  void ShowPending();

  // IEffectObserver
  void OnParamChanged(int index) override;
  void OnResponseChanged(int channel) override;
  void OnBypassChanged(int channel) override;
  void OnSelectionChanged() override;
  void OnStateChanged() override;
  void OnBlockRead() override;
  /// The active tune changed (the A/B compare's listener).
  void OnTuneChanged();

  class Batch {
   public:
    explicit Batch(CControlBindings& bindings) : m_bindings(bindings) { ++m_bindings.m_depth; }
    ~Batch() {
      if (--m_bindings.m_depth == 0) m_bindings.ShowPending();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    CControlBindings& m_bindings;
  };

 private:
  static constexpr auto kViewCount = static_cast<std::size_t>(View::kCount);
  /// Every view that shows the shown channel.
  void TouchShownChannel();
  void Reset();

  CEffectController& m_controller;
  int& m_refreshing;
  Views m_views;
  bool m_bound = false;
  int m_depth = 0;
  std::bitset<kBands> m_freq;
  std::bitset<kBands> m_q;
  std::bitset<kBands> m_gain;
  std::bitset<kChannels> m_volume;
  std::bitset<kChannels> m_delay;
  std::bitset<kViewCount> m_dirty;
};

}  // namespace velmora::ui
