/*
 * Forwards the dialogs' pump interface to the toolkit's wait and keeps no state.
 */
#include "ui/dialogs/InputHoldingPump.h"

#include "ui/toolkit/InputHoldingWait.h"

namespace velmora::ui {

int CInputHoldingPump::WaitPumping(int milliseconds) { return SInputHoldingWait::WaitFor(milliseconds); }

}  // namespace velmora::ui
