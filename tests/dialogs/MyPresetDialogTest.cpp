// "My Preset": the PC presets of the settings file, their loading into the box and
// scene-file export and import, driven as a user drives them.

#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QTimer>

#include "DialogsFixture.h"
#include "effect/HexCrcText.h"
#include "effect/SceneFile.h"
#include "emulator/FaultPlan.h"
#include "ui/dialogs/CommonDlg.h"
#include "ui/dialogs/SceneImportProgress.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui::test {
namespace {

// Plays a user's session in the My Preset dialog and compares the outcome in the dialog, the
// controller, the simulated box and the settings file. A test prepares its presets and the answers
// of the file chooser, queues steps with InDialog, Close and the driver's Answer, and then calls
// Run, which blocks until the dialog is closed. Steps are played strictly in order, so a click
// that raises a message box must be followed by its Answer, and the script must end by closing the
// dialog. What was stored is read back through Reloaded. The last test leaves the dialog out and
// runs the scene import directly.
SComboBox* PcList(QWidget* dlg) {
  return static_cast<SHostWnd*>(dlg)->FindChildByName2<SComboBox>(QStringLiteral("combo_pcmode"));
}
SEdit* NameField(QWidget* dlg) {
  return static_cast<SHostWnd*>(dlg)->FindChildByName2<SEdit>(QStringLiteral("txt_input"));
}
QStringList Items(SComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->GetCount(); ++i) items << combo->GetItemText(i);
  return items;
}
// Keeps the order of the list, so comparing the result checks the order of the presets as well as
// their names.
std::vector<std::string> Names(const PcPresetList& list) {
  std::vector<std::string> names;
  for (const SceneRecord& r : list) names.push_back(r.Name());
  return names;
}

class MyPresetTest : public DialogsTest {
 protected:
  /// A step in the My Preset dialog.
  void InDialog(std::function<void(SHostWnd*)> act) {
    // The step runs later, from within Run, so act is moved into the closure. Locals that a test
    // captures by reference must live until Run returns. The cast relies on IsLayout having
    // matched a host window.
    m_driver.InModal(IsLayout("XML_MY_PRESET"), [act = std::move(act)](QWidget* w) { act(static_cast<SHostWnd*>(w)); });
  }
  // Only queues the click. Called before the other steps, it would close the dialog under them.
  void Close() {
    InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btn_close"); });
  }
  // Returns once the dialog has closed. Leftover steps mean that an expected window never
  // appeared; a stall means that the driver's timeout had to close something. Both are non-fatal
  // checks, so the comparisons after Run still report what they see.
  void Run() {
    m_commands->RunMyPresetDialog();
    EXPECT_TRUE(m_driver.Done()) << m_driver.Remaining() << " steps left";
    EXPECT_FALSE(m_driver.Stalled());
  }
  // One driver serves the whole test, so the recorded messages add up when Run is called more than
  // once.
  CModalDriver m_driver;
};

TEST_F(MyPresetTest, OpensWithTheStoredPresetsInFileOrderTheFirstSelectedAndNoName) {
  StorePresets({"Alpha", "bravo", "Charlie"});
  QStringList items;
  // The starting values are ones the dialog would not give: no selection is -1, not -2. A step
  // that never ran therefore fails the comparisons below.
  int selected = -2;
  QString name = QStringLiteral("not read");
  InDialog([&](SHostWnd* dlg) {
    items = Items(PcList(dlg));
    selected = PcList(dlg)->GetCurSel();
    // Read before SetCurSel, which fills the field and would hide whether it was empty on opening.
    name = NameField(dlg)->text();
    // Selecting fills the name field.
    PcList(dlg)->SetCurSel(2);
    EXPECT_EQ(NameField(dlg)->text(), "Charlie");
    ClickButton(dlg, "btn_close");
  });
  Run();
  EXPECT_EQ(items, (QStringList{"Alpha", "bravo", "Charlie"}));
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(name, "");
  EXPECT_EQ(m_refreshes, 0) << "closing changes nothing in the main window";
  EXPECT_EQ(m_box->RequestCount(0x98), 0);
}

