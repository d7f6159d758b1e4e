// Fuzz target: the translation-document reader, then look-ups through the manager.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ui/toolkit/Translator.h"

// Feeds the input to the translation reader and, if it loads, looks up fixed texts before and
// after a language is selected. The results are discarded, so only a crash, hang or sanitizer
// report fails a run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  auto translator = std::make_shared<velmora::ui::STranslator>();
  if (!translator->LoadFromXml(xml)) return 0;
  velmora::ui::STranslatorMgr manager;
  manager.InstallTranslator(translator);
  static const char* const kProbes[] = {"Prompt", "Device not connected", "是否退出程序？", ""};
  for (const char* probe : kProbes) {
    (void)manager.Tr(QString::fromUtf8(probe));
    (void)manager.Tr(QString::fromUtf8(probe), QStringLiteral("messagebox"));
  }
  // The loop above ran before any SetLanguage call; this look-up follows one.
  manager.SetLanguage(translator->Name());
  (void)manager.Tr(QStringLiteral("Prompt"), QStringLiteral("mainWindow"));
  return 0;
}
