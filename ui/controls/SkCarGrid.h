#pragma once
// SkCarGrid ("skcargrid"): the axes of the car view with metre labels and two dotted
// guide lines through the origin. A layer of the car view.

#include <QColor>
#include <QPen>

#include "ui/controls/SkCarLayer.h"

namespace velmora::ui {

class SkCarGrid : public SkCarLayer {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "skcargrid";

  explicit SkCarGrid(QWidget* parent = nullptr);
  ~SkCarGrid() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  /// widthCoords, colorCoords, widthGuidLine, colorGuidLine; the rest goes to SWindow
  /// (the labels use the element's font and colorText).
  bool SetAttribute(const QString& name, const QString& value) override;

  [[nodiscard]] int CoordsWidth() const { return m_widthCoords; }
  [[nodiscard]] QColor CoordsColor() const { return m_colorCoords; }
  [[nodiscard]] int GuideWidth() const { return m_widthGuide; }
  [[nodiscard]] QColor GuideColor() const { return m_colorGuide; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  /// The pens are made when an attribute changes, not on every paint.
  void UpdatePens();

  int m_widthCoords = 1;
  QColor m_colorCoords{0x30, 0x30, 0x30, 0xff};
  int m_widthGuide = 1;
  QColor m_colorGuide{0x30, 0x30, 0x30, 0xff};
  QPen m_coordsPen;
  QPen m_guidePen;
};

}  // namespace velmora::ui
