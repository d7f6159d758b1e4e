#include "ui/measure/MeasureResources.h"

#include "ui/toolkit/Application.h"

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitMeasureResources() { Q_INIT_RESOURCE(measure); }

namespace velmora::ui {

void LoadMeasureResources(SApplication& app) {
  InitMeasureResources();
  app.Resources().AddRoot(QStringLiteral(":/res/measure"));
}

}  // namespace velmora::ui
