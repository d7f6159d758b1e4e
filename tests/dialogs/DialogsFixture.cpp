/*
 * Builds and dismantles the surroundings in which the dialog tests run, and supplies their
 * helpers. SetUp goes from the emulated box to the toolkit application, then the language, the
 * settings and finally the commands, each step using earlier ones. The commands report back
 * through callbacks that write to the fixture's counters and lists, where tests read the outcome.
 * What reached the disk is checked through a second store on the same path.
 */
#include "DialogsFixture.h"

#include <QApplication>

#include "tests/support/ProgramToolkit.h"
#include "ui/toolkit/HostWnd.h"

namespace velmora::ui::test {

void DialogsTest::SetUp() {
  SetUpWith(m_watched);
  ASSERT_TRUE(m_dir.isValid());
  m_app = std::make_unique<SApplication>();
  ASSERT_TRUE(::velmora::testing::SetUpProgramToolkit(*m_app));
  SetLanguage(1);
  m_settingsPath = TempPath("config_4x6_31.ini");
  m_settings = std::make_unique<CSettingsStore>(m_settingsPath);
  m_settings->Load();
  m_master.SetHash(CMasterPassword::HashPassword(kMasterPassword, CMasterPassword::Strength::Minimum));
  m_commands = MakeCommands(*m_settings);
}

// The commands go first, since they were given references to the settings and the controller.
// Windows that delete themselves on close are closed while the application still exists.
void DialogsTest::TearDown() {
  m_commands.reset();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->testAttribute(Qt::WA_DeleteOnClose)) w->close();
  }
  m_app.reset();
  ControllerTest::TearDown();
}

void DialogsTest::SetLanguage(int language) {
  m_language = language;
  ASSERT_TRUE(m_app->LoadTranslator(language == 0 ? QStringLiteral("cn") : QStringLiteral("en"), true));
}

std::unique_ptr<CDialogCommands> DialogsTest::MakeCommands(CSettingsStore& settings) {
  auto commands = std::make_unique<CDialogCommands>(
      nullptr, m_controller, settings, &m_master, [this] { return m_language; }, [this] { ++m_refreshes; },
      [this](const std::array<double, 6>& distances) { m_applied.push_back(distances); });
  commands->SetFileChooser(&m_chooser);
  return commands;
}

std::unique_ptr<CSettingsStore> DialogsTest::Reloaded() const {
  auto reloaded = std::make_unique<CSettingsStore>(m_settingsPath);
  reloaded->Load();
  return reloaded;
}

void DialogsTest::StorePresets(const std::vector<std::string>& names) {
  PcPresetList list;
  std::uint8_t volume = 10;
  for (const std::string& name : names) {
    SceneRecord record;
    record.SetName(name);
    // Assigning the block replaces all of it, so the volume has to be set afterwards. Three names
    // get 10, 11 and 12.
    record.Block() = kDefaultEffectBlock;
    record.Block().SetByte(block_offset::kMainVol, volume++);
    list.push_back(record);
  }
  ASSERT_TRUE(m_settings->SavePcPresets(list));
}

std::string DialogsTest::TempPath(const char* name) const {
  return m_dir.filePath(QString::fromUtf8(name)).toStdString();
}

std::function<bool(QWidget*)> DialogsTest::IsLayout(const char* layout) {
  const QString wanted = QStringLiteral("LAYOUT:") + QString::fromUtf8(layout);
  // The name is captured by value because the driver calls the predicate after this function has
  // returned.
  return [wanted](QWidget* modal) {
    auto* host = dynamic_cast<SHostWnd*>(modal);
    return host != nullptr && host->LayoutName().compare(wanted, Qt::CaseInsensitive) == 0;
  };
}

}  // namespace velmora::ui::test
