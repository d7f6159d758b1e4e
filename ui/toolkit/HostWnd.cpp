/*
 * Builds a top-level window from an XML layout and then serves its controls. Create loads the
 * layout, CreateFromXml parses and checks it, and BuildFromDocument applies the root attributes,
 * builds the children and calls the init hooks. After that, control events pass through
 * OnFireEvent, sent and posted messages through event(), and key events for registered filters
 * through eventFilter. Lookups by id or name share an index that is rebuilt when the tree
 * generation changes; they fall back to walking the tree and build deferred children that mention
 * the wanted window.
 */
#include "ui/toolkit/HostWnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include <pugixml.hpp>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/LayoutBuilder.h"
#include "ui/toolkit/SLayout.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {

namespace {

// Larger sizes are typing errors in a layout, not windows.
constexpr int kMaxWindowExtent = 20000;

// Both halves must be in range before out is written: "800,600" gives 800 by 600, while "800" and
// "-1,600" fail.
bool ParseSizePair(const QString& value, QSize& out) {
  const QStringList parts = value.split(QLatin1Char(','));
  if (parts.size() != 2) return false;
  int w = 0;
  int h = 0;
  if (!ParseNonNegative(parts[0], w, kMaxWindowExtent) ||
      !ParseNonNegative(parts[1], h, kMaxWindowExtent)) {
    return false;
  }
  out = QSize(w, h);
  return true;
}

// Root attributes of other toolkits' layouts that have no meaning here.
bool IsIgnoredRootAttribute(const QString& key) {
  // SetAttribute compares with the lowercased key, so entries here must be in lower case to match.
  static const char* const kIgnored[] = {"appwnd", "translucent", "alpha", "wndtype",
                                         "sendwheel2hover", "allowspy", "margin"};
  for (const char* name : kIgnored) {
    if (key == QLatin1String(name)) return true;
  }
  return false;
}

// Visits the toolkit windows below parent in the order the lookups search them: a
// widget's children, then each child's own (not inside other top-level windows).
void VisitBelow(const QWidget* parent, const std::function<void(SWindow&)>& visit) {
  // All direct children are visited before any grandchild. UpdateIndex keeps the first window it
  // meets, so this order decides which of two equal ids or names wins, and it must stay the same
  // as in FindChild.
  const QObjectList& children = parent->children();
  for (QObject* object : children) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) continue;
    if (SWindow* sw = SWindow::FromWidget(widget)) visit(*sw);
  }
  for (QObject* object : children) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || widget->isWindow()) continue;
    VisitBelow(widget, visit);
  }
}

// With levels 0 nothing is searched, with 1 only the direct children, and a negative value sets no
// limit. A nested top-level window can itself match, but its contents are not searched.
SWindow* FindChild(const QWidget* parent, int levels,
                   const std::function<bool(const SWindow&)>& match) {
  if (levels == 0) return nullptr;
  const QObjectList& children = parent->children();
  for (QObject* object : children) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) continue;
    SWindow* sw = SWindow::FromWidget(widget);
    if (sw && match(*sw)) return sw;
  }
  for (QObject* object : children) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || widget->isWindow()) continue;
    // A negative level is passed on as -1 so that it never counts up or down to the 0 that ends
    // the search.
    if (SWindow* found = FindChild(widget, levels < 0 ? -1 : levels - 1, match)) return found;
  }
  return nullptr;
}

}  // namespace

// The fallback to Instance() is resolved once, here. A window constructed while no application
// exists keeps a null m_app, and Create then fails even if an application appears later.
SHostWnd::SHostWnd(const QString& layoutName, QWidget* parent, SApplication* app)
    : QWidget(parent, Qt::Window), SWindow(this), m_app(app ? app : SApplication::Instance()),
      m_layoutName(layoutName) {}

SHostWnd::~SHostWnd() {
  // The filter sits on qApp only while m_filters has entries, so an empty list means there is
  // nothing to take off.
  if (!m_filters.isEmpty()) qApp->removeEventFilter(this);
}

