#pragma once
// SMenu: a pop-up menu from a menu resource ("SMENU:MENU_TRAY") or built at run time.
// Item texts are kept as written and translated each time the menu is shown, so a
// menu picks up a language change the next time it opens.

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QString>

#include "ui/toolkit/Look.h"

#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace pugi {
class xml_node;
}

namespace velmora::ui {

class SHostWnd;

/// Commands of the edit fields' context menu (resource XML_EDITMENU).
inline constexpr int kEditMenuCut = 1;
inline constexpr int kEditMenuCopy = 2;
inline constexpr int kEditMenuPaste = 3;
inline constexpr int kEditMenuDelete = 4;
inline constexpr int kEditMenuSelectAll = 5;

/// An item that one part of the program asks another to add to a pop-up it builds:
/// the text as shown (already translated: the menu keeps texts that have no
/// translation as they are), whether it can be chosen, and a separator above it.
struct SMenuItemSpec {
  int id = 0;
  QString text;
  bool enabled = true;
  bool separatorBefore = false;
};

class SMenu {
 public:
  SMenu();
  ~SMenu();
  SMenu(const SMenu&) = delete;
  SMenu& operator=(const SMenu&) = delete;

  /// Loads a menu resource; the root element (or its first "menu" child) is the menu.
  bool LoadMenu(const QString& ref);
  /// Loads from XML; with element set, that element (root or its child) is the menu.
  bool LoadFromXml(const QByteArray& xml, const QString& element = {});
  /// Loads the items of a menu element (<item id="7" text="Show" check="1"/>, <sep/>,
  /// nested <menu text="...">). Adds to what the menu holds. The element's own
  /// attributes trCtx and the look (see SetStyleAttribute) apply to the whole menu.
  bool Load(const pugi::xml_node& menu);

  /// The look of the pop-up: itemHeight (pixels, 8..200), colorText, colorBkgnd,
  /// colorSelBkgnd (the highlighted item), colorBorder, colorDisabled. False for an
  /// unknown name or a malformed value (the look stays). Sub-menus inserted later
  /// take the same look.
  bool SetStyleAttribute(const QString& name, const QString& value);
  /// Item height in pixels; 0 while the look's default applies.
  [[nodiscard]] int ItemHeight() const { return m_style.itemHeight; }

  /// Inserts an item at position (-1: append). Answers the action.
  QAction* InsertItem(int position, int id, const QString& text);
  void InsertSeparator(int position);
  /// Inserts a sub-menu at position (-1: append); the menu owns it.
  SMenu* InsertPopup(int position, const QString& text);

  /// Sets "check" (0|1), "enable" (0|1), "visible" (0|1) or "text" of the item with
  /// that id, searching sub-menus too. False when there is no such item or attribute.
  bool SetItemAttribute(int id, const QString& name, const QString& value);
  /// The same for the item at position of this menu (separators count).
  bool SetItemAttributeByPosition(int position, const QString& name, const QString& value);
  [[nodiscard]] int ItemCount() const;
  /// The id of the item at position; 0 for a separator or sub-menu, -1 out of range.
  [[nodiscard]] int ItemIdAt(int position) const;
  [[nodiscard]] QAction* ItemById(int id) const;
  [[nodiscard]] bool IsItemChecked(int id) const;

  /// Shows the menu at globalPos and waits for a choice. Answers the chosen id (0 when
  /// none). Without returnCmd, the id is also posted to owner as a command.
  int TrackPopupMenu(const QPoint& globalPos, SHostWnd* owner, bool returnCmd);

  [[nodiscard]] QMenu* Menu() const { return m_menu.get(); }
  void SetTrCtx(const QString& context) { m_trCtx = context; }

 private:
  void Retranslate();
  void ApplyStyle();
  bool ApplyItemAttribute(QAction* action, const QString& name, const QString& value);
  std::unique_ptr<QMenu> m_menu;
  QString m_trCtx;
  MenuLook m_style;
  std::vector<std::unique_ptr<SMenu>> m_popups;
};

}  // namespace velmora::ui
