/*
 * Keeps at most one Qt translator installed, chosen by the interface language. Use maps the
 * language name to a locale, takes out the previous translator through Remove, then loads and
 * installs the next; m_locale stays empty unless that succeeds.
 */
#include "ui/toolkit/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "ui/toolkit/Log.h"

namespace velmora::ui {

CQtTranslations::CQtTranslations() = default;

CQtTranslations::~CQtTranslations() { Remove(); }

QString CQtTranslations::LocaleOf(const QString& languageName) {
  const QString name = languageName.toLower();
  if (name == QLatin1String("ch") || name == QLatin1String("cn") || name.startsWith(QLatin1String("zh"))) {
    return QStringLiteral("zh_CN");
  }
  return {};
}

void CQtTranslations::Remove() {
  // The application may already be gone when the destructor gets here; the translator is then just
  // deleted.
  if (m_pTranslator && QCoreApplication::instance() != nullptr) {
    QCoreApplication::removeTranslator(m_pTranslator.get());
  }
  m_pTranslator.reset();
  m_locale.clear();
}

bool CQtTranslations::Use(const QString& languageName) {
  const QString locale = LocaleOf(languageName);
  // English has an empty locale and needs no translator. After a failed load m_locale is empty, so
  // asking for Chinese again retries the file.
  if (locale == m_locale && (locale.isEmpty() || m_pTranslator)) return true;
  Remove();
  if (locale.isEmpty()) return true;
  if (QCoreApplication::instance() == nullptr) return false;
  auto translator = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QStringLiteral("qtbase_") + locale, folder)) {
    if (m_reported != locale) {
      m_reported = locale;
      ToolkitLog("CQtTranslations::Use", QStringLiteral("Qt's texts for %1 (qtbase_%1.qm in %2) are not installed: "
                                                        "file dialogs and standard buttons stay in English")
                                             .arg(locale, folder));
    }
    return false;
  }
  // Installing sends every widget a language change: an open file dialog follows.
  QCoreApplication::installTranslator(translator.get());
  // installTranslator takes no ownership, so the member must keep the object alive until Remove.
  m_pTranslator = std::move(translator);
  m_locale = locale;
  return true;
}

}  // namespace velmora::ui
