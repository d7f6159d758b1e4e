#pragma once
// The toolkit's diagnostics: one plain line "<function>: <message>" through Qt's
// message handler (stderr unless the program or a test installs its own handler).

#include <QString>

namespace velmora::ui {

void ToolkitLog(const char* function, const QString& message);

}  // namespace velmora::ui
