#pragma once
// The measurement dialog's resources (its translations), held in the resource root
// ":/res/measure".

namespace velmora::ui {

class SApplication;

/// Adds the measurement dialog's resource root to app (before its translator loads).
void LoadMeasureResources(SApplication& app);

}  // namespace velmora::ui
