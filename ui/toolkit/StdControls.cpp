/*
 * Draws the standard toolkit controls and turns Qt input into toolkit events. Layout attributes
 * reach a control's SetAttribute, which takes its own names and hands the rest to its base, down
 * to SWindow. User actions arrive through Qt signals or event handlers, change the control's state
 * and end in FireEvent, which is silent while the layout is being built. Painting mostly follows
 * one order: background, then a named skin or, without one, theme colours, then the text. Text is
 * kept as a source string and shown translated, so a language change can redo it. OnInitFinished
 * must follow the attributes and children, since it completes deferred styling and collects tab
 * pages.
 */
#include "ui/toolkit/StdControls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <QWindow>

#include <pugixml.hpp>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/Log.h"
#include "ui/toolkit/Look.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

namespace {

// Accepts left, center or right in any case and with blanks around it. For any other word it
// returns false and leaves align untouched, so callers can pass a live member.
bool ParseHAlign(const QString& value, Qt::Alignment& align) {
  const QString v = value.trimmed().toLower();
  Qt::Alignment h;
  if (v == QLatin1String("left")) {
    h = Qt::AlignLeft;
  } else if (v == QLatin1String("center")) {
    h = Qt::AlignHCenter;
  } else if (v == QLatin1String("right")) {
    h = Qt::AlignRight;
  } else {
    return false;
  }
  // Replaces only the horizontal bits so the vertical choice survives: AlignVCenter with AlignLeft
  // and the value "right" becomes AlignVCenter with AlignRight.
  align = (align & ~Qt::AlignHorizontal_Mask) | h;
  return true;
}

// Vertical counterpart of ParseHAlign; "middle" and "center" mean the same, and the horizontal
// bits stay as they were.
bool ParseVAlign(const QString& value, Qt::Alignment& align) {
  const QString v = value.trimmed().toLower();
  Qt::Alignment h;
  if (v == QLatin1String("top")) {
    h = Qt::AlignTop;
  } else if (v == QLatin1String("middle") || v == QLatin1String("center")) {
    h = Qt::AlignVCenter;
  } else if (v == QLatin1String("bottom")) {
    h = Qt::AlignBottom;
  } else {
    return false;
  }
  align = (align & ~Qt::AlignVertical_Mask) | h;
  return true;
}

// The disabled colour wins over the control's own colorText, so a control with a custom colour
// still looks disabled. The theme's text colour is used when the layout gave none.
QColor TextColorOf(const SWindow& w, bool enabled) {
  if (!enabled) return ThemeColor("text_disabled");
  return w.GetTextColor().isValid() ? w.GetTextColor() : ThemeColor("text");
}

// Style sheet of the Qt-drawn fields (edit, combo box, slider) from the look's colours
// and the control's own colorText / colorBkgnd.
}  // namespace

// ---- window / caption ---------------------------------------------------------------

SWindowCtrl::SWindowCtrl(QWidget* parent) : QWidget(parent), SWindow(this) {}

bool SWindowCtrl::SetAttribute(const QString& name, const QString& value) {
  if (IsAttr(name, "colorBorder")) {
    // The parsed colour is stored even when it is invalid. A bad value therefore removes the
    // border, because paintEvent draws it only for a valid colour, and the attribute reports
    // false.
    m_border = ParseColor(value);
    update();
    return m_border.isValid();
  }
  return SWindow::SetAttribute(name, value);
}

void SWindowCtrl::showEvent(QShowEvent* event) {
  // Builds children deferred by the layout before the base class handles the show, so the window
  // has its content from its first showing. Later shows find nothing deferred and pass straight
  // through.
  EnsureChildren();
  QWidget::showEvent(event);
}

void SWindowCtrl::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  DrawBackground(painter, rect(), isEnabled() ? kSkinNormal : kSkinDisabled);
  if (m_border.isValid()) {
    painter.setPen(m_border);
    // A one-pixel outline covers one pixel more than the rectangle's width and height, so the
    // rectangle is shrunk by one: a 100 by 40 window draws 99 by 39 and the right and bottom edges
    // stay inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void SCaption::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // The drag is handed to the window system, which moves the whole top-level window, not just
    // the caption. The handle is null until the native window exists, hence the test.
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
  }
  SWindowCtrl::mousePressEvent(event);
}

// ---- text -----------------------------------------------------------------------

SStatic::SStatic(QWidget* parent) : QWidget(parent), SWindow(this) {}

// Alignment changes only need a repaint, while wrapping and the maximum width alter sizeHint, so
// those call updateGeometry to make the parent's layout measure again.
bool SStatic::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == QLatin1String("align")) {
    if (!ParseHAlign(value, m_align)) return false;
    update();
    return true;
  }
  if (key == QLatin1String("valign")) {
    if (!ParseVAlign(value, m_align)) return false;
    update();
    return true;
  }
  if (key == QLatin1String("multilines") || key == QLatin1String("wordwrap")) {
    if (!ParseFlag(value, m_wrap)) return false;
    updateGeometry();
    return true;
  }
  if (key == QLatin1String("maxwidth")) {
    if (!ParseDecimal(value, m_maxWidth) || m_maxWidth < 0) return false;
    updateGeometry();
    return true;
  }
  return SWindow::SetAttribute(name, value);
}

int SStatic::TextFlags() const {
  return static_cast<int>(m_align) | (m_wrap ? Qt::TextWordWrap : 0);
}

