#pragma once
// CDlgDelaySettings: the delay settings dialog (layout XML_DELAYSETTINGS). The user
// places the listener and the six speakers on the plan of the car; every change sends
// the six delays through the apply callback at once, Default places the default
// positions and Undo the ones the dialog opened with. However it closes, Record()
// afterwards holds the final positions for the caller to store.

#include <functional>

#include "ui/dialogs/CarDelayRecord.h"
#include "ui/toolkit/HostDialog.h"

namespace velmora::ui {

class SkCar;

class CDlgDelaySettings final : public SHostDialog {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "DlgDelaySettings";
  /// Gets a record whose delays (and positions) are to be sent to the box.
  using ApplyFn = std::function<void(const CarDelayRecord&)>;

  CDlgDelaySettings(const CarDelayRecord& record, ApplyFn apply, QWidget* parent = nullptr,
                    SApplication* app = nullptr);

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  /// The current record: as opened, or with the final positions once the dialog closed.
  [[nodiscard]] const CarDelayRecord& Record() const { return m_record; }
  [[nodiscard]] SkCar* Car() const { return m_pCar; }

  /// The default positions for the current record's car: listener (530, 1580) mm,
  /// speakers at the four corners of the wheelbase and two along the rear axle.
  [[nodiscard]] static std::array<CarPoint, kCarDelaySpeakers> DefaultSpeakers(const CarDelayRecord& record);
  static constexpr CarPoint kDefaultListener{530, 1580};

 protected:
  void OnInitDialog() override;
  bool OnEvent(EventArgs& event) override;
  bool OnCloseRequest() override;

 private:
  void PlaceDefaults();
  void Apply();
  void Close();
  /// Copies the car view's positions, listener and delays into record.
  void TakeFromCar(CarDelayRecord& record) const;

  CarDelayRecord m_record;
  CarDelayRecord m_undo;
  ApplyFn m_apply;
  SkCar* m_pCar = nullptr;
};

}  // namespace velmora::ui