TEST_F(MyPresetTest, SaveRefusesEmptyAndDuplicateNamesAndStoresAGoodOne) {
  StorePresets({"Bass"});
  // A recognisable volume shows later that the stored block is the controller's current one.
  m_controller.SetMainVolume(42);
  InDialog([](SHostWnd* dlg) {
    // Blanks and a tab only: the name counts as empty because it is trimmed before the check.
    TypeInto(dlg, "txt_input", QStringLiteral(" \t "));
    ClickButton(dlg, "btnAddPCMode");
  });
  m_driver.Answer(kIdOk);
  InDialog([](SHostWnd* dlg) {
    // Differs from the stored "Bass" only in case, so the duplicate check has to ignore case to
    // refuse it.
    TypeInto(dlg, "txt_input", QStringLiteral("bass"));
    ClickButton(dlg, "btnAddPCMode");
  });
  m_driver.Answer(kIdOk);
  QStringList items;
  InDialog([&](SHostWnd* dlg) {
    // The edit takes 20 characters; the rest of a longer name never arrives.
    TypeInto(dlg, "txt_input", QStringLiteral("  Rear stage tuning for the van"));
    ClickButton(dlg, "btnAddPCMode");
    // A successful save raises no message box, so the list can be read in the same step.
    items = Items(PcList(dlg));
    EXPECT_EQ(PcList(dlg)->GetCurSel(), 1);
    ClickButton(dlg, "btn_close");
  });
  Run();
  EXPECT_EQ(m_driver.Messages(), (QStringList{"Name cannot be empty", "A scene with the same name already exists"}));
  // The first 20 characters typed are two spaces, the 17 of "Rear stage tuning" and one more
  // space. Trimming both ends leaves the 17.
  EXPECT_EQ(items, (QStringList{"Bass", "Rear stage tuning"}));
  // Reloaded reads the presets from the file, so this checks what was written and not what the
  // dialog holds in memory.
  const PcPresetList stored = Reloaded()->LoadPcPresets();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].Name(), "Rear stage tuning");
  EXPECT_EQ(stored[1].Block(), m_controller.Block());
  EXPECT_EQ(stored[1].Block().Byte(block_offset::kMainVol), 42);
}

TEST_F(MyPresetTest, LoadSendsTheWholeBlockAndRefreshesTheMainWindow) {
  StorePresets({"Alpha", "Bravo"});
  ConnectBox();
  const SceneRecord bravo = m_settings->LoadPcPresets()[1];
  InDialog([](SHostWnd* dlg) {
    PcList(dlg)->SetCurSel(1);
    ClickButton(dlg, "btnRecallPCMode");
  });
  m_driver.Answer(kIdOk);
  Close();
  Run();
  EXPECT_EQ(m_driver.Messages(), QStringList{"Call the computer scene successfully!"});
  // The block travels in kChunks requests of command 0x98. The next two checks then make sure that
  // the box and the controller both ended up with the preset.
  EXPECT_EQ(Sent(0x98).size(), static_cast<std::size_t>(CEffectController::kChunks));
  EXPECT_EQ(EffectBlock(m_box->CurrentBlock()), bravo.Block());
  EXPECT_EQ(m_controller.Block(), bravo.Block());
  EXPECT_EQ(m_refreshes, 1);
}

TEST_F(MyPresetTest, LoadWithoutABoxTakesTheBlockAndSaysSo) {
  StorePresets({"Alpha"});
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btnRecallPCMode"); });
  m_driver.Answer(kIdOk);
  Close();
  Run();
  EXPECT_EQ(m_driver.Messages(), QStringList{"Device not connected"});
  // The controller takes the preset even though no box is there, and the main window is refreshed
  // once, as after a normal load.
  EXPECT_EQ(m_controller.Block(), m_settings->LoadPcPresets()[0].Block());
  EXPECT_EQ(m_refreshes, 1);
}

