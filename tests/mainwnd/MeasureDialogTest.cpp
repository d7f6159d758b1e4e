// "Measure" in the real main window against the emulated box, with the simulated car as
// the microphone: a measurement that leaves the box exactly as it was, its results, the
// auto-tune's Apply as one undoable step, Cancel, and the reasons Start is refused.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QApplication>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "effect/BlockDiff.h"
#include "effect/Channels.h"
#include "effect/BoxReadback.h"
#include "effect/Conversions.h"
#include "emulator/FaultPlan.h"
#include "measure/BoxIdentify.h"
#include "measure/ResponseText.h"
#include "measure/TuneMeasurements.h"
#include "tests/mainwnd/FileMenuFixture.h"
#include "ui/measure/MeasureCarView.h"
#include "ui/measure/MeasureDlg.h"
#include "ui/measure/MeasureProblemText.h"
#include "ui/measure/TargetGraph.h"
#include "ui/measure/MeasureTexts.h"
#include "ui/mainwnd/MeasureCommand.h"

namespace velmora::ui::testing {
namespace {

namespace off = block_offset;

// Indexes into the block, not the numbers in the channel names: "CH2" is index 3. The pi:: and
// off:: helpers and SetChannel take these indexes.
constexpr int kCh2 = 3;  // block channels of "CH2" and "CH3"
constexpr int kCh3 = 4;

// Runs Measure in the real main window with a simulated input in place of a sound card. A test
// picks the car through m_car, opens the dialog with WithDialog and drives it with RunJob. It then
// compares BoxBlock(), what the emulated box holds, with m_controller.Block(), what the window
// holds.
class MeasureDialogTest : public FileMenuTest {
 protected:
  void OpenWindow() override {
    FileMenuTest::OpenWindow();
    // The lambda captures this, so it reads m_simulated and m_car when it is called, not when it
    // is installed. That is why a test can change them after the window is open and before it
    // opens the dialog.
    m_window->Handler().Measure().SetAdjust([this](MeasureDlgServices& services) {
      // Keeps the sound cards of the machine running the test out of the input list. With
      // m_simulated false the list then stays empty, which the "no input device" refusal depends
      // on.
      services.listSoundCards = false;
      if (m_simulated) services.extraInputs.emplace_back(QStringLiteral("Simulated car"), m_car);
      // A quarter of a second per sweep. The tests measure several channels, some of them more
      // than once, and RunJob gives up after 30 seconds.
      services.run.sweep.sweepSeconds = 0.25;
    });
  }

  /// Opens Measure, runs body on the dialog, and closes it.
  void WithDialog(const std::function<void(CMeasureDlg&)>& body) {
    bool ran = false;
    // Set up before the click, because by the time Click returns the body has to have run: the
    // check on ran follows at once.
    WhenDialogOpens<CMeasureDlg>([&](CMeasureDlg& dialog) {
      // An ASSERT that fails inside body returns from body only. The dialog is still closed here,
      // and the test goes on after WithDialog, so code there must check sizes before it indexes
      // what the body filled.
      body(dialog);
      ran = true;
      dialog.reject();
    });
    Click(id::kIdMeasure);
    ASSERT_TRUE(ran) << "the dialog did not open";
  }

  /// CH1..CH3 measured as full range, the rest not.
  static void ThreeChannels(CMeasureDlg& dialog) {
    // Unticks every channel first, so the result does not depend on what the dialog had ticked
    // when it opened.
    for (int c = 0; c < kChannelCount; ++c) dialog.SetChannel(c, false, CMeasureDlg::Role::FullRange);
    for (int c : {kCh1, kCh2, kCh3}) dialog.SetChannel(c, true, CMeasureDlg::Role::FullRange);
  }

  /// Clicks name and waits for the job it starts to end.
  static bool RunJob(CMeasureDlg& dialog, const char* name) {
    bool done = false;
    // Connected before the click, so that a job which ends quickly is not missed.
    const auto connection = QObject::connect(&dialog, &CMeasureDlg::JobFinished, [&done] { done = true; });
    ClickNamed(dialog, name);
    // True means only that the job ended, not that it succeeded: a failed measurement ends with
    // JobFinished too, so callers look at Seats() or Tune().ok. A click that starts no job gives
    // false after 30 seconds.
    const bool ended = WaitUntil([&done] { return done; }, 30000);
    // The dialog outlives this call and may run further jobs. A connection left behind would write
    // to done after it has gone out of scope.
    QObject::disconnect(connection);
    return ended;
  }

  [[nodiscard]] CVirtualBox::Block BoxBlock() const {
    // Settles first, then copies the block from the emulated box itself, so a comparison with the
    // window's block can show the two disagreeing.
    Settle();
    return m_box->CurrentBlock();
  }

