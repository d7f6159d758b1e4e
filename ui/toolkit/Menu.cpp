/*
 * Builds pop-up menus from XML or by single calls, shows them and hands back the chosen id.
 * Loading runs from a resource reference to bytes, to a parsed document, to the element that
 * stands for the menu, whose attributes are applied before its children become actions. Each level
 * of nesting is its own object around one QMenu; a parent owns its sub-menus and holds their menu
 * actions among its own. Every text is stored untranslated beside its action, and showing the menu
 * first renews the visible texts from those sources.
 */
#include "ui/toolkit/Menu.h"

#include <QAction>
#include <QMenu>

#include <pugixml.hpp>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/LayoutBuilder.h"
#include "ui/toolkit/Log.h"
#include "ui/toolkit/Look.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {

namespace {

// Holds an action's untranslated text. The visible text cannot serve as the source, since after
// the first showing it may already be a translation.
constexpr const char* kSourceProperty = "velmoraSource";
constexpr int kMaxMenuDepth = 16;

// Bounds for a height set by attribute: 8 and 200 are accepted, 7 and 201 refused. The default 0
// therefore cannot be set again this way.
constexpr int kMinItemHeight = 8;
constexpr int kMaxItemHeight = 200;

// The text attribute wins; without it the element's own character data is used, so <item id="7">
// Show </item> gives "Show".
QString ItemText(const pugi::xml_node& node) {
  QString text = QString::fromUtf8(node.attribute("text").value());
  if (text.isEmpty()) text = QString::fromUtf8(node.child_value());
  return text.trimmed();
}

// Appends the children of node to menu, calling itself for nested menus. A bad item or unknown
// element is logged and skipped; only nesting that is too deep makes it fail.
bool LoadItems(SMenu& menu, const pugi::xml_node& node, int depth) {
  // The top menu is depth 0, so 16 levels of sub-menus load and a 17th ends the whole load. Items
  // inserted up to then stay in the menu.
  if (depth > kMaxMenuDepth) return false;
  SApplication* app = SApplication::Instance();
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const char* tag = child.name();
    if (std::strcmp(tag, "sep") == 0 || std::strcmp(tag, "separator") == 0) {
      menu.InsertSeparator(-1);
    } else if (std::strcmp(tag, "item") == 0) {
      // An item without an id keeps 0, the value that TrackPopupMenu also answers when nothing is
      // chosen. Named ids are tried before plain numbers.
      int id = 0;
      const QString idText = QString::fromUtf8(child.attribute("id").value());
      if (!idText.isEmpty() && !(app && app->NamedIds().ParseId(idText, id))) {
        bool ok = false;
        id = idText.toInt(&ok);
        if (!ok) {
          ToolkitLog("SMenu::Load", QStringLiteral("item \"%1\": bad id \"%2\"").arg(ItemText(child), idText));
          continue;
        }
      }
      menu.InsertItem(-1, id, ItemText(child));
      // The item was just appended, so it is the last action. Going by position rather than id
      // reaches the right one even when ids repeat.
      for (pugi::xml_attribute a : child.attributes()) {
        const QString name = QString::fromUtf8(a.name());
        if (name == QLatin1String("id") || name == QLatin1String("text")) continue;
        if (!menu.SetItemAttributeByPosition(menu.ItemCount() - 1, name, QString::fromUtf8(a.value()))) {
          ToolkitLog("SMenu::Load", QStringLiteral("item %1: attribute %2 ignored").arg(id).arg(name));
        }
      }
    } else if (std::strcmp(tag, "menu") == 0) {
      SMenu* popup = menu.InsertPopup(-1, ItemText(child));
      if (!LoadItems(*popup, child, depth + 1)) return false;
    } else {
      ToolkitLog("SMenu::Load", QStringLiteral("unknown menu element <%1>").arg(QString::fromUtf8(tag)));
    }
  }
  return true;
}

}  // namespace

// Applying even the default look matters: it sets the property by which the application style
// recognises a menu it should paint.
SMenu::SMenu() : m_menu(std::make_unique<QMenu>()) { ApplyStyle(); }

void SMenu::ApplyStyle() {
  ApplyMenuLook(*m_menu, m_style);
}

