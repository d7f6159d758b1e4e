#include "ui/toolkit/SWindow.h"

#include <QLayout>
#include <QPainter>
#include <QStringList>
#include <QWidget>

#include <cmath>
#include <pugixml.hpp>
#include <utility>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/LayoutBuilder.h"
#include "ui/toolkit/Log.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

namespace {

bool ParseInt64(const QString& value, qint64& out) {
  bool ok = false;
  const QString v = value.trimmed();
  qint64 parsed = 0;
  if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    parsed = v.mid(2).toLongLong(&ok, 16);
  } else {
    parsed = v.toLongLong(&ok, 10);
  }
  if (ok) out = parsed;
  return ok;
}

// A text written "@string/NAME" stands for the uidef string NAME (the product title,
// the version); the string's value is what gets translated. An unknown name is shown
// as written, so the fault is visible.
QString Translate(const QString& source, const QString& context) {
  SApplication* app = SApplication::Instance();
  if (!app) return source;
  return app->Tr(ResolveStringRef(source), context);
}

// Weights are small numbers in any real layout; this leaves room for any ratio.
constexpr double kMaxWeight = 1e6;

// Style classes being applied right now, innermost last. A class whose attributes
// lead back to a class on this list is refused instead of recursing without end.
// Attributes are applied on the UI thread only.
QStringList g_stylesApplying;

void InvalidateParentLayout(QWidget* self) {
  if (QWidget* parent = self->parentWidget()) {
    if (QLayout* layout = parent->layout()) layout->invalidate();
  }
}

}  // namespace

QString ResolveStringRef(const QString& text) {
  static const QString kPrefix = QStringLiteral("@string/");
  if (!text.startsWith(kPrefix)) return text;
  SApplication* app = SApplication::Instance();
  if (!app) return text;
  const QString name = text.mid(kPrefix.size());
  if (!app->UiDef().HasString(name)) {
    ToolkitLog("ResolveStringRef", QStringLiteral("no uidef string named \"%1\"").arg(name));
    return text;
  }
  return app->UiDef().String(name);
}

SWindow::SWindow(QWidget* self) : m_self(self) { ++s_treeGeneration; }

SWindow::~SWindow() {
  ++s_treeGeneration;
  if (!m_deferred.isEmpty()) --s_deferredHolders;
}

void SWindow::SetID(int id) {
  m_id = id;
  ++s_treeGeneration;
}

void SWindow::SetName(const QString& name) {
  ++s_treeGeneration;
  m_name = name;
  // A window named in the program's id table takes that id unless the layout gave
  // it one.
  if (m_id == 0) {
    if (SApplication* app = SApplication::Instance()) {
      const int named = app->NamedIds().IdOf(name);
      if (named != 0) m_id = named;
    }
  }
}

bool SWindow::IsClass(const QString& className) const {
  return className.compare(GetClassName(), Qt::CaseInsensitive) == 0 ||
         className.compare(QLatin1String("window"), Qt::CaseInsensitive) == 0;
}

