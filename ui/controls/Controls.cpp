#include "ui/controls/Controls.h"

#include "ui/toolkit/ObjectFactory.h"

// small controls and car view
#include "ui/controls/SEdit2.h"
#include "ui/controls/SFieldGrid.h"
#include "ui/controls/SkCar.h"
#include "ui/controls/SkCarCurve.h"
#include "ui/controls/SkCarGrid.h"
#include "ui/controls/SkCarThumb.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/controls/SkProgress.h"
#include "ui/controls/SkRadioButton.h"
#include "ui/controls/SkSlider.h"
// EQ graph
#include "ui/controls/SGifPlayer.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/controls/SSkinGif.h"
#include "ui/controls/SkEQ.h"
#include "ui/controls/SkEqCurve.h"
#include "ui/controls/SkEqLegend.h"
#include "ui/controls/SkEqGrid.h"

// The image resources live in this static library; Q_INIT_RESOURCE keeps the linker from
// dropping them and must be called outside any namespace.
static void InitControlResources() {
  // small controls and car view
  Q_INIT_RESOURCE(controls);
  // EQ graph
  Q_INIT_RESOURCE(eqgraph);
}

namespace velmora::ui {

void RegisterCustomControls(SObjectFactory& factory) {
  InitControlResources();
  // small controls and car view
  factory.RegisterWindowClass<SkProgress>();
  factory.RegisterWindowClass<SkSlider>();
  factory.RegisterWindowClass<SkCheckButton>();
  factory.RegisterWindowClass<SkRadioButton>();
  factory.RegisterWindowClass<SEdit2>();
  factory.RegisterWindowClass<SFieldGrid>();
  factory.RegisterWindowClass<SkCarThumb>();
  factory.RegisterWindowClass<SkCarGrid>();
  factory.RegisterWindowClass<SkCarCurve>();
  factory.RegisterWindowClass<SkCar>();
  // EQ graph
  factory.RegisterWindowClass<SMoveThumb>();
  factory.RegisterWindowClass<SkEqGrid>();
  factory.RegisterWindowClass<SkEqCurve>();
  factory.RegisterWindowClass<SkEqLegend>();
  factory.RegisterWindowClass<SkEQ>();
  factory.RegisterWindowClass<SGifPlayer>();
  factory.RegisterSkinClass<SSkinGif>();
}

}  // namespace velmora::ui
