#pragma once
// SkCar ("skcar"): the car view of the delay settings. The listener and up to 31
// speakers are placed on a plan of the car seen from above; from their distances each
// speaker gets the delay that makes it arrive together with the farthest one. Every
// position change raises EventCarDelayChanged; the receiver reads GetDelays,
// GetListener and GetSpeakerPositions.
//
// Children it works with (found at any depth when the layout is complete):
// "skcarthumb" markers (data 0 the listener, 1 … 31 the speakers), the "skcargrid" and
// "skcarcurve" painters (shown while positions change and for 3 s after the last drag),
// the windows named "car_pic" (the car picture), "car_pos_tip" (the position tip while
// dragging) and "ch1_tip" … "ch32_tip" (the delay labels). Missing ones are skipped.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>

#include "ui/controls/CarLayout.h"
#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

class SkCarCurve;
class SkCarGrid;
class SkCarThumb;

class SkCar : public QWidget, public SWindow {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "skcar";
  /// How long the guides stay after the last drag ends, ms.
  static constexpr int kGuideHideMs = 3000;
  static constexpr int kPositionCount = 6;
  /// Largest distance from the origin of a position or of the plot's start, mm.
  static constexpr int32_t kMaxPlanMm = 1'000'000;

  explicit SkCar(QWidget* parent = nullptr);
  ~SkCar() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  /// ldist, tdist, rdist, bdist, xStart, yStart, mmPerPx, mmPerScale, carWidth,
  /// zhouJu (integers with base detection); the rest goes to SWindow. A value outside
  /// the plan (margins beyond +-10000 px, starts beyond +-kMaxPlanMm, lengths outside
  /// 0..kMaxPlanMm, scales outside 1..kMaxPlanMm) is refused and the previous one kept.
  bool SetAttribute(const QString& name, const QString& value) override;
  /// Finds the markers, painters, picture and labels among the children.
  void OnInitFinished() override;
  /// The markers are placed by the car view, not by the toolkit layout.
  [[nodiscard]] bool LaysOutChildren() const override { return true; }

  /// Places the listener and six speakers (millimetres) and recomputes everything. A
  /// coordinate beyond +-kMaxPlanMm is brought to that edge.
  void SetSpeakers(const std::array<CarPoint, kPositionCount>& speakers, int listenerX,
                   int listenerY);
  /// The delays of the first min(speakerCount, 6) speakers in millimetres; answers
  /// how many were written.
  int GetDelays(std::array<double, kPositionCount>& delays) const;
  [[nodiscard]] CarPoint GetListener() const { return m_layout.listenerMm; }
  /// The first min(speakerCount, 6) speaker positions; answers how many.
  int GetSpeakerPositions(std::array<CarPoint, kPositionCount>& speakers) const;

  /// A marker was dragged to point (car-view pixels): the point is clamped into the
  /// car box in place; index 0 moves the listener, 1 … speakerCount that speaker.
  void SetPointFromPixel(QPoint& point, int index);
  /// A marker was released: the position tip goes, the guides follow after 3 s.
  void OnThumbReleased();

  [[nodiscard]] const CarLayout& Layout() const { return m_layout; }
  [[nodiscard]] SkCarThumb* ListenerThumb() const;
  /// Speaker marker n (1 … 31), or null.
  [[nodiscard]] SkCarThumb* SpeakerThumb(int n) const;
  /// Delay label n (1 … 32), or null.
  [[nodiscard]] QWidget* DelayLabel(int n) const;
  [[nodiscard]] QWidget* PositionTip() const { return m_posTip; }
  [[nodiscard]] QWidget* CarPicture() const { return m_carPic; }
  [[nodiscard]] SkCarGrid* Grid() const;
  [[nodiscard]] SkCarCurve* Curve() const;
  /// The car view's timer 1: runs from the end of a drag until the guides hide.
  [[nodiscard]] const QTimer& GuideTimer() const { return m_guideTimer; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void LayOut();
  void ComputeDelays();
  void PlaceCarPicture();
  void UpdateThumbVisibility();
  /// Re-runs layout and delays after a geometry attribute changed at run time.
  void Refresh();
  void HideGuides();

  CarLayout m_layout;
  QPointer<SkCarGrid> m_grid;
  QPointer<SkCarCurve> m_curve;
  QPointer<SkCarThumb> m_listener;
  std::array<QPointer<SkCarThumb>, kMaxCarSpeakers + 1> m_speakers;  // index n = speaker n
  QPointer<QWidget> m_carPic;
  QPointer<QWidget> m_posTip;
  std::array<QPointer<QWidget>, 33> m_labels;  // index n = "ch<n>_tip"
  QTimer m_guideTimer;
};

}  // namespace velmora::ui