TEST_F(MyPresetTest, LoadIntoALockedProtectedSlotIsRefusedWithoutSending) {
  StorePresets({"Alpha"});
  // The password must be set before connecting so that the controller comes up locked.
  m_box->SetPassword(kBoxPassword);
  ASSERT_TRUE(m_box->SetCurrentSlot(0));
  ConnectBox();
  // Taken after connecting, so that it holds the state from which the refused actions start.
  const EffectBlock before = m_controller.Block();
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btnRecallPCMode"); });
  m_driver.Answer(kIdOk);
  // Saving the current parameters as a preset is refused in the same way as loading one.
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btnAddPCMode"); });
  m_driver.Answer(kIdOk);
  Close();
  Run();
  EXPECT_EQ(m_driver.Messages(), (QStringList{"Sorry, you do not have permission to operate.",
                                              "Sorry, you do not have permission to operate."}));
  EXPECT_EQ(m_box->RequestCount(0x98), 0);
  EXPECT_EQ(m_controller.Block(), before);
  EXPECT_EQ(m_refreshes, 0);
}

TEST_F(MyPresetTest, DeleteAsksAndRemovesOnlyTheSelectedPreset) {
  StorePresets({"Alpha", "Bravo", "Charlie"});
  InDialog([](SHostWnd* dlg) {
    PcList(dlg)->SetCurSel(1);
    ClickButton(dlg, "btnDeletePCMode");
  });
  // After No the list still has three entries and Bravo is still selected, which is why the next
  // step can press Delete again without selecting anything.
  m_driver.Answer(kIdNo);
  InDialog([](SHostWnd* dlg) {
    EXPECT_EQ(PcList(dlg)->GetCount(), 3);
    ClickButton(dlg, "btnDeletePCMode");
  });
  m_driver.Answer(kIdYes);
  QStringList items;
  InDialog([&](SHostWnd* dlg) {
    items = Items(PcList(dlg));
    // Deleting leaves no entry selected and clears the name, so the following click has nothing to
    // act on and only raises a message.
    EXPECT_EQ(PcList(dlg)->GetCurSel(), -1);
    EXPECT_EQ(NameField(dlg)->text(), "");
    // Nothing selected now.
    ClickButton(dlg, "btnDeletePCMode");
  });
  m_driver.Answer(kIdOk);
  Close();
  Run();
  EXPECT_EQ(m_driver.Messages(), (QStringList{"Whether you want to delete the selected scene?",
                                              "Whether you want to delete the selected scene?",
                                              "No selection of the scene to delete!"}));
  EXPECT_EQ(items, (QStringList{"Alpha", "Charlie"}));
  const PcPresetList stored = Reloaded()->LoadPcPresets();
  EXPECT_EQ(Names(stored), (std::vector<std::string>{"Alpha", "Charlie"}));
  // Names and blocks are stored under separate keys. Had only the names moved up, Bravo's block
  // would now sit under Charlie's name.
  EXPECT_EQ(stored[1].Block().Byte(block_offset::kMainVol), 12) << "Charlie kept its own block";
}

