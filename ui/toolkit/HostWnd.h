#pragma once
// SHostWnd: a top-level toolkit window built from a layout resource. It receives the
// events of every control inside it, owns timers by id, finds its controls by id and
// by name, and takes the program's own window messages as Qt events.

#include <QByteArray>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/Log.h"
#include "ui/toolkit/SWindow.h"

class QTimer;

namespace pugi {
class xml_document;
}

namespace velmora::ui {

class SApplication;

/// A program message sent to a host window. The Qt event type is the message number
/// itself (0x464 for the device link's message, 2125 for the tray callback, 2025 for
/// the set-language notification), so numbers must lie in QEvent::User..MaxUser.
class SMessageEvent : public QEvent {
 public:
  SMessageEvent(int message, qintptr wParam, qintptr lParam)
      : QEvent(static_cast<QEvent::Type>(message)), m_wParam(wParam), m_lParam(lParam) {}
  [[nodiscard]] int Message() const { return static_cast<int>(type()); }
  [[nodiscard]] qintptr WParam() const { return m_wParam; }
  [[nodiscard]] qintptr LParam() const { return m_lParam; }
  qintptr result = 0;

 private:
  qintptr m_wParam;
  qintptr m_lParam;
};

/// Message numbers the toolkit itself knows.
inline constexpr int kMsgSetLanguage = 2025;
/// A command (menu choice) posted to a host: wParam = command id, lParam = code.
inline constexpr int kMsgCommand = 0x1111;

/// Sees the key events of every widget inside a host window before the widget does
/// (the main window's Enter and arrow-key handling). Return true to consume one.
class IMessageFilter {
 public:
  virtual ~IMessageFilter() = default;
  virtual bool PreTranslateMessage(QWidget* target, QEvent* event) = 0;
};

/// A control that shows several fields in one widget and takes the keyboard focus
/// field by field (a grid of value fields). Its host window offers it every move of the
/// focus (Tab, Shift+Tab, MoveFocus) before Qt's own.
class IFocusFields {
 public:
  virtual ~IFocusFields() = default;
  /// Takes the step of the focus from the widget that has it (from; the window when
  /// nothing has it) to the next (or previous) one when that step goes into, through
  /// or out of the control's fields, and answers true; false leaves the step to Qt.
  virtual bool MoveFieldFocus(QWidget* from, bool next) = 0;
};

/// System commands of the caption buttons.
enum class SysCommand { kMinimize, kMaximize, kRestore, kClose };

class SHostWnd : public QWidget, public SWindow, public IEventHost {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "hostwnd";

  /// layoutName is a resource reference: "LAYOUT:XML_MAINWND" or just "XML_MAINWND".
  /// app may be null: then SApplication::Instance() is used.
  explicit SHostWnd(const QString& layoutName, QWidget* parent = nullptr,
                    SApplication* app = nullptr);
  ~SHostWnd() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  [[nodiscard]] bool IsClass(const QString& className) const override;
  bool SetAttribute(const QString& name, const QString& value) override;

  /// Builds the window from its layout resource, then calls OnInitDialog. False (and
  /// a log line; LastError() says why) when the resource is missing or broken.
  bool Create();
  /// The same from a layout held in memory (tests, run-time windows).
  bool CreateFromXml(const QByteArray& xml);
  [[nodiscard]] const QString& LastError() const { return m_lastError; }
  [[nodiscard]] const QString& LayoutName() const { return m_layoutName; }
  [[nodiscard]] SApplication* App() const { return m_app; }
  [[nodiscard]] bool IsCreated() const { return m_created; }

  // ---- Window behaviour -----------------------------------------------------------

  /// Keeps the window above other windows (or stops doing so). A shown window stays
  /// shown where it is and is not activated by the change.
  void SetTopmost(bool topmost);
  [[nodiscard]] bool IsTopmost() const;
  /// Shows the window without activating it (tips, notifications).
  void ShowNoActivate();
  /// Pixel sizes of the window icon when bigIcon/smallIcon give none.
  static constexpr int kBigIconSize = 32;
  static constexpr int kSmallIconSize = 16;

  // ---- Events -------------------------------------------------------------------

  /// Offers the event to the handler set with SetEventHandler, then to OnEvent.
  bool OnFireEvent(EventArgs& event) override;
  /// A handler that sees every event first; return true to consume it.
  void SetEventHandler(std::function<bool(EventArgs&)> handler) { m_handler = std::move(handler); }

  // ---- Timers -------------------------------------------------------------------

  /// Starts (or restarts) the timer with this id; OnTimer(id) runs on every expiry
  /// until KillTimer(id). False for ms < 0.
  bool SetTimer(int id, int milliseconds);
  void KillTimer(int id);
  [[nodiscard]] bool IsTimerActive(int id) const;

  // ---- Messages -----------------------------------------------------------------

