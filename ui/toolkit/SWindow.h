#pragma once
// SWindow: what every toolkit control carries beside its QWidget.

#include <QString>
#include <QVariant>

class QWidget;

namespace velmora::ui {

struct EventArgs;

/// Implemented by host windows and dialogs (and by test hosts): receives every event
/// that a control inside it fires. Returns true when the event was handled.
class IEventHost {
 public:
  virtual ~IEventHost() = default;
  virtual bool OnFireEvent(EventArgs& event) = 0;
};

/// The mixin of every control. A control derives from a QWidget class and from
/// SWindow, and passes itself to the SWindow constructor:
///
///   class SkSlider : public QWidget, public SWindow {
///    public:
///     explicit SkSlider(QWidget* parent = nullptr) : QWidget(parent), SWindow(this) {}
///     static constexpr const char* kClassName = "skslider";
///     QString GetClassName() const override { return kClassName; }
///     bool SetAttribute(const QString& name, const QString& value) override;
///   };
class SWindow {
 public:
  explicit SWindow(QWidget* self);
  virtual ~SWindow();
  SWindow(const SWindow&) = delete;
  SWindow& operator=(const SWindow&) = delete;

  [[nodiscard]] QWidget* Widget() const { return m_self; }

  [[nodiscard]] int GetID() const { return m_id; }
  void SetID(int id) { m_id = id; }
  [[nodiscard]] const QString& GetName() const { return m_name; }
  void SetName(const QString& name);
  /// User data, the "data" attribute.
  [[nodiscard]] qint64 GetUserData() const { return m_data; }
  void SetUserData(qint64 data) { m_data = data; }

  /// The XML tag the control is registered under ("skslider", "button", ...).
  [[nodiscard]] virtual QString GetClassName() const = 0;
  /// True when the control's class or one of its bases has this name.
  [[nodiscard]] virtual bool IsClass(const QString& className) const;

  /// Applies one layout attribute. Controls handle their own names and pass the rest
  /// to this base, which knows pos, size, visible, enable, text, tip, font, colorText,
  /// colorBkgnd, skin, class, data, id and name. Returns false for an unknown name.
  virtual bool SetAttribute(const QString& name, const QString& value);

  /// Called by the layout builder once the element's children exist.
  virtual void OnInitFinished() {}

  /// Hands the event to the nearest ancestor widget (or this widget) that implements
  /// IEventHost. Returns true when handled; false when there is no host.
  bool FireEvent(EventArgs& event);

  /// Finds the SWindow of a widget, or null when it is not a toolkit control.
  [[nodiscard]] static SWindow* FromWidget(const QWidget* widget);

 private:
  QWidget* m_self;
  int m_id = 0;
  QString m_name;
  qint64 m_data = 0;
};

}  // namespace velmora::ui
