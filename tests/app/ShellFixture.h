#pragma once
// The shell around a stand-in main window: the toolkit set up as the program does it
// (its resources, translators, uidefs), a single-instance lock in a temporary folder,
// the tray and the shell with a scripted exit question.

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "StandInWindow.h"
#include "app/AppShell.h"
#include "app/DesktopIntegration.h"
#include "app/SingleInstance.h"
#include "app/VelmoraApp.h"

namespace velmora::test {

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toLocal8Bit());
    const AppPaths paths =
        AppPaths::Compute(m_dir.filePath("bin/velmora").toStdString(), m_dir.filePath("data").toStdString());
    m_app = std::make_unique<app::CVelmoraApp>(m_windows, paths);
    ASSERT_TRUE(m_app->InitToolkit());
    AddStandInResources();
    m_instance = std::make_unique<app::CSingleInstance>(m_dir.path());
    ASSERT_TRUE(m_instance->Acquire());
    m_desktop = std::make_unique<app::CDesktopIntegration>(*m_app->Toolkit(), app::CAutorun(kProgram));
    m_shell = std::make_unique<app::CAppShell>(*m_app->Toolkit(), m_app->Settings(), m_app->Controller(),
                                               *m_instance, *m_desktop);
    m_shell->SetQuestion([this](QWidget*, const QString& text, const QString& caption, int type) {
      m_questions.push_back({text, caption, type});
      return m_answer;
    });
    m_window = std::make_unique<CStandInMainWnd>(m_shell.get());
    ASSERT_TRUE(m_window->Create());
    m_shell->SetMainWindow(m_window.get());
    m_desktop->Attach(m_window.get());
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
  }
  void TearDown() override {
    m_window.reset();
    m_shell.reset();
    m_desktop.reset();
    m_instance.reset();
    m_app.reset();
    // The exit path queues the end of the event loop; no loop runs here, so the
    // request must not linger into a later test's modal loop.
    QCoreApplication::processEvents();
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
  }

  struct Question {
    QString text;
    QString caption;
    int type;
  };
  static constexpr const char* kProgram = "/opt/velmora/velmora";

  QTemporaryDir m_dir;
  QByteArray m_oldConfig;
  CStandInWindows m_windows;
  std::unique_ptr<app::CVelmoraApp> m_app;
  std::unique_ptr<app::CSingleInstance> m_instance;
  std::unique_ptr<app::CDesktopIntegration> m_desktop;
  std::unique_ptr<app::CAppShell> m_shell;
  std::unique_ptr<CStandInMainWnd> m_window;
  std::vector<Question> m_questions;
  int m_answer = ui::kIdNo;
};

}  // namespace velmora::test