  /// Delivers a program message synchronously and answers the hook's result.
  qintptr SendMessage(int message, qintptr wParam = 0, qintptr lParam = 0);
  /// Queues a program message for the event loop.
  void PostMessage(int message, qintptr wParam = 0, qintptr lParam = 0);
  /// Posts a command to OnCommand (what a menu does with the chosen id).
  void PostCommand(int commandId, int notifyCode = 0);
  /// Minimise, maximise, restore or close the window.
  void SendSysCommand(SysCommand command);
  /// Moves the keyboard focus to the next (forward) or previous focusable control, as
  /// Tab and Shift+Tab do. False when no control could take it.
  bool MoveFocus(bool forward) { return focusNextPrevChild(forward); }

  /// Adds a key-event filter for the widgets of this window (not owned; remove it
  /// before it dies). Filters run in the order they were added.
  void AddMessageFilter(IMessageFilter* filter);
  void RemoveMessageFilter(IMessageFilter* filter);

  // ---- Child lookup -------------------------------------------------------------

  /// The first toolkit window below this one with the id (or name), searching at most
  /// levels levels deep (-1: all). Null when there is none. A search of all levels
  /// answers from an index of the windows below, made anew after any window was made,
  /// destroyed or renamed (a window built once is looked up many times).
  [[nodiscard]] SWindow* FindChildByID(int id, int levels = -1) const;
  [[nodiscard]] SWindow* FindChildByName(const QString& name, int levels = -1) const;

  /// Typed lookup: the window with that id must be a T. Otherwise logs "FindChildByID2
  /// Failed, no window of class [T] with id of [id] was found within [levels] levels"
  /// and answers null.
  template <class T>
  T* FindChildByID2(int id, int levels = -1) const {
    T* found = dynamic_cast<T*>(FindChildByID(id, levels));
    if (!found) ReportLookupFailure(ClassNameOf<T>(), QString::number(id), levels, false);
    return found;
  }
  template <class T>
  T* FindChildByName2(const QString& name, int levels = -1) const {
    T* found = dynamic_cast<T*>(FindChildByName(name, levels));
    if (!found) ReportLookupFailure(ClassNameOf<T>(), name, levels, true);
    return found;
  }

 protected:
  /// Called once the layout is built (the dialog-initialisation message).
  virtual void OnInitDialog() {}
  /// The host's own event hook; true when handled.
  virtual bool OnEvent(EventArgs& event);
  virtual void OnTimer(int id);
  /// Program messages (SMessageEvent); set handled when the message was taken.
  /// The base handles kMsgSetLanguage (re-translates the window tree).
  virtual qintptr OnWindowMessage(int message, qintptr wParam, qintptr lParam, bool& handled);
  /// Commands from menus and PostCommand.
  virtual void OnCommand(int commandId, int notifyCode);
  /// The close request (title bar, system close). Return false to keep the window.
  virtual bool OnCloseRequest() { return true; }

  void OnTextChanged(const QString& shownText) override;
  void OnInitFinished() override;
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  /// Offers the step to the controls with fields of their own (IFocusFields) first.
  bool focusNextPrevChild(bool next) override;

 private:
  template <class T>
  static QString ClassNameOf() {
    if constexpr (requires { T::kClassName; }) {
      return QString::fromUtf8(T::kClassName);
    } else {
      return QStringLiteral("window");
    }
  }
  void ReportLookupFailure(const QString& className, const QString& key, int levels,
                           bool byName) const;
  bool SetIconAttribute(const QString& value, bool big);
  bool BuildFromDocument(const pugi::xml_document& doc);
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// The first window of each id and each name, in the order FindChild meets them, as
  /// of SWindow::TreeGeneration() m_indexGeneration.
  void UpdateIndex() const;
  [[nodiscard]] bool StillBelow(const SWindow* window) const;
  /// Builds the deferred children whose XML holds attribute; true when there were any.
  bool BuildDeferredMentioning(const QByteArray& attribute) const;
  /// found (or, when null and deferred children were built for attribute, lookup's
  /// answer now) with its own deferred children built.
  SWindow* FindBuilt(SWindow* found, const std::function<SWindow*()>& lookup, const QByteArray& attribute) const;
  mutable QHash<int, SWindow*> m_byId;
  mutable QHash<QString, SWindow*> m_byName;
  mutable quint64 m_indexGeneration = 0;
  mutable bool m_indexed = false;
  QList<IMessageFilter*> m_filters;
  QString m_iconSource;  // the icon picture decoded while the layout is built
  QImage m_iconImage;

  SApplication* m_app;
  QString m_layoutName;
  QString m_lastError;
  std::function<bool(EventArgs&)> m_handler;
  QHash<int, QTimer*> m_timers;
  bool m_created = false;
  bool m_resizable = true;
  QSize m_initialSize;
};

}  // namespace velmora::ui