QSize SStatic::sizeHint() const {
  const QFontMetrics fm(font());
  if (m_wrap || m_maxWidth > 0) {
    const int width = m_maxWidth > 0 ? m_maxWidth : 10000;
    const QRect r = fm.boundingRect(QRect(0, 0, width, 10000), TextFlags() | Qt::TextWordWrap,
                                    GetWindowText());
    return {r.width() + 2, std::max(r.height(), fm.height())};
  }
  return {fm.horizontalAdvance(GetWindowText()) + 2, fm.height()};
}

void SStatic::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  DrawBackground(painter, rect(), isEnabled() ? kSkinNormal : kSkinDisabled);
  painter.setPen(TextColorOf(*this, isEnabled()));
  painter.setFont(font());
  painter.drawText(rect(), TextFlags(), GetWindowText());
}

// ---- img ------------------------------------------------------------------------

SImageWnd::SImageWnd(QWidget* parent) : QWidget(parent), SWindow(this) {}

bool SImageWnd::SetAttribute(const QString& name, const QString& value) {
  if (IsAttr(name, "src")) {
    SApplication* app = SApplication::Instance();
    QImage image = app ? app->Resources().LoadImage(value) : QImage();
    // Without an application object, or when the resource cannot be loaded, the attribute fails
    // and the image already shown stays.
    if (image.isNull()) return false;
    SetImage(image);
    return true;
  }
  return SWindow::SetAttribute(name, value);
}

// The image's size is also the size hint, so a new image needs both a new layout pass and a
// repaint.
void SImageWnd::SetImage(const QImage& image) {
  m_image = image;
  updateGeometry();
  update();
}

QSize SImageWnd::sizeHint() const {
  if (!m_image.isNull()) return m_image.size();
  if (GetSkin()) return GetSkin()->Size();
  return {0, 0};
}

void SImageWnd::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  DrawBackground(painter, rect(), isEnabled() ? kSkinNormal : kSkinDisabled);
  // The image is stretched to the whole widget without keeping its proportions, and lies over the
  // background and skin drawn before it.
  if (!m_image.isNull()) painter.drawImage(rect(), m_image);
}

// ---- button family --------------------------------------------------------------

SButtonBase::SButtonBase(QWidget* parent) : QAbstractButton(parent), SWindow(this) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  // Mouse clicks, Qt's own key handling and click() all end in the clicked signal, so this one
  // connection raises EventCmd for the whole button family. The event lives on the stack and is
  // valid only during the call.
  connect(this, &QAbstractButton::clicked, this, [this]() {
    EventArgs event(EventCmd, this);
    FireEvent(event);
  });
}

bool SButtonBase::SetAttribute(const QString& name, const QString& value) {
  return SWindow::SetAttribute(name, value);
}

void SButtonBase::OnTextChanged(const QString& shownText) {
  // Keeps Qt's own button text in step with the shown text. The paint methods here read
  // GetWindowText() instead, and the base call requests the repaint.
  setText(shownText);
  SWindow::OnTextChanged(shownText);
}

void SButtonBase::enterEvent(QEnterEvent* event) {
  m_hover = true;
  update();
  QAbstractButton::enterEvent(event);
}

void SButtonBase::leaveEvent(QEvent* event) {
  m_hover = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// Picks one state in the order disabled, pressed, hovered, normal, then moves to the checked half
// of the frames. A checked box under the mouse gives 1 + 4 = 5, which is kSkinCheckedHover. The
// sum relies on the checked states following in the same order as the unchecked ones.
int SButtonBase::SkinStateNow() const {
  int state = kSkinNormal;
  if (!isEnabled()) {
    state = kSkinDisabled;
  } else if (isDown()) {
    state = kSkinPushDown;
  } else if (m_hover) {
    state = kSkinHover;
  }
  if (isCheckable() && isChecked()) state += kSkinCheckedNormal;
  return state;
}

SButton::SButton(QWidget* parent) : SButtonBase(parent) {}

QSize SButton::sizeHint() const {
  const QFontMetrics fm(font());
  // Adds 20 pixels across and 10 down around the text, then grows each side separately to the
  // skin's frame size. Text of 50 by 16 gives 70 by 26; with a skin of 80 by 24 the result is 80
  // by 26.
  QSize s(fm.horizontalAdvance(GetWindowText()) + 20, fm.height() + 10);
  if (GetSkin()) s = s.expandedTo(GetSkin()->Size());
  return s;
}

void SButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const int state = SkinStateNow();
  ISkinObj* skin = GetSkin();
  if (!skin) {
    if (SApplication* app = SApplication::Instance()) {
      // A button without its own skin borrows the shared one from the pool. It is looked up at
      // each paint and not stored, so GetSkin() stays null and a skin replaced in the pool shows
      // at the next repaint.
      skin = app->Skins().Get(QStringLiteral("_skin.button"));
    }
  }
  if (GetBkgndColor().isValid()) painter.fillRect(rect(), GetBkgndColor());
  if (skin) {
    // The theme-coloured face is left out when the button has its own background colour, because
    // it would cover the fill made above.
    skin->Draw(painter, rect(), state);
  } else if (!GetBkgndColor().isValid()) {
    // Without the buttons' skin: the buttons' colours by state (normal, hover, pushed,
    // disabled).
    static const char* const kFace[4] = {"button", "button_hover", "button_pressed", "button_disabled"};
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(ThemeColor("border"));
    painter.setBrush(ThemeColor(kFace[std::clamp(state, 0, 3)]));
    // With antialiasing a one-pixel pen is centred on the path, so insetting by half a pixel puts
    // the line on whole pixels and keeps it sharp. The focus ring below uses 1.5 to sit just
    // inside this border.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  }
  if (hasFocus()) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeColor("accent"), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
  }
  painter.setPen(TextColorOf(*this, isEnabled()));
  painter.drawText(rect(), Qt::AlignCenter, GetWindowText());
}

void SButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    // click() emits clicked, so the key raises the same EventCmd as the mouse, and it does nothing
    // on a disabled button. The key is not passed on, so a default button elsewhere does not react
    // too.
    click();
    return;
  }
  SButtonBase::keyPressEvent(event);
}

SCheckBox::SCheckBox(QWidget* parent) : SButtonBase(parent) {
  setCheckable(true);
  // toggled is emitted only on a real change, so the previous state must be the opposite of the
  // new one. On a user's click Qt emits it before clicked, so the host gets the state change
  // before EventCmd.
  connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
    EventSwndStateChangedArgs event(this, !checked, checked);
    FireEvent(event);
  });
}

bool SCheckBox::SetAttribute(const QString& name, const QString& value) {
  if (IsAttr(name, "checked")) {
    bool checked = false;
    if (!ParseFlag(value, checked)) return false;
    // Goes through toggled like a click by the user. The event stays silent during building, but
    // setting this attribute at run time reports a change to the host.
    setChecked(checked);
    return true;
  }
  return SButtonBase::SetAttribute(name, value);
}

QSize SCheckBox::sizeHint() const {
  const QFontMetrics fm(font());
  const QSize box = GetSkin() ? GetSkin()->Size() : QSize(14, 14);
  // The 6 is the gap between box and text and must match the text offset in paintEvent. With the
  // default box and text of 50 by 16 the hint is 14 + 6 + 50 + 2 = 72 wide and 16 + 4 = 20 high.
  return {box.width() + 6 + fm.horizontalAdvance(GetWindowText()) + 2,
          std::max(box.height(), fm.height()) + 4};
}

void SCheckBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (GetBkgndColor().isValid()) painter.fillRect(rect(), GetBkgndColor());
  // A colour skin has no natural size, so it is drawn into the default square of 14 pixels instead
  // of an empty one.
  const QSize boxSize = GetSkin() && !GetSkin()->Size().isEmpty() ? GetSkin()->Size() : QSize(14, 14);
  // The box sits at the left edge, centred vertically: in a control 24 pixels high a box of 14
  // starts at (24 - 14) / 2 = 5.
  const QRect box(0, (height() - boxSize.height()) / 2, boxSize.width(), boxSize.height());
  if (GetSkin()) {
    GetSkin()->Draw(painter, box, SkinStateNow());
  } else {
    PaintIndicator(painter, box);
  }
  painter.setPen(TextColorOf(*this, isEnabled()));
  const QRect textRect = rect().adjusted(box.width() + 6, 0, 0, 0);
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, GetWindowText());
  if (hasFocus()) {
    painter.setPen(QPen(ThemeColor("accent"), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

// Draws the box for controls without a skin. The hover accent on the border is dropped when the
// control is disabled.
void SCheckBox::PaintIndicator(QPainter& painter, const QRect& box) {
  const QColor accent = ThemeColor("accent");
  const QColor border = m_hover ? accent : ThemeColor("border");
  painter.setPen(QPen(isEnabled() ? border : ThemeColor("text_disabled"), 1));
  painter.setBrush(ThemeColor("field"));
  painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  if (isChecked()) {
    QPainterPath tick;
    // The tick is drawn inside a margin of 3 pixels. For a box of 14 at the origin it runs from
    // (3, 7) down to (6.2, 11) and up to (11, 3), and it scales with the box.
    const QRectF b = QRectF(box).adjusted(3, 3, -3, -3);
    tick.moveTo(b.left(), b.center().y());
    tick.lineTo(b.left() + b.width() * 0.4, b.bottom());
    tick.lineTo(b.right(), b.top());
    painter.setPen(QPen(accent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  }
}

// Auto-exclusive makes Qt treat radio boxes with the same parent as one group, so separate groups
// need separate parents. Selecting one unchecks the previous one, and both raise their state
// change events.
SRadioBox::SRadioBox(QWidget* parent) : SCheckBox(parent) { setAutoExclusive(true); }

void SRadioBox::PaintIndicator(QPainter& painter, const QRect& box) {
  const QColor accent = ThemeColor("accent");
  const QColor border = m_hover ? accent : ThemeColor("border");
  painter.setPen(QPen(border, 1));
  painter.setBrush(ThemeColor("field"));
  painter.drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    // The dot is inset by 4 on each side, so a box of 14 gets a dot 6 pixels across inside its
    // ring.
    painter.drawEllipse(QRectF(box).adjusted(4, 4, -4, -4));
  }
}

// ---- edit -----------------------------------------------------------------------

SEdit::SEdit(QWidget* parent) : QLineEdit(parent), SWindow(this) {
  // Records each change, typed or set by the program, as the window text. UpdateTextFromControl
  // does not call OnTextChanged, so the text is not written back into the field and no loop
  // arises.
  connect(this, &QLineEdit::textChanged, this,
          [this](const QString& text) { UpdateTextFromControl(text); });
  // Building has not been marked yet during construction, so this applies the look at once; an
  // edit made by program code without the layout builder relies on it.
  UpdateStyle();
}

bool SEdit::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  bool flag = false;
  if (key == QLatin1String("maxbuf")) {
    int length = 0;
    if (!ParseDecimal(value, length) || length < 0) return false;
    // Zero lifts the layout's limit by restoring QLineEdit's default maximum of 32767 characters.
    setMaxLength(length == 0 ? 32767 : length);
    return true;
  }
  if (key == QLatin1String("password")) {
    if (!ParseFlag(value, flag)) return false;
    setEchoMode(flag ? QLineEdit::Password : QLineEdit::Normal);
    return true;
  }
  if (key == QLatin1String("readonly")) {
    if (!ParseFlag(value, flag)) return false;
    setReadOnly(flag);
    return true;
  }
  if (key == QLatin1String("cuetext")) {
    SetCueText(value);
    return true;
  }
  if (key == QLatin1String("textmargin")) {
    int margin = 0;
    if (!ParseDecimal(value, margin) || margin < 0 || margin > 32) return false;
    m_textMargin = margin;
    UpdateStyle();
    return true;
  }
  if (key == QLatin1String("align")) {
    // Starts from the field's present alignment so that ParseHAlign keeps its vertical part.
    Qt::Alignment a = alignment();
    if (!ParseHAlign(value, a)) return false;
    setAlignment(a);
    return true;
  }
  const bool handled = SWindow::SetAttribute(name, value);
  // The base class only stores the two colours; the palette has to be rebuilt for the text colour
  // to show in the Qt-drawn field.
  if (handled && (key == QLatin1String("colortext") || key == QLatin1String("colorbkgnd"))) {
    UpdateStyle();
  }
  return handled;
}

// Keeps the untranslated text so that OnLanguageChanged can translate it afresh; translating the
// shown placeholder again would start from the wrong language. Without an application object the
// text is shown as written.
void SEdit::SetCueText(const QString& sourceText) {
  m_cueSource = sourceText;
  SApplication* app = SApplication::Instance();
  setPlaceholderText(app ? app->Tr(sourceText, GetTrCtx()) : sourceText);
}

void SEdit::OnLanguageChanged() {
  SWindow::OnLanguageChanged();
  if (!m_cueSource.isEmpty()) SetCueText(m_cueSource);
}

void SEdit::OnTextChanged(const QString& shownText) {
  // Setting an equal text would still move the cursor to the end and drop the selection and undo
  // history. The test also ends the round trip when the text came from the field itself.
  if (text() != shownText) setText(shownText);
}

void SEdit::focusInEvent(QFocusEvent* event) {
  // Qt's handling runs first, so the field already has its focus state when the host hears of it
  // and may act on it.
  QLineEdit::focusInEvent(event);
  EventArgs e(EventSetFocus, this);
  FireEvent(e);
}

void SEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A pop-up (the edit's context menu, a combo list) takes the focus or the window's
  // activation for a moment; that is not the user leaving the field.
  if (event->reason() == Qt::PopupFocusReason) return;
  if (event->reason() == Qt::ActiveWindowFocusReason) {
    const QWidget* active = QApplication::activeWindow();
    if (QApplication::activePopupWidget() || (active && active->windowType() == Qt::Popup)) return;
    // Nor is a message box or dialog of the program that opens over the field: the
    // field did not change, and committing it again would repeat whatever the commit
    // starts (the gain warning came back for as long as the field kept the focus).
    const QWidget* modal = QApplication::activeModalWidget();
    // An edit inside the modal dialog itself still reports the loss, since the dialog is its own
    // window. With no modal window at all, as when the user switches to another program, the event
    // is raised too.
    if (modal != nullptr && modal != window()) return;
  }
  EventArgs e(EventKillFocus, this);
  FireEvent(e);
}

void SEdit::contextMenuEvent(QContextMenuEvent* event) {
  SApplication* app = SApplication::Instance();
  SMenu menu;
  // Qt's built-in context menu is the fallback when there is no application, no edit menu was
  // defined, or its XML does not load.
  if (!app || app->EditMenu().isEmpty() ||
      !menu.LoadFromXml(app->EditMenu(), QStringLiteral("editmenu"))) {
    QLineEdit::contextMenuEvent(event);
    return;
  }
  const bool hasSelection = hasSelectedText();
  // Items are enabled from the field's state before the menu opens: cut and delete need a
  // selection in a writable field, copy only a selection, and paste only a writable field. The
  // clipboard's content is not considered.
  menu.SetItemAttribute(kEditMenuCut, QStringLiteral("enable"),
                        hasSelection && !isReadOnly() ? QStringLiteral("1") : QStringLiteral("0"));
  menu.SetItemAttribute(kEditMenuCopy, QStringLiteral("enable"),
                        hasSelection ? QStringLiteral("1") : QStringLiteral("0"));
  menu.SetItemAttribute(kEditMenuPaste, QStringLiteral("enable"),
                        isReadOnly() ? QStringLiteral("0") : QStringLiteral("1"));
  menu.SetItemAttribute(kEditMenuDelete, QStringLiteral("enable"),
                        hasSelection && !isReadOnly() ? QStringLiteral("1") : QStringLiteral("0"));
  // The returned command runs on this field directly; a value that matches none of the cases
  // leaves the text as it is.
  switch (menu.TrackPopupMenu(event->globalPos(), nullptr, true)) {
    case kEditMenuCut: cut(); break;
    case kEditMenuCopy: copy(); break;
    case kEditMenuPaste: paste(); break;
    case kEditMenuDelete: del(); break;
    case kEditMenuSelectAll: selectAll(); break;
    default: break;
  }
}

void SEdit::UpdateStyle() {
  // Parsing a style sheet is the dearest part of building a field: while the layout
  // builds the edit, its attributes only mark the look as changed, and the look is
  // applied once when the element is done (OnInitFinished).
  if (IsBuilding()) {
    m_styleChanged = true;
    return;
  }
  ApplyStyle();
}

void SEdit::ApplyStyle() {
  m_styleChanged = false;
  // The application style draws the frame (Look.cpp); the palette gives the text,
  // selection and disabled colours, the field's own text colour over the uidef's.
  setPalette(FieldPalette(GetTextColor()));
  // Qt keeps two more pixels on each side inside the contents; narrow fields give them
  // to the text too.
  setTextMargins(m_textMargin == 0 ? -1 : 0, 0, m_textMargin == 0 ? -1 : 0, 0);
  update();
}

void SEdit::OnInitFinished() {
  // Still marked as being built here: apply the look directly.
  if (m_styleChanged) ApplyStyle();
}

// ---- combobox -------------------------------------------------------------------

SComboBox::SComboBox(QWidget* parent) : QComboBox(parent), SWindow(this) {
  // An editable combo box (dropDown="0") takes a typed value; the list stays what the
  // layout or the program put there.
  setInsertPolicy(QComboBox::NoInsert);
  // The wheel over a combo box the user merely scrolls past changes nothing: it takes
  // the focus by a click or Tab only, and the wheel only while it has it.
  setFocusPolicy(Qt::StrongFocus);
  // Qt emits this for program changes as well: SetCurSel, clearing a list with a selection, or
  // adding the first item to an empty list, which Qt selects by itself. Only the building state
  // keeps these from the host.
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    EventCBSelChangeArgs event(this, index);
    FireEvent(event);
  });
  UpdateStyle();
}

void SComboBox::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) {
    event->ignore();  // the window around it gets the wheel
    return;
  }
  QComboBox::wheelEvent(event);
}

