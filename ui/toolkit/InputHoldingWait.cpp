#include "ui/toolkit/InputHoldingWait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace velmora::ui {

int SInputHoldingWait::WaitFor(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer::singleShot(milliseconds < 0 ? 0 : milliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return static_cast<int>(clock.elapsed());
}

void SInputHoldingWait::WaitUntil(const std::function<bool()>& ended) {
  if (ended()) return;
  QEventLoop loop;
  QTimer check;
  check.setInterval(kCheckMs);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (ended()) loop.quit();
  });
  m_waits.push_back(Wait{&ended, &loop});
  check.start();
  // The test may have turned true between the first look and the loop: the wake that
  // said so is a posted event, which this loop delivers.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  m_waits.pop_back();
  // A wait around this one may have ended meanwhile; its loop looks again now.
  if (!m_waits.empty()) Wake();
}

void SInputHoldingWait::Wake() {
  for (const Wait& wait : m_waits)
    if ((*wait.ended)()) wait.loop->quit();
}

}  // namespace velmora::ui
