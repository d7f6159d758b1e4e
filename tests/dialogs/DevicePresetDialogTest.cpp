// "Device Preset": recalling and saving the box's memory slots, the Save button's
// rule, the preselected slot and the sending indicator.

#include "DialogsFixture.h"
#include "effect/ParamTable.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui::test {
namespace {

SComboBox* SlotList(SHostWnd* dlg) { return dlg->FindChildByName2<SComboBox>(QStringLiteral("combo_devmode")); }
QWidget* SaveButton(SHostWnd* dlg) { return dlg->FindChildByName2<SButton>(QStringLiteral("btnSave")); }
// Reached through the named item's Widget(), so the layout must contain ui_sending; the result is
// used without a null check.
QWidget* Sending(SHostWnd* dlg) { return dlg->FindChildByName(QStringLiteral("ui_sending"))->Widget(); }

class DevicePresetTest : public DialogsTest {
 protected:
  // Keeps the dialog in m_dlg as the step starts, so that a box hook, which gets only a command
  // byte, can look at its controls. The pointer is not cleared on closing; use it only while the
  // dialog is running.
  void InDialog(std::function<void(SHostWnd*)> act) {
    m_driver.InModal(IsLayout("XML_DEVICE_PRESET"), [this, act = std::move(act)](QWidget* w) {
      m_dlg = static_cast<SHostWnd*>(w);
      act(m_dlg);
    });
  }
  // Queues a closing step and does not close at once, so it belongs after the other steps and
  // before Run().
  void Close() {
    InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btn_close"); });
  }
  void Run() {
    m_commands->RunDevicePresetDialog();
    EXPECT_TRUE(m_driver.Done()) << m_driver.Remaining() << " steps left";
    EXPECT_FALSE(m_driver.Stalled());
  }
  CModalDriver m_driver;
  SHostWnd* m_dlg = nullptr;
};

TEST_F(DevicePresetTest, TheFactoryConfigurationDisablesSave) {
  // Set before the dialog exists, because the list takes its first selection from the controller.
  // Slots count from zero: 0 to 7 are the user slots and 8 is the factory entry.
  m_controller.SetPreselectedSlot(8);
  std::vector<bool> enabled;
  InDialog([&](SHostWnd* dlg) {
    EXPECT_EQ(SlotList(dlg)->GetCount(), 9);
    EXPECT_EQ(SlotList(dlg)->GetItemText(8), "Factory allocation");
    EXPECT_EQ(SlotList(dlg)->GetCurSel(), 8);
    enabled.push_back(SaveButton(dlg)->isEnabled());
    // Moving 8, 7, 8 shows that the button follows the selection in both directions and is not
    // merely disabled at the start; the three readings must be false, true, false.
    SlotList(dlg)->SetCurSel(7);
    enabled.push_back(SaveButton(dlg)->isEnabled());
    SlotList(dlg)->SetCurSel(8);
    enabled.push_back(SaveButton(dlg)->isEnabled());
    EXPECT_FALSE(Sending(dlg)->isVisible());
    ClickButton(dlg, "btn_close");
  });
  Run();
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(m_box->Requests().empty()) << "closing sends nothing";
}

TEST_F(DevicePresetTest, ASaveIntoUser8ShowsTheIndicatorAndPreselectsUser1) {
  ConnectBox();
  m_controller.SetMainVolume(37);
  // Sends the new volume to the box before the save. The box stores its own current settings, so a
  // value still waiting in the controller could be missing from the slot.
  ASSERT_TRUE(m_controller.FlushNow());
  std::vector<bool> sendingDuringSave;
  // Runs as the request is written and before the box answers, which is the moment the indicator
  // has to be visible. The lambda refers to a local of this test while m_watched belongs to the
  // fixture, so it is removed once the save has been checked.
  m_watched->hook = [&](std::uint8_t command) {
    if (command == 0x9E && m_dlg) sendingDuringSave.push_back(Sending(m_dlg)->isVisible());
  };
  InDialog([](SHostWnd* dlg) {
    SlotList(dlg)->SetCurSel(7);
    // This click does not return until the message boxes it opens are closed. The two answers
    // queued next are played from the event loops nested inside it.
    ClickButton(dlg, "btnSave");
  });
  m_driver.Answer(kIdYes);
  m_driver.Answer(kIdOk);
  int selectedAfter = -1;
  bool sendingAfter = true;
  // Matches once the dialog is again the active modal window, after both boxes have gone, so it
  // sees the state the finished save left behind.
  InDialog([&](SHostWnd* dlg) {
    selectedAfter = SlotList(dlg)->GetCurSel();
    sendingAfter = Sending(dlg)->isVisible();
    ClickButton(dlg, "btn_close");
  });
  Run();
  EXPECT_EQ(m_driver.Messages(),
            (QStringList{"Do you want to replace the selected device mode?", "Save successfully"}));
  // One element means the save request was written once, and true means that the indicator was
  // showing at that time.
  EXPECT_EQ(sendingDuringSave, std::vector<bool>{true});
  EXPECT_FALSE(sendingAfter);
  EXPECT_EQ(selectedAfter, 0);
  ASSERT_TRUE(m_box->SlotBlock(7).has_value());
  EXPECT_EQ(EffectBlock(*m_box->SlotBlock(7)).Byte(block_offset::kMainVol), 37);

  // The next run starts at USER-1 too.
  m_watched->hook = nullptr;
  int selectedNextTime = -1;
  InDialog([&](SHostWnd* dlg) {
    selectedNextTime = SlotList(dlg)->GetCurSel();
    ClickButton(dlg, "btn_close");
  });
  Run();
  EXPECT_EQ(selectedNextTime, 0);
}

TEST_F(DevicePresetTest, SaveChecksComeBeforeTheQuestion) {
  // Not connected; then a protected slot while locked (the box on USER-5); then No to
  // the question.
  InDialog([](SHostWnd* dlg) {
    SlotList(dlg)->SetCurSel(4);
    ClickButton(dlg, "btnSave");
  });
  m_driver.Answer(kIdOk);
  InDialog([this](SHostWnd* dlg) {
    // The password and the slot are set before ConnectBox, so the controller meets a box that is
    // already locked and on USER-5. The dialog stays open meanwhile, so its Save check must look
    // at the present connection state and not at the one it opened with.
    m_box->SetPassword(kBoxPassword);
    ASSERT_TRUE(m_box->SetCurrentSlot(4));
    ConnectBox();
    SlotList(dlg)->SetCurSel(1);
    ClickButton(dlg, "btnSave");
  });
  m_driver.Answer(kIdOk);
  InDialog([](SHostWnd* dlg) {
    // USER-5 is both the box's current slot and the target here. Neither is protected, so this
    // attempt gets as far as the question.
    SlotList(dlg)->SetCurSel(4);
    ClickButton(dlg, "btnSave");
  });
  m_driver.Answer(kIdNo);
  Close();
  Run();
  EXPECT_EQ(m_driver.Messages(), (QStringList{"Device not connected", "Sorry, you do not have permission to operate.",
                                              "Do you want to replace the selected device mode?"}));
  // None of the three attempts may reach the box: two stop at a check and the third at the answer
  // No.
  EXPECT_EQ(m_box->RequestCount(0x9E), 0);
  EXPECT_EQ(m_controller.PreselectedSlot(), 0);
}

TEST_F(DevicePresetTest, ASaveFromALockedProtectedSlotIsRefusedWithoutAsking) {
  // The box saves its current slot: from locked USER-1 a save into USER-6 would copy
  // USER-1 where anyone could recall and read it.
  EffectBlock protectedBlock = kDefaultEffectBlock;
  // Gives USER-1 a recognisable volume, so a copy of it in USER-6 would show up in the block
  // comparison at the end.
  protectedBlock.SetByte(block_offset::kMainVol, 29);
  ASSERT_TRUE(m_box->SetSlotBlock(0, protectedBlock.bytes()));
  ASSERT_TRUE(m_box->SetCurrentSlot(0));
  const std::optional<CVirtualBox::Block> user6 = m_box->SlotBlock(5);
  ASSERT_TRUE(user6.has_value());
  m_box->SetPassword(kBoxPassword);
  ConnectBox();
  // The refusal depends on the slot the box is on, so the test first makes sure that the
  // controller has picked up USER-1.
  ASSERT_EQ(m_controller.CurrentDevicePreset(), 0);
  InDialog([](SHostWnd* dlg) {
    SlotList(dlg)->SetCurSel(5);
    // The button rule looks at the chosen target, and USER-6 is a permitted one. The refusal
    // therefore has to come from the click.
    EXPECT_TRUE(SaveButton(dlg)->isEnabled());
    ClickButton(dlg, "btnSave");
  });
  m_driver.Answer(kIdOk);
  Close();
  Run();
  EXPECT_EQ(m_driver.Messages(), QStringList{"Sorry, you do not have permission to operate."});
  EXPECT_EQ(m_box->RequestCount(0x9E), 0);
  EXPECT_EQ(m_box->SlotBlock(5), user6);
  EXPECT_EQ(m_controller.PreselectedSlot(), 0);
}

TEST_F(DevicePresetTest, ARecallReadsTheSlotAndRefreshesTheMainWindow) {
  EffectBlock slotBlock = kDefaultEffectBlock;
  slotBlock.SetByte(block_offset::kMainVol, 19);
  ASSERT_TRUE(m_box->SetSlotBlock(5, slotBlock.bytes()));
  ConnectBox();
  InDialog([](SHostWnd* dlg) {
    SlotList(dlg)->SetCurSel(5);
    ClickButton(dlg, "btnRecall");
    // The recall finishes inside the click, so the indicator must be hidden again by the time the
    // click returns.
    EXPECT_FALSE(Sending(dlg)->isVisible());
    ClickButton(dlg, "btn_close");
  });
  Run();
  EXPECT_TRUE(m_driver.Messages().isEmpty());
  EXPECT_EQ(m_controller.CurrentDevicePreset(), 5);
  // The whole block is compared and not just the volume of 19, which proves that the controller's
  // mirror was replaced by the slot's content.
  EXPECT_EQ(m_controller.Block(), slotBlock);
  EXPECT_EQ(m_refreshes, 1);
}

TEST_F(DevicePresetTest, ARecallTheBoxDoesNotAnswerReportsAndKeepsTheMirror) {
  ConnectBox();
  m_controller.SetMainVolume(23);
  // Taken after the volume was changed to 23, so the comparison at the end also proves that a
  // failed recall does not discard that local change.
  const EffectBlock before = m_controller.Block();
  // Refused rather than dropped: five unanswered recalls would take 4 s.
  m_box->AddFault(velmora::testing::FailCommand(0x92, FaultKind::Refuse));
  InDialog([](SHostWnd* dlg) {
    SlotList(dlg)->SetCurSel(3);
    ClickButton(dlg, "btnRecall");
  });
  m_driver.Answer(kIdOk);
  // The slot switched but its block never arrived: said, not hidden.
  InDialog([this](SHostWnd* dlg) {
    m_box->AddFault(velmora::testing::FailCommand(0x96, FaultKind::Drop));
    SlotList(dlg)->SetCurSel(6);
    ClickButton(dlg, "btnRecall");
  });
  m_driver.Answer(kIdOk);
  Close();
  Run();
  EXPECT_EQ(m_driver.Messages(), (QStringList{"Recall device mode failed", "Recall device mode failed"}));
  EXPECT_EQ(m_controller.Block(), before);
  // The refused recall adds no refresh and the one whose block was dropped adds one, so two
  // failures give a count of 1.
  EXPECT_EQ(m_refreshes, 1) << "only the recall that switched the slot refreshes";
}

}  // namespace
}  // namespace velmora::ui::test
