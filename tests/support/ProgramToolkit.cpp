#include "tests/support/ProgramToolkit.h"

#include "ui/controls/ControlSkins.h"
#include "ui/controls/Controls.h"
#include "ui/controls/EqGraphSkins.h"
#include "ui/dialogs/DialogResources.h"
#include "ui/mainwnd/MainWindowResources.h"
#include "ui/toolkit/Application.h"

namespace velmora::testing {

bool SetUpProgramToolkit(ui::SApplication& app) {
  bool ok = app.InitUiDef();
  ui::RegisterCustomControls(app.Factory());
  // The controls' own skins come after the shared definitions they build on.
  ok = ui::LoadControlSkins(app) && ok;
  ok = ui::LoadEqGraphSkins(app) && ok;
  ok = ui::LoadMainWindowResources(app) && ok;
  ui::AddDialogResources(app);
  ok = app.SetMessageBoxTemplate() && ok;
  return ok;
}

}  // namespace velmora::testing
