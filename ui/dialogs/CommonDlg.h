#pragma once
// CCommonDlg: the program's template dialog. It is built from a named layout, owns one
// event handler, offers every toolkit event to that handler first and ends on the
// standard ids (1 OK, 2 Cancel) when the handler leaves the click unhandled.

#include <QString>

#include <memory>

#include "ui/toolkit/HostDialog.h"

namespace velmora::ui {

class CCommonDlg;

/// Base of the dialogs' handlers. Derived handlers test their own control names
/// first and fall back to this OnEvent.
class CCommonEventHandler {
 public:
  virtual ~CCommonEventHandler() = default;

  /// Called by the dialog when it has been built: stores the dialog and its window.
  /// Derived handlers call the base, then find their controls by name.
  virtual void Init(CCommonDlg* dialog);

  /// Every toolkit event of the dialog, before the dialog's own handling. Ignores
  /// events whose sender lies outside the dialog; handles clicks by name: btn_close
  /// ends with Cancel, btn_min / btn_max / btn_restore send the system commands,
  /// btnOK ends with OK and btnCancel with Cancel. True when handled.
  virtual bool OnEvent(EventArgs& event);

  [[nodiscard]] CCommonDlg* Dialog() const { return m_pDlg; }
  [[nodiscard]] QWidget* WindowHandle() const { return m_hWnd; }

 protected:
  /// True when the event's sender is the dialog or one of its descendants.
  [[nodiscard]] bool IsFromDialog(const EventArgs& event) const;

  CCommonDlg* m_pDlg = nullptr;
  QWidget* m_hWnd = nullptr;
};

class CCommonDlg : public SHostDialog {
  Q_OBJECT

 public:
  /// layoutName as SHostWnd takes it ("XML_MY_PRESET" or "LAYOUT:XML_MY_PRESET");
  /// handler may be null (a plain dialog with the base behaviour).
  CCommonDlg(const QString& layoutName, std::unique_ptr<CCommonEventHandler> handler,
             QWidget* parent = nullptr, SApplication* app = nullptr);
  ~CCommonDlg() override;

  [[nodiscard]] CCommonEventHandler* Handler() const { return m_pHandler.get(); }

 protected:
  void OnInitDialog() override;
  bool OnEvent(EventArgs& event) override;

 private:
  std::unique_ptr<CCommonEventHandler> m_pHandler;
};

}  // namespace velmora::ui
