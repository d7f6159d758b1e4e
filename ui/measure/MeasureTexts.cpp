#include "ui/measure/MeasureTexts.h"

#include <mutex>
#include <set>

#include "ui/toolkit/Application.h"

namespace velmora::ui {
namespace {

// The texts asked for, kept for the translation test; the dialog asks on the window's
// thread only, the lock is for whoever reads them.
std::mutex g_askedLock;
std::set<QString>& Asked() {
  static std::set<QString> asked;
  return asked;
}

}  // namespace

QString MeasureTr(const char* source) {
  const QString text = QString::fromUtf8(source);
  {
    const std::lock_guard<std::mutex> lock(g_askedLock);
    Asked().insert(text);
  }
  const SApplication* app = SApplication::Instance();
  return app != nullptr ? app->Tr(text, QStringLiteral("measure")) : text;
}

QStringList MeasureTextsAsked() {
  const std::lock_guard<std::mutex> lock(g_askedLock);
  return QStringList(Asked().begin(), Asked().end());
}

}  // namespace velmora::ui
