#pragma once
// SWindow: what every toolkit control carries beside its QWidget.

#include <QColor>
#include <QByteArray>
#include <QString>
#include <QVariant>

#include "ui/toolkit/LayoutParams.h"

class QPainter;
class QRect;
class QWidget;

namespace pugi {
class xml_node;
}

namespace velmora::ui {

struct EventArgs;
class ISkinObj;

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
  void SetID(int id);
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

  /// Changes whenever a toolkit window is made or destroyed or changes its id or name:
  /// lookups that keep an index of windows rebuild it when this moved on.
  [[nodiscard]] static quint64 TreeGeneration() { return s_treeGeneration; }

  // ---- Texts and language -------------------------------------------------------

  /// Sets the text as written (the source text); the shown text is its translation
  /// in the window's translation context. Calls OnTextChanged with the shown text.
  void SetWindowText(const QString& sourceText);
  /// The shown (translated) text.
  [[nodiscard]] const QString& GetWindowText() const { return m_text; }
  /// The text as written in the layout or by the program.
  [[nodiscard]] const QString& GetSourceText() const { return m_textSource; }
  /// Sets the tooltip from its source text (translated like the text).
  void SetToolTipText(const QString& sourceText);
  [[nodiscard]] const QString& GetToolTipSource() const { return m_tipSource; }

  /// Translation context of this window: its own "trCtx" attribute, else the nearest
  /// ancestor's within the same top-level window (a host window sets it from its
  /// layout), else empty.
  [[nodiscard]] QString GetTrCtx() const;
  void SetTrCtx(const QString& context) { m_trCtx = context; }

  /// Re-translates the text and tooltip from their sources. ApplyLanguage() calls
  /// this on every toolkit window of a tree; controls with more translatable texts
  /// override it and call the base.
  virtual void OnLanguageChanged();

  // ---- Look ---------------------------------------------------------------------

  /// Named skin from the application's skin pool (the "skin" attribute), or null.
  [[nodiscard]] ISkinObj* GetSkin() const { return m_skin; }
  void SetSkin(ISkinObj* skin);
  /// "colorText" and "colorBkgnd"; invalid colours when the layout gave none.
  [[nodiscard]] QColor GetTextColor() const { return m_colorText; }
  [[nodiscard]] QColor GetBkgndColor() const { return m_colorBkgnd; }
  void SetTextColor(const QColor& color);
  void SetBkgndColor(const QColor& color);

  // ---- Layout -------------------------------------------------------------------

  /// Where the parent's layout places this window (pos, size, weight, margin) and,
  /// for containers, how it places its own children (layout, padding, interval).
  [[nodiscard]] SLayoutParams& LayoutParams() { return m_layout; }
  [[nodiscard]] const SLayoutParams& LayoutParams() const { return m_layout; }
  /// Moves the window to a new "pos" value at run time and re-lays out the parent.
  bool SetPos(const QString& posValue);
  /// True when the control places its children itself; the layout builder then
  /// installs no toolkit layout on it. Controls such as a graph with thumbs override.
  [[nodiscard]] virtual bool LaysOutChildren() const { return false; }

  /// Offered every child element of the control's XML element before the layout
  /// builder creates a window from it. Return true when the control consumed the
  /// element itself (a combo box's "items", a menu's entries, ...).
  virtual bool OnXmlChild(const pugi::xml_node& child);

  /// Draws the background colour and the skin (for state) into rect; a helper for
  /// controls' paint events.
  void DrawBackground(QPainter& painter, const QRect& rect, int skinState = 0) const;

  /// While the layout builder creates the window (from creation until after
  /// OnInitFinished), or a window it lies in, FireEvent raises nothing, so that
  /// attribute setters such as a combo box's initial selection do not reach a host
  /// that is still being built.
  void SetBuilding(bool building) { m_building = building; }
  [[nodiscard]] bool IsBuilding() const { return m_building; }

  /// Children the layout gave the window with deferChildren="1": kept as their XML
  /// (child elements of one root) and built when the window is first shown (a
  /// <window>) or looked up through its host, so that a part hidden at start costs
  /// nothing until it is used.
  void DeferChildren(QByteArray xml);
  [[nodiscard]] bool HasDeferredChildren() const { return !m_deferred.isEmpty(); }
  /// Whether the deferred children's XML holds the attribute text (name="x", id="5").
  [[nodiscard]] bool DeferredChildrenMention(const QByteArray& attribute) const {
    return m_deferred.contains(attribute);
  }
  /// Builds the deferred children now; nothing when there are none.
  void EnsureChildren();
  /// Whether any window still holds deferred children.
  [[nodiscard]] static bool AnyDeferredChildren() { return s_deferredHolders > 0; }

 protected:
  /// False for controls whose text is content rather than a label (edits); their
  /// text is shown as written and not re-translated.
  [[nodiscard]] virtual bool TranslatesText() const { return true; }
  /// Records a text the user typed into the control (source and shown alike),
  /// without calling OnTextChanged.
  void UpdateTextFromControl(const QString& text);

  /// Called after the shown text changed (set or re-translated). Controls that show
  /// the text through a Qt widget forward it there; the base repaints.
  virtual void OnTextChanged(const QString& shownText);
  /// Called after the shown tooltip changed; the base sets the QWidget tooltip.
  virtual void OnToolTipChanged(const QString& shownTip);

 private:
  QWidget* m_self;
  static inline quint64 s_treeGeneration = 0;
  static inline int s_deferredHolders = 0;
  int m_id = 0;
  QString m_name;
  qint64 m_data = 0;
  QString m_textSource;
  QString m_text;
  QString m_tipSource;
  QString m_trCtx;
  ISkinObj* m_skin = nullptr;
  QColor m_colorText;
  QColor m_colorBkgnd;
  SLayoutParams m_layout;
  bool m_building = false;
  QByteArray m_deferred;
};

/// The value of a "@string/NAME" reference (a string of the uidef); any other text,
/// or a name the uidef does not have (logged), as it stands.
[[nodiscard]] QString ResolveStringRef(const QString& text);

/// Re-translates every toolkit window of the tree below (and including) root: the
/// set-language notification.
void ApplyLanguage(QWidget* root);

}  // namespace velmora::ui