TEST_F(MyPresetTest, ExportAndImportRoundTripAPresetAndReportABrokenFile) {
  StorePresets({"Alpha", "Bravo"});
  const SceneRecord bravo = m_settings->LoadPcPresets()[1];
  m_chooser.exportPath = TempPath("bravo.ziv");
  const std::string broken = TempPath("broken.ziv");
  {
    QFile file(QString::fromStdString(broken));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The section header is as expected but the data is just four digits, so the file opens and
    // then fails on its content.
    file.write("[ZIVConfig]\r\ndata=0011\r\n");
  }
  // Export Bravo, then import it and the broken file answering No to the duplicate
  // question: nothing is added.
  InDialog([](SHostWnd* dlg) {
    PcList(dlg)->SetCurSel(1);
    ClickButton(dlg, "btnExport");
  });
  m_driver.Answer(kIdOk);
  QStringList afterNo;
  InDialog([&, broken](SHostWnd* dlg) {
    // The paths are set inside the step because the chooser is asked again by a later step, with a
    // different list.
    m_chooser.importPaths = {broken, m_chooser.exportPath};
    ClickButton(dlg, "btnImport");
  });
  // The broken file raises no question. No answers the duplicate question for bravo.ziv, and the
  // OK after it closes the report.
  m_driver.Answer(kIdNo);
  m_driver.Answer(kIdOk);
  // The same again answering Yes: the duplicate is added and selected.
  InDialog([&](SHostWnd* dlg) {
    // Read before the second import starts, so this is the list that the answer No left behind.
    afterNo = Items(PcList(dlg));
    m_chooser.importPaths = {m_chooser.exportPath};
    ClickButton(dlg, "btnImport");
  });
  m_driver.Answer(kIdYes);
  m_driver.Answer(kIdOk);
  QStringList afterYes;
  int selected = -1;
  InDialog([&](SHostWnd* dlg) {
    afterYes = Items(PcList(dlg));
    selected = PcList(dlg)->GetCurSel();
    ClickButton(dlg, "btn_close");
  });
  Run();

  EXPECT_EQ(m_chooser.proposedNames, QStringList{"Bravo"});
  // The exported file is read without the dialog and must equal the whole record, block included.
  const SceneFileResult exported = ReadSceneFile(m_chooser.exportPath);
  ASSERT_TRUE(exported.Ok());
  EXPECT_EQ(exported.record, bravo);
  const QString dup = QString::fromUtf8(kMsgImportDuplicateQuestion);
  // A fatal check, because the lines below index the messages. The five are the export notice,
  // then a question and a report for each of the two imports.
  ASSERT_EQ(m_driver.Messages().size(), 5);
  EXPECT_EQ(m_driver.Messages()[0], "Exporting the scene successfully");
  EXPECT_EQ(m_driver.Messages()[1], dup);
  EXPECT_EQ(m_driver.Messages()[2],
            QString::fromUtf8("0 scene file imported.\nFail to read 1 files. broken.ziv \n"
                              "1 scenes have already existed：bravo.ziv "));
  EXPECT_EQ(m_driver.Captions()[2], "") << "the report has an empty caption";
  EXPECT_EQ(m_driver.Messages()[3], dup);
  EXPECT_EQ(m_driver.Messages()[4], "1 scene file imported.\n");
  EXPECT_EQ(afterNo, (QStringList{"Alpha", "Bravo"})) << "a broken file and a skipped one add nothing";
  // Yes appends a second preset under the same name and does not replace the first; the new one at
  // index 2 becomes the selection.
  EXPECT_EQ(afterYes, (QStringList{"Alpha", "Bravo", "Bravo"}));
  EXPECT_EQ(selected, 2);
  const PcPresetList stored = Reloaded()->LoadPcPresets();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[2], bravo);
  // The chooser is called once per import and is told the interface language.
  EXPECT_EQ(m_chooser.importLanguages, (std::vector<int>{1, 1}));
}

TEST_F(MyPresetTest, ExportWithoutSelectionAndCancelledFileDialogsChangeNothing) {
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btnExport"); });
  m_driver.Answer(kIdOk);
  InDialog([&](SHostWnd* dlg) {
    // An empty path list stands for a cancelled file dialog. It raises no report, so this step can
    // carry on and close the dialog itself.
    m_chooser.importPaths.clear();  // the user cancels
    ClickButton(dlg, "btnImport");
    EXPECT_EQ(PcList(dlg)->GetCount(), 0);
    ClickButton(dlg, "btn_close");
  });
  Run();
  EXPECT_EQ(m_driver.Messages(), QStringList{"Do not choose to come out of the scene!"});
}

