/*
 * Compares the controller's block with the one read back from the box and carries out what the
 * user then chooses. A missing link or an unsuccessful read ends in a message and false, before
 * any comparison. Otherwise CVerifyDlg shows the differences, and its choice decides whether the
 * window's block is written, the box's block is read, or nothing more happens.
 */
#include "ui/mainwnd/VerifyCommand.h"

#include "effect/BlockDiff.h"
#include "effect/BoxReadback.h"
#include "effect/EffectController.h"
#include "ui/mainwnd/VerifyDlg.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/MessageBox.h"

namespace velmora::ui {
namespace {

void Tell(SHostWnd* host, const char* text) {
  SMessageBox(host, QString::fromUtf8(text), QStringLiteral("Prompt"), kMbOk);
}

}  // namespace

bool RunVerify(CEffectController& controller, CDeviceManager* devices, SHostWnd* host) {
  if (devices == nullptr || !controller.IsConnected()) {
    Tell(host, "Device not connected");
    return false;
  }
  // What is still waiting for the throttle goes first: only real differences count.
  (void)controller.FlushNow();
  EffectBlock box;
  switch (ReadBoxBlock(controller, *devices, box)) {
    case BoxReadResult::Ok:
      break;
    case BoxReadResult::NotConnected:
      Tell(host, "Device not connected");
      return false;
    case BoxReadResult::Locked:
      Tell(host, "No permission");
      return false;
    case BoxReadResult::Empty:
      Tell(host, "The box holds no settings in this memory.");
      return false;
    case BoxReadResult::Failed:
      Tell(host, "The box did not answer; nothing was compared.");
      return false;
  }
  // The window's block goes first and the box's second, matching the dialog's Window and Box
  // columns.
  CVerifyDlg dialog(host, DiffBlocks(controller.Block(), box));
  dialog.exec();
  switch (dialog.Chosen()) {
    case CVerifyDlg::Choice::WriteToBox:
      // The result is true even when the write got no answer, so true does not prove that the box
      // took the values.
      if (!controller.WriteBlock(controller.Block())) Tell(host, "The box did not answer.");
      return true;
    case CVerifyDlg::Choice::TakeBoxValues:
      // A whole-block read: the edit journal and the A/B tunes start anew.
      if (!controller.ReadBlock()) Tell(host, "The box did not answer.");
      return true;
    case CVerifyDlg::Choice::Close:
      return false;
  }
  return false;
}

}  // namespace velmora::ui