  // Set to false before the dialog opens, this leaves it without any input to choose.
  bool m_simulated = true;
  // Comma-separated settings follow "sim:". The tests here use seed, clip and model.
  std::string m_car = "sim:seed=4";
};

// The block and the undo count are taken once the user's edits are on the box, then compared after
// measuring, after Apply and after Undo. Values needed later are copied out of the dialog, since
// those checks run when it is closed.
TEST_F(MeasureDialogTest, MeasuresLeavesTheBoxAsItWasAppliesAsOneStepAndUndoes) {
  // Unsaved changes the measurement must leave: CH6 muted, a delay and a band on CH2.
  {
    // The inner braces end this gesture before the undo count is taken, so the edits belong to the
    // starting state and not to what the measurement did.
    CEditGesture edit(Journal(), "Edit");
    m_controller.SetParam(pi::kMuteCtrl, 1u << 1);
    m_controller.SetParam(pi::Delay(kCh2), 10);
    // Gains are signed values kept in unsigned words: -350 is stored as 65186, and SignedWord
    // reads it back as -350.
    m_controller.SetParam(pi::EqGain(kCh2, 3), static_cast<std::uint16_t>(-350));
  }
  ASSERT_TRUE(WaitForFlush());
  const CVirtualBox::Block before = BoxBlock();
  // The window and the box must agree at the start, or comparing both with the same block later
  // would prove nothing.
  ASSERT_EQ(m_controller.Block().bytes(), before);
  const std::size_t stepsBefore = Journal().UndoCount();

  CVirtualBox::Block tunedOnBox{};
  EffectBlock tuned;
  std::vector<QStringList> rows;
  WithDialog([&](CMeasureDlg& dialog) {
    ThreeChannels(dialog);
    ASSERT_TRUE(dialog.StartRefusal().isEmpty()) << dialog.StartRefusal().toStdString();
    ASSERT_TRUE(RunJob(dialog, "btn_start"));
    ASSERT_EQ(dialog.Seats().size(), 1u) << dialog.Status().toStdString();
    for (int r = 0; r < dialog.ResultRows(); ++r) rows.push_back(dialog.ResultRow(r));
    // Measured: the box and the window hold what they held, and nothing is a step.
    EXPECT_EQ(BoxBlock(), before);
    EXPECT_EQ(m_controller.Block().bytes(), before);
    EXPECT_EQ(Journal().UndoCount(), stepsBefore);
    EXPECT_NE(dialog.Status().toStdString().find("The box is as it was."), std::string::npos);
    // The measured curves are the window's, taken with the block the box held.
    CTuneMeasurements& measured = m_window->Handler().Measurements();
    // The block stored with a curve must be the user's own, unsaved edits included, and not a
    // state the box went through while channels were being muted for the sweeps.
    for (int c : {kCh1, kCh2, kCh3}) {
      ASSERT_NE(measured.Measured(c), nullptr) << c;
      EXPECT_FALSE(measured.Measured(c)->measured.Empty());
      EXPECT_TRUE(measured.Measured(c)->measuredWith == EffectBlock(before));
    }
    // Channel 0 was not ticked. A channel without a measurement answers with a null pointer, so
    // callers have to check before they dereference.
    EXPECT_EQ(measured.Measured(0), nullptr);

    ASSERT_TRUE(RunJob(dialog, "btn_apply"));
    ASSERT_TRUE(dialog.Tune().ok) << dialog.Status().toStdString();
    tuned = dialog.Tune().tuned;
    // Read while the dialog is still open: the tune has to be on the box when the Apply job ends,
    // not only after the dialog closes.
    tunedOnBox = BoxBlock();
    // No target was chosen in this test, so the fit aims at the flat one.
    EXPECT_EQ(measured.TargetName(kCh1), "flat");
    EXPECT_FALSE(measured.Target(kCh2).Empty());
    auto* start = dialog.findChild<QPushButton*>(QStringLiteral("btn_start"));
    EXPECT_EQ(start->text().toStdString(), "Measure again");
  });

  // Has to stop the test here if the job failed, because the lines below index the rows.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0].toStdString(), "CH1");
  EXPECT_EQ(rows[1][0].toStdString(), "CH2");
  for (const QStringList& row : rows) {
    EXPECT_EQ(row[3].toStdString(), "normal") << row.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(row[5].toDouble(), 20.0) << "signal-to-noise";
  }

  // Applied: the box and the window hold the tune, the mutes stay the user's, and it is
  // one step.
  EXPECT_EQ(m_controller.Block().bytes(), tuned.bytes());
  EXPECT_EQ(tunedOnBox, tuned.bytes());
  // The mute set for CH6 at the start must come through both the measurement's own muting and
  // Apply.
  EXPECT_EQ(tuned.Byte(off::kMuteCtrl), before[off::kMuteCtrl]);
  // Without a real change from Apply, the Undo checks below would pass even if Undo did nothing.
  EXPECT_NE(tuned.bytes(), before);
  EXPECT_EQ(Journal().UndoCount(), stepsBefore + 1);
  EXPECT_EQ(Journal().UndoLabel(), "Auto-tune");
  // Exactly the latest channel gets no delay.
  int zero = 0;
  // Counts the measured channels with no delay. Needless delay added to all three would give 0 and
  // a tune that sets no delays would give 3, so both are caught.
  for (int c : {kCh1, kCh2, kCh3}) zero += tuned.Word(off::Delay(c)) == 0 ? 1 : 0;
  EXPECT_EQ(zero, 1);

  // Undo gives back the block exactly, in the window and on the box.
  ASSERT_TRUE(m_window->Handler().Undo());
  // Undo changes the window's block first. The box has it only after the flush, so the wait must
  // come before BoxBlock().
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(m_controller.Block().bytes(), before);
  EXPECT_EQ(BoxBlock(), before);
}

// A linked pair keeps its link through Apply: both channels get the same bands (fitted
// to both when both were measured, else to the one measured), each its own delay; Undo
// takes it all back.
TEST_F(MeasureDialogTest, ALinkedPairGetsTheSameBandsAndKeepsItsLink) {
  // The measured channels decide more than what is ticked: three entries mean both halves of the
  // pair were measured, and the delay checks below branch on that.
  struct Case {
    const char* what;
    std::vector<int> measured;
    const char* note;
  };
  const std::vector<Case> cases = {
      {"both measured", {kCh1, kCh2, kCh3}, "CH1 and CH2 are linked: both got the same bands"},
      {"one measured", {kCh1, kCh3}, "CH1 is linked with CH2: CH2 got the same bands, fitted to CH1 alone."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Linked anew in each round. The starting block is taken after the link has reached the box,
    // so Undo is expected to go back to the linked state and remove only what Apply did.
    ASSERT_TRUE(m_controller.LinkChannels(0, kCh1 + 1));  // CH1 and CH2, from CH1
    ASSERT_EQ(m_controller.Partner(kCh1), kCh2);
    ASSERT_TRUE(WaitForFlush());
    const CVirtualBox::Block before = BoxBlock();
    EffectBlock tuned;
    std::string status;
    WithDialog([&](CMeasureDlg& dialog) {
      for (int ch = 0; ch < kChannelCount; ++ch) dialog.SetChannel(ch, false, CMeasureDlg::Role::FullRange);
      for (int ch : c.measured) dialog.SetChannel(ch, true, CMeasureDlg::Role::FullRange);
      ASSERT_TRUE(RunJob(dialog, "btn_start"));
      ASSERT_TRUE(RunJob(dialog, "btn_apply"));
      ASSERT_TRUE(dialog.Tune().ok) << dialog.Status().toStdString();
      tuned = dialog.Tune().tuned;
      status = dialog.Status().toStdString();
    });
    EXPECT_NE(status.find(c.note), std::string::npos) << status;
    EXPECT_EQ(m_controller.Partner(kCh1), kCh2) << "the link stays";
    EXPECT_EQ(m_controller.Block().bytes(), tuned.bytes());
    // Counts CH1's bands with a gain other than 0. Two channels left entirely flat would also pass
    // the comparisons in the loop, so at least one fitted band is required.
    int fitted = 0;
    for (int k = 0; k < kEqBandCount; ++k) {
      EXPECT_EQ(tuned.SignedWord(off::EqGain(kCh1, k)), tuned.SignedWord(off::EqGain(kCh2, k))) << k;
      EXPECT_EQ(tuned.Word(off::EqFreq(kCh1, k)), tuned.Word(off::EqFreq(kCh2, k))) << k;
      EXPECT_EQ(tuned.Word(off::EqQ(kCh1, k)), tuned.Word(off::EqQ(kCh2, k))) << k;
      fitted += tuned.SignedWord(off::EqGain(kCh1, k)) != 0 ? 1 : 0;
    }
    EXPECT_GT(fitted, 0) << "bands were fitted";
    // Bands are shared across the link but delays are not. With both measured, each gets the delay
    // for its own arrival; with CH1 alone measured there is nothing to work out CH2's delay from,
    // so it keeps the one it had.
    if (c.measured.size() == 3) {
      EXPECT_NE(tuned.Word(off::Delay(kCh1)), tuned.Word(off::Delay(kCh2))) << "each its own delay";
    } else {
      EXPECT_EQ(tuned.Word(off::Delay(kCh2)), EffectBlock(before).Word(off::Delay(kCh2))) << "not measured: kept";
    }
    ASSERT_TRUE(m_window->Handler().Undo());
    ASSERT_TRUE(WaitForFlush());
    EXPECT_EQ(BoxBlock(), before);
    // Unlinks the pair so that the next case can link it from the same starting point.
    m_controller.ClearLinks();
  }
}

// The convention "measure identify" keeps beside the settings is the fit's and the
// predicted curves'; a file that cannot be read is said and the drawn model stands in.
TEST_F(MeasureDialogTest, TheIdentifiedBoxModelIsUsedForTheFitAndThePrediction) {
  const std::string folder = ::testing::TempDir() + "measure-box-model";
  std::filesystem::create_directories(folder);
  // Only the folder of config.ini matters here: the test never creates that file, just the model
  // file beside it.
  const std::string path = BoxModelPathBeside(folder + "/config.ini");
  struct Case {
    const char* what;
    std::string file;  // empty: none
    // The convention expected in use. Without a value, the fit falls back to a default
    // BoxConvention and the window is left with no convention for its predicted curves.
    std::optional<BoxConvention> used;
    const char* label;
  };
  const BoxConvention cascade = *ParseConvention("q-word+cascade");
  const std::vector<Case> cases = {
      {"identified", "velmora-box-model 1\nconvention q-word+cascade\n", cascade, "Box model: q-word+cascade, as"},
      {"damaged", "velmora-box-model 1\nconvention nonsense\n", std::nullopt, "cannot be read"},
      {"none", "", std::nullopt, "Box model: as drawn"},
  };
  // The simulated car follows the cascade convention in all three cases. Only the file beside the
  // settings changes, so a difference between the tunes comes from the file.
  m_car = "sim:seed=4,model=q-word+cascade";
  std::vector<EffectBlock> tuned;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the file of the case before. Otherwise "none" would find the damaged file and test
    // the same thing twice.
    std::filesystem::remove(path);
    if (!c.file.empty()) std::ofstream(path) << c.file;
    // The measurements belong to the window and outlive the dialog, so the convention set by the
    // "identified" case would otherwise still be there for the next one.
    m_window->Handler().Measurements().SetConvention(std::nullopt);
    // Takes the place of the fixture's adjustment, so its settings are repeated here along with
    // the model path. A setting added to OpenWindow is needed here too.
    m_window->Handler().Measure().SetAdjust([this, path](MeasureDlgServices& services) {
      services.listSoundCards = false;
      services.extraInputs.emplace_back(QStringLiteral("Simulated car"), m_car);
      services.run.sweep.sweepSeconds = 0.25;
      services.boxModelPath = path;
    });
    const EffectBlock before = m_controller.Block();
    WithDialog([&](CMeasureDlg& dialog) {
      const std::string label = dialog.findChild<QLabel*>(QStringLiteral("box_model"))->text().toStdString();
      EXPECT_NE(label.find(c.label), std::string::npos) << label;
      EXPECT_TRUE(ConventionName(dialog.FitConvention()) == ConventionName(c.used.value_or(BoxConvention{})));
      ThreeChannels(dialog);
      ASSERT_TRUE(RunJob(dialog, "btn_start"));
      ASSERT_TRUE(RunJob(dialog, "btn_apply"));
      ASSERT_TRUE(dialog.Tune().ok) << dialog.Status().toStdString();
      tuned.push_back(dialog.Tune().tuned);
    });
    const std::optional<BoxConvention> predicted = m_window->Handler().Measurements().Convention();
    EXPECT_EQ(predicted.has_value(), c.used.has_value());
    if (predicted && c.used) {
      EXPECT_EQ(ConventionName(*predicted), ConventionName(*c.used));
    }
    // Each fit has to start from the same block, or the tunes could not be compared byte by byte
    // at the end.
    ASSERT_TRUE(m_window->Handler().Undo());
    ASSERT_TRUE(WaitForFlush());
    EXPECT_TRUE(m_controller.Block() == before);
  }
  // Done before the assertion below, which would leave the test early and the folder behind.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(tuned.size(), 3u);
  EXPECT_NE(tuned[0].bytes(), tuned[2].bytes()) << "the identified model changes the fit";
  EXPECT_EQ(tuned[1].bytes(), tuned[2].bytes()) << "a damaged file: the drawn model";
}

// Measured again after Apply, the channels play at one level: the volume steps allow
// for what the fitted bands take off each channel's passband.
TEST_F(MeasureDialogTest, AfterApplyTheChannelsMeasureAtOneLevel) {
  for (const char* car : {"sim:seed=4", "sim:seed=7"}) {
    SCOPED_TRACE(car);
    m_car = car;
    std::vector<QStringList> before, after;
    WithDialog([&](CMeasureDlg& dialog) {
      // Ticks every channel, since the levels are compared across the whole car.
      for (int c = 0; c < kChannelCount; ++c) dialog.SetChannel(c, true, CMeasureDlg::Role::FullRange);
      ASSERT_TRUE(RunJob(dialog, "btn_start"));
      for (int r = 0; r < dialog.ResultRows(); ++r) before.push_back(dialog.ResultRow(r));
      ASSERT_TRUE(RunJob(dialog, "btn_apply"));
      // The second measurement runs with the tune in place on the box, so its levels show what
      // Apply achieved.
      ASSERT_TRUE(RunJob(dialog, "btn_start"));
      for (int r = 0; r < dialog.ResultRows(); ++r) after.push_back(dialog.ResultRow(r));
    });
    ASSERT_EQ(after.size(), static_cast<std::size_t>(kChannelCount));
    double spreadBefore = 0.0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      // Column 4 is the channel's level. The largest distance from 0 is kept: levels of 0.4, -2.5
      // and 1.2 would give 2.5. It has to exceed 1.0, the tolerance allowed after Apply, or the
      // test would pass on a car that was level from the start.
      spreadBefore = std::max(spreadBefore, std::fabs(before[i][4].toDouble()));
      EXPECT_NEAR(after[i][4].toDouble(), 0.0, 1.0) << after[i].join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_GT(spreadBefore, 1.0) << "the car's channels differed in level before";
    // One Undo is enough: measuring adds no step, so Apply's is the last one. The next car then
    // starts from the untuned block.
    ASSERT_TRUE(m_window->Handler().Undo());
    ASSERT_TRUE(WaitForFlush());
  }
}

// The drawn target: points added, dragged and removed on the small graph with the
// mouse; the auto-tune aims at it, and saved as a file it reads back as the same target.
TEST_F(MeasureDialogTest, ATargetDrawnOnTheGraphIsFittedAndSavedAsATargetFile) {
  const std::string file = ::testing::TempDir() + "drawn-target.txt";
  std::vector<CTargetGraph::Point> drawn;
  std::string savedAs, name;
  MeasuredResponse onGraph;
  WithDialog([&](CMeasureDlg& dialog) {
    CTargetGraph* graph = dialog.TargetGraph();
    ASSERT_NE(graph, nullptr);
    // Must come before any call of At(), which turns a frequency and a level into a position in
    // the widget. The size also sets how much one pixel is worth, and with it the tolerances
    // further down.
    graph->resize(400, 140);
    const std::size_t start = graph->Points().size();
    // Add a point at 100 Hz, +6 dB; drag it to +9 dB; add one at 5 kHz, -3 dB, and
    // remove the middle point of the start (1 kHz).
    QTest::mouseClick(graph, Qt::LeftButton, {}, graph->At(100.0, 6.0).toPoint());
    ASSERT_EQ(graph->Points().size(), start + 1);
    // A press on an existing point takes hold of it and adds no second one, as the final count of
    // points confirms.
    QTest::mousePress(graph, Qt::LeftButton, {}, graph->At(100.0, 6.0).toPoint());
    // Built by hand as Qt reports a drag: no button caused the move (NoButton), but the left one
    // is held down. Without the held button it would be a plain hover.
    QMouseEvent move(QEvent::MouseMove, graph->At(100.0, 9.0), graph->mapToGlobal(graph->At(100.0, 9.0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(graph, &move);
    QTest::mouseRelease(graph, Qt::LeftButton, {}, graph->At(100.0, 9.0).toPoint());
    QTest::mouseClick(graph, Qt::LeftButton, {}, graph->At(5000.0, -3.0).toPoint());
    QTest::mouseClick(graph, Qt::RightButton, {}, graph->At(1000.0, 0.0).toPoint());
    drawn = graph->Points();
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("target"))->currentIndex(), 4) << "drawing chooses it";
    ThreeChannels(dialog);
    ASSERT_TRUE(RunJob(dialog, "btn_start"));
    ASSERT_TRUE(RunJob(dialog, "btn_apply"));
    ASSERT_TRUE(dialog.Tune().ok) << dialog.Status().toStdString();
    name = m_window->Handler().Measurements().TargetName(kCh1);
    onGraph = m_window->Handler().Measurements().Target(kCh1);
    QString error;
    ASSERT_TRUE(dialog.SaveDrawnTarget(QString::fromStdString(file), &error)) << error.toStdString();
    savedAs = dialog.findChild<QLineEdit*>(QStringLiteral("target_file"))->text().toStdString();
    // A save that fails returns false and names the path in the error. The path of the good save
    // was read from the field before this.
    EXPECT_FALSE(dialog.SaveDrawnTarget(QStringLiteral("/nonexistent-folder/t.txt"), &error));
    EXPECT_NE(error.toStdString().find("/nonexistent-folder/t.txt"), std::string::npos) << error.toStdString();
  });
  // The graph starts with three points; two are added and the middle one is removed, which leaves
  // 3 + 2 - 1 = 4. Index 1 is then the dragged point and index 2 the one at 5 kHz.
  ASSERT_EQ(drawn.size(), 4u);
  // The clicks land on whole pixels because of toPoint(), so the points are only near the values
  // asked for. 5 Hz at 100 Hz and 250 Hz at 5 kHz are the same 5 percent.
  EXPECT_NEAR(drawn[1].first, 100.0, 5.0);
  EXPECT_NEAR(drawn[1].second, 9.0, 0.3);
  EXPECT_NEAR(drawn[2].first, 5000.0, 250.0);
  EXPECT_NEAR(drawn[2].second, -3.0, 0.3);
  EXPECT_EQ(name, "drawn");
  ASSERT_EQ(onGraph.frequencyHz.size(), drawn.size());
  EXPECT_EQ(savedAs, file);
  const ResponseTextResult read = ReadResponseFile(file, ResponseFileKind::Target);
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.response.frequencyHz.size(), drawn.size());
  // The file is text, so a value may come back rounded. Order and count have to match exactly.
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_NEAR(read.response.frequencyHz[i], drawn[i].first, 0.01);
    EXPECT_NEAR(read.response.magnitudeDb[i], drawn[i].second, 0.01);
  }
  std::filesystem::remove(file);
}

// The same Start button serves both seats: the first click measures seat 1 and asks for the
// microphone to be moved, the second measures seat 2. Results and Apply have to wait until both
// are in.
TEST_F(MeasureDialogTest, TwoSeatsAreMeasuredInTurnAndAveraged) {
  WithDialog([&](CMeasureDlg& dialog) {
    ThreeChannels(dialog);
    dialog.findChild<QSpinBox*>(QStringLiteral("seat_count"))->setValue(2);
    ASSERT_TRUE(RunJob(dialog, "btn_start"));
    EXPECT_EQ(dialog.Seats().size(), 1u);
    EXPECT_EQ(dialog.ResultRows(), 0) << "the results wait for the last seat";
    EXPECT_NE(dialog.Status().toStdString().find("Move the microphone to seat 2"), std::string::npos)
        << dialog.Status().toStdString();
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("btn_apply"))->isEnabled());
    ASSERT_TRUE(RunJob(dialog, "btn_start"));
    EXPECT_EQ(dialog.Seats().size(), 2u);
    EXPECT_EQ(dialog.ResultRows(), 3);
    EXPECT_EQ(m_window->Handler().Measurements().Measured(kCh1)->seats, "2 seats");
  });
}

