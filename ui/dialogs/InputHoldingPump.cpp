#include "ui/dialogs/InputHoldingPump.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace velmora::ui {

int CInputHoldingPump::WaitPumping(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer::singleShot(milliseconds < 0 ? 0 : milliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return static_cast<int>(clock.elapsed());
}

}  // namespace velmora::ui
