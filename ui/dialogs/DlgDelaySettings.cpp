/*
 * Shows the listener and speakers on a car view and passes the resulting delays on while the
 * dialog is open. Two copies of the opening record are kept: m_record supplies the car's measures
 * and receives the final state in Close, while m_undo keeps the opening state. A move, Default or
 * Undo goes through Apply, which fills a temporary record, so m_record stays as opened until the
 * dialog closes. If OnInitDialog finds no car view, the buttons place nothing and closing leaves
 * the record unchanged.
 */
#include "ui/dialogs/DlgDelaySettings.h"

#include <algorithm>

#include "ui/controls/SkCar.h"

namespace velmora::ui {

CDlgDelaySettings::CDlgDelaySettings(const CarDelayRecord& record, ApplyFn apply, QWidget* parent,
                                     SApplication* app)
    : SHostDialog(QStringLiteral("LAYOUT:XML_DELAYSETTINGS"), parent, app),
      m_record(record),
      m_undo(record),
      m_apply(std::move(apply)) {}

std::array<CarPoint, kCarDelaySpeakers> CDlgDelaySettings::DefaultSpeakers(const CarDelayRecord& record) {
  const std::int32_t w = record.carWidth;
  const std::int32_t h = record.zhouJu;
  // With carWidth 1000 and zhouJu 2700 this gives (0, 2700), (1000, 2700), (0, 0), (1000, 0),
  // (333, 0) and (666, 0); the integer divisions drop the fraction.
  return {CarPoint{0, h}, CarPoint{w, h}, CarPoint{0, 0}, CarPoint{w, 0}, CarPoint{w / 3, 0}, CarPoint{2 * w / 3, 0}};
}

void CDlgDelaySettings::OnInitDialog() {
  m_pCar = FindChildByName2<SkCar>(QStringLiteral("car_delay"));
  if (!m_pCar) return;
  m_pCar->SetAttribute(QStringLiteral("carWidth"), QString::number(m_record.carWidth));
  m_pCar->SetAttribute(QStringLiteral("zhouJu"), QString::number(m_record.zhouJu));
  m_pCar->SetAttribute(QStringLiteral("xStart"), QString::number(m_record.xStart));
  m_pCar->SetAttribute(QStringLiteral("yStart"), QString::number(m_record.yStart));
  m_pCar->SetAttribute(QStringLiteral("mmPerScale"), QString::number(m_record.mmPerScale));
  m_pCar->SetAttribute(QStringLiteral("mmPerPx"), QString::number(m_record.mmPerPx));
  // Any value other than 1 means the record holds no usable positions, so the defaults are placed
  // instead.
  if (m_record.positionsValid == 1) {
    m_pCar->SetSpeakers(m_record.speakers, m_record.listener.x, m_record.listener.y);
  } else {
    PlaceDefaults();
  }
}

void CDlgDelaySettings::PlaceDefaults() {
  if (m_pCar) m_pCar->SetSpeakers(DefaultSpeakers(m_record), kDefaultListener.x, kDefaultListener.y);
}

void CDlgDelaySettings::TakeFromCar(CarDelayRecord& record) const {
  std::array<CarPoint, SkCar::kPositionCount> speakers{};
  // The smaller of the two counts keeps the loop inside both arrays. Entries the view does not
  // deliver keep the value the record had before.
  const int count = std::min(m_pCar->GetSpeakerPositions(speakers), kCarDelaySpeakers);
  for (int n = 0; n < count; ++n) record.speakers[static_cast<std::size_t>(n)] = speakers[static_cast<std::size_t>(n)];
  record.listener = m_pCar->GetListener();
  std::array<double, SkCar::kPositionCount> delays{};
  const int delayCount = std::min(m_pCar->GetDelays(delays), kCarDelaySpeakers);
  for (int n = 0; n < delayCount; ++n) record.delays[static_cast<std::size_t>(n)] = delays[static_cast<std::size_t>(n)];
  // Marks the positions as usable, so a dialog opened with this record restores them instead of
  // the defaults.
  record.positionsValid = 1;
}

void CDlgDelaySettings::Apply() {
  if (!m_pCar) return;
  // Works on a copy, so that Record() keeps the opening state until Close.
  CarDelayRecord record = m_record;
  TakeFromCar(record);
  if (m_apply) m_apply(record);
}

void CDlgDelaySettings::Close() {
  if (!m_pCar) {
    // Without the car view there is nothing to take over, and TakeFromCar would dereference a null
    // pointer.
    EndDialog(kIdCancel);
    return;
  }
  TakeFromCar(m_record);
  EndDialog(kIdOk);
}

bool CDlgDelaySettings::OnEvent(EventArgs& event) {
  const QString& name = event.nameFrom;
  if (event.id == EventCarDelayChanged && name == QLatin1String("car_delay")) {
    Apply();
    return true;
  }
  if (event.id != EventCmd) return SHostDialog::OnEvent(event);
  if (name == QLatin1String("btnDefault")) {
    if (m_pCar) {
      PlaceDefaults();
      Apply();
    }
  } else if (name == QLatin1String("btnUndo")) {
    if (m_pCar) {
      // Undo returns to the opening state, not to the previous move, so pressing it again gives
      // the same positions.
      if (m_undo.positionsValid == 1) {
        m_pCar->SetSpeakers(m_undo.speakers, m_undo.listener.x, m_undo.listener.y);
      } else {
        PlaceDefaults();
      }
      Apply();
    }
  } else if (name == QLatin1String("btnOK") || name == QLatin1String("btnCancel") ||
             name == QLatin1String("btn_close")) {
    // Cancel also keeps the current positions; only Undo brings the opening ones back.
    Close();
  } else {
    return SHostDialog::OnEvent(event);
  }
  return true;
}

bool CDlgDelaySettings::OnCloseRequest() {
  // The window's own close (Escape, the system menu) keeps the positions like the
  // close button does.
  if (IsRunning()) {
    Close();
    // Close has already ended the dialog, so the window's own close is refused here.
    return false;
  }
  return true;
}

}  // namespace velmora::ui