// Cancels while a channel is sounding, when the box is in a state set for measuring. The box and
// the window differ from the start here, so each is compared with its own earlier block.
TEST_F(MeasureDialogTest, CancelStopsAtOnceAndPutsTheBoxBackWithItsEqBypass) {
  // CH2's EQ bypassed (its bands kept aside by the window): the bypass must survive.
  {
    CEditGesture edit(Journal(), "Edit");
    m_controller.SetParam(pi::EqGain(kCh2, 5), 300);
    ASSERT_TRUE(m_controller.SetEqBypass(kCh2, true));
  }
  ASSERT_TRUE(WaitForFlush());
  // The bypass flattens the bands in the window only: the box keeps them.
  const CVirtualBox::Block before = BoxBlock();
  const EffectBlock mirrorBefore = m_controller.Block();
  // Makes sure the bypass really sets the two apart. If they were equal, the test could not notice
  // the window's flattened bands being written to the box.
  ASSERT_NE(mirrorBefore.bytes(), before);
  const std::size_t stepsBefore = Journal().UndoCount();
  m_car = "sim:seed=2";
  WithDialog([&](CMeasureDlg& dialog) {
    ThreeChannels(dialog);
    dialog.findChild<QSpinBox*>(QStringLiteral("seat_count"))->setValue(1);
    // RunJob would wait for the measurement to end, so the signal is watched by hand and Cancel is
    // clicked in between.
    bool done = false;
    QObject::connect(&dialog, &CMeasureDlg::JobFinished, [&done] { done = true; });
    ClickNamed(dialog, "btn_start");
    // Once the first channel sounds on the car, Cancel.
    ASSERT_TRUE(WaitUntil([&dialog] { return dialog.CarView()->Sounding() >= 0; }, 20000));
    // Sounding() is negative while nothing plays. The ticked channels are measured in order, so
    // the first one heard is CH1.
    EXPECT_EQ(dialog.CarView()->Sounding(), kCh1);
    ClickNamed(dialog, "btn_cancel");
    ASSERT_TRUE(WaitUntil([&done] { return done; }, 20000));
    // A cancelled seat is dropped whole; no part of it may be left for Apply to use.
    EXPECT_TRUE(dialog.Seats().empty());
    EXPECT_NE(dialog.Status().toStdString().find("Cancelled. The box is as it was."), std::string::npos)
        << dialog.Status().toStdString();
  });
  EXPECT_EQ(BoxBlock(), before);
  EXPECT_TRUE(m_controller.Block() == mirrorBefore);
  EXPECT_TRUE(m_controller.BandBypassed(kCh2, 5)) << "the EQ bypass record stays";
  EXPECT_EQ(Journal().UndoCount(), stepsBefore);
  // Switching the bypass off brings the band back.
  ASSERT_TRUE(m_controller.SetEqBypass(kCh2, false));
  // The 300 set at the start has to come back, which shows that the gain kept aside by the bypass
  // was not lost to the measurement.
  EXPECT_EQ(static_cast<std::int16_t>(Param(pi::EqGain(kCh2, 5))), 300);
}

