#pragma once
// SApplication: the toolkit application. It owns the object factory, the skin pool,
// the uidef (fonts, colours, strings, styles), the translator manager, the resource
// provider and the named-id table, and remembers the message-box template, the edit
// context menu and the tooltip layout name.
//
// Exactly one exists while the program's windows do; the program's application object
// owns it and tests make their own. Controls reach it through Instance(), like
// QApplication's qApp: attribute setters such as skin="..." and colorText="@name"
// run inside SetAttribute(name, value), which by contract carries no context pointer,
// so the pool must be reachable from there. Instance() is set by the constructor and
// cleared by the destructor; a second live SApplication is refused (logged, not
// installed).

#include <QByteArray>
#include <QString>

#include <memory>

#include "ui/toolkit/FileFolders.h"
#include "ui/toolkit/NamedIds.h"
#include "ui/toolkit/ObjectFactory.h"
#include "ui/toolkit/QtTranslations.h"
#include "ui/toolkit/ResProvider.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/Translator.h"
#include "ui/toolkit/UiDef.h"

namespace velmora::ui {

class SApplication {
 public:
  /// Registers the standard controls and skins and adds the toolkit's own resource
  /// root ":/res/toolkit".
  SApplication();
  ~SApplication();
  SApplication(const SApplication&) = delete;
  SApplication& operator=(const SApplication&) = delete;

  /// The live toolkit application, or null.
  [[nodiscard]] static SApplication* Instance();

  [[nodiscard]] SObjectFactory& Factory() { return m_factory; }
  [[nodiscard]] SSkinPool& Skins() { return m_skins; }
  [[nodiscard]] SUiDef& UiDef() { return m_uidef; }
  [[nodiscard]] STranslatorMgr& Translator() { return m_translator; }
  [[nodiscard]] SResProvider& Resources() { return m_resources; }
  [[nodiscard]] SNamedIdTable& NamedIds() { return m_namedIds; }
  [[nodiscard]] const CQtTranslations& QtTranslations() const { return m_qtTranslations; }
  /// Where the file dialogs' last folder is kept (not owned; null: for the run only).
  void SetFolderStore(IFolderStore* store) { m_pFolderStore = store; }
  [[nodiscard]] IFolderStore* FolderStore() const { return m_pFolderStore; }

  /// Loads the uidef from a resource ("uidef:xml_init"). False when it is missing or
  /// broken (logged).
  bool InitUiDef(const QString& ref = QStringLiteral("uidef:xml_init"));
  /// Loads translator resource name ("cn", "en") and installs it; with setLanguage the
  /// manager's current language becomes the translator's name first, and Qt's own texts
  /// (file dialogs, standard buttons) follow it. False when the resource is missing or
  /// broken (the installed translation stays); a missing Qt translation only leaves
  /// Qt's texts in English (logged).
  bool LoadTranslator(const QString& name, bool setLanguage);
  /// Takes the message-box template from layout resource ref (root "SOUI" with a
  /// "minSize" attribute). False when missing or unsuitable.
  bool SetMessageBoxTemplate(const QString& ref = QStringLiteral("LAYOUT:XML_MSGBOX"));
  [[nodiscard]] const QByteArray& MessageBoxTemplate() const { return m_msgBoxTemplate; }
  /// Takes the edit context menu from menu resource ref (its "editmenu" element).
  bool SetEditMenu(const QString& ref = QStringLiteral("SMENU:XML_EDITMENU"));
  [[nodiscard]] const QByteArray& EditMenu() const { return m_editMenu; }
  void SetToolTipLayout(const QString& ref) { m_toolTipLayout = ref; }
  [[nodiscard]] const QString& ToolTipLayout() const { return m_toolTipLayout; }

  /// Replaces the image of image skin skinName with the file ref ("file:skin/logo.png")
  /// when both exist and the file decodes. False otherwise (the built-in image stays).
  bool OverrideSkinImage(const QString& skinName, const QString& fileRef);

  /// Translation through the manager.
  [[nodiscard]] QString Tr(const QString& source, const QString& context = {}) const {
    return m_translator.Tr(source, context);
  }

 private:
  void ApplyToolTipColours() const;

  SObjectFactory m_factory;
  SSkinPool m_skins;
  SUiDef m_uidef;
  STranslatorMgr m_translator;
  SResProvider m_resources;
  SNamedIdTable m_namedIds;
  CQtTranslations m_qtTranslations;
  IFolderStore* m_pFolderStore = nullptr;
  QByteArray m_msgBoxTemplate;
  QByteArray m_editMenu;
  QString m_toolTipLayout;
  bool m_installed = false;
};

}  // namespace velmora::ui
