#pragma once
// SkEqCurve ("skeqcurve"): the transparent layer of the EQ graph that paints the
// selected section's fill, the curves of the channels marked visible and, on top, the
// current channel's curve. It only converts the records' dB arrays to points.

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

#include "ui/controls/EqLayout.h"
#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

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
  std::vector<std::unique_ptr<CurvePoints>> m_curves;
  std::vector<std::unique_ptr<FillPoints>> m_fills;
  // The flat 0 dB line drawn while the graph has no records yet.
  std::unique_ptr<CurvePoints> m_flat;
};

}  // namespace velmora::ui
