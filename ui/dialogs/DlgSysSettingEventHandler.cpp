/*
 * Runs the preset dialogs: slots in the box, scene presets kept on the PC, and the import and
 * export of scene files. OnEvent maps button names to one method each; these check their
 * preconditions first, then do the transfer or file work and report problems in a message box.
 * m_presets is the working copy of the stored presets, and the PC combo box follows its order, so
 * a selection index is also an index into it. Selection changes are ignored until Init has
 * finished. Measurement files accompany the presets, and trouble with them does not undo the
 * preset operation itself.
 */
#include "ui/dialogs/DlgSysSettingEventHandler.h"

#include <QFileInfo>

#include <chrono>
#include <thread>

#include "effect/EffectController.h"
#include "effect/PresetRules.h"
#include "effect/SceneFile.h"
#include "measure/PresetMeasurements.h"
#include "measure/TuneMeasurements.h"
#include "settings/SettingsStore.h"
#include "ui/dialogs/BlockProblemText.h"
#include "ui/dialogs/SceneFileChooser.h"
#include "ui/dialogs/SceneImportProgress.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {
namespace {

// Up to this slot a recall is expected to bring a parameter block back; for higher slots a missing
// block is not reported.
constexpr int kFactorySlot = 8;
constexpr char kMsgCurrentOutOfRange[] =
    "The current parameters hold values out of range; they were not saved as a PC preset.";

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

CDlgSysSettingEventHandler::CDlgSysSettingEventHandler(const DialogServices& services)
    : m_services(services) {
  // Read once per dialog; later changes go to this copy and to the settings file together. Without
  // a store the list stays empty.
  if (m_services.settings) m_presets = m_services.settings->LoadPcPresets();
}

// The base call comes first because it stores the dialog pointer that the message boxes use. A
// control that is absent or of another type ends up null, and the methods that use it test for
// that.
void CDlgSysSettingEventHandler::Init(CCommonDlg* dialog) {
  CCommonEventHandler::Init(dialog);
  // Each layout holds only some of these controls; absent ones stay null.
  m_pDevList = dynamic_cast<SComboBox*>(dialog->FindChildByName(QStringLiteral("combo_devmode")));
  m_pPcList = dynamic_cast<SComboBox*>(dialog->FindChildByName(QStringLiteral("combo_pcmode")));
  m_pName = dynamic_cast<SEdit*>(dialog->FindChildByName(QStringLiteral("txt_input")));
  m_pSave = dynamic_cast<SButton*>(dialog->FindChildByName(QStringLiteral("btnSave")));
  if (SWindow* sending = dialog->FindChildByName(QStringLiteral("ui_sending"))) m_pSending = sending->Widget();

  const int preselected = m_services.controller ? m_services.controller->PreselectedSlot() : 0;
  if (m_pDevList) m_pDevList->SetCurSel(preselected);
  // Called directly because OnEvent drops selection changes until m_initialised is set, so
  // SetCurSel alone would not bring the button up to date.
  UpdateSaveButton(preselected);
  if (m_pName) m_pName->setMaxLength(kNameLimit);
  // An empty list gets -1, no selection; otherwise the first preset is selected.
  if (m_pPcList) FillPcPresetList(m_presets.empty() ? -1 : 0);
  ShowSending(false);
  m_initialised = true;
}

bool CDlgSysSettingEventHandler::OnEvent(EventArgs& event) {
  if (!IsFromDialog(event)) return false;
  const QString& name = event.nameFrom;
  if (event.id == EventCmd) {
    if (name == QLatin1String("btnSave")) {
      SaveDeviceSlot();
    } else if (name == QLatin1String("btnRecall")) {
      RecallDeviceSlot();
    } else if (name == QLatin1String("btnRecallPCMode")) {
      LoadPcPreset();
    } else if (name == QLatin1String("btnAddPCMode")) {
      SavePcPreset();
    } else if (name == QLatin1String("btnDeletePCMode")) {
      DeletePcPreset();
    } else if (name == QLatin1String("btnImport")) {
      ImportScenes();
    } else if (name == QLatin1String("btnExport")) {
      ExportScene();
    } else {
      // Names not known here go to the base, which handles btn_close, btnOK, btnCancel and the
      // window buttons.
      return CCommonEventHandler::OnEvent(event);
    }
    return true;
  }
  if (event.id == EventCBSelChange) {
    // Swallows selection changes that come from filling the lists in code, when the combo box and
    // m_presets may not match yet.
    if (!m_initialised || m_filling) return true;
    if (name == QLatin1String("combo_devmode")) {
      UpdateSaveButton(SelectedSlot());
      return true;
    }
    if (name == QLatin1String("combo_pcmode")) {
      const int index = SelectedPcPreset();
      // The name field follows the selected preset and is emptied when nothing is selected.
      if (m_pName) m_pName->setText(index >= 0 ? FromUtf8(m_presets[static_cast<std::size_t>(index)].Name()) : QString());
      return true;
    }
  }
  return CCommonEventHandler::OnEvent(event);
}

int CDlgSysSettingEventHandler::SelectedSlot() const { return m_pDevList ? m_pDevList->GetCurSel() : kNoSlot; }

// Answers an index that is valid for m_presets, or -1, so callers need only test for a negative
// value. With three presets, 0 to 2 pass and 3 becomes -1.
int CDlgSysSettingEventHandler::SelectedPcPreset() const {
  const int index = m_pPcList ? m_pPcList->GetCurSel() : -1;
  return index >= 0 && index < static_cast<int>(m_presets.size()) ? index : -1;
}

// Only slots 0 to kUserSlots - 1 can be saved to; no selection or a higher slot disables the
// button.
void CDlgSysSettingEventHandler::UpdateSaveButton(int slot) {
  if (!m_pSave) return;
  m_pSave->setEnabled(slot >= 0 && slot < CEffectController::kUserSlots);
  m_pSave->update();
}

// Rebuilds the whole list in the order of m_presets, so that a combo index equals a preset index.
// m_filling makes OnEvent ignore the selection changes meanwhile, so a caller that wants the name
// field to follow must set it itself.
void CDlgSysSettingEventHandler::FillPcPresetList(int select) {
  if (!m_pPcList) return;
  m_filling = true;
  m_pPcList->ResetContent();
  for (const SceneRecord& record : m_presets) m_pPcList->InsertItem(-1, FromUtf8(record.Name()));
  m_pPcList->SetCurSel(select);
  m_filling = false;
}

void CDlgSysSettingEventHandler::ShowSending(bool show) {
  if (!m_pSending) return;
  m_pSending->setVisible(show);
  if (show) m_pSending->raise();
}

void CDlgSysSettingEventHandler::Pump(int milliseconds) {
  if (m_services.pump) {
    m_services.pump->WaitPumping(milliseconds);
  } else {
    // This sleep blocks the calling thread, so the window does not repaint during it.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

int CDlgSysSettingEventHandler::Message(const char* source, int type) {
  return SMessageBox(m_pDlg, QString::fromUtf8(source), QStringLiteral("Prompt"), type);
}

int CDlgSysSettingEventHandler::MessageText(const QString& text) {
  return SMessageBox(m_pDlg, text, QStringLiteral("Prompt"), kMbOk);
}

std::string CDlgSysSettingEventHandler::PresetMeasurementFile(const SceneRecord& record) const {
  if (m_services.settings == nullptr) return {};
  return PresetMeasurementPath(m_services.settings->Path(), record);
}

void CDlgSysSettingEventHandler::TakeMeasurementsFrom(const std::string& path, const QString& what) {
  if (m_services.measurements == nullptr) return;
  std::string error;
  // None passes silently like Kept, because a preset without measurements is a normal case; only a
  // failed read is reported.
  if (TakeMeasurements(path, *m_services.measurements, &error) != MeasurementKeep::Failed) return;
  const SApplication* app = SApplication::Instance();
  const QString source = QString::fromUtf8(kMsgMeasurementsNotRead);
  // Translated before the values go in, since the finished text would not be found in the table.
  // The two-argument arg() fills both places in one pass, so a percent sign in a name is not taken
  // for a placeholder.
  const QString text = app != nullptr ? app->Tr(source, QStringLiteral("messagebox")) : source;
  MessageText(text.arg(what, QString::fromStdString(error)));
}

// Several presets can map to the same measurement file, so it is deleted only when no preset in
// list still uses it. The list must already be without the deleted record, or that record would
// match itself and the file would stay.
void CDlgSysSettingEventHandler::DropPresetMeasurements(const SceneRecord& record, const PcPresetList& list) {
  const std::string path = PresetMeasurementFile(record);
  for (const SceneRecord& other : list) {
    if (PresetMeasurementFile(other) == path) return;
  }
  DropMeasurements(path);
}

const char* CDlgSysSettingEventHandler::SaveFailedMessage() const {
  // A settings file that could not be read at start is kept as it is, not replaced.
  return m_services.settings && m_services.settings->IsFileKept()
             ? m_services.settings->KeptMessage()
             : PresetMessage(PresetResult::SaveFailed);
}

void CDlgSysSettingEventHandler::RecallDeviceSlot() {
  CEffectController& controller = *m_services.controller;
  const int slot = SelectedSlot();
  // The checks come first, without the indicator.
  if (slot < 0) {
    Message(PresetMessage(PresetResult::NoSelection));
    return;
  }
  if (!controller.IsConnected()) {
    Message(PresetMessage(PresetResult::NotConnected));
    return;
  }
  ShowSending(true);
  // Gives the indicator time to be painted before the transfer starts.
  Pump(kPaintWaitMs);
  bool blockRead = false;
  // The velmora:: prefix is needed because inside the class the plain name means this method.
  // blockRead tells a switched slot whose block arrived from one whose block did not.
  const PresetResult result = velmora::RecallDeviceSlot(controller, slot, m_services.pump, &blockRead);
  ShowSending(false);
  if (result != PresetResult::Recalled) {
    Message(PresetMessage(result));
    return;
  }
  // The box switched slots: the main window follows the new slot (its overlay) even
  // when the block could not be read back.
  m_services.RefreshAll();
  // A slot whose block did not arrive leaves the window showing the old parameters:
  // say so rather than let them pass for the recalled ones.
  if (slot <= kFactorySlot && !blockRead) Message(PresetMessage(PresetResult::RecallFailed));
}

void CDlgSysSettingEventHandler::SaveDeviceSlot() {
  CEffectController& controller = *m_services.controller;
  const int slot = SelectedSlot();
  // AskReplace is the go-ahead here: the save is possible and only the user's consent is left.
  // Another value names the reason for refusing and is shown as the message.
  const PresetResult check = CheckSaveDeviceSlot(controller, slot);
  if (check != PresetResult::AskReplace) {
    Message(PresetMessage(check));
    return;
  }
  // An answer other than Yes leaves the slot as it is.
  if (Message(PresetMessage(PresetResult::AskReplace), kMbYesNo) != kIdYes) return;
  ShowSending(true);
  Pump(kPaintWaitMs);
  const PresetResult result = velmora::SaveDeviceSlot(controller, slot);
  ShowSending(false);
  if (result == PresetResult::Saved && m_pDevList) {
    // The next save proposes the slot after this one.
    m_pDevList->SetCurSel(controller.PreselectedSlot());
  }
  Message(PresetMessage(result));
}

void CDlgSysSettingEventHandler::LoadPcPreset() {
  CEffectController& controller = *m_services.controller;
  const int index = SelectedPcPreset();
  if (index < 0) {
    Message(PresetMessage(PresetResult::NoSelection));
    return;
  }
  // PcSaveAllowed is also the go-ahead for loading; another value is the reason shown to the user.
  const PresetResult allowed = CheckLoadPcPreset(controller);
  if (allowed != PresetResult::PcSaveAllowed) {
    Message(PresetMessage(allowed));
    return;
  }
  // Read once, so that the indicator and the later pause go by the same answer even if the
  // connection changes during the load. Without a box neither is used.
  const bool connected = controller.IsConnected();
  if (connected) {
    ShowSending(true);
    Pump(kPaintWaitMs);
  }
  PcLoadDetails details;
  const PresetResult result =
      velmora::LoadPcPreset(controller, m_presets[static_cast<std::size_t>(index)].Block(), &details);
  if (result == PresetResult::PcOutOfRange) {
    // Refused before anything changed: neither the box nor the window moved.
    ShowSending(false);
    MessageText(BlockProblemsMessage(PresetMessage(result), details.problems));
    return;
  }
  // The preset's measurements come with it; a preset stored without any leaves the
  // window's (a measurement of the car predicts any tune).
  const SceneRecord& loaded = m_presets[static_cast<std::size_t>(index)];
  // Taken before RefreshAll, so that the refreshed window can already draw the preset's
  // measurements.
  TakeMeasurementsFrom(PresetMeasurementFile(loaded), FromUtf8(loaded.Name()));
  m_services.RefreshAll();
  ShowSending(false);
  // Lets the window repaint without the indicator before a message box opens.
  if (connected) Pump(kPaintWaitMs);
  // The main window has been refreshed by now even though the check failed; the message lists
  // where the box differs from the scene.
  if (result == PresetResult::PcVerifyFailed) {
    MessageText(VerifyFailureMessage(details, m_services.Language()));
    return;
  }
  Message(PresetMessage(result));
}

void CDlgSysSettingEventHandler::SavePcPreset() {
  CEffectController& controller = *m_services.controller;
  // Only a missing permission stops the save at this point; another answer lets it go on to the
  // name check.
  if (CheckSavePcPreset(controller) == PresetResult::NoPermission) {
    Message(PresetMessage(PresetResult::NoPermission));
    return;
  }
  const QString typed = m_pName ? m_pName->text() : QString();
  // The name is checked against the existing presets, and checked.name, not the typed text, is
  // what gets stored.
  const NewPresetName checked = CheckNewPresetName(typed.toStdString(), m_presets);
  if (checked.status != NewPresetNameStatus::Ok) {
    Message(NewPresetNameMessage(checked.status));
    return;
  }
  // A block the box could not be given back later is not kept as a preset either.
  const std::vector<BlockProblem> problems = ValidateBlock(controller.Block(), controller.EqGainLimits());
  if (!problems.empty()) {
    MessageText(BlockProblemsMessage(kMsgCurrentOutOfRange, problems));
    return;
  }
  SceneRecord record;
  record.SetName(checked.name);
  record.Block() = controller.Block();
  const int position = m_services.settings->AppendPcPreset(m_presets, record);
  if (position < 0) {
    // The settings file could not be written: nothing was added, and the user must
    // know that the preset is not kept.
    Message(SaveFailedMessage());
    return;
  }
  // position is the new preset's index in m_presets, so the rebuilt list opens with it selected.
  FillPcPresetList(position);
  if (m_pName) m_pName->setText(FromUtf8(record.Name()));
  // The window's measurements are kept beside the preset (none: no file is left).
  if (m_services.measurements != nullptr &&
      KeepMeasurements(PresetMeasurementFile(record), *m_services.measurements) == MeasurementKeep::Failed) {
    // The preset is already stored and stays; only its measurements are missing.
    Message(kMsgMeasurementsNotKept);
  }
}

void CDlgSysSettingEventHandler::DeletePcPreset() {
  const int index = SelectedPcPreset();
  if (index < 0) {
    Message("No selection of the scene to delete!");
    return;
  }
  if (Message("Whether you want to delete the selected scene?", kMbYesNo) != kIdYes) return;
  // The entry is removed from a copy, so a failed write leaves m_presets and the shown list in
  // step with the file.
  PcPresetList remaining = m_presets;
  remaining.erase(remaining.begin() + index);
  if (!m_services.settings->SavePcPresets(remaining)) {
    // The file keeps the preset; so does the list.
    Message(SaveFailedMessage());
    return;
  }
  // Copied before m_presets is replaced: with presets A, B, C and index 1, the same index names C
  // afterwards.
  const SceneRecord deleted = m_presets[static_cast<std::size_t>(index)];
  m_presets = std::move(remaining);
  DropPresetMeasurements(deleted, m_presets);
  FillPcPresetList(-1);
  // Cleared by hand, because OnEvent ignores selection changes while the list is being filled.
  if (m_pName) m_pName->clear();
}

void CDlgSysSettingEventHandler::ExportScene() {
  const int index = SelectedPcPreset();
  if (index < 0) {
    Message("Do not choose to come out of the scene!");
    return;
  }
  if (!m_services.chooser) return;
  const SceneRecord& record = m_presets[static_cast<std::size_t>(index)];
  const std::string path = m_services.chooser->ChooseExportFile(m_pDlg, FromUtf8(record.Name()));
  // An empty path means that no file was chosen, so nothing is reported.
  if (path.empty()) return;
  const bool written = WriteSceneFile(path, record) == SceneFileError::None;
  if (!written) {
    Message("Failed to export effect to file");
    return;
  }
  // The preset's measurements go beside the scene file; without any, a file left there
  // from an earlier export of another tune is removed with it.
  CTuneMeasurements kept;
  std::string error;
  // Read into a separate object, so that an export leaves the window's own measurements alone.
  const MeasurementKeep taken = TakeMeasurements(PresetMeasurementFile(record), kept, &error);
  const std::string beside = SceneMeasurementPath(path);
  // With Kept the condition is true only if writing the copy fails. Otherwise the comma expression
  // deletes the file beside the scene and yields false, so the success message follows.
  if (taken == MeasurementKeep::Kept ? KeepMeasurements(beside, kept) == MeasurementKeep::Failed
                                     : (DropMeasurements(beside), false)) {
    Message(kMsgSceneMeasurementsNotWritten);
    return;
  }
  Message("Exporting the scene successfully");
}

void CDlgSysSettingEventHandler::ImportScenes() {
  if (!m_services.chooser) return;
  // Nothing could be added: say so before the user picks files.
  if (m_services.settings->IsFileKept()) {
    Message(m_services.settings->KeptMessage());
    return;
  }
  const int language = m_services.Language();
  const std::vector<std::string> paths = m_services.chooser->ChooseImportFiles(m_pDlg, language);
  if (paths.empty()) return;
  const int previous = SelectedPcPreset();
  // Lets the import ask about a duplicate through this dialog's message box; Other covers a box
  // that was closed with neither Yes nor No.
  const DuplicateQuestion ask = [this](const std::string& /*path*/) {
    const int answer = Message(kMsgImportDuplicateQuestion, kMbYesNo);
    if (answer == kIdYes) return DuplicateAnswer::Yes;
    if (answer == kIdNo) return DuplicateAnswer::No;
    return DuplicateAnswer::Other;
  };
  const GainLimits limits = m_services.controller ? m_services.controller->EqGainLimits() : GainLimits{};
  CSceneImport import(m_presets, paths, ask, limits);
  // FinishImport is reached only when the steps ran to their end; a cancelled run is abandoned
  // before the message appears.
  if (!RunSceneImportSteps(m_pDlg, import)) {
    import.Abandon();
    Message(kMsgImportCancelled);
    return;
  }
  const SceneImportResult result = m_services.settings->FinishImport(import);
  // The measurements beside each imported scene file are kept with its preset.
  std::vector<std::pair<QString, QString>> unread;  // file name, why
  // Counts through added_positions in step with the imported files. With outcomes imported,
  // refused, imported and positions 5 and 6, the first file gets 5 and the third 6; the refused
  // one uses up no position.
  std::size_t added = 0;
  for (const SceneImportFile& file : result.files) {
    if (file.outcome != SceneImportOutcome::Imported || added >= result.added_positions.size()) continue;
    const auto position = static_cast<std::size_t>(result.added_positions[added++]);
    if (position >= m_presets.size()) continue;
    CTuneMeasurements kept;
    std::string error;
    const std::string presetFile = PresetMeasurementFile(m_presets[position]);
    switch (TakeMeasurements(SceneMeasurementPath(file.path), kept, &error)) {
      case MeasurementKeep::Kept:
        (void)KeepMeasurements(presetFile, kept);
        break;
      case MeasurementKeep::None:
        break;
      case MeasurementKeep::Failed:
        // Collected here and shown after the report, so that no message box interrupts the loop.
        unread.emplace_back(QFileInfo(FromUtf8(file.path)).fileName(), FromUtf8(error));
        break;
    }
  }
  if (!result.added_positions.empty()) {
    // Without a position to select, the selection from before the import is put back.
    FillPcPresetList(result.select_position.value_or(previous));
    if (result.select_position && m_pName) {
      // Set by hand, because the list was filled with selection changes ignored.
      m_pName->setText(FromUtf8(m_presets[static_cast<std::size_t>(*result.select_position)].Name()));
    }
  }
  // The report appears even when no preset was added, so the user learns what became of the chosen
  // files.
  SMessageBox(m_pDlg, FromUtf8(result.Report(language)), QString(), kMbOk);
  const SApplication* app = SApplication::Instance();
  const QString source = QString::fromUtf8(kMsgMeasurementsNotRead);
  for (const auto& [name, why] : unread) {
    MessageText((app != nullptr ? app->Tr(source, QStringLiteral("messagebox")) : source).arg(name, why));
  }
}

}  // namespace velmora::ui