TEST_F(MeasureDialogTest, AFailedMeasurementSaysWhyAndLeavesTheBoxAsItWas) {
  // A microphone that clips at once.
  m_car = "sim:seed=1,clip=-80";
  const CVirtualBox::Block before = BoxBlock();
  WithDialog([&](CMeasureDlg& dialog) {
    ThreeChannels(dialog);
    // True although the measurement fails, because the job still ends. The failure shows in the
    // empty seats and in the status text.
    ASSERT_TRUE(RunJob(dialog, "btn_start"));
    EXPECT_TRUE(dialog.Seats().empty());
    const std::string status = dialog.Status().toStdString();
    EXPECT_NE(status.find("The measurement failed:"), std::string::npos) << status;
    EXPECT_NE(status.find("clipped"), std::string::npos) << status;
    EXPECT_NE(status.find("The box is as it was."), std::string::npos) << status;
  });
  EXPECT_EQ(BoxBlock(), before);
}

// On a slow box every read of the box's block is a long transfer: while the dialog
// measures, the window behind it keeps painting without flashing its sending indicator
// for each of them; once the dialog is closed, a long transfer shows it again.
TEST_F(MeasureDialogTest, ASlowBoxMeasuresWithoutTheWindowsSendingIndicator) {
  // At 10 ms for each transaction, one read of the block takes about 22 x 10 = 220 ms.
  m_box->SetLatencyMs(10);  // a block read: 22 transactions, over the indicator's delay
  bool shown = false;
  int beats = 0;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    ++beats;
    // Once seen, the indicator stays recorded, so a short flash between two checks of the test
    // still counts. The timer looks every 5 ms.
    shown = shown || m_window->TransferWait().IndicatorShown();
  });
  watch.start();
  WithDialog([&](CMeasureDlg& dialog) {
    for (int c = 0; c < kChannelCount; ++c) dialog.SetChannel(c, c == kCh1, CMeasureDlg::Role::FullRange);
    ASSERT_TRUE(RunJob(dialog, "btn_start"));
    EXPECT_EQ(dialog.Seats().size(), 1u) << dialog.Status().toStdString();
  });
  EXPECT_FALSE(shown) << "the indicator came up during the measurement";
  // Guards the check above: if the timer had not run, shown would be false whatever the window
  // did. 50 beats of 5 ms stand for at least a quarter of a second of a live event loop.
  EXPECT_GE(beats, 50) << "the window's timers ran";
  EffectBlock read;
  // The same timer is still running. Seeing the indicator now also proves that the watch can see
  // it, so its absence during the measurement means something.
  ASSERT_EQ(ReadBoxBlock(m_controller, *m_manager, read), BoxReadResult::Ok);
  EXPECT_TRUE(shown) << "a long transfer after the measurement shows the indicator";
  m_box->SetLatencyMs(0);
}

