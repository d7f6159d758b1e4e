/*
 * Creates controls and skins from their XML tags through two hashes of creator functions.
 * Registration and lookup both lower-case the tag, so "Button" and "button" reach the same
 * creator. RegisterStandardClasses fills the tables with the toolkit's own classes.
 */
#include "ui/toolkit/ObjectFactory.h"

#include "ui/toolkit/Skin.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {

void SObjectFactory::RegisterWindowClass(const QString& tag, WindowCreator creator) {
  m_windows.insert(tag.toLower(), std::move(creator));
}

void SObjectFactory::RegisterSkinClass(const QString& tag, SkinCreator creator) {
  m_skins.insert(tag.toLower(), std::move(creator));
}

QWidget* SObjectFactory::CreateWindow(const QString& tag, QWidget* parent) const {
  auto it = m_windows.constFind(tag.toLower());
  // Calling an empty std::function would throw, so an empty creator counts as an unknown tag.
  if (it == m_windows.constEnd() || !*it) return nullptr;
  return (*it)(parent);
}

std::unique_ptr<ISkinObj> SObjectFactory::CreateSkin(const QString& tag) const {
  auto it = m_skins.constFind(tag.toLower());
  if (it == m_skins.constEnd() || !*it) return nullptr;
  return (*it)();
}

bool SObjectFactory::HasWindowClass(const QString& tag) const {
  return m_windows.contains(tag.toLower());
}

bool SObjectFactory::HasSkinClass(const QString& tag) const {
  return m_skins.contains(tag.toLower());
}

QStringList SObjectFactory::WindowClasses() const {
  // QHash gives its keys in no fixed order; sorting makes the answer repeatable.
  QStringList tags = m_windows.keys();
  tags.sort();
  return tags;
}

// Each call replaces what is registered under the same tags, so a program's own version of a
// standard class must be registered afterwards.
void SObjectFactory::RegisterStandardClasses() {
  RegisterWindowClass<SWindowCtrl>();
  RegisterWindowClass<SCaption>();
  RegisterWindowClass<SStatic>();
  RegisterWindowClass<SImageWnd>();
  RegisterWindowClass<SButton>();
  RegisterWindowClass<SCheckBox>();
  RegisterWindowClass<SRadioBox>();
  RegisterWindowClass<SEdit>();
  RegisterWindowClass<SComboBox>();
  RegisterWindowClass<SGroup>();
  RegisterWindowClass<STabCtrl>();
  RegisterWindowClass<STabPage>();
  RegisterWindowClass<SSliderBar>();
  RegisterSkinClass<SSkinImgList>();
  RegisterSkinClass<SSkinColorRect>();
}

}  // namespace velmora::ui