TEST_F(MyPresetTest, ImportedNamesAreTrimmedAsSaveTrimsThem) {
  SceneRecord spaced;
  spaced.SetName("  lead and trail  ");
  spaced.Block() = kDefaultEffectBlock;
  // Copied first and renamed afterwards, so the two records differ only in name.
  SceneRecord blank = spaced;
  blank.SetName("   ");
  ASSERT_EQ(WriteSceneFile(TempPath("spaced.ziv"), spaced), SceneFileError::None);
  ASSERT_EQ(WriteSceneFile(TempPath("Door kit.ziv"), blank), SceneFileError::None);
  m_chooser.importPaths = {TempPath("spaced.ziv"), TempPath("Door kit.ziv")};
  QStringList items;
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btnImport"); });
  m_driver.Answer(kIdOk);
  InDialog([&](SHostWnd* dlg) {
    items = Items(PcList(dlg));
    ClickButton(dlg, "btn_close");
  });
  Run();
  // A name that is blank after trimming is replaced by the file's name without its extension,
  // hence "Door kit".
  EXPECT_EQ(items, (QStringList{"lead and trail", "Door kit"}));
  const PcPresetList stored = Reloaded()->LoadPcPresets();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Name(), "lead and trail");
  EXPECT_EQ(stored[1].Name(), "Door kit");
}

TEST_F(MyPresetTest, TheReportFollowsTheInterfaceLanguage) {
  SetLanguage(0);
  // The file does not exist, so it counts as one that failed to read. The report names it without
  // its folder.
  m_chooser.importPaths = {TempPath("missing.ziv")};
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btnImport"); });
  m_driver.Answer(kIdOk);
  Close();
  Run();
  EXPECT_EQ(m_driver.Messages(),
            QStringList{QString::fromUtf8("0个场景文件导入成功。\n1个场景文件读取失败：missing.ziv \n")});
  EXPECT_EQ(m_chooser.importLanguages, std::vector<int>{0});
}

TEST_F(MyPresetTest, ARecordThatNoLongerDecodesStaysInTheFile) {
  StorePresets({"Alpha", "Bravo"});
  // A third record whose block text lost its check, as a damaged file would hold it.
  std::string damaged = HexCrcText::Encode(kDefaultEffectBlock.data());
  // Swaps one digit for another that is still valid hex, so the length and the character set stay
  // right and only the check fails.
  damaged[10] = damaged[10] == '0' ? '1' : '0';
  // Keys count from 0, so the third record is "2" and Count has to be 3 to include it.
  ASSERT_TRUE(m_settings->Store().SetInteger("PCMode", "Count", 3));
  ASSERT_TRUE(m_settings->Store().SetText("PCMode", "2", damaged));
  ASSERT_TRUE(m_settings->Store().SetText("PCModeName", "2", "Old tuning"));
  ASSERT_TRUE(m_settings->Save());
  // Loading again makes the store decode the damaged record from the file, as it would at
  // start-up.
  ASSERT_EQ(m_settings->Load(), FileReadStatus::Ok);

  QStringList items;
  InDialog([&](SHostWnd* dlg) {
    items = Items(PcList(dlg));
    TypeInto(dlg, "txt_input", QStringLiteral("Charlie"));
    ClickButton(dlg, "btnAddPCMode");
  });
  // The save before raised no box and did not close the dialog, so this step meets the same dialog
  // again.
  InDialog([](SHostWnd* dlg) {
    PcList(dlg)->SetCurSel(0);
    ClickButton(dlg, "btnDeletePCMode");
  });
  m_driver.Answer(kIdYes);
  Close();
  Run();
  EXPECT_EQ(items, (QStringList{"Alpha", "Bravo"}));
  const std::unique_ptr<CSettingsStore> reloaded = Reloaded();
  EXPECT_EQ(Names(reloaded->LoadPcPresets()), (std::vector<std::string>{"Bravo", "Charlie"}));
  EXPECT_EQ(reloaded->Store().GetText("PCMode", "2"), damaged);
  EXPECT_EQ(reloaded->Store().GetText("PCModeName", "2"), "Old tuning");
  // The count covers Bravo, Charlie and the damaged record. The default of -1 would expose a
  // missing key.
  EXPECT_EQ(reloaded->Store().GetInteger("PCMode", "Count", -1), 3);
}

