#pragma once
// CMainWindowDialogs: the main window's menus and dialogs (IMainWindowDialogs) handed
// on to the dialogs layer's CDialogCommands. The main window needs the interface when
// it is constructed, the commands need the built window as their owner: the commands
// are attached once the window exists, and until then (and after Detach) every entry
// does nothing.

#include <memory>
#include <vector>

#include "ui/dialogs/DialogCommands.h"
#include "ui/mainwnd/MainWindowServices.h"

namespace velmora::app {

class CMainWindowDialogs final : public ui::IMainWindowDialogs {
 public:
  CMainWindowDialogs();
  ~CMainWindowDialogs();

  void Attach(std::unique_ptr<ui::CDialogCommands> commands) { m_pCommands = std::move(commands); }
  void Detach() { m_pCommands.reset(); }
  [[nodiscard]] ui::CDialogCommands* Commands() const { return m_pCommands.get(); }

  int RunFileMenu(QPoint globalPos, const std::vector<ui::SMenuItemSpec>& windowItems) override;
  void RunConfigMenu(QPoint globalPos) override;
  void RunDevicePresetDialog() override;
  void RunDelaySettingsDialog() override;
  void OnPasswordCommand(int commandId) override;
  [[nodiscard]] CSettingsStore* AudioSettings() override { return m_pCommands ? m_pCommands->Settings() : nullptr; }
  [[nodiscard]] bool DemoBox() const override { return m_demo; }
  /// The window edits the demo box.
  void SetDemoBox(bool demo) { m_demo = demo; }

 private:
  std::unique_ptr<ui::CDialogCommands> m_pCommands;
  bool m_demo = false;
};

}  // namespace velmora::app
