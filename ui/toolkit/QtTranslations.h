#pragma once
// Qt's own texts in the interface language: the file dialogs ("Look in", "File name",
// the question before a file is replaced), the standard buttons and the edit menus
// that Qt draws itself. They come from Qt's translation files (qtbase_zh_CN.qm, in
// Debian's qt6-translations-l10n), installed into the running application with the
// program's language and replaced when it switches; English needs none.

#include <QString>

#include <memory>

class QTranslator;

namespace velmora::ui {

class CQtTranslations {
 public:
  CQtTranslations();
  ~CQtTranslations();
  CQtTranslations(const CQtTranslations&) = delete;
  CQtTranslations& operator=(const CQtTranslations&) = delete;

  /// Uses Qt's translation for translator language name ("ch", "cn" or "zh...":
  /// Chinese; anything else: Qt's English). False (logged once per language) when the
  /// translation file is not installed or there is no application: Qt's texts then
  /// stay English.
  bool Use(const QString& languageName);
  /// The locale of the translation in use ("zh_CN"), empty for English.
  [[nodiscard]] const QString& Locale() const { return m_locale; }

  /// The locale whose Qt translation language name needs, empty for English.
  [[nodiscard]] static QString LocaleOf(const QString& languageName);

 private:
  void Remove();

  std::unique_ptr<QTranslator> m_pTranslator;
  QString m_locale;
  QString m_reported;  // the locale whose missing file was logged
};

}  // namespace velmora::ui