bool SHostWnd::IsClass(const QString& className) const {
  return SWindow::IsClass(className);
}

// Answers false for a malformed value and true for one that was applied or deliberately ignored.
// Names not known here go on to SWindow::SetAttribute. BuildFromDocument feeds it the attributes
// of two elements, so the same key may arrive twice and the later value wins.
bool SHostWnd::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  bool flag = false;
  if (key == QLatin1String("title")) {
    SetWindowText(value);
    return true;
  }
  if (key == QLatin1String("size")) {
    QSize size;
    if (!ParseSizePair(value, size)) return false;
    m_initialSize = size;
    resize(size);
    return true;
  }
  if (key == QLatin1String("width") || key == QLatin1String("height")) {
    int v = 0;
    if (!ParseNonNegative(value, v, kMaxWindowExtent)) return false;
    // A single dimension changes the size set so far: after size="800,600", width="500" gives 500
    // by 600. Without an earlier size the widget's current one supplies the other dimension.
    QSize size = m_initialSize.isValid() ? m_initialSize : this->size();
    if (key == QLatin1String("width")) {
      size.setWidth(v);
    } else {
      size.setHeight(v);
    }
    m_initialSize = size;
    resize(size);
    return true;
  }
  if (key == QLatin1String("minsize")) {
    QSize size;
    if (!ParseSizePair(value, size)) return false;
    setMinimumSize(size);
    return true;
  }
  if (key == QLatin1String("resizable") || key == QLatin1String("resize")) {
    if (!ParseZeroOne(value, flag)) return false;
    // Only noted here, as a size may still follow; OnInitFinished fixes the size once the
    // attributes are in.
    m_resizable = flag;
    return true;
  }
  if (key == QLatin1String("frameless") || key == QLatin1String("noframe")) {
    if (!ParseZeroOne(value, flag)) return false;
    setWindowFlag(Qt::FramelessWindowHint, flag);
    return true;
  }
  if (key == QLatin1String("toolwindow")) {
    if (!ParseZeroOne(value, flag)) return false;
    setWindowFlag(Qt::Tool, flag);
    return true;
  }
  if (key == QLatin1String("bigicon") || key == QLatin1String("smallicon")) {
    return SetIconAttribute(value, key == QLatin1String("bigicon"));
  }
  if (key == QLatin1String("topmost")) {
    if (!ParseZeroOne(value, flag)) return false;
    SetTopmost(flag);
    return true;
  }
  if (key == QLatin1String("noactivate")) {
    if (!ParseZeroOne(value, flag)) return false;
    setAttribute(Qt::WA_ShowWithoutActivating, flag);
    return true;
  }
  if (key == QLatin1String("pos") || key == QLatin1String("visible")) {
    // A top-level window is placed and shown by the program, not by its layout.
    return true;
  }
  if (IsIgnoredRootAttribute(key)) return true;
  return SWindow::SetAttribute(name, value);
}

void SHostWnd::OnTextChanged(const QString& shownText) { setWindowTitle(shownText); }

