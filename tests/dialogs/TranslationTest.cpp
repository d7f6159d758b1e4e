// Every text the menus and dialogs show has its translation: the English texts in the
// Chinese interface, the Chinese ones in the English interface. The layouts are read
// as written; the texts set from code are listed by the code's own message tables.

#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>

#include <pugixml.hpp>

#include "DialogsFixture.h"
#include "effect/AdminSignIn.h"
#include "effect/PresetRules.h"
#include "effect/SceneImport.h"
#include "ui/dialogs/DlgSysSettingEventHandler.h"
#include "settings/SettingsStore.h"
#include "ui/toolkit/Menu.h"

namespace velmora::ui::test {
namespace {

// One string found on screen, with what is needed to look it up and to report it. The layout field
// is the file name for texts from a layout, or "code" or "menu" for the other two sources, and it
// only serves the failure message.
struct ShownText {
  QString layout;
  QString context;
  QString text;
};

// Compares UTF-16 units with the start of CJK punctuation, so a text holding just one fullwidth
// mark already counts as Chinese. The sign × (U+00D7) lies below the limit and does not.
bool HasCjk(const QString& text) {
  for (QChar ch : text) {
    if (ch.unicode() >= 0x3000) return true;
  }
  return false;
}

// Texts that are the same in both languages: symbols, slot and channel names, the
// placeholders the dialog replaces at once.
bool IsLanguageNeutral(const QString& text) {
  // The anchors make the whole text match: "CH1" and "3-" are neutral, "CH12" is not. Only the
  // test for emptiness trims, so " CH1" still needs a translation.
  static const QRegularExpression neutral(QStringLiteral("^(×|USER-\\d|CH\\d|\\d-)$"));
  return text.trimmed().isEmpty() || neutral.match(text).hasMatch();
}

// Walks the tree depth first. The context is passed by value, so a trCtx applies to its own node
// and everything below it, while the siblings keep the parent's context.
void Collect(const pugi::xml_node& node, const QString& layout, QString context, std::vector<ShownText>& out) {
  if (pugi::xml_attribute ctx = node.attribute("trCtx")) context = QString::fromUtf8(ctx.value());
  for (const char* attribute : {"text", "tip", "title", "cueText"}) {
    if (pugi::xml_attribute a = node.attribute(attribute)) out.push_back({layout, context, QString::fromUtf8(a.value())});
  }
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element) Collect(child, layout, context, out);
  }
}

// Takes every entry of the resource directory without a name filter, so whatever is put there must
// parse as XML. It uses EXPECT because a gtest ASSERT cannot be used in a function that returns a
// value; a bad file is reported and the walk goes on.
std::vector<ShownText> LayoutTexts() {
  std::vector<ShownText> texts;
  QDirIterator it(QStringLiteral(":/res/dialogs/layout"));
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray xml = file.readAll();
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(xml.constData(), static_cast<std::size_t>(xml.size()))) << path.toStdString();
    Collect(doc.document_element(), it.fileName(), QString(), texts);
  }
  return texts;
}

// The texts the handlers set or show from code, with the context they are shown in.
std::vector<ShownText> CodeTexts() {
  std::vector<ShownText> texts;
  auto add = [&](const char* context, const char* text) {
    texts.push_back({QStringLiteral("code"), QString::fromUtf8(context), QString::fromUtf8(text)});
  };
  // The loop runs over the enum's numbers up to the last result named here. A result added behind
  // it is not checked until this bound moves; the same holds for the password results below.
  for (int r = 0; r <= static_cast<int>(PresetResult::PcRecallFailed); ++r) {
    add("messagebox", PresetMessage(static_cast<PresetResult>(r)));
  }
  for (int r = 0; r <= static_cast<int>(PasswordResult::ChangeFailed); ++r) {
    add("messagebox", PasswordMessageSource(static_cast<PasswordResult>(r)));
  }
  // The source text itself is the lookup key, so these literals must match the shown texts letter
  // for letter.
  for (const char* text :
       {kMsgNameEmpty, kMsgNameExists, "No selection of the scene to delete!",
        "Whether you want to delete the selected scene?", "Do not choose to come out of the scene!",
        "Exporting the scene successfully", "Failed to export effect to file", kMsgImportDuplicateQuestion,
        "Car audio effect file", "Export scene", "Prompt", kMsgSettingsFileKept, kMsgPcPresetsKept,
        kMsgMeasurementsNotKept, kMsgMeasurementsNotRead, kMsgSceneMeasurementsNotWritten}) {
    add("messagebox", text);
  }
  // The %d stays unformatted, because the lookup takes the pattern and not the finished text.
  for (const char* text : {"Change Admin Password", "Enter new password again", "Enter a %d-digit password"}) {
    add("dlg_password", text);
  }
  return texts;
}