TEST_F(MeasureDialogTest, StartIsRefusedWithTheReasonWhileSomethingIsMissing) {
  struct Case {
    const char* what;
    std::function<void()> before;                     // the window's state
    std::function<void(CMeasureDlg&)> inDialog;       // the dialog's choices
    std::string reason;
  };
  // The order matters, as the cases share one window and what a case does to it stays. The
  // high-pass switched off for CH3 is switched on again by the next case, and disconnecting comes
  // last because nothing connects the box again.
  const std::vector<Case> cases = {
      {"no input device", [this] { m_simulated = false; }, ThreeChannels,
       "There is no input device: plug the microphone in and open Measure again."},
      {"no channel", nullptr,
       [](CMeasureDlg& d) {
         for (int c = 0; c < kChannelCount; ++c) d.SetChannel(c, false, CMeasureDlg::Role::FullRange);
       },
       "Tick at least one channel to measure."},
      {"a tweeter without a high-pass",
       [this] {
         m_controller.SetParam(pi::HighPassType(kCh3), MakeCrossoverByte(0, kSlopeOff));
         ASSERT_TRUE(WaitForFlush());
       },
       [](CMeasureDlg& d) {
         ThreeChannels(d);
         d.SetChannel(kCh3, true, CMeasureDlg::Role::Tweeter);
       },
       "CH3 is a tweeter and its high-pass is off: a tweeter is measured only behind a high-pass at or above 2000 Hz."},
      {"a tweeter behind a low high-pass",
       [this] {
         m_controller.SetParam(pi::HighPassFreq(kCh3), 800);
         // The high-pass has to be on here, or the refusal would be about a missing filter and not
         // about 800 Hz being below 2000 Hz.
         m_controller.SetParam(pi::HighPassType(kCh3), MakeCrossoverByte(0, 1));
         ASSERT_TRUE(WaitForFlush());
       },
       [](CMeasureDlg& d) {
         ThreeChannels(d);
         d.SetChannel(kCh3, true, CMeasureDlg::Role::Tweeter);
       },
       "CH3 is a tweeter and its high-pass is at 800 Hz: a tweeter is measured only behind a high-pass at or above "
       "2000 Hz."},
      {"the box not connected", [this] { (void)m_controller.Disconnect(); }, ThreeChannels,
       "The box is not connected: connect it first."},
  };
  for (const Case& c : cases) {
    // Undoes the first case, which takes the input device away.
    m_simulated = true;
    if (c.before) c.before();
    // Taken after the case has changed the window's state, so only what the dialog does can make a
    // difference.
    const CVirtualBox::Block before = BoxBlock();
    std::string refusal, status;
    bool startEnabled = true;
    WithDialog([&](CMeasureDlg& dialog) {
      c.inDialog(dialog);
      refusal = dialog.StartRefusal().toStdString();
      status = dialog.Status().toStdString();
      auto* start = dialog.findChild<QPushButton*>(QStringLiteral("btn_start"));
      startEnabled = start->isEnabled();
      // Clicked although the button should be disabled: Qt drops mouse clicks on a disabled
      // widget, so no job may be running afterwards.
      QTest::mouseClick(start, Qt::LeftButton);
      EXPECT_FALSE(dialog.Running()) << c.what;
    });
    EXPECT_EQ(refusal, c.reason) << c.what;
    EXPECT_EQ(status, c.reason) << c.what << ": the dialog says why";
    EXPECT_FALSE(startEnabled) << c.what;
    EXPECT_EQ(BoxBlock(), before) << c.what;
  }
}

