/*
 * Keeps the toolkit's shared services (resources, widget classes, named ids, skins, translations)
 * in one application object that the rest of the program reaches through Instance. The constructor
 * registers the built-in parts; the loaders then fetch a document by reference from the resource
 * roots, parse it and apply it, returning false when a step fails. Roots therefore have to be
 * added before the loader that needs them: LoadTranslator merges only the layers known when it is
 * called.
 */
#include "ui/toolkit/Application.h"

#include "ui/toolkit/Look.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QToolTip>

#include <pugixml.hpp>

#include "ui/toolkit/Log.h"

// The toolkit's resources live in a static library: their registration must be
// pulled in explicitly, from the global namespace.
static void InitToolkitResources() { Q_INIT_RESOURCE(toolkit); }

namespace velmora::ui {

namespace {

// Points to the installed application without owning it. It is null before the first one is
// constructed and after that one is destroyed, so callers of Instance have to check it.
SApplication* g_instance = nullptr;

// load_buffer parses its own copy, so doc does not depend on data afterwards. what serves only to
// name the document in the log.
bool ParseXml(const QByteArray& data, pugi::xml_document& doc, const QString& what) {
  const pugi::xml_parse_result parsed =
      doc.load_buffer(data.constData(), static_cast<size_t>(data.size()));
  if (!parsed) {
    ToolkitLog("SApplication", QStringLiteral("%1: XML error at offset %2: %3")
                                   .arg(what)
                                   .arg(parsed.offset)
                                   .arg(QString::fromUtf8(parsed.description())));
    return false;
  }
  return true;
}

}  // namespace

// The compiled-in resources are registered before their root is added. A second application still
// fills its own tables but returns early, and it does not become the instance later, even when the
// first one is gone.
SApplication::SApplication() {
  InitToolkitResources();
  m_factory.RegisterStandardClasses();
  m_resources.AddRoot(QStringLiteral(":/res/toolkit"));
  int count = 0;
  const SNamedIdTable::Entry* entries = ProgramNamedIds(count);
  m_namedIds.Init(entries, count);
  if (g_instance) {
    ToolkitLog("SApplication::SApplication",
               QStringLiteral("a toolkit application exists already; this one is not installed"));
    return;
  }
  g_instance = this;
  m_installed = true;
  InstallLookStyle();
}

SApplication::~SApplication() {
  // Without the test, destroying a second application would clear the pointer to the first.
  if (m_installed) g_instance = nullptr;
}

SApplication* SApplication::Instance() { return g_instance; }

bool SApplication::InitUiDef(const QString& ref) {
  QByteArray data;
  if (!m_resources.Load(ref, data, QStringLiteral("uidef"))) {
    ToolkitLog("SApplication::InitUiDef", QStringLiteral("resource %1 not found").arg(ref));
    return false;
  }
  pugi::xml_document doc;
  if (!ParseXml(data, doc, ref)) return false;
  if (!m_uidef.Load(doc.document_element(), *this)) return false;
  // The cast is null without a QApplication, for instance in a console program with only a
  // QCoreApplication, where there are no widget fonts to set.
  if (m_uidef.HasDefaultFont() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QApplication::setFont(m_uidef.DefaultFont());
  }
  ApplyToolTipColours();
  InstallLookStyle();
  return true;
}

void SApplication::ApplyToolTipColours() const {
  // Qt's tooltips are light yellow by default; the uidef's tip colours give them the
  // program's dark look, once for every tooltip.
  const QColor base = m_uidef.Color(QStringLiteral("tooltip_bkgnd"));
  const QColor text = m_uidef.Color(QStringLiteral("tooltip_text"));
  // Both colours or neither: one missing entry leaves Qt's own tooltip palette, rather than new
  // text on an old background.
  if (!base.isValid() || !text.isValid() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QPalette palette = QToolTip::palette();
  // The window roles are set along with the tooltip roles, and in each colour group, so the tip
  // looks the same whichever of them a style paints with.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::ToolTipBase, base);
    palette.setColor(group, QPalette::ToolTipText, text);
    palette.setColor(group, QPalette::Window, base);
    palette.setColor(group, QPalette::WindowText, text);
  }
  QToolTip::setPalette(palette);
}

bool SApplication::LoadTranslator(const QString& name, bool setLanguage) {
  // Every resource layer may hold a document of this name (the toolkit's own texts,
  // the program's labels); they are merged, later layers winning.
  const QStringList paths = m_resources.FindAll(QStringLiteral("translator"), name);
  if (paths.isEmpty()) {
    ToolkitLog("SApplication::LoadTranslator", QStringLiteral("translator %1 not found").arg(name));
    return false;
  }
  // The parts are merged aside and installed only at the end, so a missing, broken or mismatched
  // part leaves the translator in use untouched.
  std::shared_ptr<STranslator> merged;
  for (const QString& path : paths) {
    QFile file(path);
    auto part = std::make_shared<STranslator>();
    if (!file.open(QIODevice::ReadOnly) || !part->LoadFromXml(file.readAll())) {
      ToolkitLog("SApplication::LoadTranslator",
                 QStringLiteral("translator %1 (%2): %3").arg(name, path, part->Error()));
      return false;
    }
    // The first document becomes the base and the later ones are merged into it; a part in another
    // language makes the whole load fail.
    if (!merged) {
      merged = std::move(part);
    } else if (!merged->Merge(*part)) {
      ToolkitLog("SApplication::LoadTranslator",
                 QStringLiteral("translator %1 (%2): language \"%3\" differs from \"%4\"")
                     .arg(name, path, part->Name(), merged->Name()));
      return false;
    }
  }
  if (setLanguage) {
    // The name has to be read here, before merged is moved into InstallTranslator below and left
    // empty.
    m_translator.SetLanguage(merged->Name());
    (void)m_qtTranslations.Use(merged->Name());
  }
  m_translator.InstallTranslator(std::move(merged));
  return true;
}

bool SApplication::SetMessageBoxTemplate(const QString& ref) {
  QByteArray data;
  if (!m_resources.Load(ref, data, QStringLiteral("LAYOUT"))) return false;
  pugi::xml_document doc;
  if (!ParseXml(data, doc, ref)) return false;
  const pugi::xml_node root = doc.document_element();
  // An absent minSize is refused here, when the template is set, instead of when the first message
  // box opens.
  if (std::strcmp(root.name(), "SOUI") != 0 || !root.attribute("minSize")) {
    ToolkitLog("SApplication::SetMessageBoxTemplate",
               QStringLiteral("%1 is not a message-box template (root SOUI with minSize)").arg(ref));
    return false;
  }
  // The XML text is kept, not the parsed tree, which ends with this function; a refused template
  // leaves the earlier one in place.
  m_msgBoxTemplate = data;
  return true;
}

bool SApplication::SetEditMenu(const QString& ref) {
  QByteArray data;
  if (!m_resources.Load(ref, data, QStringLiteral("SMENU"))) return false;
  pugi::xml_document doc;
  if (!ParseXml(data, doc, ref)) return false;
  // editmenu may be the root element itself or a direct child of the root. The node is only
  // tested; what is stored is the whole document.
  pugi::xml_node menu = doc.child("editmenu");
  if (!menu) menu = doc.document_element().child("editmenu");
  if (!menu) {
    ToolkitLog("SApplication::SetEditMenu", QStringLiteral("%1 has no editmenu element").arg(ref));
    return false;
  }
  m_editMenu = data;
  return true;
}

bool SApplication::OverrideSkinImage(const QString& skinName, const QString& fileRef) {
  // The cast gives null both for an unknown name and for a skin of another type, so only
  // image-list skins can be overridden.
  auto* skin = dynamic_cast<SSkinImgList*>(m_skins.Get(skinName));
  if (!skin) return false;
  const QImage image = m_resources.LoadImage(fileRef);
  // Checked before SetImage, so a file that cannot be loaded leaves the skin with its present
  // image.
  if (image.isNull()) return false;
  skin->SetImage(image);
  return true;
}

}  // namespace velmora::ui