TEST_F(MyPresetTest, ASettingsFileWhosePresetsCannotBeReadIsNotReplaced) {
  // A count of -1 beside an existing record makes the preset list unusable although the text
  // itself is well formed. Load therefore still answers Ok, and it is IsFileKept that reports the
  // protection.
  const std::string text = "[Config]\nLang=1\n[PCMode]\nCount=-1\n0=" +
                           HexCrcText::Encode(kDefaultEffectBlock.data()) + "\n[PCModeName]\n0=Old\n";
  {
    QFile file(QString::fromStdString(m_settingsPath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
  }
  ASSERT_EQ(m_settings->Load(), FileReadStatus::Ok);
  ASSERT_TRUE(m_settings->IsFileKept());
  m_chooser.importPaths = {TempPath("any.ziv")};
  InDialog([](SHostWnd* dlg) {
    TypeInto(dlg, "txt_input", QStringLiteral("Charlie"));
    ClickButton(dlg, "btnAddPCMode");
  });
  m_driver.Answer(kIdOk);
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btnImport"); });
  m_driver.Answer(kIdOk);
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btn_close"); });
  Run();
  const QString kept = QString::fromUtf8(kMsgPcPresetsKept);
  EXPECT_EQ(m_driver.Messages(), (QStringList{kept, kept}));
  EXPECT_TRUE(m_chooser.importLanguages.empty()) << "no file is asked for";
  QFile file(QString::fromStdString(m_settingsPath));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Compares the whole text, so even a rewrite that changed only the formatting would fail.
  EXPECT_EQ(file.readAll().toStdString(), text);
}

TEST_F(MyPresetTest, ASettingsFileThatCouldNotBeReadIsNotReplaced) {
  // Larger than the store reads (sparse: nothing much is written).
  {
    QFile file(QString::fromStdString(m_settingsPath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Config]\nLang=0\n");
    // One byte above the limit is the smallest size that must be refused.
    ASSERT_TRUE(file.resize(static_cast<qint64>(CIniStore::kMaxFileBytes) + 1));
  }
  ASSERT_EQ(m_settings->Load(), FileReadStatus::TooLarge);
  m_chooser.importPaths = {TempPath("any.ziv")};
  InDialog([](SHostWnd* dlg) {
    TypeInto(dlg, "txt_input", QStringLiteral("Charlie"));
    ClickButton(dlg, "btnAddPCMode");
  });
  m_driver.Answer(kIdOk);
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btnImport"); });
  m_driver.Answer(kIdOk);
  QStringList items;
  InDialog([&](SHostWnd* dlg) {
    items = Items(PcList(dlg));
    ClickButton(dlg, "btn_close");
  });
  Run();
  const QString kept = QString::fromUtf8(kMsgSettingsFileKept);
  EXPECT_EQ(m_driver.Messages(), (QStringList{kept, kept}));
  EXPECT_TRUE(items.isEmpty());
  EXPECT_TRUE(m_chooser.importLanguages.empty()) << "no file is asked for";
  QFile file(QString::fromStdString(m_settingsPath));
  EXPECT_EQ(file.size(), static_cast<qint64>(CIniStore::kMaxFileBytes) + 1);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The 16 bytes are the two lines written above. Together with the size they show that the file
  // was left as it was, without reading all of it.
  EXPECT_EQ(file.read(16), QByteArray("[Config]\nLang=0\n"));
}

// A preset whose block the box may not hold (stored by an older version, or by hand).
void StoreOutOfRangePreset(CSettingsStore& settings, const std::string& name) {
  // Appends to the presets already stored, because SavePcPresets is given the complete list.
  PcPresetList list = settings.LoadPcPresets();
  SceneRecord record;
  record.SetName(name);
  record.Block() = kDefaultEffectBlock;
  // The refusal message shows this gain as 256 dB (hundredths of a dB) against a limit of 20, and
  // the volume byte below as 255 - 60 = 195 dB against a limit of 6.
  record.Block().SetWord(block_offset::EqGain(2, 0), 25600);
  record.Block().SetByte(block_offset::kMainVol, 255);
  list.push_back(record);
  ASSERT_TRUE(settings.SavePcPresets(list));
}

TEST_F(MyPresetTest, AnOutOfRangePresetIsRefusedInBothLanguagesAndNothingChanges) {
  StoreOutOfRangePreset(*m_settings, "Loud");
  ConnectBox();
  const EffectBlock mirror = m_controller.Block();
  const EffectBlock box(m_box->CurrentBlock());
  // Each language gets its own dialog run. The driver keeps collecting, so message 0 is the
  // English one and message 1 the Chinese one.
  for (int language : {1, 0}) {
    SetLanguage(language);
    InDialog([](SHostWnd* dlg) {
      PcList(dlg)->SetCurSel(0);
      ClickButton(dlg, "btnRecallPCMode");
    });
    m_driver.Answer(kIdOk);
    Close();
    Run();
  }
  ASSERT_EQ(m_driver.Messages().size(), 2);
  EXPECT_EQ(m_driver.Messages()[0],
            "The scene holds values out of range. Nothing was sent to the box.\n"
            "master: 195 dB is outside -60..6 dB\n"
            "CH1.eq1.gain: 256 dB is outside -20..20 dB");
  EXPECT_EQ(m_driver.Messages()[1], QString::fromUtf8("场景中有超出范围的参数，未向设备发送任何数据。\n"
                                                      "master：195 dB 超出范围 -60..6 dB\n"
                                                      "CH1.eq1.gain：256 dB 超出范围 -20..20 dB"));
  EXPECT_TRUE(Sent(0x98).empty()) << "nothing went to the box";
  EXPECT_EQ(m_controller.Block(), mirror);
  EXPECT_EQ(EffectBlock(m_box->CurrentBlock()), box);
  EXPECT_EQ(m_refreshes, 0);
}

TEST_F(MyPresetTest, CurrentParametersOutOfRangeAreNotSavedAsAPreset) {
  // As a box with a damaged block would have them.
  m_controller.SetParam(param_index::kNoiseGate, 200);
  InDialog([](SHostWnd* dlg) {
    TypeInto(dlg, "txt_input", QStringLiteral("Odd"));
    ClickButton(dlg, "btnAddPCMode");
  });
  m_driver.Answer(kIdOk);
  Close();
  Run();
  EXPECT_EQ(m_driver.Messages(),
            QStringList{"The current parameters hold values out of range; they were not saved as a PC preset.\n"
                        "noisegate: 200 is outside 0..20"});
  EXPECT_TRUE(Reloaded()->LoadPcPresets().empty());
}

TEST_F(MyPresetTest, ALoadTheBoxDidNotKeepIsReportedWithWhatDiffers) {
  StorePresets({"Alpha"});
  ConnectBox();
  // The box answers chunk 0 (MainVol) as taken but keeps what it held.
  FaultRule ignore;
  ignore.kind = FaultKind::Ignore;
  ignore.command = 0x98;
  // Only the first request is affected; the chunks after it are stored normally.
  ignore.count = 1;
  m_box->AddFault(ignore);
  InDialog([](SHostWnd* dlg) {
    PcList(dlg)->SetCurSel(0);
    ClickButton(dlg, "btnRecallPCMode");
  });
  m_driver.Answer(kIdOk);
  Close();
  Run();
  EXPECT_EQ(m_driver.Messages(), QStringList{"The box does not hold the scene that was sent.\n"
                                             "Master volume: the box holds 0dB, the scene -50dB"});
  // The box acknowledged the ignored chunk, so sending runs to its end. The difference shows up
  // only when the block is read back with command 0x96.
  EXPECT_EQ(Sent(0x98).size(), static_cast<std::size_t>(CEffectController::kChunks));
  EXPECT_EQ(Sent(0x96).size(), static_cast<std::size_t>(CEffectController::kChunks)) << "read back";
}

TEST_F(MyPresetTest, ImportLeavesOutAnOutOfRangeSceneAndSaysSo) {
  // A second store with its own file serves just to build the record, so the settings under test
  // start without presets.
  CSettingsStore other(TempPath("other.ini"));
  StoreOutOfRangePreset(other, "Loud");
  const std::string loud = TempPath("loud.ziv");
  ASSERT_EQ(WriteSceneFile(loud, other.LoadPcPresets()[0]), SceneFileError::None);
  SceneRecord good;
  good.SetName("Good");
  good.Block() = kDefaultEffectBlock;
  const std::string goodPath = TempPath("good.ziv");
  ASSERT_EQ(WriteSceneFile(goodPath, good), SceneFileError::None);
  m_chooser.importPaths = {loud, goodPath};
  QStringList items;
  InDialog([](SHostWnd* dlg) { ClickButton(dlg, "btnImport"); });
  m_driver.Answer(kIdOk);
  InDialog([&](SHostWnd* dlg) {
    items = Items(PcList(dlg));
    ClickButton(dlg, "btn_close");
  });
  Run();
  // Out-of-range files are counted apart from unreadable ones, and the good file after the refused
  // one is still imported.
  EXPECT_EQ(m_driver.Messages(),
            QStringList{"1 scene file imported.\n1 files hold values out of range: loud.ziv \n"});
  EXPECT_EQ(items, QStringList{"Good"});
  EXPECT_EQ(Names(Reloaded()->LoadPcPresets()), std::vector<std::string>{"Good"});
}

// The import runs from the event loop: other events are handled between its steps and
// the progress dialog follows the files read.
TEST_F(MyPresetTest, AnImportOfManyFilesKeepsTheEventLoopRunningAndShowsProgress) {
  std::vector<std::string> paths;
  for (int i = 0; i < 60; ++i) {
    SceneRecord record;
    record.SetName("Scene " + std::to_string(i));
    record.Block() = kDefaultEffectBlock;
    paths.push_back(TempPath(("s" + std::to_string(i) + ".ziv").c_str()));
    ASSERT_EQ(WriteSceneFile(paths.back(), record), SceneFileError::None);
  }
  PcPresetList list;
  CSceneImport import(list, paths, {});
  int ticks = 0;
  int shownAt = -1;
  int lastValue = -1;
  QTimer other;
  // A timer with interval 0 fires whenever the event loop gets a turn, so ticks measures how often
  // the import let other events through.
  QObject::connect(&other, &QTimer::timeout, [&] {
    ++ticks;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* progress = qobject_cast<QProgressDialog*>(w);
      if (progress == nullptr || !progress->isVisible()) continue;
      // Keeps the first value seen while lastValue follows the latest, so the two can be compared
      // to show movement.
      if (shownAt < 0) shownAt = progress->value();
      lastValue = progress->value();
      EXPECT_EQ(progress->maximum(), 60);
    }
  });
  other.start(0);
  EXPECT_TRUE(RunSceneImportSteps(nullptr, import, ImportPacing{0, 0}));
  other.stop();
  EXPECT_TRUE(import.AllRead());
  EXPECT_EQ(list.size(), 60u);
  // Half the number of files is a loose lower bound, which leaves room for several files being
  // read in one turn of the loop.
  EXPECT_GE(ticks, 30) << "the event loop ran between the files";
  EXPECT_GE(shownAt, 0) << "the progress dialog was shown";
  EXPECT_GT(lastValue, shownAt) << "and it advanced";
}

}  // namespace
}  // namespace velmora::ui::test