bool SComboBox::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == QLatin1String("cursel")) {
    int index = 0;
    if (!ParseDecimal(value, index)) return false;
    // Items may follow the attribute in the element; the selection is kept and made
    // once they exist (OnXmlChild).
    setProperty("velmoraPendingSel", index);
    // Handles items that already exist. With cursel="2" ahead of three items, count() is still 0
    // here, so the index is only remembered and OnXmlChild selects it later. An index of -1 means
    // no selection.
    if (index >= -1 && index < count()) setCurrentIndex(index);
    return true;
  }
  if (key == QLatin1String("dropdown")) {
    bool dropDownOnly = true;
    if (!ParseFlag(value, dropDownOnly)) return false;
    setEditable(!dropDownOnly);
    return true;
  }
  const bool handled = SWindow::SetAttribute(name, value);
  if (handled && (key == QLatin1String("colortext") || key == QLatin1String("colorbkgnd"))) {
    UpdateStyle();
  }
  return handled;
}

bool SComboBox::OnXmlChild(const pugi::xml_node& child) {
  // True tells the layout builder that the element is used up. Any name other than the three known
  // ones returns false, so the builder treats it as a child window.
  if (std::strcmp(child.name(), "items") != 0) {
    // List styling elements of other toolkits carry nothing this combo box uses.
    return std::strcmp(child.name(), "liststyle") == 0 || std::strcmp(child.name(), "editstyle") == 0;
  }
  for (pugi::xml_node item : child.children("item")) {
    QString text = QString::fromUtf8(item.attribute("text").value());
    // The text attribute takes precedence over the element's body.
    if (text.isEmpty()) text = QString::fromUtf8(item.text().get());
    bool ok = false;
    const qint64 data = QString::fromUtf8(item.attribute("data").value()).toLongLong(&ok);
    // Appends in document order and marks the text for translation. Data that is missing or not a
    // decimal number becomes 0.
    InsertItem(-1, text, ok ? data : 0, true);
  }
  // The remembered index is not cleared, so a further items element applies it again to the longer
  // list: index 4 is out of range after three items but is selected once three more are added.
  const QVariant pending = property("velmoraPendingSel");
  if (pending.isValid()) {
    const int index = pending.toInt();
    if (index >= -1 && index < count()) setCurrentIndex(index);
  }
  return true;
}

int SComboBox::InsertItem(int index, const QString& text, qint64 data, bool translate) {
  // A negative index or one past the end appends, and the return value tells the caller where the
  // item really went.
  if (index < 0 || index > count()) index = count();
  QString shown = text;
  if (translate) {
    if (SApplication* app = SApplication::Instance()) shown = app->Tr(text, GetTrCtx());
  }
  // m_sources runs parallel to the combo box's items, so items must be added through this method
  // and not by Qt's insertItem alone. An empty entry marks text that must not be translated. It is
  // filled first because insertItem can change the selection and so call the host.
  m_sources.insert(index, translate ? text : QString());
  insertItem(index, shown, QVariant::fromValue(data));
  return index;
}

void SComboBox::ResetContent() {
  // The sources go together with the items to keep the two lists parallel. Clearing a list that
  // had a selection raises a selection event with index -1.
  m_sources.clear();
  clear();
}

// Accepts -1 to clear the selection. A real change reaches the host through currentIndexChanged,
// just like a choice by the user.
bool SComboBox::SetCurSel(int index) {
  if (index < -1 || index >= count()) return false;
  setCurrentIndex(index);
  return true;
}