// Names are matched without regard to case. A value is stored only once it has parsed and passed
// its check, so a refused one changes nothing; an accepted one also overrides the same setting in
// the sub-menus already present, at every depth.
bool SMenu::SetStyleAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == QLatin1String("itemheight")) {
    bool ok = false;
    const int height = value.trimmed().toInt(&ok);
    if (!ok || height < kMinItemHeight || height > kMaxItemHeight) return false;
    m_style.itemHeight = height;
  } else {
    QColor* target = nullptr;
    if (key == QLatin1String("colortext")) target = &m_style.text;
    else if (key == QLatin1String("colorbkgnd")) target = &m_style.bkgnd;
    else if (key == QLatin1String("colorselbkgnd")) target = &m_style.selBkgnd;
    else if (key == QLatin1String("colorborder")) target = &m_style.border;
    else if (key == QLatin1String("colordisabled")) target = &m_style.disabled;
    if (target == nullptr) return false;
    const QColor color = ParseColor(value);
    if (!color.isValid()) return false;
    *target = color;
  }
  ApplyStyle();
  for (const auto& popup : m_popups) popup->SetStyleAttribute(name, value);
  return true;
}

// Defined here because destroying the QMenu needs its complete type, which the header only
// declares.
SMenu::~SMenu() = default;

bool SMenu::LoadMenu(const QString& ref) {
  SApplication* app = SApplication::Instance();
  QByteArray data;
  if (!app || !app->Resources().Load(ref, data, QStringLiteral("SMENU"))) {
    ToolkitLog("SMenu::LoadMenu", QStringLiteral("menu resource %1 not found").arg(ref));
    return false;
  }
  return LoadFromXml(data);
}

bool SMenu::LoadFromXml(const QByteArray& xml, const QString& element) {
  pugi::xml_document doc;
  QString error;
  if (!SLayoutBuilder::Parse(xml, doc, error)) {
    ToolkitLog("SMenu::LoadFromXml", error);
    return false;
  }
  pugi::xml_node node = doc.document_element();
  // A named element may be the root or its direct child; if it is neither, node becomes null and
  // the load fails below. Without a name, a root that is not "menu" and has no such child is
  // itself taken as the menu.
  if (!element.isEmpty()) {
    const QByteArray name = element.toUtf8();
    if (std::strcmp(node.name(), name.constData()) != 0) node = node.child(name.constData());
  } else if (std::strcmp(node.name(), "menu") != 0 && node.child("menu")) {
    node = node.child("menu");
  }
  if (!node) {
    ToolkitLog("SMenu::LoadFromXml", QStringLiteral("no menu element \"%1\"").arg(element));
    return false;
  }
  return Load(node);
}

bool SMenu::Load(const pugi::xml_node& menu) {
  // Attributes come before the items because InsertPopup copies the context and the look into each
  // sub-menu as it is created.
  for (pugi::xml_attribute a : menu.attributes()) {
    const QString name = QString::fromUtf8(a.name());
    if (name == QLatin1String("trCtx")) {
      m_trCtx = QString::fromUtf8(a.value());
    } else if (!SetStyleAttribute(name, QString::fromUtf8(a.value()))) {
      ToolkitLog("SMenu::Load", QStringLiteral("menu attribute %1=\"%2\" ignored")
                                    .arg(name, QString::fromUtf8(a.value())));
    }
  }
  return LoadItems(*this, menu, 0);
}

// The QMenu is the action's parent and deletes it. A position outside the present items appends:
// with two items, 1 inserts before the second and 2 goes to the end.
QAction* SMenu::InsertItem(int position, int id, const QString& text) {
  auto* action = new QAction(text, m_menu.get());
  action->setData(id);
  action->setProperty(kSourceProperty, text);
  const QList<QAction*> actions = m_menu->actions();
  if (position >= 0 && position < actions.size()) {
    m_menu->insertAction(actions[position], action);
  } else {
    m_menu->addAction(action);
  }
  return action;
}

void SMenu::InsertSeparator(int position) {
  const QList<QAction*> actions = m_menu->actions();
  if (position >= 0 && position < actions.size()) {
    m_menu->insertSeparator(actions[position]);
  } else {
    m_menu->addSeparator();
  }
}

