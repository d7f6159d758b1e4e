// The measurements of a tune kept beside its PC preset and its scene file: saved, loaded
// back, removed and exported with it, and the settings and scene files byte for byte as
// they are without measurements.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "DialogsFixture.h"
#include "effect/SceneFile.h"
#include "measure/MeasurementFile.h"
#include "measure/PresetMeasurements.h"
#include "measure/TuneMeasurements.h"
#include "ui/dialogs/CommonDlg.h"
#include "ui/dialogs/DlgSysSettingEventHandler.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui::test {
namespace {

QByteArray Bytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

SComboBox* PcList(QWidget* dlg) {
  return static_cast<SHostWnd*>(dlg)->FindChildByName2<SComboBox>(QStringLiteral("combo_pcmode"));
}

class PresetMeasurementsTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    m_commands->SetMeasurements(&m_measurements);
  }
  void InDialog(std::function<void(SHostWnd*)> act) {
    m_driver.InModal(IsLayout("XML_MY_PRESET"), [act = std::move(act)](QWidget* w) { act(static_cast<SHostWnd*>(w)); });
  }
  void Run() {
    m_commands->RunMyPresetDialog();
    EXPECT_TRUE(m_driver.Done()) << m_driver.Remaining() << " steps left";
  }
  void Measure() {
    m_measurements.SetConvention(BoxConvention{QConvention::Word, SlopeConvention::Drawn});
    m_measurements.SetMeasured(2, {{{100.0, 1000.0, 10000.0}, {78.0, 80.0, 75.0}, {}}, m_controller.Block(), "driver"});
    m_measurements.SetTarget(2, {{20.0, 20000.0}, {0.0, -6.0}, {}}, "bk");
  }
  [[nodiscard]] std::string MeasurementFolder() const { return PresetMeasurementFolder(m_settingsPath); }
  // What the settings file holds after adding record to a copy of it made now.
  std::function<QByteArray()> ExpectedAfterAppend(const std::string& name) {
    const std::string copy = TempPath("copy.ini");
    QFile::remove(QString::fromStdString(copy));
    EXPECT_TRUE(QFile::copy(QString::fromStdString(m_settingsPath), QString::fromStdString(copy)));
    return [this, copy, name] {
      CSettingsStore store(copy);
      (void)store.Load();
      PcPresetList list = store.LoadPcPresets();
      SceneRecord record;
      record.SetName(name);
      record.Block() = m_controller.Block();
      EXPECT_GE(store.AppendPcPreset(list, record), 0);
      return Bytes(copy);
    };
  }

  CTuneMeasurements m_measurements;
  CModalDriver m_driver;
};

TEST_F(PresetMeasurementsTest, ASavedPresetKeepsTheMeasurementsBesideItAndALoadBringsThemBack) {
  StorePresets({"Alpha"});
  Measure();
  const std::string written = WriteMeasurementFile(m_measurements);
  auto expected = ExpectedAfterAppend("Van");
  InDialog([](SHostWnd* dlg) {
    TypeInto(dlg, "txt_input", QStringLiteral("Van"));
    ClickButton(dlg, "btnAddPCMode");
    ClickButton(dlg, "btn_close");
  });
  Run();
  // The settings file is what it is without measurements.
  EXPECT_EQ(Bytes(m_settingsPath), expected());
  const PcPresetList stored = Reloaded()->LoadPcPresets();
  ASSERT_EQ(stored.size(), 2u);
  const std::string file = PresetMeasurementPath(m_settingsPath, stored[1]);
  EXPECT_EQ(QFileInfo(QString::fromStdString(file)).dir().path().toStdString(), MeasurementFolder());
  EXPECT_EQ(Bytes(file).toStdString(), written);

  // Loading the preset again brings them back in place of the window's.
  m_measurements.Clear();
  m_measurements.SetTarget(0, {{1000.0}, {0.0}, {}}, "flat");
  InDialog([](SHostWnd* dlg) {
    PcList(dlg)->SetCurSel(1);
    ClickButton(dlg, "btnRecallPCMode");
  });
  m_driver.Answer(kIdOk);
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btn_close"); });
  Run();
  EXPECT_EQ(WriteMeasurementFile(m_measurements), written);

  // A preset without measurements leaves the window's as they are.
  InDialog([](SHostWnd* dlg) {
    PcList(dlg)->SetCurSel(0);
    ClickButton(dlg, "btnRecallPCMode");
  });
  m_driver.Answer(kIdOk);
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btn_close"); });
  Run();
  EXPECT_EQ(WriteMeasurementFile(m_measurements), written);

  // Deleting the preset removes its file.
  InDialog([](SHostWnd* dlg) {
    PcList(dlg)->SetCurSel(1);
    ClickButton(dlg, "btnDeletePCMode");
  });
  m_driver.Answer(kIdYes);
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btn_close"); });
  Run();
  EXPECT_EQ(Reloaded()->LoadPcPresets().size(), 1u);
  EXPECT_FALSE(Exists(file));
}

