// The real main window as the application object builds it, with the demo box: the
// window shows the connected box, and the Config pop-up of the dialogs layer reaches
// the shell's language switch through the main window.

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QApplication>
#include <QMenu>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/AppShell.h"
#include "app/MainWindowDialogs.h"
#include "app/ProgramWindows.h"
#include "app/VelmoraApp.h"
#include "effect/ParamTable.h"
#include "measure/PresetMeasurements.h"
#include "measure/TuneMeasurements.h"
#include "settings/SettingsStore.h"
#include "ui/controls/SFieldGrid.h"
#include "ui/controls/SkEQ.h"
#include "ui/controls/SkEqLegend.h"
#include "ui/mainwnd/MainDlg.h"

namespace velmora::test {
namespace {

// Runs answer on the next pop-up menu once it is shown (polled for up to five seconds:
// a slow build, such as the sanitizer one, takes its time to show it).
void AnswerPopupWhenShown(std::function<void(QMenu*)> answer) {
  // A pop-up still closing would take the next click: wait until none is open.
  for (int i = 0; i < 250 && QApplication::activePopupWidget() != nullptr; ++i) QTest::qWait(20);
  auto* poll = new QTimer();
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, poll, [answer = std::move(answer), poll, tries]() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
      if (++*tries > 250) poll->deleteLater();
      return;
    }
    poll->deleteLater();
    answer(menu);
  });
  poll->start(20);
}


class ProgramWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toLocal8Bit());
    const AppPaths paths =
        AppPaths::Compute(m_dir.filePath("bin/velmora").toStdString(), m_dir.filePath("data").toStdString());
    m_app = std::make_unique<app::CVelmoraApp>(m_windows, paths);
    m_app->SetInstanceFolder(m_dir.path());
    ASSERT_TRUE(m_app->InitToolkit());
    ASSERT_TRUE(m_app->InitData(true));
    ASSERT_TRUE(m_app->AcquireInstance());
    ASSERT_TRUE(m_app->OpenMainWindow(false, false));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_app->MainWindow()));
  }
  void TearDown() override {
    m_app.reset();
    QCoreApplication::processEvents();
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
  }
  [[nodiscard]] QString StateText() const {
    const ui::SWindow* state = m_app->MainWindow()->FindChildByName("dev_connect_state");
    return state ? state->GetWindowText() : QString();
  }

  QTemporaryDir m_dir;
  QByteArray m_oldConfig;
  app::CProgramWindows m_windows;
  std::unique_ptr<app::CVelmoraApp> m_app;
};

TEST_F(ProgramWindowTest, TheDemoBoxShowsConnected) {
  EXPECT_TRUE(m_app->Controller().IsConnected());
  EXPECT_EQ(StateText(), "Connected");
  EXPECT_EQ(m_app->MainWindow()->windowTitle(), "Velmora");
  EXPECT_FALSE(m_app->MainWindow()->windowIcon().isNull());
}

TEST_F(ProgramWindowTest, ConfigMenuLanguageItemSwitchesTheWholeProgram) {
  ui::SWindow* config = m_app->MainWindow()->FindChildByID(9004);
  ASSERT_NE(config, nullptr);
  QString offered;
  AnswerPopupWhenShown([&offered](QMenu* menu) {
    for (QAction* action : menu->actions()) {
      if (action->text() == QString::fromUtf8("简体中文")) {
        offered = action->text();
        menu->setActiveAction(action);
      }
    }
    // Chosen as a user does, so that the menu answers the item.
    QTest::keyClick(menu, offered.isEmpty() ? Qt::Key_Escape : Qt::Key_Return);
  });
  QTest::mouseClick(config->Widget(), Qt::LeftButton);
  EXPECT_EQ(offered, QString::fromUtf8("简体中文"));
  EXPECT_TRUE(QTest::qWaitFor([this]() { return m_app->Shell()->Language() == kLanguageChinese; }, 2000));
  EXPECT_EQ(StateText(), QString::fromUtf8("已连接设备"));
  CSettingsStore stored(m_app->Paths().settingsPath);
  stored.Load();
  EXPECT_EQ(stored.Language(), kLanguageChinese);
}

