// The delay settings dialog: positions on the car plan, the delays it sends through
// the main window, Default and Undo, and the record stored under Config/Delay.

#include <QTest>

#include "DialogsFixture.h"
#include "ui/controls/SkCar.h"
#include "ui/controls/SkCarThumb.h"
#include "ui/dialogs/CarDelayRecord.h"
#include "ui/dialogs/DlgDelaySettings.h"

namespace velmora::ui::test {
namespace {

using Speakers = std::array<CarPoint, kCarDelaySpeakers>;

Speakers PositionsOf(SkCar* car) {
  Speakers speakers{};
  car->GetSpeakerPositions(speakers);
  return speakers;
}
std::array<double, 6> DelaysOf(SkCar* car) {
  std::array<double, 6> delays{};
  car->GetDelays(delays);
  return delays;
}
// Taken from the dialog's own function rather than written out as coordinates, so the comparisons
// below follow a change of the defaults.
const Speakers kDefaults = CDlgDelaySettings::DefaultSpeakers(DefaultCarDelayRecord());

class DelaySettingsTest : public DialogsTest {
 protected:
  // Only queues act. It runs later, while RunDelaySettingsDialog waits on the open dialog, so a
  // test calls this before Run, and act ends by clicking the button that closes the dialog. The
  // static_cast relies on IsLayout, which matches nothing but an SHostWnd.
  void InDialog(std::function<void(SHostWnd*, SkCar*)> act) {
    m_driver.InModal(IsLayout("XML_DELAYSETTINGS"), [act = std::move(act)](QWidget* w) {
      auto* dlg = static_cast<SHostWnd*>(w);
      act(dlg, dlg->FindChildByName2<SkCar>(QStringLiteral("car_delay")));
    });
  }
  // Returns once the dialog has closed, so values the queued step captured are ready to compare
  // afterwards. It expects a successful save, which is why the test with the unwritable store
  // opens the dialog itself.
  void Run() {
    m_commands->RunDelaySettingsDialog();
    EXPECT_TRUE(m_driver.Done()) << m_driver.Remaining() << " steps left";
    EXPECT_FALSE(m_driver.Stalled());
    EXPECT_TRUE(m_commands->LastDelayRecordStored());
  }
  // Decodes what a new store reads from disk, so a record held only in the memory of m_settings
  // would not count. Without a record the result is nullopt.
  [[nodiscard]] std::optional<CarDelayRecord> Stored() const {
    const std::optional<CarDelayBytes> bytes = Reloaded()->DelayRecord();
    if (!bytes) return std::nullopt;
    return DecodeCarDelayRecord(*bytes);
  }
  // The path is in the car's coordinates and needs at least one point, since the release reuses
  // the last. Mouse events take thumb coordinates, and the thumb moves during the drag, so each
  // point is mapped just before it is sent; mapping them all in advance would use an outdated
  // origin.
  static void Drag(SkCar* car, SkCarThumb* thumb, std::initializer_list<QPoint> path) {
    const QPoint grab(thumb->width() / 2, thumb->height() / 2);
    QTest::mousePress(thumb, Qt::LeftButton, {}, grab);
    for (QPoint target : path) QTest::mouseMove(thumb, thumb->mapFrom(car, target));
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, thumb->mapFrom(car, *(path.end() - 1)));
  }
  CModalDriver m_driver;
};

TEST_F(DelaySettingsTest, PositionsThatCannotBeStoredAreReportedInTheWindow) {
  CSettingsStore unwritable("");  // every save fails, as for a file that cannot be written
  m_commands = MakeCommands(unwritable);
  InDialog([](SHostWnd* dlg, SkCar*) { ClickButton(dlg, "btn_close"); });
  // Answers the message box that reports the failed save; it is queued after the dialog step
  // because the box follows the click on the close button.
  m_driver.Answer(kIdOk);
  m_commands->RunDelaySettingsDialog();
  EXPECT_TRUE(m_driver.Done()) << m_driver.Remaining() << " steps left";
  EXPECT_FALSE(m_commands->LastDelayRecordStored());
  EXPECT_EQ(m_driver.Messages(), QStringList{QString::fromUtf8(kMsgCarPositionsNotSaved)});

  // The same m_commands serves both languages, because it asks for the language through a callback
  // that reads m_language.
  SetLanguage(0);
  InDialog([](SHostWnd* dlg, SkCar*) { ClickButton(dlg, "btn_close"); });
  m_driver.Answer(kIdOk);
  m_commands->RunDelaySettingsDialog();
  // Messages accumulate over both runs, so the Chinese text is the second entry; the ASSERT keeps
  // index 1 within the list.
  ASSERT_EQ(m_driver.Messages().size(), 2);
  EXPECT_EQ(m_driver.Messages()[1].toStdString(), "无法保存扬声器和听音位置：无法写入设置文件。");
}

TEST_F(DelaySettingsTest, FirstUseShowsTheDefaultsSendsNothingAndTheCloseButtonStores) {
  Speakers shown{};
  CarPoint listener;
  int scale = 0;
  InDialog([&](SHostWnd* dlg, SkCar* car) {
    ASSERT_NE(car, nullptr);
    shown = PositionsOf(car);
    listener = car->GetListener();
    scale = car->Layout().mmPerScale;
    ClickButton(dlg, "btn_close");
  });
  Run();
  EXPECT_EQ(shown, kDefaults);
  EXPECT_EQ(listener, CDlgDelaySettings::kDefaultListener);
  EXPECT_EQ(scale, 500) << "the stored scale replaces the layout's 1000";
  EXPECT_TRUE(m_applied.empty());
  const std::optional<CarDelayRecord> stored = Stored();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->positionsValid, 1);
  EXPECT_EQ(stored->speakers, kDefaults);
  EXPECT_EQ(stored->mmPerScale, 500);
  EXPECT_GT(stored->delays[2], 0.0) << "the rear speakers nearer the listener get a delay";
}

