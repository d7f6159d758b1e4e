#pragma once
// SkCarGrid ("skcargrid"): the axes of the car view with metre labels and two dotted
// guide lines through the origin. A transparent child the size of the car view; it
// paints from the car view's CarLayout and changes nothing.

#include <QColor>
#include <QPen>
#include <QWidget>

#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

struct CarLayout;

class SkCarGrid : public QWidget, public SWindow {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "skcargrid";

  explicit SkCarGrid(QWidget* parent = nullptr);
  ~SkCarGrid() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  /// widthCoords, colorCoords, widthGuidLine, colorGuidLine; the rest goes to SWindow
  /// (the labels use the element's font and colorText).
  bool SetAttribute(const QString& name, const QString& value) override;

  /// The layout to paint and the car view whose coordinates it is in (null: the
  /// grid's parent).
  void SetLayout(const CarLayout* layout, const QWidget* car = nullptr);

  [[nodiscard]] int CoordsWidth() const { return m_widthCoords; }
  [[nodiscard]] QColor CoordsColor() const { return m_colorCoords; }
  [[nodiscard]] int GuideWidth() const { return m_widthGuide; }
  [[nodiscard]] QColor GuideColor() const { return m_colorGuide; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  /// The pens are made when an attribute changes, not on every paint.
  void UpdatePens();

  const CarLayout* m_layout = nullptr;
  const QWidget* m_car = nullptr;
  int m_widthCoords = 1;
  QColor m_colorCoords{0x30, 0x30, 0x30, 0xff};
  int m_widthGuide = 1;
  QColor m_colorGuide{0x30, 0x30, 0x30, 0xff};
  QPen m_coordsPen;
  QPen m_guidePen;
};

}  // namespace velmora::ui
