#pragma once
// The views velmora-screenshots renders: each shot builds a view offscreen, brings it
// into the state worth looking at and answers its picture (QWidget::grab).

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

namespace velmora::ui {
class SApplication;
}

namespace velmora::screenshots {

struct Shot {
  QString name;  ///< file name without ".png"
  std::function<QImage(ui::SApplication&)> render;
};

/// The car view of the delay settings and the small controls.
void AddCarViewShots(std::vector<Shot>& shots);
/// The EQ graph (a tuned channel with a selected band, every channel) and the loading
/// animation.
void AddEqGraphShots(std::vector<Shot>& shots);
/// The About box in English and in Chinese.
void AddAboutShots(std::vector<Shot>& shots);
/// The main window in English and in Chinese, connected to a virtual box.
void AddMainWindowShots(std::vector<Shot>& shots);
/// The File pop-up as the main window shows it, with its own items (filter import and
/// export, Undo naming an edit just made, Redo).
[[nodiscard]] QImage FileMenuShot(ui::SApplication& app, int language);
/// The main window's own dialogs: Verify and the filter import's report.
void AddTuneToolShots(std::vector<Shot>& shots);
/// "Measure" after a measurement of the simulated car (and after Apply), in English and
/// in Chinese.
void AddMeasureShots(std::vector<Shot>& shots);
/// The preset, password and delay settings dialogs in English and in Chinese. Added
/// last: they switch the toolkit's language.
void AddDialogShots(std::vector<Shot>& shots);

}  // namespace velmora::screenshots
