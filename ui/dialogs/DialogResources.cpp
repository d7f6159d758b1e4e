#include "ui/dialogs/DialogResources.h"

#include "ui/toolkit/Application.h"

// The resources live in this static library; Q_INIT_RESOURCE keeps the linker from
// dropping them and must be called outside any namespace.
static void InitDialogResources() { Q_INIT_RESOURCE(dialogs); }

namespace velmora::ui {

void AddDialogResources(SApplication& app) {
  InitDialogResources();
  app.Resources().AddRoot(QStringLiteral(":/res/dialogs"));
}

}  // namespace velmora::ui
