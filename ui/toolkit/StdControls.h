#pragma once
// The toolkit's standard controls: thin wrappers over Qt widgets that carry SWindow
// and turn Qt signals into toolkit events.
//
//   tag        class        events
//   window     SWindowCtrl  -
//   caption    SCaption     - (dragging it moves the top-level window)
//   text       SStatic      -
//   img        SImageWnd    -
//   button     SButton      EventCmd on click
//   check      SCheckBox    EventSwndStateChanged on state change, then EventCmd
//   radio      SRadioBox    EventSwndStateChanged on state change, then EventCmd
//   edit       SEdit        EventSetFocus, EventKillFocus
//   combobox   SComboBox    EventCBSelChange
//   group      SGroup       -
//   tabctrl    STabCtrl     EventTabSelChanged (pages are "page" children)
//   sliderbar  SSliderBar   EventSliderPos

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QStringList>
#include <QWidget>

#include "ui/toolkit/Look.h"
#include "ui/toolkit/SWindow.h"

namespace velmora::ui {


class SWindowCtrl : public QWidget, public SWindow {
 public:
  static constexpr const char* kClassName = "window";
  explicit SWindowCtrl(QWidget* parent = nullptr);
  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  bool SetAttribute(const QString& name, const QString& value) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  /// Builds the deferred children (deferChildren="1") on the first show.
  void showEvent(QShowEvent* event) override;

 private:
  QColor m_border;
};

class SCaption : public SWindowCtrl {
 public:
  static constexpr const char* kClassName = "caption";
  explicit SCaption(QWidget* parent = nullptr) : SWindowCtrl(parent) {}
  [[nodiscard]] QString GetClassName() const override { return kClassName; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

/// Static text. Attributes: align (left|center|right), valign (top|middle|bottom),
/// multiLines / wordWrap (0|1), maxWidth (pixels; wraps at that width).
class SStatic : public QWidget, public SWindow {
 public:
  static constexpr const char* kClassName = "text";
  explicit SStatic(QWidget* parent = nullptr);
  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  bool SetAttribute(const QString& name, const QString& value) override;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] int TextFlags() const;
  Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
  bool m_wrap = false;
  int m_maxWidth = 0;
};

/// A picture: its skin (frame 0) or the image of "src".
class SImageWnd : public QWidget, public SWindow {
 public:
  static constexpr const char* kClassName = "img";
  explicit SImageWnd(QWidget* parent = nullptr);
  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  bool SetAttribute(const QString& name, const QString& value) override;
  [[nodiscard]] QSize sizeHint() const override;
  void SetImage(const QImage& image);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
};

/// Shared painting of the button family: skin state from hover, press, check and
/// enable.
class SButtonBase : public QAbstractButton, public SWindow {
 public:
  explicit SButtonBase(QWidget* parent);
  bool SetAttribute(const QString& name, const QString& value) override;
  /// Skin state index (SkinState) for the current look.
  [[nodiscard]] int SkinStateNow() const;

 protected:
  void OnTextChanged(const QString& shownText) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool m_hover = false;
};

class SButton : public SButtonBase {
 public:
  static constexpr const char* kClassName = "button";
  explicit SButton(QWidget* parent = nullptr);
  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  /// Enter and Return press a focused button, like Space.
  void keyPressEvent(QKeyEvent* event) override;
};

/// Check box. Attribute checked (0|1). An 8-frame skin draws the box: frames 0-3
/// unchecked normal/hover/pushdown/disabled, 4-7 the same checked.
class SCheckBox : public SButtonBase {
 public:
  static constexpr const char* kClassName = "check";
  explicit SCheckBox(QWidget* parent = nullptr);
  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  bool SetAttribute(const QString& name, const QString& value) override;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void PaintIndicator(QPainter& painter, const QRect& box);
};

/// Radio button: exclusive among the radio buttons of the same parent.
class SRadioBox : public SCheckBox {
 public:
  static constexpr const char* kClassName = "radio";
  explicit SRadioBox(QWidget* parent = nullptr);
  [[nodiscard]] QString GetClassName() const override { return kClassName; }

 protected:
  void PaintIndicator(QPainter& painter, const QRect& box) override;
};

/// Single-line edit. Attributes: maxBuf (character limit), password (0|1),
/// readOnly (0|1), cueText (translated placeholder), align. Its context menu is the
/// application's edit menu.
class SEdit : public QLineEdit, public SWindow {
 public:
  static constexpr const char* kClassName = "edit";
  explicit SEdit(QWidget* parent = nullptr);
  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  bool SetAttribute(const QString& name, const QString& value) override;
  void OnInitFinished() override;
  void OnLanguageChanged() override;
  /// The placeholder from its source text.
  void SetCueText(const QString& sourceText);
  /// Blank pixels left and right of the text, inside the frame.
  [[nodiscard]] int TextMargin() const { return m_textMargin; }

