#include "ui/controls/Controls.h"

#include "ui/toolkit/ObjectFactory.h"

// small controls and car view
// @controls-includes-end
// EQ graph
// @eqgraph-includes-end

// The image resources live in this static library; Q_INIT_RESOURCE keeps the linker from
// dropping them and must be called outside any namespace.
static void InitControlResources() {
  // small controls and car view
  // @controls-resources-end
  // EQ graph
  // @eqgraph-resources-end
}

namespace velmora::ui {

void RegisterCustomControls(SObjectFactory& factory) {
  InitControlResources();
  // small controls and car view
  // @controls-end
  // EQ graph
  // @eqgraph-end
  (void)factory;
}

}  // namespace velmora::ui
