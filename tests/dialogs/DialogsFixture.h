#pragma once
// The dialogs against an emulated box in this process (the effect tests' controller
// fixture: CVirtualBox behind the emu backend, a real device manager), a toolkit
// application with the program's skins, the dialogs' resources and both translations,
// and a settings file in a temporary folder. The main window is stood in for by a
// refresh counter and a record of the distances it was asked to apply.

#include <QTemporaryDir>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ModalDriver.h"
#include "effect/MasterPassword.h"
#include "settings/SettingsStore.h"
#include "tests/effect/ControllerFixture.h"
#include "ui/dialogs/DialogCommands.h"
#include "ui/dialogs/SceneFileChooser.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/HostDialog.h"
#include "ui/toolkit/MessageBox.h"

namespace velmora::ui::test {

inline constexpr const char* kBoxPassword = "314159";
inline constexpr const char* kMasterPassword = "271828";

/// File dialogs that answer with the paths a test set.
class CScriptedChooser final : public ISceneFileChooser {
 public:
  std::vector<std::string> ChooseImportFiles(QWidget* /*owner*/, int language) override {
    importLanguages.push_back(language);
    return importPaths;
  }
  std::string ChooseExportFile(QWidget* /*owner*/, const QString& proposedName) override {
    proposedNames << proposedName;
    return exportPath;
  }
  std::vector<std::string> importPaths;
  std::string exportPath;
  std::vector<int> importLanguages;
  QStringList proposedNames;
};

/// The fixture's box as the device manager sees it: every request is shown to a hook
/// (on the thread that writes it, the user-interface thread) before the emulator
/// answers it.
class CWatchedBox final : public IVirtualHidDevice {
 public:
  explicit CWatchedBox(std::shared_ptr<CVirtualBox> box) : m_box(std::move(box)) {}
  [[nodiscard]] std::uint16_t VendorId() const override { return m_box->VendorId(); }
  [[nodiscard]] std::uint16_t ProductId() const override { return m_box->ProductId(); }
  [[nodiscard]] int InputReportLength() const override { return m_box->InputReportLength(); }
  [[nodiscard]] int OutputReportLength() const override { return m_box->OutputReportLength(); }
  [[nodiscard]] bool IsPresent() const override { return m_box->IsPresent(); }
  [[nodiscard]] bool Attach(IVirtualHidHost* host) override { return m_box->Attach(host); }
  void Detach(IVirtualHidHost* host) override { m_box->Detach(host); }
  [[nodiscard]] bool OnOutputReport(std::span<const std::uint8_t> report) override {
    if (hook && report.size() > 1) hook(report[1]);
    return m_box->OnOutputReport(report);
  }
  /// Gets the command byte of every request.
  std::function<void(std::uint8_t)> hook;

 private:
  std::shared_ptr<CVirtualBox> m_box;
};

class DialogsTest : public velmora::testing::ControllerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Switches the interface language (0 Chinese, 1 English) as the program does.
  void SetLanguage(int language);
  /// A fresh CDialogCommands on the settings file at path (empty: the fixture's).
  std::unique_ptr<CDialogCommands> MakeCommands(CSettingsStore& settings);
  /// Settings of the fixture's file read again from disk.
  [[nodiscard]] std::unique_ptr<CSettingsStore> Reloaded() const;
  /// Stores named presets whose main volume is 10, 11, ... in the settings file.
  void StorePresets(const std::vector<std::string>& names);
  [[nodiscard]] std::string TempPath(const char* name) const;

  /// True when modal is a CCommonDlg or other host window built from layout.
  static std::function<bool(QWidget*)> IsLayout(const char* layout);

  std::shared_ptr<CWatchedBox> m_watched = std::make_shared<CWatchedBox>(m_box);
  std::unique_ptr<SApplication> m_app;
  QTemporaryDir m_dir;
  std::string m_settingsPath;
  std::unique_ptr<CSettingsStore> m_settings;
  CMasterPassword m_master;
  CScriptedChooser m_chooser;
  int m_language = 1;
  int m_refreshes = 0;
  std::vector<std::array<double, 6>> m_applied;
  std::unique_ptr<CDialogCommands> m_commands;
};

}  // namespace velmora::ui::test