// The File pop-up of the dialogs layer carries the main window's own items in the real
// program, and a chosen one comes back to the window: here the undo of an edit.
TEST_F(ProgramWindowTest, FileMenuCarriesTheWindowsUndoAndFilterItems) {
  ui::SWindow* file = m_app->MainWindow()->FindChildByID(9003);
  ASSERT_NE(file, nullptr);
  // Opens the pop-up, notes its items and chooses the one starting with choose ("":
  // none).
  auto runMenu = [&](const QString& choose) {
    std::vector<std::pair<QString, bool>> items;
    AnswerPopupWhenShown([&items, choose](QMenu* menu) {
      QAction* chosen = nullptr;
      for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        items.emplace_back(action->text(), action->isEnabled());
        if (!choose.isEmpty() && action->text().startsWith(choose)) chosen = action;
      }
      if (chosen) menu->setActiveAction(chosen);
      QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
    });
    QTest::mouseClick(file->Widget(), Qt::LeftButton);
    return items;
  };
  using Items = std::vector<std::pair<QString, bool>>;
  EXPECT_EQ(runMenu(QString()), (Items{{"My Preset", true}, {QString::fromUtf8("Import filters…"), true},
                                       {QString::fromUtf8("Export filters…"), true}, {"Undo", false},
                                       {"Redo", false}, {"Copy A to B", true}, {"Copy B to A", true},
                                       {"Exit", true}}));

  const int gain = param_index::EqGain(2, 4);  // CH1, band 5
  const int before = m_app->Controller().GetParam(gain);
  ui::SWindow* edit = ui::FindFieldByID(*m_app->MainWindow(), 5204);
  ASSERT_NE(edit, nullptr);
  auto* line = qobject_cast<QLineEdit*>(edit->Widget());
  ASSERT_NE(line, nullptr);
  line->setFocus(Qt::MouseFocusReason);
  line->selectAll();
  QTest::keyClicks(line, "6");
  QTest::keyClick(line, Qt::Key_Return);
  ASSERT_EQ(static_cast<std::int16_t>(m_app->Controller().GetParam(gain)), 600);

  const Items items = runMenu(QStringLiteral("Undo "));
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[3], (std::pair<QString, bool>{"Undo band gain", true}));
  EXPECT_EQ(m_app->Controller().GetParam(gain), before);
}

// The dialogs work on the measurements the window keeps for its tune: what one of them
// stores there is what the window holds.
TEST_F(ProgramWindowTest, TheDialogsReachTheWindowsMeasurements) {
  auto* main = dynamic_cast<ui::CMainDlg*>(m_app->MainWindow());
  ASSERT_NE(main, nullptr);
  ASSERT_NE(m_app->Dialogs(), nullptr);
  ASSERT_NE(m_app->Dialogs()->Commands(), nullptr);
  CTuneMeasurements* measurements = m_app->Dialogs()->Commands()->Measurements();
  ASSERT_EQ(measurements, &main->Measurements());
  MeasuredResponse flat;
  flat.frequencyHz = {100.0, 1000.0};
  flat.magnitudeDb = {0.0, 0.0};
  measurements->SetTarget(2, flat, "flat");
  EXPECT_EQ(main->Measurements().TargetName(2), "flat");

  // The window keeps its curve checks in the program's settings file.
  ui::SkEqLegend* legend = main->Handler().Controls().graph->Legend();
  ASSERT_TRUE(legend->IsAvailable(ui::kEqTarget));
  QTest::mouseClick(legend, Qt::LeftButton, Qt::NoModifier, legend->RowRect(ui::kEqTarget).center());
  CSettingsStore stored(m_app->Paths().settingsPath);
  stored.Load();
  EXPECT_EQ(stored.ShownEqCurves(), 3u);
}

// What was measured is there again when the window opens next time; once it is cleared
// nothing is left behind.
TEST_F(ProgramWindowTest, TheWindowsMeasurementsAreThereAgainAtTheNextStart) {
  auto* main = dynamic_cast<ui::CMainDlg*>(m_app->MainWindow());
  ASSERT_NE(main, nullptr);
  MeasuredResponse room;
  room.frequencyHz = {100.0, 1000.0, 10000.0};
  room.magnitudeDb = {82.0, 80.0, 77.0};
  main->Measurements().SetMeasured(2, {room, m_app->Controller().Block(), "driver"});
  const std::string kept = WindowMeasurementPath(m_app->Paths().settingsPath);
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(QString::fromStdString(kept)); }, 2000));
  // A change just made is written when the window closes, at the latest.
  main->Measurements().SetTarget(2, room, "room");

  m_app->CloseMainWindow();
  ASSERT_TRUE(m_app->OpenMainWindow(false, false));
  main = dynamic_cast<ui::CMainDlg*>(m_app->MainWindow());
  ASSERT_NE(main, nullptr);
  ASSERT_NE(main->Measurements().Measured(2), nullptr);
  EXPECT_EQ(main->Measurements().Measured(2)->measured.magnitudeDb, room.magnitudeDb);
  EXPECT_EQ(main->Measurements().Measured(2)->seats, "driver");
  EXPECT_EQ(main->Measurements().TargetName(2), "room");

  main->Measurements().Clear();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(QString::fromStdString(kept)); }, 2000));
}

}  // namespace
}  // namespace velmora::test
