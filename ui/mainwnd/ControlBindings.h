#pragma once
// CControlBindings: the main window's EQ controls bound to what they show. The effect
// controller tells what changed (a parameter, a channel's response, the connection and
// lock state); each control shows one thing, through one view function bound once:
//   - a band's frequency, Q and gain fields, slider and on/off check: the shown
//     channel's band parameters (and PassCtrl, which switches every band off);
//   - BypassEQ: whether every band of the shown channel is off;
//   - the graph's thumbs and curves: the channels' responses;
//   - the connection button and the permission overlay: the state.
// The views run under the window's quiet guard, so that what they write raises no edit.
// Changes are collected and shown once, when the outermost Batch closes: every routed
// event, history command and refresh of the window is one. A change made outside any
// (the controller driven from elsewhere) waits for the next one, as it waited for the
// window's next refresh before.
// Whatever changed the mirror — a gesture, undo, a block read, A/B, an import — the
// controls follow from the notification, by the same code.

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

  /// What a band shows: bit flags of ShowBand's fields.
  enum Field : unsigned { kFreq = 1u, kQ = 2u, kGain = 4u, kAllFields = 7u };

  struct Views {
    std::function<void(int band, unsigned fields)> band;
    std::function<void()> bypass;
    std::function<void()> graph;
    std::function<void()> state;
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

  /// Shows fields of band b from the mirror although nothing changed: an edit whose
  /// typed text stored the value the band already had shows the stored value.
  void Touch(int band, unsigned fields);
  /// Shows every band, BypassEQ and the graph of the shown channel.
  void TouchAll();

  // IEffectObserver
  void OnParamChanged(int index) override;
  void OnResponseChanged(int channel) override;
  void OnStateChanged() override;

  class Batch {
   public:
    explicit Batch(CControlBindings& bindings) : m_bindings(bindings) { ++m_bindings.m_depth; }
    ~Batch() {
      if (--m_bindings.m_depth == 0) m_bindings.ShowChanged();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    CControlBindings& m_bindings;
  };

 private:
  void ShowChanged();

  CEffectController& m_controller;
  int& m_refreshing;
  Views m_views;
  bool m_bound = false;
  int m_depth = 0;
  std::bitset<kBands> m_freq;
  std::bitset<kBands> m_q;
  std::bitset<kBands> m_gain;
  bool m_bypass = false;
  bool m_graph = false;
  bool m_state = false;
};

}  // namespace velmora::ui
