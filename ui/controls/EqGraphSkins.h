#pragma once
// The skins of the EQ graph and the loading animation (":/res/eqgraph/uidef/eqgraph.xml"),
// added to the application's skin pool after the shared uidef.

namespace velmora::ui {

class SApplication;

/// Adds skin_eq_thumb, skin_eq_xover, skin_eq_qleft, skin_eq_qright,
/// skin_watermark_png and the animated GIF_LOADING to app's pool. The custom controls
/// must be registered first (GIF_LOADING is a "gif" skin). False (logged) when the
/// resource is missing or broken.
bool LoadEqGraphSkins(SApplication& app);

}  // namespace velmora::ui
