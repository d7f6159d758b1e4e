// The main window in both languages: every text it can show has a translation in the
// other language, and a language switch changes every visible text at once.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <pugixml.hpp>

#include <set>

#include "ui/mainwnd/ConnectionIndicator.h"
#include "tests/mainwnd/MainWindowFixture.h"
#include "ui/toolkit/StdControls.h"
#include "ui/toolkit/Translator.h"

namespace velmora::ui::testing {
namespace {

// Texts that read the same in every language: channel names, mode, filter and tune
// letters, numbers with their units.
bool SameInEveryLanguage(const QString& text) {
  static const QRegularExpression kUniversal(QStringLiteral(
      "^(CH ?\\d( - CH\\d)?|GEQ|PEQ|Q|H|L|A|B|Atk\\*\\d+|[-+]?[\\d.]*\\s*(dB|dBu|Hz|ms|°|dB/Oct)?|"
      "@string/\\w+|[–×])$"));
  return kUniversal.match(text.trimmed()).hasMatch();
}

bool HasCjk(const QString& text) {
  for (const QChar ch : text) {
    if (ch.unicode() >= 0x3000 && ch.unicode() <= 0x9FFF) return true;
    if (ch.unicode() >= 0xFF00 && ch.unicode() <= 0xFFEF) return true;
  }
  return false;
}

// The translator documents of one language from every resource root the window uses,
// merged as the program merges them.
STranslator LoadLanguage(const QString& name) {
  Toolkit();
  STranslator merged;
  for (const char* root : {":/res/toolkit", ":/res/mainwnd"}) {
    QFile file(QStringLiteral("%1/translator/%2.xml").arg(QLatin1String(root), name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    STranslator part;
    EXPECT_TRUE(part.LoadFromXml(file.readAll())) << file.fileName().toStdString();
    if (merged.Name().isEmpty()) {
      merged = part;
    } else {
      EXPECT_TRUE(merged.Merge(part)) << file.fileName().toStdString();
    }
  }
  return merged;
}

bool Translates(const STranslator& translator, const QString& text) {
  QString out;
  return (translator.Tr(text, QStringLiteral("mainWindow"), out) || translator.Tr(text, QString(), out)) &&
         !out.isEmpty();
}

// Every text of the main window's layout and menus: labels, tips, the texts of
// two-state buttons and the items of combo boxes.
std::set<QString> LayoutTexts() {
  std::set<QString> texts;
  for (const char* resource : {":/res/mainwnd/layout/XML_MAINWND.xml", ":/res/mainwnd/menu/MENU_JOINT0.xml",
                               ":/res/mainwnd/menu/MENU_JOINT1.xml", ":/res/mainwnd/menu/MENU_JOINT3.xml",
                               ":/res/mainwnd/menu/MENU_EQGRAPH.xml"}) {
    QFile file(QString::fromLatin1(resource));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << resource;
    const QByteArray xml = file.readAll();
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()))) << resource;
    struct Walker : pugi::xml_tree_walker {
      std::set<QString>* out;
      bool for_each(pugi::xml_node& node) override {
        for (const char* name : {"text", "tip", "text1", "text2", "tip1", "tip2", "title"}) {
          const pugi::xml_attribute a = node.attribute(name);
          if (a && *a.value() != '\0') out->insert(QString::fromUtf8(a.value()));
        }
        return true;
      }
    } walker;
    walker.out = &texts;
    doc.traverse(walker);
  }
  return texts;
}

// What the window's code writes into its controls and message boxes.
const char* const kCodeTexts[] = {
    "Connected", "Not connect", "No device detected!", "Fail to connect device!", "Prompt",
    "No permission", "警告", "EQ增益调得太大，可能会爆音！",
    "Some changes have not reached the box yet; they are sent again with the next change",
    kDeniedOneText, kDeniedManyText, kBoxBusyText, kBoxBusyUnknownText,
    // The EQ graph's measurement curves.
    "Measured", "Predicted", "Target", "Import measurement…", "Import measurement", "Clear measurement",
    "Measurements", "The measurement %1 could not be read: %2", "it is too large to be a measurement",
    // Undo and redo, the File menu's own items, filter import and export, Verify.
    "Undo", "Redo", "Undo %1", "Redo %1", "Import filters…", "Export filters…", "Import filters",
    "Export filters", "Filter text", "All files", "Room EQ Wizard filter settings",
    "Equalizer APO configuration", "The file could not be read: %1", "it does not exist", "it is not a regular file",
    "it cannot be opened", "The file is too large to be a filter list.",
    "Nothing in this file can be stored in the box; %1 is unchanged.", "Filters imported into %1.",
    "The file could not be written: %1", "Compare with the box", "The box holds what the window shows.",
    "%1 settings differ between the window and the box.", "Setting", "Window", "Box", "Write to box",
    "Take the box's values", "Close", "Device not connected", "The box holds no settings in this memory.",
    "The box did not answer; nothing was compared.", "The box did not answer.",
    // The names of undo steps: the routes' descriptions and the buttons' own gestures.
    "Edit", "Load preset", "Delays from speaker positions", "Memory",
};

TEST(MainWindowTranslations, EveryTextHasItsOtherLanguage) {
  const STranslator cn = LoadLanguage(QStringLiteral("cn"));
  const STranslator en = LoadLanguage(QStringLiteral("en"));
  std::set<QString> texts = LayoutTexts();
  for (const char* text : kCodeTexts) texts.insert(QString::fromUtf8(text));
  // Every route names the undo step of its gesture ("Undo band gain").
  CEffectController controller;
  TuningValues tuning;
  const CUIEventHandler handler(controller, tuning);
  for (const CEventRouter::Route& route : handler.Router().Routes()) {
    texts.insert(QString::fromUtf8(route.what.data(), static_cast<qsizetype>(route.what.size())));
  }
  ASSERT_GT(texts.size(), 50u);
  for (const QString& text : texts) {
    if (SameInEveryLanguage(text)) continue;
    if (HasCjk(text)) {
      EXPECT_TRUE(Translates(en, text)) << "no English for " << text.toStdString();
    } else {
      EXPECT_TRUE(Translates(cn, text)) << "no Chinese for " << text.toStdString();
    }
  }
}

// Puts the English interface back whatever a test did.
struct EnglishAgain {
  explicit EnglishAgain(SHostWnd& window) : m_window(window) {}
  ~EnglishAgain() {
    Toolkit().LoadTranslator(QStringLiteral("en"), true);
    m_window.SendMessage(kMsgSetLanguage);
  }
  SHostWnd& m_window;
};

// Every text shown anywhere in the window, by the control that shows it.
std::vector<std::pair<SWindow*, QString>> VisibleTexts(QWidget* root) {
  std::vector<std::pair<SWindow*, QString>> out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    SWindow* window = SWindow::FromWidget(w);
    if (window == nullptr || !w->isVisible() || window->GetSourceText().isEmpty()) continue;
    if (dynamic_cast<SEdit*>(w) != nullptr) continue;  // an edit's text is a value
    out.emplace_back(window, window->GetWindowText());
  }
  return out;
}