TEST_F(PresetMeasurementsTest, WithoutMeasurementsNothingIsWrittenBesideThePresetOrTheScene) {
  StorePresets({"Alpha"});
  auto expected = ExpectedAfterAppend("Van");
  m_chooser.exportPath = TempPath("van.ziv");
  // A file beside the scene from an earlier export of another tune goes with it.
  {
    CTuneMeasurements old;
    old.SetTarget(1, {{1000.0}, {3.0}, {}}, "old");
    ASSERT_TRUE(SaveMeasurementFile(SceneMeasurementPath(m_chooser.exportPath), old));
  }
  InDialog([](SHostWnd* dlg) {
    TypeInto(dlg, "txt_input", QStringLiteral("Van"));
    ClickButton(dlg, "btnAddPCMode");
    ClickButton(dlg, "btnExport");
  });
  m_driver.Answer(kIdOk);
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btn_close"); });
  Run();
  EXPECT_EQ(m_driver.Messages(), QStringList{"Exporting the scene successfully"});
  EXPECT_EQ(Bytes(m_settingsPath), expected());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(MeasurementFolder())));
  EXPECT_FALSE(Exists(SceneMeasurementPath(m_chooser.exportPath)));
  const PcPresetList stored = Reloaded()->LoadPcPresets();
  ASSERT_EQ(stored.size(), 2u);
  const std::string plain = TempPath("plain.ziv");
  ASSERT_EQ(WriteSceneFile(plain, stored[1]), SceneFileError::None);
  EXPECT_EQ(Bytes(m_chooser.exportPath), Bytes(plain));
}

// Export writes the preset's measurements beside the scene file, which itself is as it
// is without them; an import takes them back with the scene, and a measurement file
// that cannot be read is named with the reason while the scene is still imported.
TEST_F(PresetMeasurementsTest, ScenesCarryTheirMeasurementsOutAndBackIn) {
  Measure();
  const std::string written = WriteMeasurementFile(m_measurements);
  m_chooser.exportPath = TempPath("van.ziv");
  InDialog([](SHostWnd* dlg) {
    TypeInto(dlg, "txt_input", QStringLiteral("Van"));
    ClickButton(dlg, "btnAddPCMode");
    ClickButton(dlg, "btnExport");
  });
  m_driver.Answer(kIdOk);
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btn_close"); });
  Run();
  EXPECT_EQ(Bytes(SceneMeasurementPath(m_chooser.exportPath)).toStdString(), written);
  const PcPresetList stored = Reloaded()->LoadPcPresets();
  ASSERT_EQ(stored.size(), 1u);
  const std::string plain = TempPath("plain.ziv");
  ASSERT_EQ(WriteSceneFile(plain, stored[0]), SceneFileError::None);
  EXPECT_EQ(Bytes(m_chooser.exportPath), Bytes(plain));

  // Another program's copy: renamed, so that it imports as a new preset, and a second
  // scene whose measurement file is damaged.
  SceneRecord other = stored[0];
  other.SetName("Truck");
  other.Block().SetByte(block_offset::kMainVol, 30);
  const std::string truck = TempPath("truck.ziv");
  ASSERT_EQ(WriteSceneFile(truck, other), SceneFileError::None);
  QFile::copy(QString::fromStdString(SceneMeasurementPath(m_chooser.exportPath)),
              QString::fromStdString(SceneMeasurementPath(TempPath("bus.ziv"))));
  SceneRecord bus = other;
  bus.SetName("Bus");
  ASSERT_EQ(WriteSceneFile(TempPath("bus.ziv"), bus), SceneFileError::None);
  {
    QFile damaged(QString::fromStdString(SceneMeasurementPath(truck)));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("velmora-measurements 1\nchannel 9\nend\n");
  }
  InDialog([&](SHostWnd* dlg) {
    m_chooser.importPaths = {truck, TempPath("bus.ziv")};
    ClickButton(dlg, "btnImport");
  });
  m_driver.Answer(kIdOk);
  m_driver.Answer(kIdOk);
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btn_close"); });
  Run();
  const PcPresetList after = Reloaded()->LoadPcPresets();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[1].Name(), "Truck");
  EXPECT_FALSE(Exists(PresetMeasurementPath(m_settingsPath, after[1])));
  EXPECT_EQ(Bytes(PresetMeasurementPath(m_settingsPath, after[2])).toStdString(), written);
  ASSERT_GE(m_driver.Messages().size(), 2);
  const QString last = m_driver.Messages().back();
  EXPECT_TRUE(last.contains(QStringLiteral("truck.ziv")) && last.contains(QStringLiteral("line 2")))
      << last.toStdString();
}

}  // namespace
}  // namespace velmora::ui::test
