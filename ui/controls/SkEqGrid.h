#pragma once
// SkEqGrid ("skeqgrid"): the transparent layer of the EQ graph that paints the dB rows
// and the frequency lines with their labels.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

struct EqLayout;

class SkEqGrid : public QWidget, public SWindow {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "skeqgrid";

  explicit SkEqGrid(QWidget* parent = nullptr);
  ~SkEqGrid() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  /// colorBorder (the line colour); the rest goes to the toolkit.
  bool SetAttribute(const QString& name, const QString& value) override;

  void SetLayout(const EqLayout* layout) { m_layout = layout; }
  [[nodiscard]] const EqLayout* Layout() const { return m_layout; }
  [[nodiscard]] QColor BorderColor() const { return m_colorBorder; }
  /// The font the labels are drawn with: the control's font, made smaller when the
  /// widest dB label would not fit into the left margin.
  [[nodiscard]] QFont LabelFont();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  /// Rebuilds the dB label texts and the label font when the scale or font changed.
  void RefreshLabels();

  const EqLayout* m_layout = nullptr;
  QColor m_colorBorder{0x2a, 0x3b, 0x49};
  // The label texts per dB row (empty: no label) and what they were made for.
  std::vector<QString> m_dbLabels;
  QFont m_labelFont;
  QFont m_labelsFor;
  // dbMax, dbMin, rows, dbKeduVal, ldist; compared on every paint, so no allocation.
  std::array<int32_t, 5> m_labelsKey{};
  bool m_labelsValid = false;
};

}  // namespace velmora::ui