bool SHostWnd::SetIconAttribute(const QString& value, bool big) {
  // "ICON_LOGO", "ICON:ICON_LOGO" or either with ":SIZE" (pixels) at the end.
  QString ref = value.trimmed();
  int sizePx = big ? kBigIconSize : kSmallIconSize;
  // A number after the last colon is a size, other text belongs to the reference. "ICON_LOGO:32"
  // gives 32 pixels and "ICON:ICON_LOGO" as source; "ICON:ICON_LOGO" has no number at its end and
  // keeps the default size.
  const qsizetype colon = ref.lastIndexOf(QLatin1Char(':'));
  if (colon > 0) {
    bool ok = false;
    const int parsed = ref.mid(colon + 1).toInt(&ok);
    if (ok) {
      // A number outside 1 to 1024 fails the attribute instead of falling back to the default
      // size.
      if (parsed <= 0 || parsed > 1024) return false;
      sizePx = parsed;
      ref.truncate(colon);
    }
  }
  if (ref.isEmpty() || !m_app) return false;
  const QString source = ref.contains(QLatin1Char(':')) ? ref : QStringLiteral("ICON:") + ref;
  // The big and the small icon are mostly one picture: decoded once while building.
  if (source != m_iconSource || m_iconImage.isNull()) {
    m_iconImage = m_app->Resources().LoadImage(source);
    m_iconSource = source;
  }
  const QImage image = m_iconImage;
  if (image.isNull()) return false;
  // Starts from the present icon, so bigicon and smallicon add their sizes to one QIcon and the
  // second does not replace the first.
  QIcon icon = windowIcon();
  // The aspect ratio is kept, so a 100 by 50 picture at size 32 becomes 32 by 16.
  icon.addPixmap(QPixmap::fromImage(image.scaled(sizePx, sizePx, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  setWindowIcon(icon);
  return true;
}

void SHostWnd::SetTopmost(bool topmost) {
  if (IsTopmost() == topmost) return;
  Qt::WindowFlags flags = windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, topmost);
  if (QWindow* native = testAttribute(Qt::WA_WState_Created) ? windowHandle() : nullptr) {
    // A window that exists keeps its native window: the flag goes to the window system
    // in place. setWindowFlag would hide and show it again, which a window manager
    // takes for a new window, and the focus inside it would no longer move as the user
    // moves it (a typed value was then never committed).
    overrideWindowFlags(flags);
    native->setFlags(flags);
    return;
  }
  // Without a native window yet there is nothing to hide or show again, so the ordinary call will
  // do.
  setWindowFlags(flags);
}

bool SHostWnd::IsTopmost() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void SHostWnd::ShowNoActivate() {
  // The attribute is put back after show(), so this call does not change how later ones activate
  // and a layout's noactivate setting survives.
  const bool noActivate = testAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  show();
  setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
}

void SHostWnd::OnInitFinished() {
  // Runs after the children are built, when the size is final. Fixing the size sets both minimum
  // and maximum, so it also replaces a minsize from the layout.
  if (!m_resizable) setFixedSize(m_initialSize.isValid() ? m_initialSize : size());
}

bool SHostWnd::Create() {
  if (!m_app) {
    m_lastError = QStringLiteral("no toolkit application");
    ToolkitLog("SHostWnd::Create", m_lastError);
    return false;
  }
  QByteArray data;
  if (!m_app->Resources().Load(m_layoutName, data, QStringLiteral("LAYOUT"))) {
    m_lastError = QStringLiteral("layout resource %1 not found").arg(m_layoutName);
    ToolkitLog("SHostWnd::Create", m_lastError);
    return false;
  }
  return CreateFromXml(data);
}

// Can be called directly with XML that is not a resource. A failure in these checks leaves its
// reason in m_lastError and m_created false, so the call can be repeated with a corrected layout.
bool SHostWnd::CreateFromXml(const QByteArray& xml) {
  if (!m_app) {
    m_lastError = QStringLiteral("no toolkit application");
    ToolkitLog("SHostWnd::CreateFromXml", m_lastError);
    return false;
  }
  // A second build would add another set of children to the ones already there.
  if (m_created) {
    m_lastError = QStringLiteral("window %1 is built already").arg(m_layoutName);
    ToolkitLog("SHostWnd::CreateFromXml", m_lastError);
    return false;
  }
  pugi::xml_document doc;
  QString error;
  if (!SLayoutBuilder::Parse(xml, doc, error)) {
    m_lastError = QStringLiteral("layout %1: %2").arg(m_layoutName, error);
    ToolkitLog("SHostWnd::CreateFromXml", m_lastError);
    return false;
  }
  // The comparison is case-sensitive: <soui> is refused.
  if (std::strcmp(doc.document_element().name(), "SOUI") != 0) {
    m_lastError = QStringLiteral("layout %1: root element is <%2>, expected <SOUI>")
                      .arg(m_layoutName, QString::fromUtf8(doc.document_element().name()));
    ToolkitLog("SHostWnd::CreateFromXml", m_lastError);
    return false;
  }
  return BuildFromDocument(doc);
}

bool SHostWnd::BuildFromDocument(const pugi::xml_document& doc) {
  SLayoutBuilder builder(*m_app);
  const pugi::xml_node soui = doc.document_element();
  // The building state covers the attributes, the children and OnInitFinished, and ends before
  // OnInitDialog.
  SetBuilding(true);
  SLayout::Ensure(this);
  builder.ApplyAttributes(*this, soui);
  for (pugi::xml_node child : soui.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::strcmp(child.name(), "root") == 0) {
      // The attributes of <root> go to this same window after those of <SOUI>, so <root> wins
      // where both set one.
      builder.ApplyAttributes(*this, child);
      builder.BuildChildren(child, this);
    } else {
      ToolkitLog("SHostWnd::BuildFromDocument",
                 QStringLiteral("layout %1: element <%2> outside <root> ignored")
                     .arg(m_layoutName, QString::fromUtf8(child.name())));
    }
  }
  OnInitFinished();
  SetBuilding(false);
  // The decoded picture is shared only between the icon attributes of one build, so its memory is
  // released here.
  m_iconImage = QImage();
  m_iconSource.clear();
  // Set before OnInitDialog, so that a build attempted from within that hook is refused.
  m_created = true;
  // Activating the layout now gives the children their geometry before OnInitDialog runs, instead
  // of at a later layout request.
  if (layout()) layout()->activate();
  OnInitDialog();
  return true;
}

// The installed handler comes before OnEvent. When it answers true, OnEvent is not called, so a
// handler that takes the click on id 1 also keeps SHostDialog from ending with kIdOk.
bool SHostWnd::OnFireEvent(EventArgs& event) {
  if (m_handler && m_handler(event)) {
    event.handled = true;
    return true;
  }
  if (OnEvent(event)) {
    event.handled = true;
    return true;
  }
  return false;
}

bool SHostWnd::OnEvent(EventArgs& /*event*/) { return false; }

bool SHostWnd::SetTimer(int id, int milliseconds) {
  if (milliseconds < 0) return false;
  // The reference points into the map, so assigning a new timer also stores it. Each id has one
  // QTimer, owned by this window, and calling again with the same id restarts it with the new
  // interval.
  QTimer*& timer = m_timers[id];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id]() { OnTimer(id); });
  }
  timer->start(milliseconds);
  return true;
}