// English words of the status line, other than units and the channels' names: a text
// of the engine that reached the user untranslated.
std::vector<std::string> EnglishWords(const QString& text) {
  std::vector<std::string> words;
  // Takes runs of two or more ASCII letters, so digits and Chinese characters end a word. "CH3 -2
  // dBFS" gives CH and dBFS, which are both dropped below, while "USB mic" gives USB and mic.
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
  for (auto it = word.globalMatch(text); it.hasNext();) {
    const std::string w = it.next().captured().toStdString();
    if (w != "dBFS" && w != "dB" && w != "Hz" && w != "CH") words.push_back(w);
  }
  return words;
}

// A measurement that fails says why in the interface language, the engine's reason and
// the box's included.
TEST_F(MeasureDialogTest, AFailureIsToldInChinese) {
  // The language is set for the whole toolkit, not just this test. A destructor puts English back
  // even when an ASSERT leaves the test early; otherwise the tests that run afterwards would
  // compare English texts with Chinese ones.
  struct EnglishAgain {
    ~EnglishAgain() { Toolkit().LoadTranslator(QStringLiteral("en"), true); }
  } restore;
  ASSERT_TRUE(Toolkit().LoadTranslator(QStringLiteral("cn"), true));
  struct Case {
    const char* what;
    std::string car;
    std::function<void()> fault;
    const char* says;  // Chinese words of the reason
  };
  const std::vector<Case> cases = {
      {"the microphone clips at once", "sim:seed=1,clip=-80", nullptr, "削波"},
      {"the box is unplugged at the third mute change", "sim:seed=1",
       [this] {
         FaultRule unplug;
         unplug.kind = FaultKind::Unplug;
         unplug.command = 0x9C;
         // Lets two matching commands pass and strikes once: the first and second mute change go
         // through and the third unplugs the box. This case stands last, as nothing here plugs the
         // box in again.
         unplug.skip = 2;
         unplug.count = 1;
         m_box->AddFault(unplug);
       },
       "拔出"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_car = c.car;
    QString status;
    WithDialog([&](CMeasureDlg& dialog) {
      ThreeChannels(dialog);
      // The fault is set only now, right before Start, so the commands it skips are counted from
      // the measurement and not from opening the dialog.
      if (c.fault) c.fault();
      ASSERT_TRUE(RunJob(dialog, "btn_start"));
      EXPECT_TRUE(dialog.Seats().empty());
      status = dialog.Status();
    });
    EXPECT_TRUE(status.startsWith(QStringLiteral("测量失败："))) << status.toStdString();
    EXPECT_TRUE(status.contains(QString::fromUtf8(c.says))) << status.toStdString();
    // Compared with an empty list instead of asking empty(), so that a failure prints the words
    // that were left in English.
    EXPECT_EQ(EnglishWords(status), std::vector<std::string>{}) << status.toStdString();
  }
}

// Every reason of the engine has its words in both languages, naming what it is about
// and its figures.
TEST_F(MeasureDialogTest, EveryReasonOfTheEngineHasItsWordsInBothLanguages) {
  struct EnglishAgain {
    ~EnglishAgain() { Toolkit().LoadTranslator(QStringLiteral("en"), true); }
  } restore;
  // Walks the enum by its numbers, so it relies on the values being consecutive and on these two
  // being the first and last. A reason added after DeviceRefused needs the end of the loop moved.
  for (int r = static_cast<int>(MeasureReason::Stopped); r <= static_cast<int>(MeasureReason::DeviceRefused); ++r) {
    const auto reason = static_cast<MeasureReason>(r);
    SCOPED_TRACE(r);
    // A name and figures that are easy to find again in the text. The tweeter reason is about a
    // channel, so it gets a channel's name below.
    MeasureProblem p = Problem(reason, "USB mic", 47.0, 93.0);
    if (reason == MeasureReason::TweeterUnprotected) p.who = "CH3";
    ASSERT_TRUE(Toolkit().LoadTranslator(QStringLiteral("en"), true));
    const QString english = MeasureProblemText(p);
    ASSERT_TRUE(Toolkit().LoadTranslator(QStringLiteral("cn"), true));
    const QString chinese = MeasureProblemText(p);
    EXPECT_FALSE(english.isEmpty());
    // Equal texts would mean that the translation is missing, as a text without one comes back
    // unchanged.
    EXPECT_NE(chinese, english) << english.toStdString();
    QString bare = chinese;
    // The device's name and the sound servers' names stay in Latin letters in a Chinese text, so
    // they are taken out before looking for English words.
    bare.remove(QString::fromStdString(p.who)).remove(QStringLiteral("PipeWire")).remove(QStringLiteral("PulseAudio"));
    EXPECT_EQ(EnglishWords(bare), std::vector<std::string>{}) << chinese.toStdString();
    // What it names and its figures are in both.
    for (const QString& text : {english, chinese}) {
      const bool names = text.contains(QString::fromStdString(p.who)) || text.contains(QStringLiteral("47"));
      // Reasons up to RestoreUnchecked may state a plain fact with no name or figure, except the
      // tweeter one, which must name its channel. This leans on the order of the enum.
      const bool fact = reason <= MeasureReason::RestoreUnchecked && reason != MeasureReason::TweeterUnprotected;
      EXPECT_TRUE(names || fact) << text.toStdString();
    }
  }
  // The levels are shown in whole decibels: -40.0 becomes -40 and -2.4 becomes -2.
  const MeasureProblem clipped = Problem(MeasureReason::FirstCaptureClipped, {}, -40.0, -2.4);
  EXPECT_EQ(MeasureProblemText(clipped).toStdString(),
            "第一次、音量最小的录音（-40 dBFS）在 -2 dBFS 处削波：请调低麦克风增益");
}

// The reader's and the fit's reasons are worded in both languages: the Chinese with no
// English left but the formats' names, the line and the figures in both.
TEST_F(MeasureDialogTest, EveryReasonOfTheFileReaderAndTheFitHasItsWordsInBothLanguages) {
  struct EnglishAgain {
    ~EnglishAgain() { Toolkit().LoadTranslator(QStringLiteral("en"), true); }
  } restore;
  // Takes a function and not a finished text, because the wording is made anew after each change
  // of language. The results go out by reference since ASSERT needs a function returning void.
  // Chinese is left loaded at the end.
  const auto both = [](const std::function<QString()>& text, QString& english, QString& chinese) {
    ASSERT_TRUE(Toolkit().LoadTranslator(QStringLiteral("en"), true));
    english = text();
    ASSERT_TRUE(Toolkit().LoadTranslator(QStringLiteral("cn"), true));
    chinese = text();
  };
  for (int k = static_cast<int>(ResponseTextReason::FileTooLarge); k <= static_cast<int>(ResponseTextReason::TooFewPoints);
       ++k) {
    SCOPED_TRACE(k);
    // Each reason is worded with three different limits, so a wording that depends on the limit is
    // checked for all three.
    for (double limit : {1.0, 2.0, 3.0}) {
      ResponseTextResult r;
      r.reason = static_cast<ResponseTextReason>(k);
      // Must not show up: the reader's own English is used only when there is no reason to word.
      // 4711 and 97.25 are unlikely to appear by chance, so finding them shows that the line and
      // the value were put in.
      r.error = "the reader's own text";
      r.line = 4711;
      r.value = 97.25;
      r.limit = limit;
      QString english, chinese;
      both([&r] { return ResponseTextProblemText(r); }, english, chinese);
      EXPECT_FALSE(english.contains(QStringLiteral("reader's own"))) << english.toStdString();
      EXPECT_NE(chinese, english) << english.toStdString();
      QString bare = chinese;
      bare.remove(QStringLiteral("UTF")).remove(QStringLiteral("ASCII"));
      EXPECT_EQ(EnglishWords(bare), std::vector<std::string>{}) << chinese.toStdString();
      // Compared for equality, so it works both ways: reasons within this range have to give the
      // line, and the others must not show one. The figure below is checked in the same way, over
      // a narrower range of the enum.
      const bool onLine = r.reason >= ResponseTextReason::LineTooLong && r.reason <= ResponseTextReason::TooManyPoints;
      EXPECT_EQ(english.contains(QStringLiteral("4711")), onLine) << english.toStdString();
      EXPECT_EQ(chinese.contains(QStringLiteral("4711")), onLine) << chinese.toStdString();
      const bool figure = r.reason >= ResponseTextReason::FrequencyRange && r.reason <= ResponseTextReason::FrequencyNotRising;
      EXPECT_EQ(english.contains(QStringLiteral("97.25")), figure) << english.toStdString();
      EXPECT_EQ(chinese.contains(QStringLiteral("97.25")), figure) << chinese.toStdString();
    }
  }
  for (int k = static_cast<int>(AutoEqReason::NoSuchChannel); k <= static_cast<int>(AutoEqReason::NothingMeasured); ++k) {
    SCOPED_TRACE(k);
    CarTuneResult r;
    r.reason = static_cast<AutoEqReason>(k);
    r.error = "CH3: the fit's own text";
    r.channel = "CH3";
    r.measurement = 2;
    QString english, chinese;
    both([&r] { return FitProblemText(r); }, english, chinese);
    EXPECT_FALSE(english.contains(QStringLiteral("own text"))) << english.toStdString();
    EXPECT_NE(chinese, english) << english.toStdString();
    EXPECT_EQ(EnglishWords(chinese), std::vector<std::string>{}) << chinese.toStdString();
    // These two reasons are not about one channel, so CH3 must be missing from their text. The
    // rest have to name it.
    const bool names = r.reason != AutoEqReason::TargetUnusable && r.reason != AutoEqReason::NothingMeasured;
    EXPECT_EQ(english.contains(QStringLiteral("CH3")), names) << english.toStdString();
    EXPECT_EQ(chinese.contains(QStringLiteral("CH3")), names) << chinese.toStdString();
  }
  // Without a reason the English text is all there is.
  ResponseTextResult unknown;
  // Chinese is still loaded at this point, yet the English error comes back as it is: a result
  // whose reason was never set falls through to its own text.
  unknown.error = "line 2: something new";
  EXPECT_EQ(ResponseTextProblemText(unknown), QStringLiteral("line 2: something new"));
}

// A calibration file that cannot be read stops Start with the reader's reason, its line
// and its figures in the interface language.
TEST_F(MeasureDialogTest, ABadCalibrationFileIsToldInChinese) {
  struct EnglishAgain {
    ~EnglishAgain() { Toolkit().LoadTranslator(QStringLiteral("en"), true); }
  } restore;
  ASSERT_TRUE(Toolkit().LoadTranslator(QStringLiteral("cn"), true));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("mic.txt"));
  {
    // The inner scope closes the file, which writes out what is buffered, before the dialog reads
    // it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\"Sens Factor =-1.2dB, SERNO: 7000\"\n100 -0.5\n1000 0\n900 0.2\n");
  }
  QString refusal, status;
  bool startEnabled = true;
  WithDialog([&](CMeasureDlg& dialog) {
    ThreeChannels(dialog);
    // Setting the path is enough: the refusal, the status and the button are read right after it,
    // without a click on Start.
    dialog.findChild<QLineEdit*>(QStringLiteral("calibration_file"))->setText(path);
    refusal = dialog.StartRefusal();
    status = dialog.Status();
    startEnabled = dialog.findChild<QPushButton*>(QStringLiteral("btn_start"))->isEnabled();
    // With VELMORA_SHOT set to a path, a picture of the dialog is saved there. The checks do not
    // depend on it.
    if (const QByteArray shot = qgetenv("VELMORA_SHOT"); !shot.isEmpty()) {
      dialog.grab().save(QString::fromLocal8Bit(shot));
    }
  });
  EXPECT_EQ(refusal.toStdString(), "无法读取校准文件：第 4 行：频率 900 Hz 没有高于上一行的 1000 Hz");
  EXPECT_EQ(status, refusal);
  EXPECT_FALSE(startEnabled);
}