bool SWindow::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  bool flag = false;

  if (key == QLatin1String("pos")) {
    if (!m_layout.ParsePos(value)) return false;
    InvalidateParentLayout(m_self);
    return true;
  }
  if (key == QLatin1String("size")) {
    if (!m_layout.ParseSize(value)) return false;
    InvalidateParentLayout(m_self);
    return true;
  }
  if (key == QLatin1String("width") || key == QLatin1String("height")) {
    SLayoutParams probe = m_layout;
    const QString pair = key == QLatin1String("width")
                             ? value + QStringLiteral(",0")
                             : QStringLiteral("0,") + value;
    if (!probe.ParseSize(pair)) return false;
    if (key == QLatin1String("width")) {
      m_layout.width = probe.width;
    } else {
      m_layout.height = probe.height;
    }
    InvalidateParentLayout(m_self);
    return true;
  }
  if (key == QLatin1String("weight")) {
    bool ok = false;
    const double weight = value.trimmed().toDouble(&ok);
    // A row's share is weight / total weight of its pixels: not-a-number, infinite or
    // huge weights would make that share a value no pixel count holds.
    if (!ok || !std::isfinite(weight) || weight < 0.0 || weight > kMaxWeight) return false;
    m_layout.weight = weight;
    return true;
  }
  if (key == QLatin1String("margin")) return SLayoutParams::ParseMargins(value, m_layout.margin);
  if (key == QLatin1String("padding")) return SLayoutParams::ParseMargins(value, m_layout.padding);
  if (key == QLatin1String("layout")) return m_layout.ParseLayout(value);
  if (key == QLatin1String("gravity")) return m_layout.ParseGravity(value);
  if (key == QLatin1String("interval")) {
    bool ok = false;
    const int interval = value.trimmed().toInt(&ok);
    if (!ok || interval < 0) return false;
    m_layout.interval = interval;
    return true;
  }
  if (key == QLatin1String("visible") || key == QLatin1String("show")) {
    if (!ParseFlag(value, flag)) return false;
    m_self->setHidden(!flag);
    return true;
  }
  if (key == QLatin1String("enable")) {
    if (!ParseFlag(value, flag)) return false;
    m_self->setEnabled(flag);
    return true;
  }
  if (key == QLatin1String("focusable")) {
    if (!ParseFlag(value, flag)) return false;
    m_self->setFocusPolicy(flag ? Qt::StrongFocus : Qt::NoFocus);
    return true;
  }
  if (key == QLatin1String("cursor")) {
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("hand")) {
      m_self->setCursor(Qt::PointingHandCursor);
    } else if (v == QLatin1String("arrow")) {
      m_self->setCursor(Qt::ArrowCursor);
    } else {
      return false;
    }
    return true;
  }
  if (key == QLatin1String("text")) {
    SetWindowText(value);
    return true;
  }
  if (key == QLatin1String("tip")) {
    SetToolTipText(value);
    return true;
  }
  if (key == QLatin1String("trctx")) {
    // Attributes apply in document order: texts written before the context was known
    // were looked up in the wrong one, so they are translated again in this one.
    m_trCtx = value;
    OnLanguageChanged();
    return true;
  }
  if (key == QLatin1String("font")) {
    QFont font;
    if (!ParseFont(value, m_self->font(), font)) return false;
    m_self->setFont(font);
    return true;
  }
  if (key == QLatin1String("colortext")) {
    const QColor color = ParseColor(value);
    if (!color.isValid()) return false;
    SetTextColor(color);
    return true;
  }
  if (key == QLatin1String("colorbkgnd")) {
    const QColor color = ParseColor(value);
    if (!color.isValid()) return false;
    SetBkgndColor(color);
    return true;
  }
  if (key == QLatin1String("skin")) {
    SApplication* app = SApplication::Instance();
    ISkinObj* skin = app ? app->Skins().Get(value.trimmed()) : nullptr;
    if (!skin) return false;
    SetSkin(skin);
    return true;
  }
  if (key == QLatin1String("class")) {
    SApplication* app = SApplication::Instance();
    const SUiDef::AttributeList* style = app ? app->UiDef().Style(value.trimmed()) : nullptr;
    if (!style || g_stylesApplying.contains(value.trimmed())) return false;
    g_stylesApplying.append(value.trimmed());
    // The class's attributes go through the most derived setter, at the point where
    // the "class" attribute stands; later attributes of the element override them.
    for (const auto& [attrName, attrValue] : *style) {
      if (attrName.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0) continue;
      if (!SetAttribute(attrName, attrValue)) {
        ToolkitLog("SWindow::SetAttribute",
                   QStringLiteral("style class \"%1\": attribute %2=\"%3\" not applied to <%4>")
                       .arg(value, attrName, attrValue, GetClassName()));
      }
    }
    g_stylesApplying.removeLast();
    return true;
  }
  if (key == QLatin1String("data")) {
    qint64 data = 0;
    if (!ParseInt64(value, data)) return false;
    m_data = data;
    return true;
  }
  if (key == QLatin1String("id")) {
    int id = 0;
    SApplication* app = SApplication::Instance();
    if (app) {
      if (!app->NamedIds().ParseId(value, id)) return false;
    } else {
      qint64 parsed = 0;
      if (!ParseInt64(value, parsed)) return false;
      id = static_cast<int>(parsed);
    }
    SetID(id);
    return true;
  }
  if (key == QLatin1String("name")) {
    SetName(value);
    return true;
  }
  return false;
}

bool SWindow::FireEvent(EventArgs& event) {
  if (m_building) return false;
  for (QWidget* w = m_self; w; w = w->parentWidget()) {
    // A window that has finished building inside a window still being built (a radio
    // cleared by a later sibling's checked="1") raises nothing either.
    if (const SWindow* sw = FromWidget(w); sw && sw->m_building) return false;
    if (auto* host = dynamic_cast<IEventHost*>(w)) return host->OnFireEvent(event);
  }
  return false;
}