void SHostWnd::KillTimer(int id) {
  // The stopped timer stays in the map for the next SetTimer; an unknown id yields null and is
  // ignored.
  if (QTimer* timer = m_timers.value(id)) timer->stop();
}

bool SHostWnd::IsTimerActive(int id) const {
  QTimer* timer = m_timers.value(id);
  return timer && timer->isActive();
}

void SHostWnd::OnTimer(int /*id*/) {}

qintptr SHostWnd::SendMessage(int message, qintptr wParam, qintptr lParam) {
  // The event can live on the stack because sendEvent delivers it before returning, which is also
  // why its result can be read here.
  SMessageEvent event(message, wParam, lParam);
  QCoreApplication::sendEvent(this, &event);
  return event.result;
}

void SHostWnd::PostMessage(int message, qintptr wParam, qintptr lParam) {
  // The event queue takes ownership and deletes the event after delivery, so it must come from the
  // heap. The caller gets no result.
  QCoreApplication::postEvent(this, new SMessageEvent(message, wParam, lParam));
}

void SHostWnd::PostCommand(int commandId, int notifyCode) {
  // The id travels as wParam and the code as lParam; event() unpacks them in that order for
  // OnCommand.
  PostMessage(kMsgCommand, commandId, notifyCode);
}

void SHostWnd::SendSysCommand(SysCommand command) {
  switch (command) {
    case SysCommand::kMinimize: showMinimized(); break;
    case SysCommand::kMaximize: showMaximized(); break;
    case SysCommand::kRestore: showNormal(); break;
    // Goes through closeEvent, so OnCloseRequest can still refuse.
    case SysCommand::kClose: close(); break;
  }
}

