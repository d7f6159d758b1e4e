/*
 * Collects Qt's log lines, runs a toolkit application around each test and pumps events until a
 * condition holds. The lines sit in one global list, because a Qt message handler is a plain
 * function without user data, so two LogCapture objects must not overlap.
 */
#include "ToolkitTestSupport.h"

#include <QDeadlineTimer>
#include <QWidget>
#include <QThread>

namespace velmora::ui::test {

namespace {

QStringList* g_lines = nullptr;

void Capture(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
  if (g_lines && type != QtDebugMsg) g_lines->append(message);
}

}  // namespace

LogCapture::LogCapture() {
  delete g_lines;
  g_lines = new QStringList;
  m_previous = qInstallMessageHandler(Capture);
}

LogCapture::~LogCapture() {
  qInstallMessageHandler(m_previous);
  delete g_lines;
  g_lines = nullptr;
}

const QStringList& LogCapture::Lines() const { return *g_lines; }

bool LogCapture::Contains(const QString& text) const {
  for (const QString& line : *g_lines) {
    if (line.contains(text)) return true;
  }
  return false;
}

void ToolkitTest::SetUp() {
  m_app = std::make_unique<SApplication>();
  ASSERT_EQ(SApplication::Instance(), m_app.get());
  ASSERT_TRUE(m_app->InitUiDef());
}

void ToolkitTest::TearDown() {
  // Windows of a test are gone before the application they used.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->testAttribute(Qt::WA_DeleteOnClose)) w->close();
  }
  m_app.reset();
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // timeout of 0.
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace velmora::ui::test
