#pragma once
// The real main window against an emulated box in this process (CEmuBoxRig: a
// CVirtualBox behind the emu backend, reached through a real CDeviceManager, its
// receive thread and the effect controller), with the window built from XML_MAINWND
// and shown offscreen on the toolkit as the program sets it up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QAbstractButton>

#include <functional>
#include <memory>
#include <vector>

#include "effect/ParamTable.h"
#include "tests/support/EmuBoxRig.h"
#include "tests/support/ProgramToolkit.h"
#include "ui/controls/SFieldGrid.h"
#include "ui/mainwnd/MainDlg.h"
#include "ui/toolkit/Application.h"

namespace velmora::ui::testing {

/// The toolkit application of the whole test run, set up as the program does.
inline SApplication& Toolkit() {
  static SApplication* app = [] {
    auto* a = new SApplication();  // lives until the process ends, like the program's
    (void)::velmora::testing::SetUpProgramToolkit(*a);
    a->LoadTranslator(QStringLiteral("en"), true);
    return a;
  }();
  return *app;
}

/// Runs the event loop until done() holds or ms pass; answers done().
inline bool WaitUntil(const std::function<bool()>& done, int ms = 2000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  }
  return true;
}

class MainWindowTest : public ::testing::Test, protected ::velmora::testing::CEmuBoxRig {
 protected:
  using Frame = CVirtualBox::Frame;

  void SetUp() override {
    Toolkit();
    m_controller.SetClock(&m_clock);
    PrepareBox(*m_box);
    ASSERT_TRUE(StartRig());
    if (ConnectAtStart()) {
      ASSERT_TRUE(ConnectBox());
    } else {
      m_controller.LoadNotConnectedState();
    }
    OpenWindow();
  }

  void TearDown() override {
    m_window.reset();
    StopRig();
  }

  /// Whether SetUp connects to the box before the window opens.
  [[nodiscard]] virtual bool ConnectAtStart() const { return true; }
  /// Sets the box up before it is plugged in (password, current slot, ...).
  virtual void PrepareBox(CVirtualBox& /*box*/) {}

  virtual void OpenWindow() {
    m_window = std::make_unique<CMainDlg>(m_controller, m_manager.get(), m_tuning, nullptr, nullptr);
    ASSERT_TRUE(m_window->Create()) << m_window->LastError().toStdString();
    m_window->ShowAtStartup(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    m_box->ClearRequests();
  }

  /// The control with the id; for a band field, the band grid's editor laid over its
  /// cell.
  [[nodiscard]] QWidget* Widget(int id) const {
    SWindow* w = FindFieldByID(*m_window, id);
    EXPECT_NE(w, nullptr) << "no control " << id;
    return w != nullptr ? w->Widget() : nullptr;
  }
  /// The text a control shows.
  [[nodiscard]] std::string Text(int id) const {
    const std::optional<QString> text = FieldText(*m_window, id);
    return text ? text->toStdString() : std::string("<missing>");
  }
  [[nodiscard]] bool Checked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(Widget(id));
    return button != nullptr && button->isChecked();
  }

  /// Types text into edit id (replacing what it shows) and presses Enter, which commits.
  void Commit(int id, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(Widget(id));
    ASSERT_NE(edit, nullptr);
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    Settle();
  }
  /// Steps edit id as the arrow keys do: +1 Up, -1 Down.
  void Step(int id, int step) {
    QWidget* edit = Widget(id);
    ASSERT_NE(edit, nullptr);
    edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(edit, step > 0 ? Qt::Key_Up : Qt::Key_Down);
    Settle();
  }
  void Click(int id) {
    QWidget* w = Widget(id);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
    Settle();
  }
  /// Answers the popup menu that the next action opens by choosing the item with text
  /// itemText ("" closes it without a choice).
  void AnswerNextPopup(const QString& itemText) {
    QTimer::singleShot(0, [itemText] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* action : menu->actions()) {
        if (!itemText.isEmpty() && action->text() == itemText) {
          // As the keyboard chooses: the menu's exec then answers this item.
          menu->setActiveAction(action);
          QTest::keyClick(menu, Qt::Key_Return);
          return;
        }
      }
      menu->close();
    });
  }
  /// Answers the next modal message box (within two seconds) by closing it; its text
  /// is kept in lastMessage.
  void AnswerNextMessageBox() {
    auto* poll = new QTimer(m_window.get());
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, tries] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) {
        if (++*tries > 200) poll->deleteLater();
        return;
      }
      if (auto* host = dynamic_cast<SHostWnd*>(modal)) {
        if (SWindow* text = host->FindChildByName(QStringLiteral("msgtext"))) {
          lastMessage = text->GetWindowText().toStdString();
        }
      }
      modal->close();
      poll->deleteLater();
    });
    poll->start(10);
  }

  [[nodiscard]] std::vector<Frame> Sent(std::uint8_t command) const {
    Settle();
    std::vector<Frame> out;
    for (const Frame& f : m_box->Requests())
      if (f[0] == command) out.push_back(f);
    return out;
  }

  /// Waits for the throttle to send everything pending and for the box's answers (the
  /// window sends beside it).
  bool WaitForFlush() {
    return WaitUntil([this] { return m_controller.Pending().empty() && !m_controller.SendingBeside(); });
  }
  /// What the window handed to its send thread has been answered and the answers are
  /// taken, as if the window had waited for the box (as it did before it sent beside):
  /// the user's action is over on the box too. Pending changes stay for the throttle.
  void Settle() const { const_cast<CEffectController&>(m_controller).SettleSending(); }

  [[nodiscard]] int Param(int index) const { return m_controller.GetParam(index); }
  /// The value the box holds for a parameter.
  [[nodiscard]] int BoxParam(int index) const {
    Settle();
    const ParamEntry* entry = ParamTable::At(index);
    const CVirtualBox::Block block = m_box->CurrentBlock();
    const auto at = static_cast<std::size_t>(entry->offset);
    return entry->sizeKind == SizeKind::Byte ? block[at] : block[at] | (block[at + 1] << 8);
  }

  /// Frozen: every change after the first of a gesture waits for the flush timer.
  class CFrozenClock final : public IClock {
   public:
    [[nodiscard]] std::uint32_t TickCount() const override { return now; }
    std::uint32_t now = 100000;
  };

  std::string lastMessage;
  CFrozenClock m_clock;
  std::unique_ptr<CMainDlg> m_window;
};

}  // namespace velmora::ui::testing