// A fit that cannot be made says why in the interface language, naming the channel.
TEST_F(MeasureDialogTest, AFitThatCannotBeMadeIsToldInChinese) {
  struct EnglishAgain {
    ~EnglishAgain() { Toolkit().LoadTranslator(QStringLiteral("en"), true); }
  } restore;
  ASSERT_TRUE(Toolkit().LoadTranslator(QStringLiteral("cn"), true));
  const CVirtualBox::Block before = BoxBlock();
  QString status;
  bool tuned = true;
  WithDialog([&](CMeasureDlg& dialog) {
    ThreeChannels(dialog);
    ASSERT_TRUE(RunJob(dialog, "btn_start"));
    ASSERT_EQ(dialog.Seats().size(), 1u) << dialog.Status().toStdString();
    // A sixth of an octave on every channel: too narrow to fit.
    for (QSpinBox* box : dialog.findChildren<QSpinBox*>()) {
      if (box->objectName() == QStringLiteral("seat_count")) continue;
      box->setValue(box->value() == 20 ? 1000 : 1100);
    }
    ASSERT_TRUE(RunJob(dialog, "btn_apply"));
    tuned = dialog.Tune().ok;
    status = dialog.Status();
  });
  EXPECT_FALSE(tuned);
  EXPECT_TRUE(status.startsWith(QStringLiteral("无法拟合频段："))) << status.toStdString();
  EXPECT_TRUE(status.contains(QStringLiteral("三分之一倍频程"))) << status.toStdString();
  EXPECT_TRUE(status.contains(QStringLiteral("CH"))) << status.toStdString();
  EXPECT_EQ(EnglishWords(status), std::vector<std::string>{}) << status.toStdString();
  // A fit that fails must write nothing to the box.
  EXPECT_EQ(BoxBlock(), before);
}