TEST_F(DelaySettingsTest, ADragSendsAllSixDelaysOnEveryMoveAndReopeningShowsItsPositions) {
  std::array<double, 6> last{};
  Speakers afterDrag{};
  InDialog([&](SHostWnd* dlg, SkCar* car) {
    // Two points make two mouse moves, hence the two calls expected below; the press and the
    // release add none.
    Drag(car, car->SpeakerThumb(2), {QPoint(350, 300), QPoint(360, 310)});
    last = DelaysOf(car);
    afterDrag = PositionsOf(car);
    ClickButton(dlg, "btn_close");
  });
  Run();
  ASSERT_EQ(m_applied.size(), 2u) << "one call per mouse move";
  EXPECT_EQ(m_applied.back(), last);
  EXPECT_NE(afterDrag, kDefaults);

  Speakers reopened{};
  int width = 0;
  InDialog([&](SHostWnd* dlg, SkCar* car) {
    reopened = PositionsOf(car);
    width = car->Layout().carWidth;
    ClickButton(dlg, "btn_close");
  });
  // Drops the two calls of the drag, so that the final check covers the reopened dialog alone.
  m_applied.clear();
  Run();
  EXPECT_EQ(reopened, afterDrag);
  EXPECT_EQ(width, 1825) << "the dialog never changes the geometry";
  EXPECT_TRUE(m_applied.empty());
}

TEST_F(DelaySettingsTest, UndoAfterDefaultReturnsToTheOpeningPositions) {
  CarDelayRecord record = DefaultCarDelayRecord();
  record.positionsValid = 1;
  // Undo and Default can be told apart only if these positions differ from kDefaults, as the
  // comparisons after Run require.
  record.listener = {900, 1200};
  record.speakers = {CarPoint{100, 2500}, CarPoint{1700, 2500}, CarPoint{100, 300},
                     CarPoint{1700, 300}, CarPoint{600, 100}, CarPoint{1200, 100}};
  ASSERT_TRUE(StoreCarDelayRecord(*m_settings, record));
  Speakers opened{};
  Speakers afterDefault{};
  Speakers afterUndo{};
  CarPoint listenerAfterUndo;
  InDialog([&](SHostWnd* dlg, SkCar* car) {
    opened = PositionsOf(car);
    ClickButton(dlg, "btnDefault");
    afterDefault = PositionsOf(car);
    ClickButton(dlg, "btnUndo");
    afterUndo = PositionsOf(car);
    listenerAfterUndo = car->GetListener();
    ClickButton(dlg, "btn_close");
  });
  Run();
  EXPECT_EQ(opened, record.speakers);
  EXPECT_EQ(afterDefault, kDefaults);
  EXPECT_EQ(afterUndo, record.speakers);
  EXPECT_EQ(listenerAfterUndo, record.listener);
  // The count also shows that opening with stored positions and closing send nothing.
  EXPECT_EQ(m_applied.size(), 2u) << "Default and Undo each send the delays";
}

TEST_F(DelaySettingsTest, ARecordThatWouldOverflowTheCarViewOpensWithTheDefaults) {
  CarDelayRecord record = DefaultCarDelayRecord();
  record.positionsValid = 1;
  record.xStart = -2147483647;
  // With this xStart, the offset of a speaker from the start of the view would be 2147483000 +
  // 2147483647 = 4294966647, beyond the int maximum of 2147483647.
  record.speakers.fill(CarPoint{2147483000, 2147483000});
  ASSERT_TRUE(m_settings->SetDelayRecord(EncodeCarDelayRecord(record)));
  Speakers shown{};
  int xStart = 0;
  InDialog([&](SHostWnd* dlg, SkCar* car) {
    shown = PositionsOf(car);
    xStart = car->Layout().xStart;
    ClickButton(dlg, "btn_close");
  });
  Run();
  EXPECT_EQ(shown, kDefaults);
  // The view's origin falls back as well, not just the speakers; keeping the stored xStart would
  // leave the defaults far outside the view.
  EXPECT_EQ(xStart, -2000);
}

}  // namespace
}  // namespace velmora::ui::test
