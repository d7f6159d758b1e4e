#pragma once
// SkRadioButton ("skradiobtn"): one of a group of mutually exclusive buttons, the
// SkRadioButtons sharing a parent. With autoCheck 1 it becomes checked (never
// unchecked) when clicked and when it receives the focus; checking one unchecks the
// others of its group.

#include "ui/controls/SkStateButton.h"

namespace velmora::ui {

class SkRadioButton : public SkStateButton {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "skradiobtn";

  explicit SkRadioButton(QWidget* parent = nullptr);
  ~SkRadioButton() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  [[nodiscard]] bool IsClass(const QString& className) const override;

 protected:
  void nextCheckState() override;
  void focusInEvent(QFocusEvent* event) override;
  void PaintWithoutSkin(QPainter& painter) override;

 private:
  void UncheckSiblings();
};

}  // namespace velmora::ui
