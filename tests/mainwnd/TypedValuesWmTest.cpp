// Typed values under a window manager: the start-up "come to the front once" keeps the
// window's native window, and values typed into one field after another, each ended
// with Return or the keypad's Enter, all reach the box.

#include <gtest/gtest.h>

#include "effect/Conversions.h"
#include "effect/ParamTable.h"
#include "tests/mainwnd/WindowManagerTest.h"

namespace velmora::ui::testing {
namespace {

namespace pi = param_index;

constexpr int kCh1 = 2;  // block channel of "CH1"

// Counts the times a window was hidden or got another native window.
class CWindowChurn final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide || event->type() == QEvent::WinIdChange) ++changes;
    return QObject::eventFilter(watched, event);
  }
  int changes = 0;
};

TEST_F(WindowManagerTest, TheFrontPulseKeepsTheNativeWindow) {
  const WId before = m_window->winId();
  CWindowChurn churn;
  m_window->installEventFilter(&churn);
  ASSERT_TRUE(WaitForTheFrontPulse());
  m_window->removeEventFilter(&churn);
  EXPECT_EQ(m_window->winId(), before);
  EXPECT_EQ(churn.changes, 0) << "the window was hidden and shown again";
  EXPECT_TRUE(m_window->isVisible());
  EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
}

TEST_F(WindowManagerTest, FiveFieldsTypedOneAfterAnotherAllReachTheBox) {
  ASSERT_TRUE(WaitForTheFrontPulse());
  struct Case {
    int id;
    const char* typed;
    const char* key;
    int index;
    int stored;
    const char* shown;
  };
  const Case cases[] = {
      {5200, "5", "Return", pi::EqGain(kCh1, 0), 500, "5.0"},
      {5219, "-4", "KP_Enter", pi::EqGain(kCh1, 19), static_cast<std::uint16_t>(-400), "-4.0"},
      {4000, "-20", "Return", pi::kMainVol, kVolumeZeroDb - 20, "-20dB"},
      {5205, "25", "KP_Enter", pi::EqGain(kCh1, 5), 2000, "20.0"},
      {4002, "250", "Return", pi::HighPassFreq(kCh1), 250, "250Hz"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(TypeWithKeyboard(c.id, QString::fromLatin1(c.typed), QString::fromLatin1(c.key))) << c.typed;
    EXPECT_TRUE(WaitUntil([&] { return BoxParam(c.index) == (c.stored & 0xFFFF); }, 3000))
        << "field " << c.id << " typed " << c.typed << ": the box holds " << BoxParam(c.index)
        << ", the field shows " << Text(c.id);
    // The field shows the value as the window writes it, not the raw text.
    EXPECT_EQ(Text(c.id), c.shown) << "field " << c.id;
  }
}

}  // namespace
}  // namespace velmora::ui::testing
