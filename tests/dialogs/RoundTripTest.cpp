// A round trip a user makes: tune, keep the tune as the PC preset "Car A", export it,
// reset the channel, import the file on another PC (another settings folder), load it,
// and the box holds what was saved. The tuning is done through the controller here;
// the main window's own edits end in the same controller calls.

#include "DialogsFixture.h"
#include "effect/ParamTable.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui::test {
namespace {

class RoundTripTest : public DialogsTest {
 protected:
  void InMyPreset(std::function<void(SHostWnd*)> act) {
    m_driver.InModal(IsLayout("XML_MY_PRESET"), [act = std::move(act)](QWidget* w) { act(static_cast<SHostWnd*>(w)); });
  }
  CModalDriver m_driver;
};

TEST_F(RoundTripTest, TuneSaveExportResetImportElsewhereLoad) {
  ConnectBox();
  m_controller.SetEqGain(2, 5, 60);
  m_controller.SetHpfFreq(2, 120);
  m_controller.SetChannelVolume(2, 40);
  m_controller.SetMainVolume(50);
  ASSERT_TRUE(m_controller.FlushNow());
  const EffectBlock saved(m_box->CurrentBlock());
  ASSERT_EQ(saved, m_controller.Block());

  m_chooser.exportPath = TempPath("Car A.ziv");
  InMyPreset([](SHostWnd* dlg) {
    TypeInto(dlg, "txt_input", QStringLiteral("Car A"));
    ClickButton(dlg, "btnAddPCMode");
    ClickButton(dlg, "btnExport");
  });
  m_driver.Answer(kIdOk);
  InMyPreset([](SHostWnd* dlg) { ClickButton(dlg, "btn_close"); });
  m_commands->RunMyPresetDialog();
  ASSERT_TRUE(m_driver.Done());
  EXPECT_EQ(m_driver.Messages(), QStringList{"Exporting the scene successfully"});
  EXPECT_EQ(m_chooser.proposedNames, QStringList{"Car A"});

  ASSERT_TRUE(m_controller.ResetChannel(2));
  ASSERT_NE(EffectBlock(m_box->CurrentBlock()), saved);

  QTemporaryDir otherPc;
  ASSERT_TRUE(otherPc.isValid());
  CSettingsStore otherSettings(otherPc.filePath(QStringLiteral("config_4x6_31.ini")).toStdString());
  otherSettings.Load();
  std::unique_ptr<CDialogCommands> other = MakeCommands(otherSettings);
  m_chooser.importPaths = {m_chooser.exportPath};
  InMyPreset([](SHostWnd* dlg) { ClickButton(dlg, "btnImport"); });
  m_driver.Answer(kIdOk);
  InMyPreset([](SHostWnd* dlg) {
    EXPECT_EQ(dlg->FindChildByName2<SComboBox>(QStringLiteral("combo_pcmode"))->GetItemText(0), "Car A");
    ClickButton(dlg, "btnRecallPCMode");
  });
  m_driver.Answer(kIdOk);
  InMyPreset([](SHostWnd* dlg) { ClickButton(dlg, "btn_close"); });
  other->RunMyPresetDialog();
  ASSERT_TRUE(m_driver.Done());
  EXPECT_EQ(m_driver.Messages(), (QStringList{"Exporting the scene successfully", "1 scene file imported.\n",
                                              "Call the computer scene successfully!"}));
  EXPECT_EQ(EffectBlock(m_box->CurrentBlock()), saved);
  EXPECT_EQ(m_controller.Block(), saved);
  ASSERT_EQ(otherSettings.LoadPcPresets().size(), 1u);
  EXPECT_EQ(otherSettings.LoadPcPresets()[0].Name(), "Car A");
}

}  // namespace
}  // namespace velmora::ui::test
