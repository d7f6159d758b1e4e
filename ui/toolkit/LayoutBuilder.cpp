#include "ui/toolkit/LayoutBuilder.h"

#include <QWidget>

#include <cstring>
#include <pugixml.hpp>
#include <sstream>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Log.h"
#include "ui/toolkit/SLayout.h"
#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

namespace {

// Deeper trees than this are not a layout anyone writes; refusing them keeps a
// hostile freqstyle.xml from exhausting the stack.
constexpr int kMaxDepth = 64;
// deferChildren="1" on a window: its children are built when it is first shown or
// looked up (SWindow::EnsureChildren).
constexpr const char* kDeferChildren = "deferChildren";
// Bounds a chain of includes separately, because an include does not raise the window depth by
// itself.
constexpr int kMaxIncludeDepth = 8;
// Includes per build: a layout that includes itself several times would otherwise
// multiply its work by that count at every level.
constexpr int kMaxIncludes = 256;

QString Where(const pugi::xml_node& node) {
  // A pugixml node knows its byte offset in the source, not its line, so reports name the offset.
  return QStringLiteral("offset %1").arg(static_cast<qlonglong>(node.offset_debug()));
}

}  // namespace

SLayoutBuilder::SLayoutBuilder(SApplication& app) : m_app(app) {}

void SLayoutBuilder::Report(const QString& message) {
  m_diagnostics << message;
  ToolkitLog("SLayoutBuilder", message);
}

bool SLayoutBuilder::Parse(const QByteArray& xml, pugi::xml_document& doc, QString& error) {
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
  if (!parsed) {
    // Line number for the message: count the newlines before the error offset.
    const qsizetype offset = std::min<qsizetype>(parsed.offset, xml.size());
    const int line = static_cast<int>(xml.left(offset).count('\n')) + 1;
    error = QStringLiteral("broken layout XML at line %1 (offset %2): %3")
                .arg(line)
                .arg(static_cast<qlonglong>(parsed.offset))
                .arg(QString::fromUtf8(parsed.description()));
    return false;
  }
  if (!doc.document_element()) {
    error = QStringLiteral("layout XML has no root element");
    return false;
  }
  return true;
}

int SLayoutBuilder::ApplyAttributes(SWindow& window, const pugi::xml_node& element) {
  int refused = 0;
  for (pugi::xml_attribute attr : element.attributes()) {
    if (std::strcmp(attr.name(), kDeferChildren) == 0) continue;  // the builder's own
    const QString name = QString::fromUtf8(attr.name());
    const QString value = QString::fromUtf8(attr.value());
    if (!window.SetAttribute(name, value)) {
      ++refused;
      Report(QStringLiteral("<%1> at %2: attribute %3=\"%4\" unknown or malformed, ignored")
                 .arg(QString::fromUtf8(element.name()), Where(element), name, value));
    }
  }
  return refused;
}

QWidget* SLayoutBuilder::BuildWindow(const pugi::xml_node& element, QWidget* parent) {
  const QString tag = QString::fromUtf8(element.name());
  if (m_depth >= kMaxDepth) {
    Report(QStringLiteral("<%1> at %2: layout nested deeper than %3 levels, subtree skipped")
               .arg(tag, Where(element))
               .arg(kMaxDepth));
    return nullptr;
  }
  QWidget* widget = m_app.Factory().CreateWindow(tag, parent);
  if (!widget) {
    Report(QStringLiteral("<%1> at %2: unknown window class, element skipped").arg(tag, Where(element)));
    return nullptr;
  }
  SWindow* window = SWindow::FromWidget(widget);
  if (window) {
    window->SetBuilding(true);
    ApplyAttributes(*window, element);
  }
  const SWindow* parentWindow = SWindow::FromWidget(parent);
  if (parent && !(parentWindow && parentWindow->LaysOutChildren())) {
    if (SLayout* layout = SLayout::Ensure(parent)) layout->addWidget(widget);
  }
  if (window && m_mayDefer && element.attribute(kDeferChildren).as_bool()) {
    // Kept as written, one root around the child elements, for SWindow::EnsureChildren.
    std::ostringstream xml;
    xml << "<children>";
    for (pugi::xml_node child : element.children()) child.print(xml, "", pugi::format_raw);
    xml << "</children>";
    window->DeferChildren(QByteArray::fromStdString(xml.str()));
  } else {
    ++m_depth;
    BuildChildren(element, widget);
    --m_depth;
  }
  if (window) {
    window->OnInitFinished();
    window->SetBuilding(false);
  }
  // A window built into a parent that is already on screen (freqstyle.xml, windows made
  // at run time) is not shown by Qt with it: show it unless its layout hid it.
  if (m_depth == 0 && parent && parent->isVisible() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
    widget->show();
  }
  return widget;
}

int SLayoutBuilder::BuildChildren(const pugi::xml_node& element, QWidget* parent) {
  SWindow* parentWindow = SWindow::FromWidget(parent);
  int created = 0;
  for (pugi::xml_node child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    // The parent sees each element first and can claim it as its own data, in which case no window
    // is made. This comes before the include test, so a parent can claim that tag too.
    if (parentWindow && parentWindow->OnXmlChild(child)) continue;
    if (std::strcmp(child.name(), "include") == 0) {
      // <include src="LAYOUT:NAME"/>: the children of that layout's root (or of its
      // "root" element) are built here.
      const QString src = QString::fromUtf8(child.attribute("src").value());
      QByteArray data;
      pugi::xml_document doc;
      QString error;
      if (m_includeDepth >= kMaxIncludeDepth) {
        Report(QStringLiteral("include %1: includes nested too deep").arg(src));
      } else if (m_includeCount >= kMaxIncludes) {
        Report(QStringLiteral("include %1: more than %2 includes in one layout").arg(src).arg(kMaxIncludes));
      } else if (!m_app.Resources().Load(src, data, QStringLiteral("LAYOUT"))) {
        Report(QStringLiteral("include %1: resource not found").arg(src));
      } else if (!Parse(data, doc, error)) {
        Report(QStringLiteral("include %1: %2").arg(src, error));
      } else {
        // The nodes are handles into doc, which therefore has to stay alive until the recursive
        // call below returns.
        pugi::xml_node root = doc.document_element();
        if (pugi::xml_node inner = root.child("root")) root = inner;
        ++m_includeDepth;
        ++m_includeCount;
        // Included windows become direct children of the same parent and count as created at this
        // level: two plain children and an include bringing three give 5.
        created += BuildChildren(root, parent);
        --m_includeDepth;
      }
      continue;
    }
    if (BuildWindow(child, parent)) ++created;
  }
  // The parent's layout has new items, so its cached sizes no longer hold.
  if (parent && created > 0 && parent->layout()) parent->layout()->invalidate();
  return created;
}

QWidget* SLayoutBuilder::BuildFromXml(const QByteArray& xml, QWidget* parent, QString* error) {
  pugi::xml_document doc;
  QString message;
  if (!Parse(xml, doc, message)) {
    Report(message);
    if (error) *error = message;
    return nullptr;
  }
  QWidget* widget = BuildWindow(doc.document_element(), parent);
  // BuildWindow has only logged its failure, so the caller's error text is filled in here.
  if (!widget && error) {
    *error = QStringLiteral("root element <%1> is not a window class")
                 .arg(QString::fromUtf8(doc.document_element().name()));
  }
  return widget;
}

}  // namespace velmora::ui
