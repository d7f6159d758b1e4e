#pragma once
// Translations: a "language" document (contexts of source/translation messages) and
// the manager that holds the installed translators and the current language.

#include <QHash>
#include <QString>
#include <QVector>

#include <memory>

namespace pugi {
class xml_node;
}

namespace velmora::ui {

class STranslator {
 public:
  /// Reads a "language" element. False (with Error()) when the element is not a
  /// "language" element or has no name; malformed messages are skipped.
  bool Load(const pugi::xml_node& language);
  /// Parses a whole translation document from bytes.
  bool LoadFromXml(const QByteArray& xml);
  /// Adds the messages of another translator of the same language; its messages win
  /// over ones with the same context and source. False when the names differ.
  bool Merge(const STranslator& other);

  [[nodiscard]] const QString& Name() const { return m_name; }
  [[nodiscard]] const QString& Guid() const { return m_guid; }
  [[nodiscard]] const QString& Error() const { return m_error; }
  [[nodiscard]] int MessageCount() const;

  /// Looks the source text up in the context; false when it has no translation there.
  bool Tr(const QString& source, const QString& context, QString& out) const;

 private:
  QString m_name;
  QString m_guid;
  QString m_error;
  QHash<QString, QHash<QString, QString>> m_contexts;  // context -> source -> translation
};

class STranslatorMgr {
 public:
  /// Installs the translator, replacing one of the same name.
  void InstallTranslator(std::shared_ptr<STranslator> translator);
  void UninstallTranslator(const QString& name);
  /// Sets the current language and drops translators of other languages. With no
  /// language set, every installed translator is used (newest first).
  void SetLanguage(const QString& name);
  [[nodiscard]] const QString& Language() const { return m_language; }
  [[nodiscard]] int TranslatorCount() const { return static_cast<int>(m_translators.size()); }

  /// The translation of source in context; when the context has none, in the unnamed
  /// context; otherwise source as written.
  [[nodiscard]] QString Tr(const QString& source, const QString& context = {}) const;

 private:
  QString m_language;
  QVector<std::shared_ptr<STranslator>> m_translators;
};

}  // namespace velmora::ui
