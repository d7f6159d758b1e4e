#pragma once
// CDlgSysSettingEventHandler: the handler behind both preset dialogs, "Device Preset"
// (XML_DEVICE_PRESET: the box's memory slots) and "My Preset" (XML_MY_PRESET: the PC
// presets of the settings file and scene-file import and export). It works by control
// name, so each layout uses the part of it whose controls it holds.

#include <string>

#include "effect/PcPresetStore.h"
#include "ui/dialogs/CommonDlg.h"
#include "ui/dialogs/DialogServices.h"

namespace velmora::ui {

/// The measurements of the window's tune could not be written beside a saved preset.
inline constexpr char kMsgMeasurementsNotKept[] =
    "The preset was saved, but its measurements could not be kept: the file cannot be written.";
/// The measurements kept with a loaded preset (or beside an imported scene file, %1 its
/// name) could not be read; %2 says why.
inline constexpr char kMsgMeasurementsNotRead[] = "The measurements kept with %1 could not be read: %2";
/// A scene was exported but the measurements beside it could not be written.
inline constexpr char kMsgSceneMeasurementsNotWritten[] =
    "The scene was exported, but its measurements could not be written beside it.";

class SButton;
class SComboBox;
class SEdit;

class CDlgSysSettingEventHandler final : public CCommonEventHandler {
 public:
  /// Loads the PC preset list from the settings store.
  explicit CDlgSysSettingEventHandler(const DialogServices& services);

  void Init(CCommonDlg* dialog) override;
  bool OnEvent(EventArgs& event) override;

  /// Longest name the name field takes.
  static constexpr int kNameLimit = 20;
  /// How long the sending indicator is given to appear before and after a transfer.
  static constexpr int kPaintWaitMs = 50;

 private:
  // Device slots.
  void RecallDeviceSlot();
  void SaveDeviceSlot();
  // PC presets.
  void LoadPcPreset();
  void SavePcPreset();
  void DeletePcPreset();
  void ExportScene();
  void ImportScenes();

  [[nodiscard]] int SelectedSlot() const;
  [[nodiscard]] int SelectedPcPreset() const;
  /// Refills the PC preset list control from m_presets and selects select (-1: none).
  void FillPcPresetList(int select);
  void UpdateSaveButton(int slot);
  void ShowSending(bool show);
  void Pump(int milliseconds);
  int Message(const char* source, int type = 0);
  /// A message already in the interface language (OK only).
  int MessageText(const QString& text);
  // The measurements kept beside the presets and scene files (PresetMeasurements.h).
  [[nodiscard]] std::string PresetMeasurementFile(const SceneRecord& record) const;
  /// The window's measurements (when it keeps them) read from path, if there is a file;
  /// a file that cannot be read is named (as what) with the reason.
  void TakeMeasurementsFrom(const std::string& path, const QString& what);
  /// Removes the measurement file of record unless another preset in list is the same
  /// tune (same name and block) and shares it.
  void DropPresetMeasurements(const SceneRecord& record, const PcPresetList& list);

  /// Why a PC preset change was not saved: the settings file is kept, or the save failed.
  [[nodiscard]] const char* SaveFailedMessage() const;

  DialogServices m_services;
  SComboBox* m_pDevList = nullptr;
  SComboBox* m_pPcList = nullptr;
  SEdit* m_pName = nullptr;
  QWidget* m_pSending = nullptr;
  SButton* m_pSave = nullptr;
  bool m_initialised = false;
  bool m_filling = false;
  PcPresetList m_presets;
};

}  // namespace velmora::ui