// An index outside the list gives 0, the same as an item stored without data.
qint64 SComboBox::GetItemData(int index) const { return itemData(index).toLongLong(); }

void SComboBox::OnLanguageChanged() {
  SWindow::OnLanguageChanged();
  SApplication* app = SApplication::Instance();
  if (!app) return;
  for (int i = 0; i < count() && i < m_sources.size(); ++i) {
    // Only the item's label is replaced, so its data and the current selection survive the
    // language change.
    if (!m_sources[i].isEmpty()) setItemText(i, app->Tr(m_sources[i], GetTrCtx()));
  }
}

void SComboBox::UpdateStyle() {
  if (IsBuilding()) {  // applied once the element is built, as for edits
    m_styleChanged = true;
    return;
  }
  ApplyStyle();
}

void SComboBox::ApplyStyle() {
  m_styleChanged = false;
  setPalette(FieldPalette(GetTextColor()));
  update();
}

void SComboBox::OnInitFinished() {
  if (m_styleChanged) ApplyStyle();
}

// ---- group ----------------------------------------------------------------------

SGroup::SGroup(QWidget* parent) : QWidget(parent), SWindow(this) {
  // The larger top padding of 22 keeps children below the title line that paintEvent draws across
  // the frame's upper edge.
  LayoutParams().padding = QMargins(8, 22, 8, 8);
}

bool SGroup::SetAttribute(const QString& name, const QString& value) {
  if (IsAttr(name, "colorLine")) {
    m_line = ParseColor(value);
    update();
    return m_line.isValid();
  }
  return SWindow::SetAttribute(name, value);
}

void SGroup::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawBackground(painter, rect(), isEnabled() ? kSkinNormal : kSkinDisabled);
  const QFontMetrics fm(font());
  // The frame starts halfway down the title so that the line runs through the middle of the text.
  // With a font 16 pixels high, top is 8 and the title occupies 0 to 16.
  const int top = fm.height() / 2;
  const QColor line = m_line.isValid() ? m_line : ThemeColor("grid");
  painter.setPen(QPen(line, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, top + 0.5, -0.5, -0.5), 3, 3);
  if (!GetWindowText().isEmpty()) {
    const int textWidth = fm.horizontalAdvance(GetWindowText());
    const QRect textRect(10, 0, textWidth + 8, fm.height());
    const QColor behind = GetBkgndColor().isValid() ? GetBkgndColor()
                                                    : ThemeColor("panel");
    // Erases the piece of frame behind the title, with 4 pixels spare on each side of the text.
    // The colour has to match the surroundings, so it is the group's own background or else the
    // panel colour.
    painter.fillRect(textRect, behind);
    painter.setPen(TextColorOf(*this, isEnabled()));
    painter.drawText(textRect, Qt::AlignCenter, GetWindowText());
  }
}

// ---- tab control ----------------------------------------------------------------

bool STabPage::SetAttribute(const QString& name, const QString& value) {
  if (IsAttr(name, "title")) {
    // The title is the page's window text, so it is translated and follows language changes like
    // any other text.
    SetWindowText(value);
    return true;
  }
  return SWindowCtrl::SetAttribute(name, value);
}

void STabPage::OnTextChanged(const QString& shownText) {
  SWindowCtrl::OnTextChanged(shownText);
  // The tab control paints the page titles itself, so a changed title needs a repaint of the
  // parent, not just of the page.
  if (parentWidget()) parentWidget()->update();
}

STabCtrl::STabCtrl(QWidget* parent) : QWidget(parent), SWindow(this) {
  setFocusPolicy(Qt::StrongFocus);
}

bool STabCtrl::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == QLatin1String("cursel")) {
    int index = 0;
    if (!ParseDecimal(value, index) || index < 0) return false;
    // No upper limit is checked because the pages may not exist yet; OnInitFinished corrects the
    // index. Unlike SetCurSel, this raises no event.
    m_curSel = index;
    PlacePages();
    return true;
  }
  if (key == QLatin1String("tabheight")) {
    return ParseDecimal(value, m_tabHeight) && m_tabHeight >= 0;
  }
  if (key == QLatin1String("tabwidth")) return ParseDecimal(value, m_tabWidth) && m_tabWidth >= 0;
  return SWindow::SetAttribute(name, value);
}

void STabCtrl::OnInitFinished() {
  CollectPages();
  // Runs between collecting and placing because it needs the page count. With three pages, cursel
  // 5 falls back to 0; with no pages the selection becomes -1.
  if (m_curSel >= PageCount()) m_curSel = PageCount() > 0 ? 0 : -1;
  PlacePages();
}

// Takes the pages in the order of the Qt child list, which gives the tab order. m_pages is a
// snapshot of pointers it does not own, so it has to be collected again after pages are added or
// deleted.
void STabCtrl::CollectPages() {
  m_pages.clear();
  for (QObject* child : children()) {
    if (auto* page = dynamic_cast<STabPage*>(child)) m_pages.append(page);
  }
}

STabPage* STabCtrl::Page(int index) const {
  return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr;
}

// Adds up the widths of the tabs before this one, so painting and hit testing agree. Titles 30 and
// 50 pixels wide give tabs of 54 and 74, and the second starts at x = 54. An unknown index gives
// an empty rectangle.
QRect STabCtrl::TabRect(int index) const {
  const QFontMetrics fm(font());
  int x = 0;
  for (int i = 0; i < m_pages.size(); ++i) {
    const int w = m_tabWidth > 0 ? m_tabWidth : fm.horizontalAdvance(m_pages[i]->GetWindowText()) + 24;
    if (i == index) return {x, 0, w, m_tabHeight};
    x += w;
  }
  return {};
}