SWindow* SWindow::FromWidget(const QWidget* widget) {
  return dynamic_cast<SWindow*>(const_cast<QWidget*>(widget));
}

void SWindow::SetWindowText(const QString& sourceText) {
  m_textSource = sourceText;
  m_text = TranslatesText() ? Translate(sourceText, GetTrCtx()) : ResolveStringRef(sourceText);
  OnTextChanged(m_text);
}

void SWindow::UpdateTextFromControl(const QString& text) {
  m_textSource = text;
  m_text = text;
}

void SWindow::SetToolTipText(const QString& sourceText) {
  m_tipSource = sourceText;
  OnToolTipChanged(Translate(sourceText, GetTrCtx()));
}

QString SWindow::GetTrCtx() const {
  if (!m_trCtx.isEmpty()) return m_trCtx;
  // The search ends at the top-level window: a dialog owned by another window keeps
  // its own layout's context, not its owner's.
  if (m_self->isWindow()) return {};
  for (QWidget* w = m_self->parentWidget(); w; w = w->parentWidget()) {
    if (const SWindow* sw = FromWidget(w); sw && !sw->m_trCtx.isEmpty()) return sw->m_trCtx;
    if (w->isWindow()) break;
  }
  return {};
}

void SWindow::OnLanguageChanged() {
  if (!m_textSource.isEmpty() && TranslatesText()) {
    m_text = Translate(m_textSource, GetTrCtx());
    OnTextChanged(m_text);
  }
  if (!m_tipSource.isEmpty()) OnToolTipChanged(Translate(m_tipSource, GetTrCtx()));
}

void SWindow::SetSkin(ISkinObj* skin) {
  m_skin = skin;
  m_self->update();
}

void SWindow::SetTextColor(const QColor& color) {
  m_colorText = color;
  QPalette palette = m_self->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  palette.setColor(QPalette::ButtonText, color);
  m_self->setPalette(palette);
  m_self->update();
}

void SWindow::SetBkgndColor(const QColor& color) {
  m_colorBkgnd = color;
  m_self->update();
}

bool SWindow::SetPos(const QString& posValue) {
  if (!m_layout.ParsePos(posValue)) return false;
  InvalidateParentLayout(m_self);
  if (QWidget* parent = m_self->parentWidget()) {
    if (QLayout* layout = parent->layout()) layout->activate();
  }
  return true;
}

bool SWindow::OnXmlChild(const pugi::xml_node& /*child*/) { return false; }

void SWindow::DrawBackground(QPainter& painter, const QRect& rect, int skinState) const {
  if (m_colorBkgnd.isValid() && m_colorBkgnd.alpha() > 0) painter.fillRect(rect, m_colorBkgnd);
  if (m_skin) m_skin->Draw(painter, rect, skinState);
}

void SWindow::OnTextChanged(const QString& /*shownText*/) {
  m_self->updateGeometry();
  m_self->update();
}

void SWindow::OnToolTipChanged(const QString& shownTip) { m_self->setToolTip(shownTip); }

void ApplyLanguage(QWidget* root) {
  if (!root) return;
  if (SWindow* sw = SWindow::FromWidget(root)) sw->OnLanguageChanged();
  const QList<QWidget*> children = root->findChildren<QWidget*>();
  for (QWidget* child : children) {
    if (SWindow* sw = SWindow::FromWidget(child)) sw->OnLanguageChanged();
  }
}

void SWindow::DeferChildren(QByteArray xml) {
  if (m_deferred.isEmpty() && !xml.isEmpty()) ++s_deferredHolders;
  if (!m_deferred.isEmpty() && xml.isEmpty()) --s_deferredHolders;
  m_deferred = std::move(xml);
}

void SWindow::EnsureChildren() {
  if (m_deferred.isEmpty()) return;
  SApplication* app = SApplication::Instance();
  if (app == nullptr) return;
  const QByteArray xml = std::exchange(m_deferred, {});
  --s_deferredHolders;
  pugi::xml_document doc;
  QString error;
  if (!SLayoutBuilder::Parse(xml, doc, error)) {
    ToolkitLog("SWindow::EnsureChildren", error);
    return;
  }
  SLayoutBuilder builder(*app);
  builder.BuildEverything();
  const bool wasBuilding = std::exchange(m_building, true);
  builder.BuildChildren(doc.document_element(), m_self);
  m_building = wasBuilding;
}

}  // namespace velmora::ui
