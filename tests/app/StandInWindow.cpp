#include "StandInWindow.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this global function.
static void InitStandInResources() { Q_INIT_RESOURCE(standin); }

namespace velmora::test {

void AddStandInResources() {
  InitStandInResources();
  if (ui::SApplication* app = ui::SApplication::Instance()) app->Resources().AddRoot(QStringLiteral(":/res/standin"));
}

}  // namespace velmora::test
