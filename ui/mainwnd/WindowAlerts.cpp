#include "ui/mainwnd/WindowAlerts.h"

#include "effect/EffectController.h"
#include "effect/TuningValues.h"
#include "ui/mainwnd/MainIds.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {

bool CPermissionOverlay::Locked() const {
  return m_controller.IsConnected() && CEffectController::IsProtectedSlot(m_controller.CurrentDevicePreset()) &&
         !m_controller.IsUnlocked();
}

void CPermissionOverlay::Show(SStatic* overlay) const {
  // The overlay covers the editing controls while the box's current slot is protected
  // and nobody signed in: edits would not reach the box.
  if (overlay == nullptr) return;
  const bool locked = Locked();
  overlay->setVisible(locked);
  if (locked) overlay->raise();
}

void CGainAlert::Check(int channel) const {
  if (!m_tuning.alertEnable || m_host == nullptr) return;
  if (m_controller.Response(channel).peak >= kGainAlertDb) {
    (void)m_host->SetTimer(id::kIdGainAlertTimer, m_tuning.alertDelayMs);
  } else {
    m_host->KillTimer(id::kIdGainAlertTimer);
  }
}

}  // namespace velmora::ui