// Takes the dialog through a refusal, a level check, two seats and Apply, so that it asks for its
// texts on the way. The list of texts asked for is then checked entry by entry against the Chinese
// translation.
TEST_F(MeasureDialogTest, EveryTextItShowsHasItsChineseTranslation) {
  struct EnglishAgain {
    ~EnglishAgain() { Toolkit().LoadTranslator(QStringLiteral("en"), true); }
  } restore;
  ASSERT_TRUE(Toolkit().LoadTranslator(QStringLiteral("cn"), true));
  QString start;
  WithDialog([&](CMeasureDlg& dialog) {
    ThreeChannels(dialog);
    // The tweeter role is set only to bring up the refusal text. The next line takes it back,
    // since Start would stay disabled otherwise.
    dialog.SetChannel(kCh3, true, CMeasureDlg::Role::Tweeter);  // a refusal
    dialog.SetChannel(kCh3, true, CMeasureDlg::Role::FullRange);
    // Two seats bring in the texts about moving the microphone, and are why Start is run twice
    // below.
    dialog.findChild<QSpinBox*>(QStringLiteral("seat_count"))->setValue(2);
    ASSERT_TRUE(RunJob(dialog, "btn_level"));
    ASSERT_TRUE(RunJob(dialog, "btn_start"));
    ASSERT_TRUE(RunJob(dialog, "btn_start"));
    ASSERT_TRUE(RunJob(dialog, "btn_apply"));
    start = dialog.findChild<QPushButton*>(QStringLiteral("btn_start"))->text();
  });
  EXPECT_EQ(start.toStdString(), "再次测量");
  const QStringList asked = MeasureTextsAsked();
  // Keeps the loop from passing on an empty or very short list.
  EXPECT_GT(asked.size(), 60);
  for (const QString& text : asked) {
    // Tr gives back the text it was asked for when there is no translation, so an unchanged text
    // is a missing one.
    EXPECT_NE(Toolkit().Tr(text, QStringLiteral("measure")), text) << text.toStdString();
  }
  // The command's own texts are looked up in the main window's context, not in the dialog's, so
  // the loop above does not cover them.
  for (const char* text : {"measure", "Measure", CMeasureCommand::kApplyLabel}) {
    EXPECT_NE(Toolkit().Tr(QString::fromUtf8(text), QStringLiteral("mainWindow")).toStdString(), text);
  }
}

}  // namespace
}  // namespace velmora::ui::testing
