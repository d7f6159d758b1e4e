#pragma once
// The main window's resources: its layout, link menus, skins and translations, held in
// the resource root ":/res/mainwnd".

namespace velmora::ui {

class SApplication;

/// Adds the main window's resource root to app and loads its skins (after the shared
/// uidef and the controls' skins). False when the skins could not be read.
bool LoadMainWindowResources(SApplication& app);

}  // namespace velmora::ui
