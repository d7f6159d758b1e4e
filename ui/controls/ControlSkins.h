#pragma once
// The skins of the program's own controls (":/res/controls/skins.xml"), added to the
// application's skin pool after the shared uidef.

namespace velmora::ui {

class SApplication;

/// Adds skin_car_pic, skin_car_listener, skin_car_speaker, skin_car_bkgnd,
/// skin_slider_rail, skin_slider_pos, skin_slider_thumb, skin_state_btn, skin_edit and
/// skin_edit_focus to app's pool. False (logged) when the resource is missing or broken.
bool LoadControlSkins(SApplication& app);

}  // namespace velmora::ui