bool STabCtrl::SetCurSel(int index) {
  if (index < 0 || index >= PageCount()) return false;
  // Choosing the current tab again succeeds without an event, so the host hears only of real
  // changes.
  if (index == m_curSel) return true;
  const int previous = m_curSel;
  m_curSel = index;
  // The new page is in place before the event goes out, so a host handling it finds the page
  // already switched.
  PlacePages();
  update();
  EventTabSelChangedArgs event(this, previous, index);
  FireEvent(event);
  return true;
}

void STabCtrl::PlacePages() {
  // The height is held at zero when the control is lower than its tab strip, which avoids a
  // negative page size.
  const QRect pageRect(0, m_tabHeight, width(), std::max(0, height() - m_tabHeight));
  for (int i = 0; i < m_pages.size(); ++i) {
    m_pages[i]->setGeometry(pageRect);
    // Exactly the selected page is visible, and none when m_curSel is -1. Showing a page runs its
    // showEvent, which builds children deferred until then.
    m_pages[i]->setVisible(i == m_curSel);
  }
}

void STabCtrl::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  DrawBackground(painter, rect(), kSkinNormal);
  const QColor line = ThemeColor("grid");
  const QColor accent = ThemeColor("accent");
  for (int i = 0; i < m_pages.size(); ++i) {
    const QRect r = TabRect(i);
    painter.fillRect(r.adjusted(0, 0, -1, 0), i == m_curSel ? ThemeColor("panel")
                                                           : ThemeColor("bkgnd"));
    if (i == m_curSel) painter.fillRect(QRect(r.left(), r.bottom() - 1, r.width() - 1, 2), accent);
    painter.setPen(TextColorOf(*this, isEnabled()));
    painter.drawText(r, Qt::AlignCenter, m_pages[i]->GetWindowText());
  }
  painter.setPen(line);
  painter.drawLine(0, m_tabHeight - 1, width(), m_tabHeight - 1);
}

void STabCtrl::mousePressEvent(QMouseEvent* event) {
  for (int i = 0; i < m_pages.size(); ++i) {
    // Uses the same rectangles as paintEvent. A press with any button selects; one beside the tabs
    // goes to the base class.
    if (TabRect(i).contains(event->position().toPoint())) {
      SetCurSel(i);
      return;
    }
  }
  QWidget::mousePressEvent(event);
}

void STabCtrl::keyPressEvent(QKeyEvent* event) {
  // The arrows stop at the first and last tab without wrapping; there the key goes on to the base
  // class, so a parent may use it.
  if (event->key() == Qt::Key_Left && m_curSel > 0) {
    SetCurSel(m_curSel - 1);
  } else if (event->key() == Qt::Key_Right && m_curSel + 1 < PageCount()) {
    SetCurSel(m_curSel + 1);
  } else {
    QWidget::keyPressEvent(event);
  }
}

void STabCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlacePages();
}

// ---- slider ---------------------------------------------------------------------

SSliderBar::SSliderBar(QWidget* parent) : QSlider(Qt::Horizontal, parent), SWindow(this) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QSlider::valueChanged, this, [this](int value) {
    // SetRange and SetValue raise this flag so that changes by the program stay silent. Mouse and
    // keyboard changes pass, and m_dragging tells the host whether a drag is under way.
    if (m_silent) return;
    EventSliderPosArgs event(this, value, m_dragging);
    FireEvent(event);
  });
}

bool SSliderBar::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  int v = 0;
  if (key == QLatin1String("min")) {
    if (!ParseDecimal(value, v)) return false;
    // The other end is moved along when needed so the range never turns over. From 0 to 99,
    // min="200" gives 200 to 200 and a following max="300" gives 200 to 300, so the two attributes
    // may come in either order.
    SetRange(v, std::max(v, maximum()));
    return true;
  }
  if (key == QLatin1String("max")) {
    if (!ParseDecimal(value, v)) return false;
    SetRange(std::min(v, minimum()), v);
    return true;
  }
  if (key == QLatin1String("value")) {
    if (!ParseDecimal(value, v)) return false;
    // Qt limits the value to the range in force at this moment, so value has to come after min and
    // max: 150 set while the maximum is still 99 becomes 99.
    SetValue(v);
    return true;
  }
  if (key == QLatin1String("vertical")) {
    bool vertical = false;
    if (!ParseFlag(value, vertical)) return false;
    setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    updateGeometry();
    return true;
  }
  // Points at the member that one of the three skin attributes sets. A name missing from the pool
  // returns false and keeps the earlier skin; the pointers are borrowed from the pool, which owns
  // the skins.
  ISkinObj** slot = nullptr;
  if (key == QLatin1String("bkgndskin")) slot = &m_railSkin;
  if (key == QLatin1String("posskin")) slot = &m_posSkin;
  if (key == QLatin1String("thumbskin")) slot = &m_thumbSkin;
  if (slot) {
    SApplication* app = SApplication::Instance();
    ISkinObj* skin = app ? app->Skins().Get(value.trimmed()) : nullptr;
    if (!skin) return false;
    *slot = skin;
    update();
    return true;
  }
  return SWindow::SetAttribute(name, value);
}

void SSliderBar::SetRange(int minimum, int maximum) {
  // Narrowing the range can force the value to change and emit valueChanged, which must not look
  // like a move by the user.
  m_silent = true;
  setRange(minimum, maximum);
  m_silent = false;
}

