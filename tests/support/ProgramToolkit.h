#pragma once
// The toolkit application as the program sets it up for its windows: the shared
// definitions, the custom controls and their skins, the main window's and the dialogs'
// resources and the message box. The language is the caller's (LoadTranslator).

namespace velmora::ui {
class SApplication;
}

namespace velmora::testing {

/// Sets app up; false when one of the program's resources is missing or malformed.
[[nodiscard]] bool SetUpProgramToolkit(ui::SApplication& app);

}  // namespace velmora::testing
