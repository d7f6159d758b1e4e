#pragma once
// Shared fixture of the toolkit tests: a toolkit application with the toolkit's own
// resources, and a capture of the toolkit's log lines.

#include <QApplication>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>

#include "ui/toolkit/Application.h"

namespace velmora::ui::test {

/// Collects every Qt warning while it lives (the toolkit logs through qWarning).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  [[nodiscard]] const QStringList& Lines() const;
  /// True when some line contains text.
  [[nodiscard]] bool Contains(const QString& text) const;
  [[nodiscard]] QString Joined() const { return Lines().join(QLatin1Char('\n')); }

 private:
  QtMessageHandler m_previous;
};

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<SApplication> m_app;
};

/// Runs the event loop until done() is true or timeoutMs passes; answers done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 2000);

}  // namespace velmora::ui::test
