#pragma once
// RunVerify: "Verify" compares the box's block with the mirror and offers to make them
// equal (write the window's values, or take the box's). True when the mirror or the box
// changed, so that the window refreshes.

namespace velmora {
class CDeviceManager;
class CEffectController;
}  // namespace velmora

namespace velmora::ui {

class SHostWnd;

bool RunVerify(CEffectController& controller, CDeviceManager* devices, SHostWnd* host);

}  // namespace velmora::ui