TEST_F(MainWindowTest, LanguageSwitchChangesEveryVisibleTextAtOnce) {
  EnglishAgain restore(*m_window);
  Toolkit().LoadTranslator(QStringLiteral("cn"), true);
  m_window->SendMessage(kMsgSetLanguage);
  int checked = 0;
  for (const auto& [window, shown] : VisibleTexts(m_window.get())) {
    const QString source = window->GetSourceText();
    if (SameInEveryLanguage(source) || HasCjk(source)) continue;
    EXPECT_NE(shown, source) << "still English: " << source.toStdString() << " (id " << window->GetID() << ")";
    ++checked;
  }
  EXPECT_GT(checked, 30);
  EXPECT_EQ(Text(9003), "文件");
  EXPECT_EQ(Text(1500), "已连接设备");
  // Texts the program set follow the language too, and keep following it.
  Click(1500);
  EXPECT_EQ(Text(1500), "未连接设备");
  auto* hpType = m_window->FindChildByID2<SComboBox>(8002);
  ASSERT_NE(hpType, nullptr);
  EXPECT_EQ(hpType->GetItemText(0).toStdString(), "巴特沃斯");

  Toolkit().LoadTranslator(QStringLiteral("en"), true);
  m_window->SendMessage(kMsgSetLanguage);
  EXPECT_EQ(Text(9003), "File");
  EXPECT_EQ(Text(1500), "Not connect");
}

// The range labels in GEQ mode are Chinese as written and English in translation.
TEST_F(MainWindowTest, BandRangeLabelsFollowTheLanguage) {
  SWindow* row = m_window->FindChildByName(QStringLiteral("show_eq_band_freq"));
  ASSERT_NE(row, nullptr);
  std::set<std::string> shown;
  for (QWidget* w : row->Widget()->findChildren<QWidget*>()) {
    if (SWindow* label = SWindow::FromWidget(w)) shown.insert(label->GetWindowText().toStdString());
  }
  EXPECT_TRUE(shown.count("Super bass")) << "English interface";
  EXPECT_TRUE(shown.count("High pitch"));
}

}  // namespace
}  // namespace velmora::ui::testing
