#pragma once
// CWindowThreadBox: the box of a measurement that runs on a thread of its own, while the
// effect controller belongs to the window's thread. Every call is run on the window's
// thread (posted to context's thread, the caller waiting for its answer), where
// CControllerBox talks to the controller as the rest of the window does; its transfers
// keep the window painting while they wait for the box. Called on the window's thread
// itself, a call runs at once.

#include <functional>

#include "measure/BoxMeasurement.h"

class QObject;

namespace velmora::ui {

class CWindowThreadBox final : public IMeasuredBox {
 public:
  /// context: an object living on the window's thread (the dialog); box: called there.
  CWindowThreadBox(QObject* context, IMeasuredBox& box) : m_context(context), m_box(box) {}

  bool Write(const EffectBlock& block, std::string& error) override;
  bool Solo(int channel, std::string& error) override;
  bool ReadBack(EffectBlock& out, std::string& error) override;
  bool Restore(const EffectBlock& original, const EffectBlock& onBox, int originalSlot, std::string& error) override;
  /// Taken on the window's thread together with the answer of the call that failed.
  [[nodiscard]] MeasureProblem LastProblem() const override { return m_problem; }

 private:
  bool OnWindowThread(const std::function<bool()>& call);

  QObject* m_context;
  IMeasuredBox& m_box;
  MeasureProblem m_problem;
};

}  // namespace velmora::ui
