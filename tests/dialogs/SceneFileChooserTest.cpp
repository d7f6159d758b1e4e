// The Qt file dialogs behind scene import and export, answered as a user answers them:
// the filter, the proposed file name, the .ziv suffix and the folder remembered for the
// next dialog.

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "settings/SettingsStore.h"
#include "ui/dialogs/SceneFileChooser.h"
#include "ui/dialogs/SettingsFolderStore.h"
#include "ui/toolkit/Application.h"

namespace velmora::ui::test {
namespace {

// Drives the chooser through real Qt file dialogs: a test queues an answer on m_driver first, then
// calls ChooseExportFile or ChooseImportFiles, which opens the dialog that the answer acts on. The
// order matters because the call returns only once its dialog is closed. Each answer first copies
// what the dialog offered into m_offered, then accepts or rejects, so a test can check both the
// proposal and the result. Files and folders live under m_dir, and the remembered folder is
// checked both within one chooser and across two settings objects that read the same file.
class SceneFileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_app = std::make_unique<SApplication>();
  }
  // Answers the next file dialog: records what it offers, then accepts typed (or
  // cancels with an empty text).
  void AnswerFileDialog(const QString& typed) {
    m_driver.InModal([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
                     [this, typed](QWidget* w) {
                       auto* dialog = static_cast<QFileDialog*>(w);
                       m_offered.directory = dialog->directory().absolutePath();
                       m_offered.filter = dialog->selectedNameFilter();
                       // value(0) gives an empty string when nothing is preselected, where
                       // indexing an empty list would not be allowed.
                       m_offered.selected = dialog->selectedFiles().value(0);
                       m_offered.multiple = dialog->fileMode() == QFileDialog::ExistingFiles;
                       // The offer is recorded before this branch, so a cancelled dialog can be
                       // checked too.
                       if (typed.isEmpty()) {
                         dialog->reject();
                         return;
                       }
                       // Typed into the name field as a user types a path.
                       auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                       // The name field is found by its object name in Qt's widget dialog; a
                       // platform dialog has no such child and would give null here.
                       ASSERT_NE(name, nullptr) << "not Qt's own file dialog";
                       name->setText(typed);
                       // accept is protected in QFileDialog but public in QDialog, so the call
                       // goes through the base type and still reaches the override.
                       static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the name
                     });
  }
  // Holds only the latest dialog's offer: the next answer overwrites it, so check it before
  // opening another dialog.
  struct Offered {
    QString directory;
    QString filter;
    QString selected;
    bool multiple = false;
  };
  // Members are destroyed in reverse order: the driver goes before the application, and the
  // temporary folder goes last.
  QTemporaryDir m_dir;
  std::unique_ptr<SApplication> m_app;
  CModalDriver m_driver;
  Offered m_offered;
};

TEST_F(SceneFileChooserTest, ExportProposesTheSceneNameAddsTheSuffixAndRemembersTheFolder) {
  CQtSceneFileChooser chooser;
  AnswerFileDialog(m_dir.filePath(QStringLiteral("front stage")));
  const std::string path = chooser.ChooseExportFile(nullptr, QStringLiteral("Car/A: tuned"));
  EXPECT_TRUE(m_driver.Done());
  // The slash and the colon each become an underscore while the space stays, so "Car/A: tuned" is
  // proposed as "Car_A_ tuned.ziv".
  EXPECT_EQ(QFileInfo(m_offered.selected).fileName(), QStringLiteral("Car_A_ tuned.ziv"));
  EXPECT_EQ(m_offered.filter, QStringLiteral("Car audio effect file (*.ziv)"));
  // "front stage" was typed without a suffix, and the returned path ends in "front stage.ziv".
  EXPECT_EQ(path, m_dir.filePath(QStringLiteral("front stage.ziv")).toStdString());
  EXPECT_EQ(chooser.LastFolder(), QDir(m_dir.path()).absolutePath());

  // The next dialog opens there; cancelling answers nothing and keeps the folder.
  AnswerFileDialog(QString());
  EXPECT_TRUE(chooser.ChooseImportFiles(nullptr, 1).empty());
  EXPECT_EQ(m_offered.directory, QDir(m_dir.path()).absolutePath());
  EXPECT_TRUE(m_offered.multiple) << "import takes several files";
  EXPECT_EQ(chooser.LastFolder(), QDir(m_dir.path()).absolutePath());
}

TEST_F(SceneFileChooserTest, DialogsStartInTheDocumentsFolderThenWhereTheUserLastChoseAcrossRuns) {
  // A home with a documents folder, and the program started in its own folder (which
  // an installed program cannot write).
  const QString home = m_dir.filePath(QStringLiteral("home"));
  const QString documents = home + QStringLiteral("/Documents");
  const QString program = m_dir.filePath(QStringLiteral("usr-lib-velmora"));
  const QString chosen = m_dir.filePath(QStringLiteral("scenes"));
  ASSERT_TRUE(QDir().mkpath(documents) && QDir().mkpath(program) && QDir().mkpath(chosen));
  const QByteArray oldHome = qgetenv("HOME");
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  const QString oldCurrent = QDir::currentPath();
  // On Linux, Qt derives the documents folder from HOME and from the user-dirs file under
  // XDG_CONFIG_HOME. The new home has no such file, so the folder is home/Documents whatever the
  // machine's own setup is.
  qputenv("HOME", home.toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
  // The working folder differs from Documents, so a dialog that simply opened in the current
  // folder would fail the directory checks below.
  QDir::setCurrent(program);
  // The destructor puts the environment and working folder back even when a failed ASSERT returns
  // early, so later tests in the same process are not affected.
  struct Restore {
    QByteArray home, config;
    QString current;
    ~Restore() {
      qputenv("HOME", home);
      qputenv("XDG_CONFIG_HOME", config);
      QDir::setCurrent(current);
    }
  } restore{oldHome, oldConfig, oldCurrent};
  const std::string settingsPath = m_dir.filePath(QStringLiteral("config_4x6_31.ini")).toStdString();

  {
    CSettingsStore settings(settingsPath);
    settings.Load();
    CSettingsFolderStore folders(settings);
    m_app->SetFolderStore(&folders);
    CQtSceneFileChooser chooser;
    // front.ziv does not exist yet, so no question about replacing it comes up and one queued
    // answer is enough.
    AnswerFileDialog(chosen + QStringLiteral("/front.ziv"));
    EXPECT_FALSE(chooser.ChooseExportFile(nullptr, QStringLiteral("front")).empty());
    EXPECT_EQ(m_offered.directory, QDir(documents).absolutePath()) << "the first export starts in Documents";
    // The application outlives this block and holds a pointer to the local store, so it is cleared
    // before folders is destroyed.
    m_app->SetFolderStore(nullptr);
  }
  {
    // The next run: the folder comes from the settings file.
    CSettingsStore settings(settingsPath);
    // Nothing is carried over in memory from the first block: settings, store and chooser are all
    // new, and only the file at settingsPath links the two runs.
    settings.Load();
    CSettingsFolderStore folders(settings);
    m_app->SetFolderStore(&folders);
    CQtSceneFileChooser chooser;
    AnswerFileDialog(QString());
    EXPECT_TRUE(chooser.ChooseImportFiles(nullptr, 1).empty());
    EXPECT_EQ(m_offered.directory, QDir(chosen).absolutePath());

    // A folder that is gone: Documents again.
    ASSERT_TRUE(QDir(chosen).removeRecursively());
    AnswerFileDialog(QString());
    EXPECT_TRUE(chooser.ChooseImportFiles(nullptr, 1).empty());
    EXPECT_EQ(m_offered.directory, QDir(documents).absolutePath());
    m_app->SetFolderStore(nullptr);
  }
  EXPECT_TRUE(m_driver.Done());
}

TEST_F(SceneFileChooserTest, ExportAsksBeforeReplacingAFile) {
  const QString existing = m_dir.filePath(QStringLiteral("old.ziv"));
  {
    QFile f(existing);
    // Opening for writing creates an empty file; its existence alone brings up the question.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  CQtSceneFileChooser chooser;
  AnswerFileDialog(existing);
  QString question;
  // The question appears inside the file dialog's accept, before ChooseExportFile returns, so this
  // second answer must be queued beforehand along with the first.
  m_driver.InModal([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }, [&](QWidget* w) {
    auto* box = static_cast<QMessageBox*>(w);
    question = box->text();
    box->button(QMessageBox::Yes)->click();
  });
  // The path already ends in .ziv and comes back unchanged, with no second suffix.
  EXPECT_EQ(chooser.ChooseExportFile(nullptr, QStringLiteral("old")), existing.toStdString());
  EXPECT_TRUE(m_driver.Done());
  EXPECT_TRUE(question.contains(QStringLiteral("old.ziv"))) << question.toStdString();
}

TEST_F(SceneFileChooserTest, ImportAnswersTheChosenFile) {
  const QString file = m_dir.filePath(QStringLiteral("a.ziv"));
  {
    QFile f(file);
    // Import uses the existing-files mode, in which Qt refuses a name that is not on disk, so the
    // file is created first.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  CQtSceneFileChooser chooser;
  AnswerFileDialog(file);
  const std::vector<std::string> paths = chooser.ChooseImportFiles(nullptr, 1);
  EXPECT_EQ(paths, std::vector<std::string>{file.toStdString()});
  EXPECT_EQ(chooser.LastFolder(), QDir(m_dir.path()).absolutePath());
}

TEST_F(SceneFileChooserTest, TheFileDialogSpeaksChineseWithTheInterfaceAndSwitchesWhileOpen) {
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm"))) {
    GTEST_SKIP() << "Qt's Chinese texts are not installed (Debian package qt6-translations-l10n; scripts/setup)";
  }
  struct Shown {
    QString lookIn;
    QString fileName;
    QString accept;
  };
  // Returns copies of the texts, which stay valid after the dialog is gone. A missing label or
  // button gives an empty string, so the comparisons at the end fail instead of a null pointer
  // being used.
  const auto read = [](QFileDialog* dialog) {
    const auto* lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
    const auto* fileName = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    const auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return Shown{lookIn ? lookIn->text() : QString(), fileName ? fileName->text() : QString(),
                 buttons && !buttons->buttons().isEmpty() ? buttons->buttons().front()->text() : QString()};
  };
  Shown chinese;
  Shown english;
  ASSERT_TRUE(m_app->LoadTranslator(QStringLiteral("cn"), true));
  m_driver.InModal([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; }, [&](QWidget* w) {
    auto* dialog = static_cast<QFileDialog*>(w);
    chinese = read(dialog);
    // The language switched while the dialog is open.
    ASSERT_TRUE(m_app->LoadTranslator(QStringLiteral("en"), true));
    // Waits until the label differs from the Chinese text read before; reading at once could still
    // return the old language.
    WaitFor([&] { return read(dialog).lookIn != chinese.lookIn; }, 1000);  // the language change is posted
    english = read(dialog);
    dialog->reject();
  });
  // Rejecting the dialog ends the export with an empty path, so the test writes no file.
  EXPECT_TRUE(CQtSceneFileChooser().ChooseExportFile(nullptr, QStringLiteral("a")).empty());
  EXPECT_TRUE(m_driver.Done());
  EXPECT_EQ(chinese.lookIn.toStdString(), "查找范围：");
  EXPECT_EQ(chinese.fileName.toStdString(), "文件名称(&N)：");
  EXPECT_EQ(chinese.accept.toStdString(), "保存(&S)");
  EXPECT_EQ(english.lookIn.toStdString(), "Look in:");
  EXPECT_EQ(english.accept.toStdString(), "Save");
}

}  // namespace
}  // namespace velmora::ui::test
