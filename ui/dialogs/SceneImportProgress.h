#pragma once
// Running a scene import (CSceneImport) from the event loop in short slices, with a
// progress dialog, so that the window keeps painting and answering while many files are
// read; the settings file is then written once by the caller (FinishImport).

#include <QWidget>

#include "effect/SceneImport.h"

namespace velmora::ui {

inline constexpr char kMsgImportCancelled[] = "The import was cancelled; nothing was imported.";

struct ImportPacing {
  /// The progress dialog appears once the import has taken this long.
  int showAfterMs = 300;
  /// Files are read for at most this long before the event loop runs again (0: one
  /// file per turn of the loop).
  int sliceMs = 15;
};

/// Reads every file of import, a slice at a time from a local event loop, showing
/// progress over owner. False when the user cancelled (the files read so far stay in
/// import: the caller abandons it).
[[nodiscard]] bool RunSceneImportSteps(QWidget* owner, CSceneImport& import, ImportPacing pacing = {});

}  // namespace velmora::ui
