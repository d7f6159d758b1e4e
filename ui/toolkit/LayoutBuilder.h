#pragma once
// SLayoutBuilder: turns layout XML into windows. Each element is created through the
// object factory by its tag, its attributes are applied in document order through
// SetAttribute, its child elements become child windows, and OnInitFinished runs once
// they exist. Unknown tags and attributes that a window refuses are logged and
// skipped; a document that does not parse is refused as a whole.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

namespace pugi {
class xml_node;
class xml_document;
}  // namespace pugi

namespace velmora::ui {

class SApplication;
class SWindow;

class SLayoutBuilder {
 public:
  explicit SLayoutBuilder(SApplication& app);

  /// Creates the window of element (and its subtree) as a child of parent. Null when
  /// the tag is unknown (logged); the subtree is then skipped.
  QWidget* BuildWindow(const pugi::xml_node& element, QWidget* parent);
  /// Creates the windows of element's child elements inside parent. Answers the
  /// number of windows created at this level.
  int BuildChildren(const pugi::xml_node& element, QWidget* parent);
  /// Applies the attributes of element to window in document order; logs each one
  /// the window refuses. Answers the number refused.
  int ApplyAttributes(SWindow& window, const pugi::xml_node& element);

  /// Parses a document and builds its root element as a window inside parent. Null
  /// (and error set) when the XML is broken or the root's tag unknown.
  QWidget* BuildFromXml(const QByteArray& xml, QWidget* parent, QString* error = nullptr);

  /// Parses XML; false with a message naming the position for a broken document.
  static bool Parse(const QByteArray& xml, pugi::xml_document& doc, QString& error);

  /// Builds deferred children too (deferChildren is then ignored): a deferred part
  /// is built whole, never deferred once more.
  void BuildEverything() { m_mayDefer = false; }

  /// What was reported while building (unknown tags, refused attributes, ...).
  [[nodiscard]] const QStringList& Diagnostics() const { return m_diagnostics; }

 private:
  void Report(const QString& message);
  SApplication& m_app;
  QStringList m_diagnostics;
  int m_depth = 0;
  int m_includeDepth = 0;
  int m_includeCount = 0;
  bool m_mayDefer = true;
};

}  // namespace velmora::ui
