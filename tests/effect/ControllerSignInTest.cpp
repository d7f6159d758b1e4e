// Protected slots, administrator sign-in with the box's or the master password, the
// password change and delete rules, and the preset action rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/HidDevice/Log.h"
#include "effect/AdminSignIn.h"
#include "effect/MasterPassword.h"
#include "effect/PresetRules.h"
#include "tests/effect/ControllerFixture.h"

namespace velmora::testing {
namespace {

namespace pi = param_index;

// Has six digits because an old password of another length is turned away before it is compared,
// as the OldShort case shows. The near miss 314158 used below differs only in the last digit, so a
// match on the first digits alone would be noticed.
constexpr const char* kBoxPassword = "314159";
// Must differ from kBoxPassword: a sign-in with it can then succeed only through the hash held in
// m_master.
constexpr const char* kMasterPassword = "900900";

/// Collects every log line while it lives.
class LogCapture {
 public:
  // The members are constructed before this body runs, so a line logged right after the sink is
  // installed already finds the mutex and the vector ready.
  LogCapture() {
    m_previous = SetLogSink([this](LogKind, std::string_view line) {
      std::lock_guard lock(m_mutex);
      m_lines.emplace_back(line);
    });
  }
  // The sink holds a pointer to this object. Putting the previous sink back here, before the
  // members are destroyed, keeps later log lines from reaching a dead vector.
  ~LogCapture() { SetLogSink(m_previous); }
  // Looks at each line on its own, so a text split over two lines is not found. An empty log gives
  // false, which is why a check for absence needs a matching check that something was captured.
  [[nodiscard]] bool Contains(std::string_view text) const {
    std::lock_guard lock(m_mutex);
    for (const std::string& line : m_lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  LogSink m_previous;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// Does not connect by itself. Each test first prepares the box's password, slot and faults and
// then calls ConnectBox, because what the controller learns at connect decides whether it starts
// locked.
class SignInTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    m_master.SetHash(CMasterPassword::HashPassword(kMasterPassword, CMasterPassword::Strength::Minimum));
  }
  /// A box with a password whose current slot is USER-2.
  void ConnectProtectedBox() {
    // Password and slot are set before ConnectBox so that the controller meets them while
    // connecting. Slots count from 0, so index 1 is USER-2.
    m_box->SetPassword(kBoxPassword);
    ASSERT_TRUE(m_box->SetCurrentSlot(1));
    ConnectBox();
    ASSERT_EQ(m_controller.CurrentDevicePreset(), 1);
  }
  /// One EQ edit after a quiet period; true when it reached the box.
  bool EditReachesBox(std::int16_t gain) {
    // Clearing the requests makes the 0x9C count below belong to this edit alone. It also discards
    // what the calling test had counted so far, so checks on earlier requests must come before
    // this call.
    m_clock.Advance(1000);
    m_box->ClearRequests();
    m_controller.SetEqGain(4, 10, gain);
    FireFlushTimer();
    // Both halves are needed: a packet must have gone out, and the box must now hold the gain as a
    // signed word. Callers pass a new gain each time (250, 260, 270), since a value left from an
    // earlier call could satisfy the second half.
    return m_box->RequestCount(0x9C) > 0 &&
           EffectBlock(m_box->CurrentBlock()).SignedWord(block_offset::EqGain(4, 10)) == gain;
  }

  CMasterPassword m_master;
};

// Walks one connection through locked, wrong password and signed in, repeating the same edit at
// each stage. The order matters, because the last stage relies on the lock having survived the
// wrong attempt.
TEST_F(SignInTest, ProtectedSlotKeepsEditsLocalUntilSignedIn) {
  m_box->SetCurrentBlock(CVirtualBox::DefaultBlock());
  ConnectProtectedBox();
  EXPECT_FALSE(m_controller.IsUnlocked());
  EXPECT_FALSE(m_controller.CanEditCurrentPreset());
  EXPECT_EQ(m_box->RequestCount(0x96), 0);

  EXPECT_FALSE(EditReachesBox(250));
  EXPECT_EQ(static_cast<std::int16_t>(m_controller.GetParam(pi::EqGain(4, 10))), 250)
      << "the change is kept in the mirror";
  // The edit is not queued for later either: it lives in the mirror only, so nothing is waiting to
  // go out.
  EXPECT_TRUE(m_controller.Pending().empty());
  // The true result does not mean that data arrived. The absence of 0x96 requests and the 250
  // still in the mirror are what show that no block was fetched over the local edit.
  EXPECT_TRUE(m_controller.ReadBlock()) << "a locked slot answers true without reading";
  EXPECT_EQ(m_box->RequestCount(0x96), 0);
  EXPECT_EQ(static_cast<std::int16_t>(m_controller.GetParam(pi::EqGain(4, 10))), 250);

  const PasswordOutcome wrong = AdminSignIn(m_controller, &m_master, "314158");
  EXPECT_EQ(wrong.result, PasswordResult::Incorrect);
  EXPECT_EQ(PasswordMessage(wrong.result), "Password is incorrect");
  EXPECT_EQ(wrong.focus, PasswordField::Password);
  EXPECT_FALSE(wrong.endsDialog);
  EXPECT_FALSE(m_controller.IsUnlocked());
  EXPECT_FALSE(EditReachesBox(260));

  const PasswordOutcome right = AdminSignIn(m_controller, &m_master, kBoxPassword);
  EXPECT_EQ(right.result, PasswordResult::SignedIn);
  EXPECT_EQ(PasswordMessage(right.result), "Signed in successfully.");
  EXPECT_TRUE(right.endsDialog);
  EXPECT_TRUE(m_controller.IsUnlocked());
  EXPECT_TRUE(m_controller.CanEditCurrentPreset());
  EXPECT_TRUE(EditReachesBox(270));
  EXPECT_TRUE(m_controller.ReadBlock());
  // EditReachesBox cleared the requests just before, so this count is that of the single ReadBlock
  // above: one 0x96 per chunk.
  EXPECT_EQ(m_box->RequestCount(0x96), CEffectController::kChunks);
}

TEST_F(SignInTest, MasterPasswordSignsInOnABoxWithAnotherPassword) {
  ConnectProtectedBox();
  const PasswordOutcome outcome = AdminSignIn(m_controller, &m_master, kMasterPassword);
  EXPECT_EQ(outcome.result, PasswordResult::SignedIn);
  EXPECT_TRUE(m_controller.IsUnlocked());
  // The negative gain also checks that the sign survives the way into the box's block.
  EXPECT_TRUE(EditReachesBox(-300));
}

// There are two ways to have no master password, an object without a hash and a null pointer, and
// both must refuse the text that works elsewhere. The box's own password still signs in with the
// null pointer.
TEST_F(SignInTest, WithoutAMasterPasswordOnlyTheBoxPasswordIsAccepted) {
  ConnectProtectedBox();
  CMasterPassword none;
  EXPECT_EQ(AdminSignIn(m_controller, &none, kMasterPassword).result, PasswordResult::Incorrect);
  EXPECT_EQ(AdminSignIn(m_controller, nullptr, kMasterPassword).result, PasswordResult::Incorrect);
  EXPECT_FALSE(m_controller.IsUnlocked());
  EXPECT_EQ(AdminSignIn(m_controller, nullptr, kBoxPassword).result, PasswordResult::SignedIn);
}

TEST_F(SignInTest, EmptyEntryAndLostConnection) {
  ConnectProtectedBox();
  const PasswordOutcome empty = AdminSignIn(m_controller, &m_master, "");
  EXPECT_EQ(empty.result, PasswordResult::EmptyPassword);
  EXPECT_EQ(PasswordMessage(empty.result), "Please enter password");
  EXPECT_FALSE(empty.endsDialog);

  // Even the right password answers NotConnected once the box is gone. Unlike the empty entry,
  // which leaves the dialog open for another try, this outcome closes it.
  m_controller.Disconnect();
  const PasswordOutcome gone = AdminSignIn(m_controller, &m_master, kBoxPassword);
  EXPECT_EQ(gone.result, PasswordResult::NotConnected);
  EXPECT_EQ(PasswordMessage(gone.result), "Device not connected");
  EXPECT_TRUE(gone.endsDialog);
  EXPECT_FALSE(m_controller.IsUnlocked());
}

// Being locked and being unable to edit are separate states: IsUnlocked stays false here, yet the
// edit goes through because the current slot is not a protected one.
TEST_F(SignInTest, SlotAfterTheProtectedOnesIsEditableWithoutSignIn) {
  m_box->SetPassword(kBoxPassword);
  ASSERT_TRUE(m_box->SetCurrentSlot(4));  // USER-5
  ConnectBox();
  EXPECT_FALSE(m_controller.IsUnlocked());
  EXPECT_TRUE(m_controller.CanEditCurrentPreset());
  EXPECT_TRUE(EditReachesBox(120));
}

TEST_F(SignInTest, ThePasswordNeverReachesTheLog) {
  // Created before ConnectBox so that lines logged while connecting are searched as well.
  LogCapture log;
  m_box->SetPassword(kBoxPassword);
  ConnectBox();
  // Added only after connecting. The same fault in place earlier would leave the box's password
  // unknown to the controller, and the last sign-in below could not match it.
  m_box->AddFault(FailCommand(0xA8));
  (void)m_controller.WritePassword("246810");
  (void)AdminSignIn(m_controller, &m_master, "000000");
  (void)AdminSignIn(m_controller, &m_master, kBoxPassword);
  // Proves that the capture works and that the password command left a trace. Without it, the two
  // absence checks below would also pass on an empty log.
  EXPECT_TRUE(log.Contains("cmd=0xa8")) << "the failed writes were logged";
  EXPECT_FALSE(log.Contains(kBoxPassword));
  EXPECT_FALSE(log.Contains("246810"));
}

// Change and delete

struct ChangeCase {
  // Becomes the last part of the test's name, so it must be unique within the table and consist of
  // characters that GoogleTest accepts in names.
  const char* name;
  const char* old;
  const char* newText;
  const char* confirm;
  // Tells apart cases that show the same text: WrongLength and OldWrongLength share one message
  // and differ in result and focus.
  PasswordResult result;
  PasswordField focus;
  const char* message;
};

// WithParamInterface adds only the parameter, so the fixture keeps the single test base it
// inherits through SignInTest.
class ChangePasswordTest : public SignInTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangePasswordTest, FirstFailingCheckIsReported) {
  const ChangeCase& c = GetParam();
  m_box->SetPassword(kBoxPassword);
  ConnectBox();
  const PasswordOutcome outcome = ChangePassword(m_controller, &m_master, c.old, c.newText, c.confirm);
  EXPECT_EQ(outcome.result, c.result);
  EXPECT_EQ(outcome.focus, c.focus);
  EXPECT_EQ(PasswordMessage(outcome.result), c.message);
  // The remaining expectations hang on this flag. An update closes the dialog and changes the
  // password on the box and in the controller; a refusal leaves both copies at the old one.
  const bool updated = c.result == PasswordResult::Updated;
  EXPECT_EQ(outcome.endsDialog, updated);
  EXPECT_EQ(m_box->Password(), updated ? std::string(c.newText) : std::string(kBoxPassword));
  EXPECT_EQ(m_controller.DevicePassword(), updated ? std::string(c.newText) : kBoxPassword);
  // A refused entry is settled before the password command is sent, so the box never sees it.
  if (!updated) {
    EXPECT_EQ(m_box->RequestCount(0xA8), 0);
  }
}

// MismatchBeforeDigits pins down an order: 12345a against 12345b breaks both the match rule and
// the digit rule, and the mismatch must win. Letter then uses 12345a twice, so that only the digit
// rule is left to fail. The last two cases show that either password is accepted as the old one.
INSTANTIATE_TEST_SUITE_P(
    Rules, ChangePasswordTest,
    ::testing::Values(
        ChangeCase{"NewEmpty", kBoxPassword, "", "", PasswordResult::NewEmpty, PasswordField::New,
                   "Please enter new password"},
        ChangeCase{"MismatchBeforeDigits", kBoxPassword, "12345a", "12345b",
                   PasswordResult::ConfirmMismatch, PasswordField::New,
                   "Confirm password do not match"},
        ChangeCase{"Letter", kBoxPassword, "12345a", "12345a", PasswordResult::NotNumeric,
                   PasswordField::New, "Please enter only numeric characters"},
        ChangeCase{"FiveDigits", kBoxPassword, "12345", "12345", PasswordResult::WrongLength,
                   PasswordField::New, "Enter a 6-digit password"},
        ChangeCase{"OldEmpty", "", "123456", "123456", PasswordResult::OldEmpty,
                   PasswordField::Old, "Please enter old password"},
        ChangeCase{"OldShort", "31415", "123456", "123456", PasswordResult::OldWrongLength,
                   PasswordField::Old, "Enter a 6-digit password"},
        ChangeCase{"OldWrong", "314158", "123456", "123456", PasswordResult::OldIncorrect,
                   PasswordField::Old, "Old password is incorrect"},
        ChangeCase{"WithBoxPassword", kBoxPassword, "123456", "123456", PasswordResult::Updated,
                   PasswordField::None, "Password has been updated."},
        ChangeCase{"WithMasterPassword", kMasterPassword, "654321", "654321",
                   PasswordResult::Updated, PasswordField::None, "Password has been updated."}),
    [](const auto& info) { return std::string(info.param.name); });

// With no password on the box, an empty old entry is accepted instead of giving OldEmpty. Setting
// the first password does not lock out the session that set it.
TEST_F(SignInTest, ChangingWithoutABoxPasswordNeedsNoOldOne) {
  ConnectBox();
  const PasswordOutcome outcome = ChangePassword(m_controller, &m_master, "", "112233", "112233");
  EXPECT_EQ(outcome.result, PasswordResult::Updated);
  EXPECT_EQ(m_box->Password(), "112233");
  EXPECT_TRUE(m_controller.IsUnlocked());
}

// A box whose password query went unanswered at connect stays locked: its password is
// unknown, not absent, so a change still needs an old password, which only the master
// password can match then.
struct UnknownPasswordCase {
  const char* name;
  const char* old;
  PasswordResult result;
};

// A fixture of its own is needed because the parameter type differs from ChangeCase. The Rules
// prefix can be used twice, since the fixture name is part of the full test name.
class ChangeUnknownPasswordTest : public SignInTest,
                                  public ::testing::WithParamInterface<UnknownPasswordCase> {};

TEST_P(ChangeUnknownPasswordTest, OldPasswordIsStillRequired) {
  const UnknownPasswordCase& c = GetParam();
  m_box->SetPassword(kBoxPassword);
  // The fault must cover the connect and be gone before the change. Set later, the password would
  // be known; left in place, the MasterPassword case would end in ChangeFailed.
  m_box->AddFault(FailCommand(0xA8));
  ConnectBox();
  m_box->ClearFaults();
  ASSERT_FALSE(m_controller.IsUnlocked());
  // An unknown password reads as an empty string, just as a deleted one does in
  // DeletePasswordRules. The locked state checked above is what tells the two apart.
  ASSERT_EQ(m_controller.DevicePassword(), "");

  const PasswordOutcome outcome = ChangePassword(m_controller, &m_master, c.old, "112233", "112233");
  EXPECT_EQ(outcome.result, c.result);
  const bool updated = c.result == PasswordResult::Updated;
  EXPECT_EQ(m_box->Password(), updated ? "112233" : kBoxPassword);
  EXPECT_EQ(m_controller.IsUnlocked(), updated);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ChangeUnknownPasswordTest,
    ::testing::Values(UnknownPasswordCase{"OldEmpty", "", PasswordResult::OldEmpty},
                      UnknownPasswordCase{"OldWrong", "314158", PasswordResult::OldIncorrect},
                      UnknownPasswordCase{"MasterPassword", kMasterPassword, PasswordResult::Updated}),
    [](const auto& info) { return std::string(info.param.name); });

// The entries pass the checks here, so the failure comes from the box itself. The box must still
// be without a password afterwards.
TEST_F(SignInTest, ChangeThatTheBoxRefusesKeepsTheDialogOpen) {
  ConnectBox();
  m_box->AddFault(FailCommand(0xA8));
  const PasswordOutcome outcome = ChangePassword(m_controller, &m_master, "", "112233", "112233");
  EXPECT_EQ(outcome.result, PasswordResult::ChangeFailed);
  EXPECT_EQ(PasswordMessage(outcome.result), "Fail to change password, please try again later.");
  EXPECT_FALSE(outcome.endsDialog);
  EXPECT_FALSE(m_box->Password().has_value());
}

// Each refused attempt leaves the password in place for the next step, and only the last call
// removes it.
TEST_F(SignInTest, DeletePasswordRules) {
  ConnectProtectedBox();
  EXPECT_EQ(DeletePassword(m_controller, &m_master, "").result, PasswordResult::EmptyPassword);
  const PasswordOutcome wrong = DeletePassword(m_controller, &m_master, "111111");
  EXPECT_EQ(wrong.result, PasswordResult::Incorrect);
  EXPECT_FALSE(wrong.endsDialog);
  EXPECT_EQ(m_box->Password(), kBoxPassword);

  // The password is right but the box refuses the command. This outcome closes the dialog, unlike
  // a refused change, and knowing the password does not unlock the controller as a side effect.
  m_box->AddFault(FailCommand(0xA8));
  const PasswordOutcome refused = DeletePassword(m_controller, &m_master, kBoxPassword);
  EXPECT_EQ(refused.result, PasswordResult::DeleteFailed);
  EXPECT_EQ(PasswordMessage(refused.result), "Fail to delete password, please try again later.");
  EXPECT_TRUE(refused.endsDialog);
  EXPECT_FALSE(m_controller.IsUnlocked());
  m_box->ClearFaults();

  const PasswordOutcome deleted = DeletePassword(m_controller, &m_master, kMasterPassword);
  EXPECT_EQ(deleted.result, PasswordResult::Deleted);
  EXPECT_EQ(PasswordMessage(deleted.result), "Successfully deleted.");
  EXPECT_FALSE(m_box->Password().has_value());
  EXPECT_EQ(m_controller.DevicePassword(), "");
  // No sign-in took place in this test: removing the password is enough to unlock the controller.
  EXPECT_TRUE(m_controller.IsUnlocked());
}

// Preset rules

class CRecordingPump final : public IMessagePump {
 public:
  // Reports the full time as waited without sleeping, so a test can check how long the code would
  // have paused at no cost in real time.
  int WaitPumping(int milliseconds) override {
    waits.push_back(milliseconds);
    return milliseconds;
  }
  std::vector<int> waits;
};

// Tries the same save at three levels: the check that precedes the question, the action, and the
// controller's command. All must refuse while locked, so none relies on another having been called
// first.
TEST_F(SignInTest, SavingIntoAProtectedSlotNeedsSignIn) {
  ConnectProtectedBox();
  EXPECT_EQ(CheckSaveDeviceSlot(m_controller, 1), PresetResult::NoPermission);
  EXPECT_EQ(SaveDeviceSlot(m_controller, 1), PresetResult::NoPermission);
  EXPECT_FALSE(m_controller.SaveDevicePreset(1)) << "the command refuses as well";
  EXPECT_EQ(m_box->RequestCount(0x9E), 0);
  EXPECT_EQ(PresetMessage(PresetResult::NoPermission),
            std::string("Sorry, you do not have permission to operate."));
  EXPECT_EQ(CheckSavePcPreset(m_controller), PresetResult::NoPermission);

  // From locked USER-2 a save into USER-5 would copy USER-2 out.
  EXPECT_EQ(CheckSaveDeviceSlot(m_controller, 4), PresetResult::NoPermission) << "USER-5";
  // The current slot is locked, so a permission check would refuse these two calls as well. Their
  // own results show that an unusable target or a missing selection is reported ahead of the
  // missing permission.
  EXPECT_EQ(CheckSaveDeviceSlot(m_controller, 8), PresetResult::CannotReplace);
  EXPECT_EQ(CheckSaveDeviceSlot(m_controller, kNoSlot), PresetResult::NoSaveSelection);

  ASSERT_EQ(AdminSignIn(m_controller, &m_master, kBoxPassword).result, PasswordResult::SignedIn);
  EXPECT_EQ(CheckSaveDeviceSlot(m_controller, 1), PresetResult::AskReplace);
  EXPECT_EQ(SaveDeviceSlot(m_controller, 1), PresetResult::Saved);
  EXPECT_EQ(m_controller.PreselectedSlot(), 2);
  EXPECT_EQ(CheckSavePcPreset(m_controller), PresetResult::PcSaveAllowed);
}

// Saving copies the box's current slot into the target: refused while locked when
// either of them is protected, since the copy could be recalled and read.
struct SaveSlotCase {
  // Both slots are indexes from 0. The box has a password in every case; the locked flag only
  // decides whether the test signs in.
  int current;
  int target;
  bool locked;
};

class SaveSlotRuleTest : public SignInTest, public ::testing::WithParamInterface<SaveSlotCase> {};

TEST_P(SaveSlotRuleTest, ProtectedContentsStayWhereTheyAre) {
  const SaveSlotCase c = GetParam();
  // Main volume 37 marks the contents of the current slot. The target is checked not to hold 37
  // beforehand, since otherwise a copy could not be told from an untouched slot.
  CVirtualBox::Block current = CVirtualBox::DefaultBlock();
  current[block_offset::kMainVol] = 37;
  ASSERT_TRUE(m_box->SetSlotBlock(c.current, current));
  const std::optional<CVirtualBox::Block> targetBefore = m_box->SlotBlock(c.target);
  ASSERT_TRUE(targetBefore.has_value());
  ASSERT_NE((*targetBefore)[block_offset::kMainVol], 37);
  m_box->SetPassword(kBoxPassword);
  ASSERT_TRUE(m_box->SetCurrentSlot(c.current));
  ConnectBox();
  ASSERT_EQ(m_controller.CurrentDevicePreset(), c.current);
  if (!c.locked) {
    ASSERT_EQ(AdminSignIn(m_controller, &m_master, kBoxPassword).result, PasswordResult::SignedIn);
  }
  // Asks the controller which slots are protected instead of listing them here. For the case 4 to
  // 1 while locked, the source is free but target 1 is protected, so the save is refused; after
  // sign-in the same pair is allowed.
  const bool refused = c.locked && (CEffectController::IsProtectedSlot(c.current) ||
                                    CEffectController::IsProtectedSlot(c.target));

  EXPECT_EQ(CheckSaveDeviceSlot(m_controller, c.target),
            refused ? PresetResult::NoPermission : PresetResult::AskReplace);
  EXPECT_EQ(SaveDeviceSlot(m_controller, c.target),
            refused ? PresetResult::NoPermission : PresetResult::Saved);
  EXPECT_EQ(m_controller.SaveDevicePreset(c.target), !refused) << "the command itself";
  // An allowed case sends 0x9E twice, once from SaveDeviceSlot and once from the direct command
  // above. The check beforehand sends none.
  EXPECT_EQ(m_box->RequestCount(0x9E), refused ? 0 : 2);
  const std::optional<CVirtualBox::Block> targetAfter = m_box->SlotBlock(c.target);
  ASSERT_TRUE(targetAfter.has_value());
  EXPECT_EQ((*targetAfter)[block_offset::kMainVol],
            refused ? (*targetBefore)[block_offset::kMainVol] : 37);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, SaveSlotRuleTest,
    ::testing::Values(SaveSlotCase{0, 5, true}, SaveSlotCase{0, 5, false},
                      SaveSlotCase{3, 7, true}, SaveSlotCase{3, 7, false},
                      SaveSlotCase{0, 2, true}, SaveSlotCase{0, 2, false},
                      SaveSlotCase{4, 1, true}, SaveSlotCase{4, 1, false},
                      SaveSlotCase{4, 6, true}, SaveSlotCase{4, 6, false},
                      SaveSlotCase{7, 4, true}, SaveSlotCase{7, 0, false}),
    [](const ::testing::TestParamInfo<SaveSlotCase>& info) {
      // Adds 1 to turn indexes into slot names: {0, 5, true} becomes USER1_to_USER6_locked.
      return "USER" + std::to_string(info.param.current + 1) + "_to_USER" +
             std::to_string(info.param.target + 1) + (info.param.locked ? "_locked" : "_unlocked");
    });

TEST_F(SignInTest, SaveAndRecallWithoutABox) {
  EXPECT_EQ(CheckSaveDeviceSlot(m_controller, 5), PresetResult::NotConnected);
  CRecordingPump pump;
  EXPECT_EQ(RecallDeviceSlot(m_controller, 5, &pump), PresetResult::NotConnected);
  // The missing selection is reported even though no box is connected, so it is checked before the
  // connection. Neither refusal may reach the wait.
  EXPECT_EQ(RecallDeviceSlot(m_controller, kNoSlot, &pump), PresetResult::NoSelection);
  EXPECT_TRUE(pump.waits.empty());
}

// The noise gate value 11 is placed only in slot 6 on the box, so finding it in the mirror proves
// that the block was read after the recall.
TEST_F(SignInTest, RecallWaitsClearsLinksAndReadsTheSlot) {
  ConnectBox();
  CVirtualBox::Block block = CVirtualBox::DefaultBlock();
  block[block_offset::kNoiseGate] = 11;
  ASSERT_TRUE(m_box->SetSlotBlock(6, block));
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));

