#pragma once
// SkEqCurve ("skeqcurve"): the transparent layer of the EQ graph that paints the
// selected section's fill, the curves of the channels marked visible and, on top, the
// current channel's curve. It only converts the records' dB arrays to points.
//
// Under the channel curves it paints up to three overlay curves that the window hands
// it as plain (frequency, dB) lists: what was measured, what the tune is predicted to
// give, and the target (EqOverlay). Their colours are the uidef's "eq_measured",
// "eq_predicted" and "eq_target" (the attributes colorMeasured, colorPredicted and
// colorTarget may name others); a NaN dB leaves a gap.

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "ui/controls/EqLayout.h"
#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

/// The overlay curves of the EQ graph, in drawing order.
enum EqOverlay : int { kEqMeasured = 0, kEqPredicted = 1, kEqTarget = 2, kEqOverlayCount = 3 };

/// The uidef colour of an overlay ("eq_measured", "eq_predicted", "eq_target"); the
/// application's text colour when the uidef has none.
[[nodiscard]] QColor EqOverlayColor(int overlay);
/// Pen style of an overlay: solid, solid, dashed (the target is a goal, not a curve).
[[nodiscard]] Qt::PenStyle EqOverlayPenStyle(int overlay);

class SkEqCurve : public QWidget, public SWindow {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "skeqcurve";
  /// Channels with a colour attribute of their own: colorLine, colorCurrLine and
  /// colorCurrLine1 .. colorCurrLine10.
  static constexpr int kColorCount = 12;

  explicit SkEqCurve(QWidget* parent = nullptr);
  ~SkEqCurve() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  bool SetAttribute(const QString& name, const QString& value) override;

  /// The graph's layout and its current-channel field.
  void SetLayout(const EqLayout* layout, const int32_t* current);
  /// The records to draw and their number; allocates the point arrays once per
  /// channel so that painting allocates nothing.
  void SetRecords(const ChannelResponse* records, int count);

  /// Curve colour of channel index, fully opaque; black above the last colour.
  [[nodiscard]] QColor ChannelColor(int channel) const;
  /// Fill and outline colour of the selected section, with its alpha: colorSelection,
  /// or colorCurrLine's when the layout gives none.
  [[nodiscard]] QColor SelectionColor() const { return m_selection.isValid() ? m_selection : m_colors[1]; }
  [[nodiscard]] int LineWidth() const { return m_lineWidth; }

  /// Gives overlay (EqOverlay) its points: hz rising, db of the same length (NaN: a
  /// gap). Empty lists remove it. Copies into buffers kept between calls, so that a drag
  /// allocates nothing once the sizes are known.
  void SetOverlay(int overlay, const std::vector<double>& hz, const std::vector<double>& db);
  /// Shows or hides an overlay (its points are kept).
  void ShowOverlay(int overlay, bool shown);
  [[nodiscard]] bool HasOverlay(int overlay) const;
  [[nodiscard]] bool OverlayShown(int overlay) const;
  [[nodiscard]] QColor OverlayColor(int overlay) const;
  /// Where the overlay's point i is drawn, in host coordinates (nothing for a gap).
  [[nodiscard]] std::optional<QPointF> OverlayPoint(int overlay, int i) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  using CurvePoints = std::array<QPointF, kEqCurvePoints>;
  using FillPoints = std::array<QPointF, kEqFillPoints>;

  const EqLayout* m_layout = nullptr;
  const int32_t* m_current = nullptr;
  const ChannelResponse* m_records = nullptr;
  int m_count = 0;
  int m_lineWidth = 2;
  std::array<QColor, kColorCount> m_colors;
  QColor m_selection;
  struct Overlay {
    std::vector<double> hz;
    std::vector<double> db;
    std::vector<QPointF> points;  ///< paint-time buffer
    bool shown = true;
    QColor color;                 ///< from an attribute; invalid: the uidef's
  };
  void PaintOverlays(QPainter& painter, const EqLayout& lay, const EqRect& own);
  void PaintOverlay(QPainter& painter, const EqLayout& lay, int overlay);
  /// What the image of the still overlays was drawn for.
  struct StillKey {
    int version = -1;
    int left = 0, top = 0, width = 0, height = 0;
    double pxPerDecade = 0.0, pxPerDb = 0.0;
    int dbMax = 0, ldist = 0, tdist = 0;
    double dpr = 0.0;
    friend bool operator==(const StillKey&, const StillKey&) = default;
  };

  std::array<Overlay, kEqOverlayCount> m_overlays;
  int m_stillVersion = 0;
  StillKey m_stillKey;
  QPixmap m_still;
  std::vector<std::unique_ptr<CurvePoints>> m_curves;
  std::vector<std::unique_ptr<FillPoints>> m_fills;
  // The flat 0 dB line drawn while the graph has no records yet.
  std::unique_ptr<CurvePoints> m_flat;
};

}  // namespace velmora::ui
