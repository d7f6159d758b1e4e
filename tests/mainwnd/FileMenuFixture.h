#pragma once
// The real main window against the emulated box with its File menu and filter file
// chooser scripted: the fixture of the tests of the window's tune commands (undo and
// redo, the A/B tunes, Verify, filter import and export).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "effect/BlockDiff.h"
#include "effect/EditJournal.h"
#include "tests/mainwnd/MainWindowFixture.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/mainwnd/FilterFileChooser.h"
#include "ui/mainwnd/FilterFileCommands.h"
#include "ui/mainwnd/MainWindowServices.h"
#include "ui/mainwnd/ReportDlg.h"
#include "ui/mainwnd/VerifyDlg.h"

namespace velmora::ui::testing {

namespace pi = param_index;

inline constexpr int kCh1 = 2;  // block channel of "CH1"

/// The File menu as the dialogs layer shows it: remembers the window's items and
/// answers the one with the id the test chose (0 when it is absent or disabled).
class CFileMenuStub final : public IMainWindowDialogs {
 public:
  int RunFileMenu(QPoint, const std::vector<SMenuItemSpec>& windowItems) override {
    shown = windowItems;
    for (const SMenuItemSpec& item : windowItems) {
      if (item.id == choose) return item.enabled ? item.id : 0;
    }
    return 0;
  }
  void RunConfigMenu(QPoint) override {}
  void RunDevicePresetDialog() override {}
  void RunDelaySettingsDialog() override {}
  void OnPasswordCommand(int) override {}

  [[nodiscard]] const SMenuItemSpec* Item(int id) const {
    for (const SMenuItemSpec& item : shown) {
      if (item.id == id) return &item;
    }
    return nullptr;
  }

  int choose = 0;
  std::vector<SMenuItemSpec> shown;
};

class CScriptedFilterChooser final : public IFilterFileChooser {
 public:
  QString ChooseFilterImportFile(QWidget*) override { return importPath; }
  std::optional<FilterExportChoice> ChooseFilterExportFile(QWidget*, const QString& proposed) override {
    proposedName = proposed;
    if (exportPath.isEmpty()) return std::nullopt;
    return FilterExportChoice{exportPath, exportFormat};
  }
  QString importPath;
  QString exportPath;
  FilterFileFormat exportFormat = FilterFileFormat::Rew;
  QString proposedName;
};

class FileMenuTest : public MainWindowTest {
 protected:
  void OpenWindow() override {
    m_window = std::make_unique<CMainDlg>(m_controller, m_manager.get(), m_tuning, nullptr, &m_menu);
    ASSERT_TRUE(m_window->Create()) << m_window->LastError().toStdString();
    m_window->ShowAtStartup(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    m_window->Handler().FilterFiles().SetChooser(&m_chooser);
    m_box->ClearRequests();
  }

  CEditJournal& Journal() { return m_window->Handler().History().Journal(); }

  /// Runs handle on the next modal dialog of type T (within two seconds); handle
  /// closes it.
  template <class T>
  void WhenDialogOpens(std::function<void(T&)> handle) {
    auto* poll = new QTimer(m_window.get());
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, handle] {
      auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        if (++*tries > 200) poll->deleteLater();
        return;
      }
      poll->deleteLater();
      handle(*dialog);
    });
    poll->start(10);
  }
  static void ClickNamed(QWidget& dialog, const char* name) {
    auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  /// Drags thumb id upwards and to the right in moves steps.
  void DragThumb(int id, int moves) {
    auto* thumb = qobject_cast<SMoveThumb*>(Widget(id));
    ASSERT_NE(thumb, nullptr);
    QPoint at(12, 12);
    QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, at);
    for (int move = 0; move < moves; ++move) {
      at += QPoint(1, -1);
      QTest::mouseMove(thumb, at);
    }
    QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, at);
  }

  void Key(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : m_window.get();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }

  QString WriteFile(const char* name, const QByteArray& text) {
    const QString path = m_dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
  }

  CFileMenuStub m_menu;
  CScriptedFilterChooser m_chooser;
  QTemporaryDir m_dir;
};

}  // namespace velmora::ui::testing
