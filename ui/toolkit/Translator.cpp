/*
 * Turns a "language" XML element into a two-level hash, context name first and source text second,
 * and answers text lookups from it. LoadFromXml parses raw bytes and hands the element to Load;
 * Merge lays another translator's messages over the ones held. The manager keeps a list with the
 * newest translator in front, asks them in that order, and hands back the source text when none
 * has an answer.
 */
#include "ui/toolkit/Translator.h"

#include <pugixml.hpp>

namespace velmora::ui {

namespace {

// A message's source and translation may be child elements (the usual form) or
// attributes of the message element.
QString Part(const pugi::xml_node& message, const char* name) {
  if (pugi::xml_node child = message.child(name)) return QString::fromUtf8(child.text().get());
  return QString::fromUtf8(message.attribute(name).value());
}

}  // namespace

// Old content is dropped before the checks, so a failed Load leaves no messages from an earlier
// one.
bool STranslator::Load(const pugi::xml_node& language) {
  m_contexts.clear();
  m_name.clear();
  m_guid.clear();
  m_error.clear();
  if (!language || std::strcmp(language.name(), "language") != 0) {
    m_error = QStringLiteral("not a \"language\" element");
    return false;
  }
  m_name = QString::fromUtf8(language.attribute("name").value());
  m_guid = QString::fromUtf8(language.attribute("guid").value());
  if (m_name.isEmpty()) {
    m_error = QStringLiteral("the \"language\" element has no name");
    return false;
  }
  for (pugi::xml_node context : language.children("context")) {
    const QString contextName = QString::fromUtf8(context.attribute("name").value());
    // The lookup creates the context or reuses it, so two "context" elements of the same name
    // share one table. A context without a name lands under the empty key, which
    // STranslatorMgr::Tr uses as its fallback.
    QHash<QString, QString>& messages = m_contexts[contextName];
    for (pugi::xml_node message : context.children("message")) {
      const QString source = Part(message, "source");
      if (source.isEmpty()) continue;
      // A source repeated within a context keeps its last translation. A missing translation is
      // stored as an empty string: MessageCount counts it, but Tr answers false for it.
      messages.insert(source, Part(message, "translation"));
    }
  }
  return true;
}

bool STranslator::LoadFromXml(const QByteArray& xml) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
  if (!parsed) {
    m_contexts.clear();
    m_name.clear();
    m_error = QStringLiteral("XML error at offset %1: %2")
                  .arg(parsed.offset)
                  .arg(QString::fromUtf8(parsed.description()));
    return false;
  }
  return Load(doc.child("language"));
}

bool STranslator::Merge(const STranslator& other) {
  if (other.m_name != m_name) return false;
  for (auto ctx = other.m_contexts.constBegin(); ctx != other.m_contexts.constEnd(); ++ctx) {
    QHash<QString, QString>& messages = m_contexts[ctx.key()];
    for (auto msg = ctx->constBegin(); msg != ctx->constEnd(); ++msg) messages.insert(msg.key(), msg.value());
  }
  return true;
}

int STranslator::MessageCount() const {
  int count = 0;
  for (const auto& messages : m_contexts) count += static_cast<int>(messages.size());
  return count;
}

// out is written only when the answer is true.
bool STranslator::Tr(const QString& source, const QString& context, QString& out) const {
  auto ctx = m_contexts.constFind(context);
  if (ctx == m_contexts.constEnd()) return false;
  auto msg = ctx->constFind(source);
  // An empty translation is an unfinished entry: the source stays.
  if (msg == ctx->constEnd() || msg->isEmpty()) return false;
  out = *msg;
  return true;
}

void STranslatorMgr::InstallTranslator(std::shared_ptr<STranslator> translator) {
  if (!translator) return;
  UninstallTranslator(translator->Name());
  m_translators.prepend(std::move(translator));
}

void STranslatorMgr::UninstallTranslator(const QString& name) {
  m_translators.removeIf([&](const std::shared_ptr<STranslator>& t) { return t->Name() == name; });
}

// Dropped translators are not kept aside: going back to an earlier language needs
// InstallTranslator again.
void STranslatorMgr::SetLanguage(const QString& name) {
  m_language = name;
  m_translators.removeIf([&](const std::shared_ptr<STranslator>& t) { return t->Name() != name; });
}

QString STranslatorMgr::Tr(const QString& source, const QString& context) const {
  if (source.isEmpty()) return source;
  QString out;
  // Both contexts of one translator are tried before the next translator. With A newer than B and
  // context "dlg", the order is A "dlg", A unnamed, B "dlg", B unnamed, so A's unnamed entry wins
  // over B's "dlg" entry.
  for (const auto& translator : m_translators) {
    if (!m_language.isEmpty() && translator->Name() != m_language) continue;
    if (translator->Tr(source, context, out)) return out;
    if (!context.isEmpty() && translator->Tr(source, QString(), out)) return out;
  }
  return source;
}

}  // namespace velmora::ui
