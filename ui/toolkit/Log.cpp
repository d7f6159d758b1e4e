/*
 * Writes each toolkit message as one Qt warning, without quotes around the text.
 */
#include "ui/toolkit/Log.h"

#include <QDebug>

namespace velmora::ui {

void ToolkitLog(const char* function, const QString& message) {
  qWarning().noquote() << QString::fromUtf8(function) + QStringLiteral(": ") + message;
}

}  // namespace velmora::ui
