#pragma once
// SEdit2 ("edit2"): the numeric entry field, an SEdit that also steps. The typed text
// is committed by whoever handles EventKillFocus, which the field raises when it loses
// the focus and when Return or the keypad's Enter is pressed; the mouse wheel and the Up and Down
// keys ask for one step up or down (EventEditValueChanging), which the window turns
// into the next value. A double click selects the whole value.

#include "ui/toolkit/StdControls.h"

namespace velmora::ui {

class ISkinObj;

class SEdit2 : public SEdit {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "edit2";

  explicit SEdit2(QWidget* parent = nullptr);
  ~SEdit2() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  [[nodiscard]] bool IsClass(const QString& className) const override;
  /// focusSkin (drawn over the field while it has the keyboard focus); the rest goes
  /// to SEdit.
  bool SetAttribute(const QString& name, const QString& value) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void RaiseStep(int step);

  ISkinObj* m_focusSkin = nullptr;
};

}  // namespace velmora::ui
