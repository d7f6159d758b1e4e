/*
 * Passes the calls of a measurement on to the wrapped box on the thread that m_context lives on.
 * Each override wraps its call in a lambda, and OnWindowThread runs it directly or posts it and
 * blocks.
 */
#include "ui/measure/WindowThreadBox.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace velmora::ui {

bool CWindowThreadBox::OnWindowThread(const std::function<bool()>& call) {
  // Capturing by reference works because the caller blocks until run has finished. A success
  // leaves the previous m_problem in place.
  const auto run = [this, &call] {
    const bool answer = call();
    if (!answer) m_problem = m_box.LastProblem();
    return answer;
  };
  // A blocking queued call to the current thread would deadlock.
  if (QThread::currentThread() == m_context->thread()) return run();
  bool answer = false;
  // The window's thread runs the call from its event loop; this thread waits for it.
  QMetaObject::invokeMethod(m_context, [&answer, &run] { answer = run(); }, Qt::BlockingQueuedConnection);
  return answer;
}

bool CWindowThreadBox::Write(const EffectBlock& block, std::string& error) {
  return OnWindowThread([&] { return m_box.Write(block, error); });
}

bool CWindowThreadBox::Solo(int channel, std::string& error) {
  return OnWindowThread([&] { return m_box.Solo(channel, error); });
}

bool CWindowThreadBox::ReadBack(EffectBlock& out, std::string& error) {
  return OnWindowThread([&] { return m_box.ReadBack(out, error); });
}

bool CWindowThreadBox::Restore(const EffectBlock& original, const EffectBlock& onBox, int originalSlot,
                               std::string& error) {
  return OnWindowThread([&] { return m_box.Restore(original, onBox, originalSlot, error); });
}

}  // namespace velmora::ui
