#pragma once
// SkProgress ("skprogress"): a level bar. The background skin covers the control and
// the position skin the part that stands for the value, from the left edge or, when
// vertical, from the bottom edge.

#include <QRect>
#include <QWidget>

#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

class ISkinObj;

class SkProgress : public QWidget, public SWindow {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "skprogress";

  explicit SkProgress(QWidget* parent = nullptr);
  ~SkProgress() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  [[nodiscard]] bool IsClass(const QString& className) const override;
  /// min, max, value, vertical, bkgndSkin, posSkin; the rest goes to SWindow.
  bool SetAttribute(const QString& name, const QString& value) override;

  void SetRange(int minimum, int maximum);
  void SetValue(int value);
  [[nodiscard]] int GetValue() const { return m_value; }
  [[nodiscard]] int GetMin() const { return m_min; }
  [[nodiscard]] int GetMax() const { return m_max; }

  /// The part of the client area that stands for the value; empty at the minimum.
  [[nodiscard]] QRect PositionRect() const;

  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_min = 0;
  int m_max = 100;
  int m_value = 0;
  bool m_vertical = false;
  ISkinObj* m_bkgndSkin = nullptr;
  ISkinObj* m_posSkin = nullptr;
};

}  // namespace velmora::ui