void SSliderBar::SetValue(int v) {
  m_silent = true;
  setValue(v);
  m_silent = false;
}

// The thumb's size decides the rail's inset and the size hint as well, so these methods all ask
// here. A skin without a natural size gets the default.
QSize SSliderBar::ThumbSize() const {
  if (m_thumbSkin && !m_thumbSkin->Size().isEmpty()) return m_thumbSkin->Size();
  return IsVertical() ? QSize(18, 10) : QSize(10, 18);
}

QSize SSliderBar::sizeHint() const {
  const QSize thumb = ThumbSize();
  return IsVertical() ? QSize(thumb.width() + 4, 120) : QSize(120, thumb.height() + 4);
}

// The rail is inset by half a thumb at each end, so the thumb's centre can reach both ends without
// the thumb leaving the control. A width of 120 with a thumb of 10 gives a rail from 5 that is 110
// long.
QRect SSliderBar::RailRect() const {
  const QSize thumb = ThumbSize();
  if (IsVertical()) {
    return {width() / 2 - 2, thumb.height() / 2, 4, std::max(0, height() - thumb.height())};
  }
  return {thumb.width() / 2, height() / 2 - 2, std::max(0, width() - thumb.width()), 4};
}

QRect SSliderBar::ThumbRect() const {
  const QSize thumb = ThumbSize();
  const QRect rail = RailRect();
  // At least 1, so an empty range does not divide by zero and puts the thumb at the minimum.
  const int span = std::max(1, maximum() - minimum());
  const double fraction = static_cast<double>(value() - minimum()) / span;
  if (IsVertical()) {
    // Measured up from the bottom, so the minimum of a vertical slider is at its lower end.
    const int cy = rail.bottom() - static_cast<int>(fraction * rail.height());
    return {(width() - thumb.width()) / 2, cy - thumb.height() / 2, thumb.width(), thumb.height()};
  }
  // With the rail of 110 from 5 and a range of 0 to 100, the value 25 gives 5 + 27 = 32 as the
  // centre, and the thumb's left edge is at 27.
  const int cx = rail.left() + static_cast<int>(fraction * rail.width());
  return {cx - thumb.width() / 2, (height() - thumb.height()) / 2, thumb.width(), thumb.height()};
}

// Inverse of ThumbRect: on that same rail x = 60 gives (60 - 5) / 110 = 0.5 and so the value 50.
// Points beyond the ends are held to the minimum or maximum, and a rail without length gives the
// minimum.
int SSliderBar::ValueAt(const QPoint& point) const {
  const QRect rail = RailRect();
  double fraction = 0.0;
  if (IsVertical()) {
    fraction = rail.height() > 0 ? static_cast<double>(rail.bottom() - point.y()) / rail.height() : 0.0;
  } else {
    fraction = rail.width() > 0 ? static_cast<double>(point.x() - rail.left()) / rail.width() : 0.0;
  }
  fraction = std::clamp(fraction, 0.0, 1.0);
  return minimum() + static_cast<int>(std::lround(fraction * (maximum() - minimum())));
}

void SSliderBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawBackground(painter, rect(), isEnabled() ? kSkinNormal : kSkinDisabled);
  const int state = !isEnabled() ? kSkinDisabled : (m_dragging ? kSkinPushDown : kSkinNormal);
  const QRect rail = RailRect();
  const QRect thumb = ThumbRect();
  // The filled part runs from the minimum's end to the middle of the thumb, which hides its edge.
  QRect filled = rail;
  if (IsVertical()) {
    filled.setTop(thumb.center().y());
  } else {
    filled.setRight(thumb.center().x());
  }
  if (m_railSkin) {
    m_railSkin->Draw(painter, rail, state);
  } else {
    painter.fillRect(rail, ThemeColor("field"));
  }
  // At the minimum nothing is filled; otherwise a short stub would show between the rail's end and
  // the thumb.
  if (value() != minimum()) {
    if (m_posSkin) {
      m_posSkin->Draw(painter, filled, state);
    } else {
      painter.fillRect(filled, ThemeColor("accent"));
    }
  }
  if (m_thumbSkin) {
    m_thumbSkin->Draw(painter, thumb, state);
  } else {
    painter.setPen(ThemeColor("bkgnd"));
    painter.setBrush(hasFocus() || m_dragging ? ThemeColor("text")
                                              : ThemeColor("text_dim"));
    painter.drawRoundedRect(QRectF(thumb).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  }
}

void SSliderBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QSlider::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  // Set before the value changes, so the event from this very press is already marked as part of a
  // drag.
  m_dragging = true;
  // A press on the rail jumps straight to that point, where QSlider's own handling could move by a
  // page step. A press on the thumb changes nothing until the mouse moves.
  if (!ThumbRect().contains(event->position().toPoint())) setValue(ValueAt(event->position().toPoint()));
  update();
}

void SSliderBar::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) {
    QSlider::mouseMoveEvent(event);
    return;
  }
  // Calls Qt's setValue and not SetValue, so the host is told. Moves that round to the same value
  // emit nothing.
  setValue(ValueAt(event->position().toPoint()));
}

void SSliderBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_dragging) {
    QSlider::mouseReleaseEvent(event);
    return;
  }
  // Ending the drag raises no event of its own; the press and moves have already reported the
  // value. The repaint takes the thumb out of its pushed look.
  m_dragging = false;
  update();
}

}  // namespace velmora::ui
