#pragma once
// SkCheckButton ("skcheckbtn"): a state button (mute, phase, link, channel selectors,
// GEQ/PEQ). With autoCheck 1 a click or the Space key toggles it; with 0 it only
// reports the click and the program sets the state.

#include "ui/controls/SkStateButton.h"

namespace velmora::ui {

class SkCheckButton : public SkStateButton {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "skcheckbtn";

  explicit SkCheckButton(QWidget* parent = nullptr);
  ~SkCheckButton() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  [[nodiscard]] bool IsClass(const QString& className) const override;

 protected:
  /// A click (mouse released inside while pressed, or Space) toggles only with autoCheck.
  void nextCheckState() override;
};

}  // namespace velmora::ui
