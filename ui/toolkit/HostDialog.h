#pragma once
// SHostDialog: a host window run modally. DoModal answers the end code; a click on an
// unhandled control with id 1 ends it with kIdOk, id 2 with kIdCancel, and closing
// the window (its close button, Escape) ends it with kIdCancel. It opens centred over
// its owner and inside the screen's available area.

#include <QString>

#include "ui/toolkit/HostWnd.h"

class QEventLoop;

namespace velmora::ui {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

class SHostDialog : public SHostWnd {
  Q_OBJECT

 public:
  explicit SHostDialog(const QString& layoutName, QWidget* parent = nullptr,
                       SApplication* app = nullptr);
  ~SHostDialog() override;

  /// Builds the dialog (when not built yet), shows it application-modal over owner
  /// and runs until EndDialog. Answers the end code, or -1 when the layout could not
  /// be built.
  int DoModal(QWidget* owner = nullptr);
  /// Ends the modal run with code (also when called before the run starts, e.g. from
  /// OnInitDialog: DoModal then returns at once).
  void EndDialog(int code);
  [[nodiscard]] bool IsRunning() const { return m_loop != nullptr; }

 protected:
  bool OnEvent(EventArgs& event) override;
  bool OnCloseRequest() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QEventLoop* m_loop = nullptr;
  int m_result = kIdCancel;
  bool m_ended = false;
};

}  // namespace velmora::ui
