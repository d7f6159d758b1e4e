// A round trip a user makes, through the real main window: tune, keep the tune as the
// PC preset "Car A" (File > My Preset), export it, reset the channel, import the file
// on another PC (another settings folder), load it, and the box holds what was saved.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "DialogsFixture.h"
#include "effect/ParamTable.h"
#include "ui/controls/SFieldGrid.h"
#include "ui/mainwnd/MainDlg.h"
#include "ui/mainwnd/MainWindowResources.h"
#include "ui/mainwnd/MainWindowServices.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui::test {
namespace {

namespace pi = param_index;
constexpr int kCh1 = 2;  // block channel of "CH1"

/// What the program puts between the window and the dialogs.
class CDialogsAdapter final : public IMainWindowDialogs {
 public:
  explicit CDialogsAdapter(CDialogCommands& commands) : m_commands(commands) {}
  int RunFileMenu(QPoint globalPos, const std::vector<SMenuItemSpec>& windowItems) override {
    return m_commands.RunFileMenu(globalPos, windowItems);
  }
  void RunConfigMenu(QPoint globalPos) override { m_commands.RunConfigMenu(globalPos); }
  void RunDevicePresetDialog() override { m_commands.RunDevicePresetDialog(); }
  void RunDelaySettingsDialog() override { m_commands.RunDelaySettingsDialog(); }
  void OnPasswordCommand(int commandId) override { m_commands.OnPasswordCommand(commandId); }

 private:
  // Only a reference is kept, so the commands object must outlive the adapter.
  CDialogCommands& m_commands;
};

/// One PC: its settings folder, the dialogs over it and the main window.
struct CPc {
  // The parts depend on each other in a circle: the window needs the adapter, the adapter needs
  // the commands, and the commands call back into the window. The callbacks therefore capture this
  // and look up window when they are called, so none may run before the last line of the
  // constructor. For the same reason a CPc must stay at its address, and OpenPc keeps it on the
  // heap.
  CPc(CEffectController& controller, CDeviceManager& devices, CScriptedChooser& chooser,
      const CMasterPassword& master)
      : settings(dir.filePath(QStringLiteral("config_4x6_31.ini")).toStdString()) {
    settings.Load();
    commands = std::make_unique<CDialogCommands>(
        nullptr, controller, settings, &master, [] { return 1; }, [this] { window->RefreshAll(); },
        [this](const std::array<double, 6>& d) { window->ApplyCarDistances(d); });
    commands->SetFileChooser(&chooser);
    adapter = std::make_unique<CDialogsAdapter>(*commands);
    window = std::make_unique<CMainDlg>(controller, &devices, tuning, nullptr, adapter.get());
  }
  // The order of the members matters. The settings path is built from dir, so dir comes first, and
  // destruction in reverse order removes the window before the adapter and commands it uses, and
  // the folder last.
  QTemporaryDir dir;
  CSettingsStore settings;
  TuningValues tuning;
  std::unique_ptr<CDialogCommands> commands;
  std::unique_ptr<CDialogsAdapter> adapter;
  std::unique_ptr<CMainDlg> window;
};

class RoundTripTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    ASSERT_TRUE(LoadMainWindowResources(*m_app));
    SetLanguage(1);
  }
  std::unique_ptr<CPc> OpenPc() {
    auto pc = std::make_unique<CPc>(m_controller, *m_manager, m_chooser, m_master);
    EXPECT_TRUE(pc->window->Create()) << pc->window->LastError().toStdString();
    pc->window->ShowAtStartup(false);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pc->window.get()));
    return pc;
  }
  /// The control with the id; for a band field, the band grid's editor on its cell.
  static QWidget* Control(CPc& pc, int id) {
    SWindow* w = FindFieldByID(*pc.window, id);
    EXPECT_NE(w, nullptr) << id;
    return w ? w->Widget() : nullptr;
  }
  static void Commit(CPc& pc, int id, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(Control(pc, id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  static void Click(CPc& pc, int id) {
    QWidget* w = Control(pc, id);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
  }
  /// File (9003) > My Preset, as the user picks it.
  void OpenMyPreset(CPc& pc) {
    QTimer::singleShot(0, [] {
      QWidget* popup = nullptr;
      ASSERT_TRUE(WaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }));
      auto* menu = qobject_cast<QMenu*>(popup);
      ASSERT_NE(menu, nullptr);
      for (QAction* action : menu->actions()) {
        if (action->text() == QLatin1String("My Preset")) menu->setActiveAction(action);
      }
      QTest::keyClick(menu, Qt::Key_Return);
    });
    Click(pc, 9003);
  }
  void InMyPreset(std::function<void(SHostWnd*)> act) {
    m_driver.InModal(IsLayout("XML_MY_PRESET"), [act = std::move(act)](QWidget* w) { act(static_cast<SHostWnd*>(w)); });
  }
  /// Everything pending has gone out and been answered (the window sends beside it).
  bool Flushed() {
    return WaitFor([this] { return m_controller.Pending().empty() && !m_controller.SendingBeside(); });
  }

  CModalDriver m_driver;
};