  CRecordingPump pump;
  bool read = false;
  EXPECT_EQ(RecallDeviceSlot(m_controller, 6, &pump, &read), PresetResult::Recalled);
  EXPECT_TRUE(read);
  // The braces make a list with one element, so exactly one pause of the settle time is expected.
  EXPECT_EQ(pump.waits, std::vector<int>{kRecallSettleMs});
  EXPECT_EQ(m_controller.Partner(2), -1);
  EXPECT_EQ(m_controller.CurrentDevicePreset(), 6);
  EXPECT_EQ(m_controller.GetParam(pi::kNoiseGate), 11);

  m_box->AddFault(FailCommand(0x92));
  EXPECT_EQ(RecallDeviceSlot(m_controller, 2, &pump, &read), PresetResult::RecallFailed);
  EXPECT_EQ(PresetMessage(PresetResult::RecallFailed), std::string("Recall device mode failed"));
}

// Without a box the result is NotConnected, yet the mirror has taken the block and the channel
// link is gone. The volume then changes from 33 to 34, so the match on the box can come only from
// the second load.
TEST_F(SignInTest, LoadingAPcPresetTakesTheBlockEvenWithoutABox) {
  EffectBlock block = kDefaultEffectBlock;
  block.SetByte(block_offset::kMainVol, 33);
  ASSERT_TRUE(m_controller.LinkChannels(1, 5));
  EXPECT_EQ(LoadPcPreset(m_controller, block), PresetResult::NotConnected);
  EXPECT_EQ(m_controller.Block(), block);
  EXPECT_EQ(m_controller.Partner(4), -1);

  ConnectBox();
  block.SetByte(block_offset::kMainVol, 34);
  EXPECT_EQ(LoadPcPreset(m_controller, block), PresetResult::PcLoaded);
  EXPECT_EQ(EffectBlock(m_box->CurrentBlock()), block);
  m_box->AddFault(FailCommand(0x98));
  EXPECT_EQ(LoadPcPreset(m_controller, kDefaultEffectBlock), PresetResult::PcRecallFailed);
}

