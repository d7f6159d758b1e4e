#pragma once
// SkCarCurve ("skcarcurve"): the car outline, the sound circle around the listener
// through the farthest speaker, the lines from the listener to each speaker and the
// dotted lines from each speaker out to the circle. A layer of the car view.

#include <QColor>
#include <QPen>

#include "ui/controls/SkCarLayer.h"

namespace velmora::ui {

class SkCarCurve : public SkCarLayer {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "skcarcurve";

  explicit SkCarCurve(QWidget* parent = nullptr);
  ~SkCarCurve() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  /// lineWidth, colorCar, colorVirt, colorSoundSpace, colorSpeakser; the rest goes to
  /// SWindow.
  bool SetAttribute(const QString& name, const QString& value) override;

  [[nodiscard]] int LineWidth() const { return m_lineWidth; }
  [[nodiscard]] QColor CarColor() const { return m_colorCar; }
  [[nodiscard]] QColor VirtualColor() const { return m_colorVirt; }
  [[nodiscard]] QColor SoundSpaceColor() const { return m_colorSoundSpace; }
  [[nodiscard]] QColor SpeakerColor() const { return m_colorSpeaker; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  /// The pens are made when an attribute changes, not on every paint.
  void UpdatePens();

  int m_lineWidth = 2;
  QColor m_colorCar{0x00, 0xff, 0x00, 0x00};
  QColor m_colorVirt{0xff, 0xff, 0x00, 0xff};
  QColor m_colorSoundSpace{0xff, 0x00, 0xff, 0x00};
  QColor m_colorSpeaker{0xff, 0xaa, 0xaa, 0xff};
  QPen m_carPen;
  QPen m_circlePen;
  QPen m_virtualPen;
  QPen m_speakerPen;
};

}  // namespace velmora::ui
