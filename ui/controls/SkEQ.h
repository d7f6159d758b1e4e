#pragma once
// SkEQ ("skeq"): the EQ graph. It owns the graph's layout, finds its grid, curve and
// thumb children, maps frequencies and gains to pixels and back, and places the thumbs
// where the channel's stored values put them. It never changes a value: a drag only
// raises EventThumbMoving, and the window that handles it stores the value and calls
// RefreshThumbs or SelectChannel.

#include <QPointer>
#include <QWidget>

#include <array>
#include <vector>

#include "ui/controls/EqLayout.h"
#include "ui/toolkit/SWindow.h"

namespace velmora {
struct ChannelResponse;
}

namespace velmora::ui {

class SkEqCurve;
class SkEqGrid;
class SkEqLegend;
class SMoveThumb;

class SkEQ : public QWidget, public SWindow {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "skeq";
  /// Band thumbs the graph can hold (data 0..63).
  static constexpr int kMaxBandThumbs = 64;
  /// data values of the other thumbs.
  static constexpr int kHighPassData = -1;
  static constexpr int kLowPassData = -2;
  static constexpr int kLeftQHandleData = -5;
  static constexpr int kRightQHandleData = -6;

  explicit SkEQ(QWidget* parent = nullptr);
  ~SkEQ() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  /// ldist, tdist, rdist, bdist, dbMax, dbMin, nKedu, dbKeduVal, zeroXFreq (integers,
  /// "0x" for hexadecimal); the rest goes to the toolkit.
  bool SetAttribute(const QString& name, const QString& value) override;
  /// Sorts the children into the grid, the curve and the thumb table; hides the thumbs.
  void OnInitFinished() override;
  /// The graph places its thumbs and its legend itself; its other children follow their "pos".
  [[nodiscard]] bool LaysOutChildren() const override { return true; }

  /// Gives the graph the channels' records (the effect controller's six). When the
  /// pointer is new, every channel is recomputed once on the graph's frequency grid.
  void SetResponseData(int count, ChannelResponse* records);
  /// Makes channel index current: shows its thumbs, places them and repaints.
  void SelectChannel(int index);
  /// Enables or disables the Q handles of the selected band.
  void ShowQHandles(bool enable);
  /// Places the thumbs from the stored values and repaints the curve.
  void RefreshThumbs();
  void RepositionThumbs();
  /// Puts the two Q handles of band around (x, y) at a distance given by q (the drawn
  /// quality factor); band < 0 hides them.
  void PositionQHandles(int band, int x, int y, double q);
  /// Recomputes the layout from the graph's current rectangle in its host's
  /// coordinates. The graph keeps it current by itself: its own moves and resizes and
  /// those of every window between it and the host relayout it and its thumbs.
  void UpdateLayout();

  [[nodiscard]] int XAtFrequency(double hz) const { return m_layout.XAtFrequency(hz); }
  [[nodiscard]] int YAtGain(double db) const { return m_layout.YAtGain(db); }
  [[nodiscard]] double FrequencyAtX(int x) const { return m_layout.FrequencyAtX(x); }
  [[nodiscard]] double GainAtY(int y) const { return m_layout.GainAtY(y); }

  [[nodiscard]] const EqLayout& Layout() const { return m_layout; }
  [[nodiscard]] SkEqGrid* Grid() const { return m_grid; }
  [[nodiscard]] SkEqCurve* Curve() const { return m_curve; }
  /// The legend of the overlay curves (a "skeqlegend" child), or null.
  [[nodiscard]] SkEqLegend* Legend() const { return m_legend; }
  /// Thumb of band (0..63), or null.
  [[nodiscard]] SMoveThumb* BandThumb(int band) const;
  [[nodiscard]] SMoveThumb* HighPassThumb() const { return m_highPass; }
  [[nodiscard]] SMoveThumb* LowPassThumb() const { return m_lowPass; }
  [[nodiscard]] SMoveThumb* LeftQHandle() const { return m_qLeft; }
  [[nodiscard]] SMoveThumb* RightQHandle() const { return m_qRight; }
  [[nodiscard]] bool QHandlesEnabled() const { return m_qHandlesEnabled; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  /// The windows between the graph and its host: when one of them moves, resizes or
  /// is re-parented, the graph's place in host coordinates changes too.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  /// Watches the graph's ancestors up to its host (see eventFilter).
  void WatchAncestors();
  /// The current channel's record, or null when there is none for that index.
  [[nodiscard]] const ChannelResponse* CurrentRecord() const;
  void HideQHandles();
  void Relayout();

  EqLayout m_layout;
  ChannelResponse* m_records = nullptr;
  SkEqGrid* m_grid = nullptr;
  SkEqCurve* m_curve = nullptr;
  SkEqLegend* m_legend = nullptr;
  std::array<SMoveThumb*, kMaxBandThumbs> m_bands{};
  SMoveThumb* m_highPass = nullptr;
  SMoveThumb* m_lowPass = nullptr;
  SMoveThumb* m_qLeft = nullptr;
  SMoveThumb* m_qRight = nullptr;
  bool m_qHandlesEnabled = false;
  std::vector<QPointer<QWidget>> m_watched;
};

}  // namespace velmora::ui