SMenu* SMenu::InsertPopup(int position, const QString& text) {
  auto popup = std::make_unique<SMenu>();
  popup->m_trCtx = m_trCtx;
  // The constructor has already applied the default look, so the copied one must be applied again.
  popup->m_style = m_style;
  popup->ApplyStyle();
  // This action belongs to the sub-menu's QMenu, not to the parent's, so the sub-menu has to live
  // on in m_popups for the entry to remain.
  QAction* action = popup->m_menu->menuAction();
  action->setText(text);
  action->setProperty(kSourceProperty, text);
  action->setData(0);
  const QList<QAction*> actions = m_menu->actions();
  if (position >= 0 && position < actions.size()) {
    m_menu->insertAction(actions[position], action);
  } else {
    m_menu->addAction(action);
  }
  // Kept in order of creation, which may differ from the order shown. The returned pointer stays
  // valid as the vector grows, since only the owning pointers move.
  m_popups.push_back(std::move(popup));
  return m_popups.back().get();
}

bool SMenu::ApplyItemAttribute(QAction* action, const QString& name, const QString& value) {
  if (!action) return false;
  const QString key = name.toLower();
  bool flag = false;
  if (key == QLatin1String("check")) {
    if (!ParseZeroOne(value, flag)) return false;
    // Either value makes the item checkable; "0" leaves it checkable but unchecked.
    action->setCheckable(true);
    action->setChecked(flag);
    return true;
  }
  if (key == QLatin1String("enable") || key == QLatin1String("disable")) {
    if (!ParseZeroOne(value, flag)) return false;
    // enable="0" and disable="1" both grey the item out.
    action->setEnabled(key == QLatin1String("enable") ? flag : !flag);
    return true;
  }
  if (key == QLatin1String("visible")) {
    if (!ParseZeroOne(value, flag)) return false;
    action->setVisible(flag);
    return true;
  }
  if (key == QLatin1String("text")) {
    // The source changes with the text, or the next Retranslate would bring the old wording back.
    action->setProperty(kSourceProperty, value);
    action->setText(value);
    return true;
  }
  return false;
}

bool SMenu::SetItemAttribute(int id, const QString& name, const QString& value) {
  return ApplyItemAttribute(ItemById(id), name, value);
}

bool SMenu::SetItemAttributeByPosition(int position, const QString& name, const QString& value) {
  const QList<QAction*> actions = m_menu->actions();
  if (position < 0 || position >= actions.size()) return false;
  return ApplyItemAttribute(actions[position], name, value);
}

int SMenu::ItemCount() const { return static_cast<int>(m_menu->actions().size()); }

int SMenu::ItemIdAt(int position) const {
  const QList<QAction*> actions = m_menu->actions();
  if (position < 0 || position >= actions.size()) return -1;
  if (actions[position]->isSeparator() || actions[position]->menu()) return 0;
  return actions[position]->data().toInt();
}

// This menu's items are searched before its sub-menus, so with duplicate ids the nearer one wins.
// Separators and sub-menu entries are passed over because their data also reads as 0 and would
// match a search for id 0.
QAction* SMenu::ItemById(int id) const {
  for (QAction* action : m_menu->actions()) {
    if (!action->isSeparator() && !action->menu() && action->data().toInt() == id) return action;
  }
  for (const auto& popup : m_popups) {
    if (QAction* found = popup->ItemById(id)) return found;
  }
  return nullptr;
}

bool SMenu::IsItemChecked(int id) const {
  QAction* action = ItemById(id);
  return action && action->isChecked();
}

void SMenu::Retranslate() {
  SApplication* app = SApplication::Instance();
  for (QAction* action : m_menu->actions()) {
    const QString source = action->property(kSourceProperty).toString();
    if (!source.isEmpty()) action->setText(app ? app->Tr(source, m_trCtx) : source);
  }
  for (const auto& popup : m_popups) {
    // A sub-menu without a context takes its parent's here and keeps it, so a context set after
    // the sub-menu was inserted still reaches it, but a later change does not.
    popup->m_trCtx = popup->m_trCtx.isEmpty() ? m_trCtx : popup->m_trCtx;
    popup->Retranslate();
  }
}

int SMenu::TrackPopupMenu(const QPoint& globalPos, SHostWnd* owner, bool returnCmd) {
  Retranslate();
  // Blocks until the menu closes. The chosen action may lie in a sub-menu at any depth; its id is
  // read the same way.
  QAction* chosen = m_menu->exec(globalPos);
  const int id = chosen ? chosen->data().toInt() : 0;
  if (id != 0 && !returnCmd && owner) owner->PostCommand(id, 0);
  return id;
}

}  // namespace velmora::ui