TEST_F(RoundTripTest, TuneSaveExportResetImportElsewhereLoad) {
  ConnectBox();
  std::unique_ptr<CPc> first = OpenPc();
  Commit(*first, 5210, QStringLiteral("6"));      // band 11 of CH1: +6 dB
  // The control id is 4100 + 2 = 4102.
  Commit(*first, 4100 + kCh1, QStringLiteral("3.5"));  // CH1 delay in ms
  ASSERT_TRUE(Flushed());
  // Gains are held in hundredths of a dB: 6 dB is 600. The band index counts from 0, so band 11 is
  // 10.
  ASSERT_EQ(m_controller.GetParam(pi::EqGain(kCh1, 10)), 600);
  const EffectBlock saved(m_box->CurrentBlock());
  ASSERT_EQ(saved, m_controller.Block());

  m_chooser.exportPath = TempPath("Car A.ziv");
  InMyPreset([](SHostWnd* dlg) {
    TypeInto(dlg, "txt_input", QStringLiteral("Car A"));
    ClickButton(dlg, "btnAddPCMode");
    // Export needs no selection step, because saving has just selected "Car A".
    ClickButton(dlg, "btnExport");
  });
  m_driver.Answer(kIdOk);
  InMyPreset([](SHostWnd* dlg) { ClickButton(dlg, "btn_close"); });
  OpenMyPreset(*first);
  ASSERT_TRUE(m_driver.Done()) << m_driver.Remaining() << " steps left";
  EXPECT_EQ(m_driver.Messages(), QStringList{"Exporting the scene successfully"});

  Click(*first, 9001);  // reset CH1's EQ and crossovers
  ASSERT_TRUE(Flushed());
  ASSERT_EQ(m_controller.GetParam(pi::EqGain(kCh1, 10)), 0);
  // Makes sure that the box really differs from the saved tune. Otherwise the comparison after
  // loading would pass without a load.
  ASSERT_NE(EffectBlock(m_box->CurrentBlock()), saved);
  // Destroys the first window, its dialogs and its settings folder, so the exported file is all
  // that carries the preset over.
  first.reset();

  // Another PC: a fresh settings folder, the same box.
  std::unique_ptr<CPc> second = OpenPc();
  m_chooser.importPaths = {m_chooser.exportPath};
  InMyPreset([](SHostWnd* dlg) { ClickButton(dlg, "btnImport"); });
  // One answer is enough: the new folder has no presets, so there is no duplicate question and
  // only the report appears.
  m_driver.Answer(kIdOk);
  InMyPreset([](SHostWnd* dlg) {
    EXPECT_EQ(dlg->FindChildByName2<SComboBox>(QStringLiteral("combo_pcmode"))->GetItemText(0), "Car A");
    // The imported preset is already selected, so it can be loaded at once.
    ClickButton(dlg, "btnRecallPCMode");
  });
  m_driver.Answer(kIdOk);
  InMyPreset([](SHostWnd* dlg) { ClickButton(dlg, "btn_close"); });
  OpenMyPreset(*second);
  ASSERT_TRUE(m_driver.Done()) << m_driver.Remaining() << " steps left";
  // The same driver serves both PCs, so the export message of the first is still at the head of
  // the list.
  EXPECT_EQ(m_driver.Messages(), (QStringList{"Exporting the scene successfully", "1 scene file imported.\n",
                                              "Call the computer scene successfully!"}));
  EXPECT_EQ(EffectBlock(m_box->CurrentBlock()), saved);
  EXPECT_EQ(m_controller.Block(), saved);
  // The window shows what was loaded.
  auto* gain = qobject_cast<QLineEdit*>(Control(*second, 5210));
  ASSERT_NE(gain, nullptr);
  // Compared as a number, so the way the field formats the gain does not matter.
  EXPECT_EQ(gain->text().toDouble(), 6.0);
  ASSERT_EQ(second->settings.LoadPcPresets().size(), 1u);
  EXPECT_EQ(second->settings.LoadPcPresets()[0].Name(), "Car A");
}

}  // namespace
}  // namespace velmora::ui::test
