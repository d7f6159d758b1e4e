#pragma once
// The dialogs' own resources: their layouts, the run-time menu XML_MENUEMPTY and their
// translations (":/res/dialogs", compiled into velmora_dialogs).

namespace velmora::ui {

class SApplication;

/// Adds the resource root ":/res/dialogs" to app. Call before the translators load so
/// that the dialogs' texts merge into "cn" and "en".
void AddDialogResources(SApplication& app);

}  // namespace velmora::ui