// A PC preset is a whole block: loading it into a protected slot while locked would
// change a slot the user has no permission for, so it is refused before anything moves.
TEST_F(SignInTest, LoadingAPcPresetIntoALockedProtectedSlotIsRefused) {
  ConnectProtectedBox();
  // Mirror and box are remembered separately, because a locked slot is not read and the two may
  // differ. The refused load must leave both as they were.
  const EffectBlock before = m_controller.Block();
  const EffectBlock onBox(m_box->CurrentBlock());
  EffectBlock block = kDefaultEffectBlock;
  block.SetByte(block_offset::kMainVol, 21);
  m_box->ClearRequests();
  EXPECT_EQ(CheckLoadPcPreset(m_controller), PresetResult::NoPermission);
  EXPECT_EQ(LoadPcPreset(m_controller, block), PresetResult::NoPermission);
  EXPECT_EQ(m_controller.Block(), before);
  EXPECT_EQ(EffectBlock(m_box->CurrentBlock()), onBox);
  EXPECT_EQ(m_box->RequestCount(0x98), 0);

  ASSERT_TRUE(AdminSignIn(m_controller, &m_master, kBoxPassword).Succeeded());
  EXPECT_EQ(LoadPcPreset(m_controller, block), PresetResult::PcLoaded);
  EXPECT_EQ(EffectBlock(m_box->CurrentBlock()), block);
}

}  // namespace
}  // namespace velmora::testing
