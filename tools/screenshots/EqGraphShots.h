#pragma once
// Pictures of the EQ graph for people to look at: the graph as the main window shows it
// (six tuned channels, a selected band with its Q handles, both crossovers) and the
// loading animation, rendered offscreen into PNG files.

#include <QString>
#include <QStringList>

namespace velmora::ui {
class SApplication;
}

namespace velmora::screenshots {

/// Renders the EQ graph pictures into folder (created when missing) using app, whose
/// factory must know the custom controls. Answers the files written; a file that could
/// not be written is reported on stderr and left out.
QStringList SaveEqGraphShots(ui::SApplication& app, const QString& folder);

}  // namespace velmora::screenshots