// Reads the top level of the menu only; the entries of a submenu would not be listed.
std::vector<ShownText> MenuTexts(int language) {
  SMenu menu;
  EXPECT_TRUE(CDialogCommands::LoadEmptyMenu(menu));
  CDialogCommands::FillFileMenu(menu);
  CDialogCommands::FillConfigMenu(menu, language);
  std::vector<ShownText> texts;
  for (QAction* action : menu.Menu()->actions()) {
    texts.push_back({QStringLiteral("menu"), QStringLiteral("main_menu"), action->text()});
  }
  return texts;
}

class TranslationTest : public DialogsTest {
 protected:
  // Every text of the language's opposite script has a translation.
  std::vector<std::string> Missing(int language) {
    // Tr takes no language argument, so the language has to be set before any lookup.
    SetLanguage(language);
    std::vector<ShownText> texts = LayoutTexts();
    // Without this floor an empty resource directory would give an empty list of missing texts,
    // and the test would pass without checking a layout.
    EXPECT_GE(texts.size(), 40u) << "the layouts were found";
    for (const ShownText& t : CodeTexts()) texts.push_back(t);
    for (const ShownText& t : MenuTexts(language)) texts.push_back(t);
    std::vector<std::string> missing;
    for (const ShownText& t : texts) {
      if (t.text.isEmpty() || IsLanguageNeutral(t.text)) continue;
      // Language 0 is the Chinese interface. A text mixing both scripts counts as Chinese and is
      // checked under language 1 only.
      const bool needsTranslation = language == 0 ? !HasCjk(t.text) : HasCjk(t.text);
      // The language item names its language in that language.
      const bool languageName = t.text == QLatin1String("English") || t.text == QString::fromUtf8("简体中文");
      if (!needsTranslation || languageName) continue;
      // A lookup that gives back its own source counts as missing. A text that is rightly the same
      // in both languages therefore has to be exempted above.
      if (m_app->Tr(t.text, t.context) == t.text) {
        missing.push_back((t.layout + QLatin1Char('/') + t.context + QStringLiteral(": ") + t.text).toStdString());
      }
    }
    return missing;
  }
};

// Comparing with an empty list, rather than testing for emptiness, makes gtest print each missing
// text with its layout and context.
TEST_F(TranslationTest, EveryEnglishTextHasItsChineseTranslation) {
  EXPECT_EQ(Missing(0), std::vector<std::string>{});
}

TEST_F(TranslationTest, EveryChineseTextHasItsEnglishTranslation) {
  EXPECT_EQ(Missing(1), std::vector<std::string>{});
}

// The title function is given the language, the filter function is not, so both the call to
// SetLanguage and the argument must change together.
TEST_F(TranslationTest, TheSceneFileDialogsSpeakTheInterfaceLanguage) {
  SetLanguage(0);
  EXPECT_EQ(SceneFileFilter(), QString::fromUtf8("车载场景文件 (*.ziv)"));
  EXPECT_EQ(SceneImportTitle(0), QString::fromUtf8("请选择一个或多个车载场景文件"));
  SetLanguage(1);
  EXPECT_EQ(SceneFileFilter(), QStringLiteral("Car audio effect file (*.ziv)"));
  EXPECT_EQ(SceneImportTitle(1), QStringLiteral("Please select one or more vehicle scene files"));
}

}  // namespace
}  // namespace velmora::ui::test