 protected:
  [[nodiscard]] bool TranslatesText() const override { return false; }
  void OnTextChanged(const QString& shownText) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void UpdateStyle();
  void ApplyStyle();
  QString m_cueSource;
  int m_textMargin = 3;  // blank pixels left and right of the text
  bool m_styleChanged = false;  // the look changed while the layout built the edit
};

/// Combo box. Items come from an <items> child (<item text="..." data="..."/>) or
/// from the program; attribute curSel selects one, dropDown="0" makes it editable.
class SComboBox : public QComboBox, public SWindow {
 public:
  static constexpr const char* kClassName = "combobox";
  explicit SComboBox(QWidget* parent = nullptr);
  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  bool SetAttribute(const QString& name, const QString& value) override;
  void OnInitFinished() override;
  bool OnXmlChild(const pugi::xml_node& child) override;
  void OnLanguageChanged() override;

  /// Inserts at index (-1: append); translate shows the text through the language
  /// table (layout texts) rather than as written (user data). Answers the index.
  int InsertItem(int index, const QString& text, qint64 data = 0, bool translate = false);
  void ResetContent();
  [[nodiscard]] int GetCount() const { return count(); }
  [[nodiscard]] int GetCurSel() const { return currentIndex(); }
  /// Selects index (-1 clears); false when out of range. Raises EventCBSelChange
  /// when the selection changes.
  bool SetCurSel(int index);
  [[nodiscard]] QString GetItemText(int index) const { return itemText(index); }
  [[nodiscard]] qint64 GetItemData(int index) const;

 protected:
  /// The wheel changes the selection only while the combo box has the focus.
  void wheelEvent(QWheelEvent* event) override;

 private:
  void UpdateStyle();
  void ApplyStyle();
  QStringList m_sources;  // per item: source text, empty when shown as written
  bool m_styleChanged = false;  // the look changed while the layout built the combo
};

/// A framed group with its title (the text) at the top left. Attribute colorLine.
class SGroup : public QWidget, public SWindow {
 public:
  static constexpr const char* kClassName = "group";
  explicit SGroup(QWidget* parent = nullptr);
  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  bool SetAttribute(const QString& name, const QString& value) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_line;
};

/// A page of a tab control; its title is the "title" attribute.
class STabPage : public SWindowCtrl {
 public:
  static constexpr const char* kClassName = "page";
  explicit STabPage(QWidget* parent = nullptr) : SWindowCtrl(parent) {}
  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  bool SetAttribute(const QString& name, const QString& value) override;

 protected:
  /// The tab control draws the title in its bar: it repaints too.
  void OnTextChanged(const QString& shownText) override;
};

/// Tab control: a bar of page titles above the current page. Attributes: curSel,
/// tabHeight, tabWidth (0: from the title). Left/Right keys switch pages.
class STabCtrl : public QWidget, public SWindow {
 public:
  static constexpr const char* kClassName = "tabctrl";
  explicit STabCtrl(QWidget* parent = nullptr);
  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  bool SetAttribute(const QString& name, const QString& value) override;
  [[nodiscard]] bool LaysOutChildren() const override { return true; }
  void OnInitFinished() override;

  [[nodiscard]] int GetCurSel() const { return m_curSel; }
  bool SetCurSel(int index);
  [[nodiscard]] int PageCount() const { return static_cast<int>(m_pages.size()); }
  [[nodiscard]] STabPage* Page(int index) const;
  /// Rectangle of tab index in the bar.
  [[nodiscard]] QRect TabRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CollectPages();
  void PlacePages();
  QList<STabPage*> m_pages;
  int m_curSel = 0;
  int m_tabHeight = 28;
  int m_tabWidth = 0;
};

/// Plain slider. Attributes: min, max, value, vertical (0|1), bkgndSkin (rail),
/// posSkin (filled part), thumbSkin. A change the user makes (mouse, wheel, keys)
/// raises EventSliderPos; SetValue from the program raises nothing.
class SSliderBar : public QSlider, public SWindow {
 public:
  static constexpr const char* kClassName = "sliderbar";
  explicit SSliderBar(QWidget* parent = nullptr);
  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  bool SetAttribute(const QString& name, const QString& value) override;
  [[nodiscard]] QSize sizeHint() const override;

  void SetRange(int minimum, int maximum);
  [[nodiscard]] int GetValue() const { return value(); }
  void SetValue(int v);
  [[nodiscard]] bool IsVertical() const { return orientation() == Qt::Vertical; }
  /// Rail and thumb rectangles in widget coordinates.
  [[nodiscard]] QRect RailRect() const;
  [[nodiscard]] QRect ThumbRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] QSize ThumbSize() const;
  [[nodiscard]] int ValueAt(const QPoint& point) const;
  ISkinObj* m_railSkin = nullptr;
  ISkinObj* m_posSkin = nullptr;
  ISkinObj* m_thumbSkin = nullptr;
  bool m_silent = false;
  bool m_dragging = false;
};

}  // namespace velmora::ui