qintptr SHostWnd::OnWindowMessage(int message, qintptr /*wParam*/, qintptr /*lParam*/,
                                  bool& handled) {
  // The language change is handled in this base version, so an override has to pass the message on
  // for the texts to follow.
  if (message == kMsgSetLanguage) {
    ApplyLanguage(this);
    handled = true;
  }
  return 0;
}

void SHostWnd::OnCommand(int /*commandId*/, int /*notifyCode*/) {}

bool SHostWnd::event(QEvent* event) {
  // The range check spares ordinary events the dynamic_cast. Commands go to OnCommand and do not
  // reach OnWindowMessage.
  if (event->type() >= QEvent::User && event->type() <= QEvent::MaxUser) {
    if (auto* message = dynamic_cast<SMessageEvent*>(event)) {
      if (message->Message() == kMsgCommand) {
        OnCommand(static_cast<int>(message->WParam()), static_cast<int>(message->LParam()));
        return true;
      }
      bool handled = false;
      message->result = OnWindowMessage(message->Message(), message->WParam(), message->LParam(), handled);
      return true;
    }
  }
  return QWidget::event(event);
}

void SHostWnd::closeEvent(QCloseEvent* event) {
  // A refusal leaves the window open. SHostDialog refuses while it runs modally and ends its loop
  // instead, after which DoModal hides it.
  if (OnCloseRequest()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void SHostWnd::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // The theme colour is only the ground for a window with neither a colour nor a skin of its own.
  if (!GetBkgndColor().isValid() && !GetSkin()) {
    painter.fillRect(rect(), ThemeColor("bkgnd"));
  }
  DrawBackground(painter, rect(), kSkinNormal);
}

bool SHostWnd::focusNextPrevChild(bool next) {
  // Tab is first offered to the controls below that manage inner fields. The first one that moves
  // the focus ends the search; otherwise Qt's own tab order applies.
  QWidget* from = focusWidget() != nullptr ? focusWidget() : this;
  for (QWidget* child : findChildren<QWidget*>()) {
    if (auto* fields = dynamic_cast<IFocusFields*>(child); fields != nullptr && fields->MoveFieldFocus(from, next)) {
      return true;
    }
  }
  return QWidget::focusNextPrevChild(next);
}

void SHostWnd::AddMessageFilter(IMessageFilter* filter) {
  // The list holds plain pointers and does not own them, so a filter must be removed before it is
  // destroyed. Null and repeated filters are ignored.
  if (!filter || m_filters.contains(filter)) return;
  if (m_filters.isEmpty()) qApp->installEventFilter(this);
  m_filters.append(filter);
}

void SHostWnd::RemoveMessageFilter(IMessageFilter* filter) {
  m_filters.removeAll(filter);
  if (m_filters.isEmpty()) qApp->removeEventFilter(this);
}

bool SHostWnd::eventFilter(QObject* watched, QEvent* event) {
  // Being installed on qApp, this sees events of the whole program, so the cheap type test comes
  // first.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  auto* target = qobject_cast<QWidget*>(watched);
  // Objects that are not widgets, such as the native QWindow, and widgets of other windows pass
  // through untouched.
  if (!target || (target != this && !isAncestorOf(target))) return false;
  // Iterates over a copy, as a filter may add or remove filters while it handles the key.
  const QList<IMessageFilter*> filters = m_filters;
  for (IMessageFilter* filter : filters) {
    if (filter->PreTranslateMessage(target, event)) return true;
  }
  return false;
}

void SHostWnd::UpdateIndex() const {
  // The index stays valid while the tree generation is unchanged, so repeated lookups cost no
  // walk.
  if (m_indexed && m_indexGeneration == SWindow::TreeGeneration()) return;
  m_byId.clear();
  m_byName.clear();
  VisitBelow(this, [this](SWindow& window) {
    // The first window met keeps the entry, which makes the index agree with FindChild on
    // duplicates. Windows without a name are left out of the name table.
    if (!m_byId.contains(window.GetID())) m_byId.insert(window.GetID(), &window);
    if (!window.GetName().isEmpty() && !m_byName.contains(window.GetName())) m_byName.insert(window.GetName(), &window);
  });
  m_indexGeneration = SWindow::TreeGeneration();
  m_indexed = true;
}

// A window moved to another parent keeps its generation: the index's answer must still
// be below this window, and not inside another top-level window on the way.
bool SHostWnd::StillBelow(const SWindow* window) const {
  const QWidget* widget = window->Widget();
  const QWidget* parent = widget->parentWidget();
  while (parent != nullptr && parent != this) {
    if (parent->isWindow()) return false;
    parent = parent->parentWidget();
  }
  // A null parent means the chain ended without meeting this window, so the entry is out of date.
  return parent == this;
}

// A window whose children were deferred is looked up with them built; a window not
// found may be among deferred children that name it, which are then built.
bool SHostWnd::BuildDeferredMentioning(const QByteArray& attribute) const {
  // Spares failed lookups the walk when no children are deferred anywhere.
  if (!SWindow::AnyDeferredChildren()) return false;
  std::vector<SWindow*> holders;
  VisitBelow(this, [&](SWindow& window) {
    if (window.HasDeferredChildren() && window.DeferredChildrenMention(attribute)) holders.push_back(&window);
  });
  // Built only after the walk has ended, since EnsureChildren changes the child lists that
  // VisitBelow iterates over.
  for (SWindow* holder : holders) holder->EnsureChildren();
  return !holders.empty();
}

SWindow* SHostWnd::FindBuilt(SWindow* found, const std::function<SWindow*()>& lookup,
                             const QByteArray& attribute) const {
  // The lookup is repeated only if something was built, as the answer could not differ otherwise.
  if (found == nullptr && BuildDeferredMentioning(attribute)) found = lookup();
  if (found != nullptr) found->EnsureChildren();
  return found;
}

SWindow* SHostWnd::FindChildByID(int id, int levels) const {
  auto lookup = [this, id, levels]() -> SWindow* {
    // The index covers the unlimited search only; a limited one has to walk, as the index does not
    // record depth.
    if (levels < 0) {
      UpdateIndex();
      SWindow* indexed = m_byId.value(id, nullptr);
      if (indexed != nullptr && StillBelow(indexed)) return indexed;
    }
    // Also reached when the indexed window has moved away, since another window with the same id
    // may still be below.
    return FindChild(this, levels, [id](const SWindow& w) { return w.GetID() == id; });
  };
  // The closing quote makes the match exact at its end: for id 12 the text is id="12", which does
  // not hit id="120".
  return FindBuilt(lookup(), lookup, QByteArrayLiteral("id=\"") + QByteArray::number(id) + '"');
}

SWindow* SHostWnd::FindChildByName(const QString& name, int levels) const {
  // Unnamed windows have an empty name, so without this check the walk would match the first of
  // them.
  if (name.isEmpty()) return nullptr;
  auto lookup = [this, &name, levels]() -> SWindow* {
    if (levels < 0) {
      UpdateIndex();
      SWindow* indexed = m_byName.value(name, nullptr);
      if (indexed != nullptr && StillBelow(indexed)) return indexed;
    }
    return FindChild(this, levels, [&name](const SWindow& w) { return w.GetName() == name; });
  };
  return FindBuilt(lookup(), lookup, QByteArrayLiteral("name=\"") + name.toUtf8() + '"');
}

void SHostWnd::ReportLookupFailure(const QString& className, const QString& key, int levels,
                                   bool byName) const {
  // levels is logged as it was passed, so a negative number stands for an unlimited search.
  if (byName) {
    ToolkitLog("SHostWnd::FindChildByName2",
               QStringLiteral("FindChildByName2 Failed, no window of class [%1] with name of [%2] "
                              "was found within [%3] levels")
                   .arg(className, key)
                   .arg(levels));
  } else {
    ToolkitLog("SHostWnd::FindChildByID2",
               QStringLiteral("FindChildByID2 Failed, no window of class [%1] with id of [%2] was "
                              "found within [%3] levels")
                   .arg(className, key)
                   .arg(levels));
  }
}

}  // namespace velmora::ui
