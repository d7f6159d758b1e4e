#pragma once
// SkEqLegend ("skeqlegend"): the legend of the EQ graph's overlay curves (EqOverlay):
// one row per curve the graph has, each a small check that shows or hides it, a line
// in the curve's colour and pen, and its name. The window sets the rows' texts (they
// are translated there) and which curves exist; the legend hides itself while there
// are none.
//
// A click on a row flips its check and raises EventCmd with idFrom = the legend's id +
// the row (EqOverlay), so that each row is a route of its own.

#include <QString>
#include <QWidget>

#include <array>

#include "ui/controls/SkEqCurve.h"
#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

class SkEqLegend : public QWidget, public SWindow {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "skeqlegend";
  static constexpr int kRowHeight = 16;

  explicit SkEqLegend(QWidget* parent = nullptr);
  ~SkEqLegend() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }

  /// The row of overlay: its text and whether the graph has that curve (a row without
  /// one is not drawn).
  void SetRow(int overlay, const QString& text, bool available);
  /// The check of overlay; the program's own change raises nothing.
  void SetShown(int overlay, bool shown);
  [[nodiscard]] bool IsShown(int overlay) const;
  [[nodiscard]] bool IsAvailable(int overlay) const;
  [[nodiscard]] QString RowText(int overlay) const;
  /// Keeps the legend at the top right of plot (its parent's coordinates), 4 px in.
  void PlaceIn(const QRect& plot);
  /// The row's rectangle in the legend's coordinates (empty for a row not drawn).
  [[nodiscard]] QRect RowRect(int overlay) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct Row {
    QString text;
    bool available = false;
    bool shown = true;
  };
  void Rearrange();

  std::array<Row, kEqOverlayCount> m_rows;
  QRect m_plot;
};

}  // namespace velmora::ui
