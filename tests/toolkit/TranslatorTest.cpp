// Translations: both documents, contexts, untranslated texts, language switching and
// re-translation of a window tree.

#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/HostDialog.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/StdControls.h"
#include "ui/toolkit/Translator.h"

namespace velmora::ui::test {
namespace {

// One lookup and its expected result. An empty context is the unnamed one, and a row whose shown
// text equals its source expects no translation.
struct Expected {
  const char* language;  // resource name
  const char* context;
  const char* source;
  const char* shown;
};

class TranslationTableTest : public ToolkitTest, public ::testing::WithParamInterface<Expected> {};

// The fixture builds a new application for each row, so no row sees the language loaded by
// another.
TEST_P(TranslationTableTest, ShowsTheDocumentsTranslation) {
  ASSERT_TRUE(m_app->LoadTranslator(GetParam().language, true));
  EXPECT_EQ(m_app->Tr(QString::fromUtf8(GetParam().source), QString::fromUtf8(GetParam().context)),
            QString::fromUtf8(GetParam().shown));
}

// Lookup does not fill in placeholders: "%d" has to come back inside the translated text for the
// caller to format. Different sources may share a translation, as the first two rows do.
INSTANTIATE_TEST_SUITE_P(
    Messages, TranslationTableTest,
    ::testing::Values(
        Expected{"cn", "", "Device not connected", "未连接设备"},
        Expected{"cn", "", "Not connect", "未连接设备"},
        Expected{"cn", "", "Enter a %d-digit password", "请输入%d位数字密码"},
        Expected{"cn", "", "A scenario with the same name already exists,Do you want to continue importing?",
                 "已经存在相同名称的场景，是否继续导入？"},
        Expected{"cn", "", "Initialization interface resource failure", "初始化界面资源失败"},
        // A named context falls back to the unnamed one.
        Expected{"cn", "mainWindow", "Prompt", "提示"},
        Expected{"cn", "messagebox", "Cancel", "取消"},
        Expected{"cn", "editmenu", "Select All", "全选"},
        // The Chinese document does not translate Chinese texts, nor unknown ones.
        Expected{"cn", "", "是否退出程序？", "是否退出程序？"},
        Expected{"cn", "", "Riziz Irivov Aruzadirod", "Riziz Irivov Aruzadirod"},
        Expected{"en", "", "是否退出程序？", "Do you want to exit?"},
        Expected{"en", "", "中高音", "Alt"},
        Expected{"en", "", "超高音", "Super high"},
        Expected{"en", "mainWindow", "出厂配置", "Factory allocation"},
        Expected{"en", "", "Device not connected", "Device not connected"},
        Expected{"en", "", "", ""}));

TEST_F(ToolkitTest, TranslatorDocumentsCarryTheirNamesAndDistinctGuids) {
  QByteArray cn;
  QByteArray en;
  // The two loads use the two ways to name a resource: the type as a prefix of the name, or as a
  // separate argument.
  ASSERT_TRUE(m_app->Resources().Load("translator:cn", cn));
  ASSERT_TRUE(m_app->Resources().Load("en", en, "translator"));
  STranslator tcn;
  STranslator ten;
  ASSERT_TRUE(tcn.LoadFromXml(cn));
  ASSERT_TRUE(ten.LoadFromXml(en));
  // The resource is called "cn" but its document names itself "ch". LoadTranslator takes the
  // resource name, while Language() and SetLanguage() work with the document's name, so the two
  // must not be mixed up.
  EXPECT_EQ(tcn.Name(), "ch");
  EXPECT_EQ(ten.Name(), "en");
  EXPECT_TRUE(tcn.Guid().startsWith('{') && tcn.Guid().endsWith('}'));
  EXPECT_NE(tcn.Guid(), ten.Guid());
  // Lower bounds, so messages can be added to the documents without touching this test.
  EXPECT_GE(tcn.MessageCount(), 42);
  EXPECT_GE(ten.MessageCount(), 9);
}

struct BadDocument {
  const char* label;
  const char* xml;
};

// Derives from the plain gtest base, not ToolkitTest, because reading a document needs no
// application.
class BadTranslatorTest : public ::testing::TestWithParam<BadDocument> {};

// A refusal has to leave both a reason and an empty translator, so that nothing of a half-read
// document can be used.
TEST_P(BadTranslatorTest, IsRefusedWithAReason) {
  STranslator t;
  EXPECT_FALSE(t.LoadFromXml(GetParam().xml));
  EXPECT_FALSE(t.Error().isEmpty());
  EXPECT_EQ(t.MessageCount(), 0);
}

// The NoName document has a guid and a context, which leaves the missing name as its only fault.
// The labels become part of the test names, where gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, BadTranslatorTest,
    ::testing::Values(BadDocument{"BrokenXml", "<language name=\"en\"><context>"},
                      BadDocument{"WrongRoot", "<lang name=\"en\"/>"},
                      BadDocument{"NoName", "<language guid=\"{1}\"><context/></language>"},
                      BadDocument{"Empty", ""}),
    [](const ::testing::TestParamInfo<BadDocument>& info) { return std::string(info.param.label); });

// The unnamed context holds four messages: one without a source, one written with child elements,
// one written with attributes, and one with an empty translation. Only the second and third can be
// looked up there, while "A" has a different translation in "dlg".
TEST(TranslatorReader, SkipsMalformedMessagesAndKeepsTheRest) {
  STranslator t;
  ASSERT_TRUE(t.LoadFromXml(R"(<language name="x">
      <context><message><translation>no source</translation></message>
               <message><source>A</source><translation>B</translation></message>
               <message source="C" translation="D"/>
               <message><source>E</source><translation></translation></message></context>
      <context name="dlg"><message><source>A</source><translation>dlg-B</translation></message></context>
    </language>)"));
  QString out;
  EXPECT_TRUE(t.Tr("A", "", out));
  EXPECT_EQ(out, "B");
  EXPECT_TRUE(t.Tr("C", "", out));
  EXPECT_EQ(out, "D");
  EXPECT_FALSE(t.Tr("E", "", out)) << "an empty translation leaves the source";
  EXPECT_TRUE(t.Tr("A", "dlg", out));
  EXPECT_EQ(out, "dlg-B");
  // STranslator does not fall back by itself: "A" is translated in the unnamed context, yet the
  // lookup in "other" fails. The fallback expected of SApplication::Tr in the table above
  // therefore has to happen outside this class.
  EXPECT_FALSE(t.Tr("A", "other", out));
}

// The steps build on each other and their order matters. The two documents translate in opposite
// directions, so each result shows which translator answered.
TEST(TranslatorManager, CurrentLanguageDecidesWhichTranslatorIsUsed) {
  auto ch = std::make_shared<STranslator>();
  auto en = std::make_shared<STranslator>();
  ASSERT_TRUE(ch->LoadFromXml(R"(<language name="ch"><context><message><source>Prompt</source><translation>提示</translation></message></context></language>)"));
  ASSERT_TRUE(en->LoadFromXml(R"(<language name="en"><context><message><source>提示</source><translation>Prompt</translation></message></context></language>)"));
  STranslatorMgr mgr;
  mgr.InstallTranslator(ch);
  EXPECT_EQ(mgr.Tr("Prompt"), "提示") << "with no language set the installed translator is used";
  mgr.SetLanguage("en");
  EXPECT_EQ(mgr.TranslatorCount(), 0) << "translators of other languages are dropped";
  // With no translator left, the source text comes back unchanged.
  EXPECT_EQ(mgr.Tr("Prompt"), "Prompt");
  mgr.InstallTranslator(en);
  EXPECT_EQ(mgr.Tr("提示"), "Prompt");
  mgr.InstallTranslator(en);
  EXPECT_EQ(mgr.TranslatorCount(), 1) << "installing the same language again replaces it";
}

TEST_F(ToolkitTest, FailedLanguageLoadKeepsTheInstalledTranslation) {
  ASSERT_TRUE(m_app->LoadTranslator("cn", true));
  LogCapture log;
  // No resource "fr" exists, so the load has to fail before it touches the installed translator.
  // The checks below look at the language name, a lookup and the log line.
  EXPECT_FALSE(m_app->LoadTranslator("fr", true));
  EXPECT_EQ(m_app->Translator().Language(), "ch");
  EXPECT_EQ(m_app->Tr("Prompt"), "提示");
  EXPECT_TRUE(log.Contains("translator fr not found"));
}

// The layout mixes English and Chinese sources on purpose. Under "cn" the English ones are
// translated and "超低音" stays as it is; under "en" it is the other way round. "Connected" can only
// return after the switch if the control kept its source, because the "en" document has no entry
// leading back from the Chinese text.
TEST_F(ToolkitTest, LanguageSwitchRetranslatesTheWindowTreeFromTheSources) {
  ASSERT_TRUE(m_app->LoadTranslator("cn", true));
  SHostWnd host("LAYOUT:TEST_LANG");
  ASSERT_TRUE(host.CreateFromXml(R"(<SOUI title="Prompt" trCtx="mainWindow"><root>
      <text name="a" pos="0,0" text="Connected" tip="No permission"/>
      <text name="b" pos="0,20" text="超低音"/>
      <button name="c" pos="0,40" text="Prompt"/>
      <edit name="d" pos="0,60" text="Prompt" cueText="Please enter password"/>
      <combobox name="e" pos="0,80"><items><item text="出厂配置"/><item text="USER-1"/></items></combobox>
      <tabctrl name="f" pos="0,100,200,100"><page title="Prompt"/></tabctrl>
    </root></SOUI>)"));
  auto* a = host.FindChildByName2<SStatic>("a");
  auto* b = host.FindChildByName2<SStatic>("b");
  auto* c = host.FindChildByName2<SButton>("c");
  auto* d = host.FindChildByName2<SEdit>("d");
  auto* e = host.FindChildByName2<SComboBox>("e");
  auto* f = host.FindChildByName2<STabCtrl>("f");
  ASSERT_TRUE(a && b && c && d && e && f);
  EXPECT_EQ(host.windowTitle(), "提示");
  EXPECT_EQ(a->GetWindowText(), "已连接设备");
  EXPECT_EQ(a->toolTip(), "没有操作权限");
  EXPECT_EQ(b->GetWindowText(), "超低音");
  EXPECT_EQ(c->text(), "提示");
  EXPECT_EQ(d->text(), "Prompt") << "an edit's text is content, not a label";
  EXPECT_EQ(d->placeholderText(), "请输入密码");
  EXPECT_EQ(e->GetItemText(0), "出厂配置");
  EXPECT_EQ(f->Page(0)->GetWindowText(), "提示");

  ASSERT_TRUE(m_app->LoadTranslator("en", true));
  // Sent after the new translator is installed, because the controls look their texts up again
  // while handling this message.
  host.SendMessage(kMsgSetLanguage);
  EXPECT_EQ(host.windowTitle(), "Prompt");
  EXPECT_EQ(a->GetWindowText(), "Connected");
  EXPECT_EQ(a->GetSourceText(), "Connected");
  EXPECT_EQ(a->toolTip(), "No permission");
  EXPECT_EQ(b->GetWindowText(), "Super bass");
  EXPECT_EQ(c->text(), "Prompt");
  EXPECT_EQ(d->placeholderText(), "Please enter password");
  EXPECT_EQ(e->GetItemText(0), "Factory allocation");
  // "USER-1" has no translation in either language, so it has to pass through the switch
  // untouched.
  EXPECT_EQ(e->GetItemText(1), "USER-1");

  // Texts the program sets later are translated from their own sources too.
  ASSERT_TRUE(m_app->LoadTranslator("cn", true));
  // SetWindowText takes a source text and translates it at once; the check below passes before any
  // language message is sent.
  a->SetWindowText("Not connect");
  EXPECT_EQ(a->GetWindowText(), "未连接设备");
  host.SendMessage(kMsgSetLanguage);
  // Both texts were shown in English a moment ago. They return to Chinese because that is their
  // source, not because "cn" translates them.
  EXPECT_EQ(b->GetWindowText(), "超低音");
  EXPECT_EQ(e->GetItemText(0), "出厂配置");
}

TEST_F(ToolkitTest, TrCtxWrittenAfterTheTextStillDecidesItsContext) {
  // "Yes" has a translation only in the "messagebox" context. Attributes apply in
  // document order, so a title or text written before the trCtx that governs it must
  // not stay translated in the wrong context.
  ASSERT_TRUE(m_app->LoadTranslator("cn", true));
  // These two checks secure the premise: if "Yes" were also translated in the unnamed context, the
  // rest of the test would pass without the context being used.
  ASSERT_EQ(m_app->Tr("Yes"), "Yes");
  ASSERT_EQ(m_app->Tr("Yes", "messagebox"), "是");
  SHostWnd host("LAYOUT:TEST_CTX");
  // The title, the text and the tip each stand before the trCtx that governs them. The combo box
  // has no trCtx of its own, so its item "No" becomes "否" only if it takes the context from the
  // window.
  ASSERT_TRUE(host.CreateFromXml(R"(<SOUI title="Yes" trCtx="messagebox"><root>
      <text name="own" pos="0,0" text="Yes" tip="Cancel" trCtx="messagebox"/>
      <combobox name="cmb" pos="0,20"><items><item text="No"/></items></combobox>
    </root></SOUI>)"));
  auto* own = host.FindChildByName2<SStatic>("own");
  auto* cmb = host.FindChildByName2<SComboBox>("cmb");
  ASSERT_TRUE(own && cmb);
  EXPECT_EQ(host.windowTitle(), "是");
  EXPECT_EQ(own->GetWindowText(), "是");
  EXPECT_EQ(own->toolTip(), "取消");
  EXPECT_EQ(cmb->GetItemText(0), "否");

  // The same order on a control that belongs to no window: setting trCtx has to translate again
  // the text that was set before it.
  SStatic later;
  later.SetAttribute("text", "OK");
  later.SetAttribute("trCtx", "messagebox");
  EXPECT_EQ(later.GetWindowText(), "确定");
}

TEST_F(ToolkitTest, ADialogDoesNotTakeItsOwnersTranslationContext) {
  // A dialog owned by a window is a window of its own: its texts use its layout's
  // context (here none), not the owner's, when built and when re-translated.
  ASSERT_TRUE(m_app->LoadTranslator("cn", true));
  SHostWnd owner("LAYOUT:TEST_OWNER");
  ASSERT_TRUE(owner.CreateFromXml(R"(<SOUI trCtx="messagebox"><root><text name="o" pos="0,0" text="Yes"/></root></SOUI>)"));
  // The owner is passed in, so a context lookup that climbed past the dialog would reach
  // "messagebox" and show "是".
  SHostDialog dialog("LAYOUT:TEST_OWNED", &owner);
  ASSERT_TRUE(dialog.CreateFromXml(R"(<SOUI title="No"><root><text name="d" pos="0,0" text="Yes"/></root></SOUI>)"));
  auto* o = owner.FindChildByName2<SStatic>("o");
  auto* d = dialog.FindChildByName2<SStatic>("d");
  ASSERT_TRUE(o && d);
  EXPECT_EQ(o->GetWindowText(), "是");
  EXPECT_EQ(d->GetWindowText(), "Yes");
  EXPECT_EQ(dialog.windowTitle(), "No");
  // The message goes to the owner. Whether or not it reaches the dialog, the dialog's texts must
  // stay in their own context.
  owner.SendMessage(kMsgSetLanguage);
  EXPECT_EQ(d->GetWindowText(), "Yes");
  EXPECT_EQ(dialog.windowTitle(), "No");
}

// Records the region of every paint event a widget receives.
class PaintRecorder : public QObject {
 public:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    // Regions are added up, because Qt may deliver one repaint as several paint events.
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    // False lets the event go on to the widget, so recording does not change what is painted.
    return false;
  }
  QRegion painted;
};

TEST_F(ToolkitTest, LanguageSwitchRepaintsTheTitlesOfATabBar) {
  // The titles are drawn by the tab control above its pages; a page's new title must
  // reach the screen, not only the page below the bar.
  ASSERT_TRUE(m_app->LoadTranslator("cn", true));
  SHostWnd host("LAYOUT:TEST_TABS");
  ASSERT_TRUE(host.CreateFromXml(R"(<SOUI size="300,200"><root>
      <tabctrl name="tab" pos="0,0,300,200"><page title="Prompt"/><page title="Connected"/></tabctrl>
    </root></SOUI>)"));
  auto* tab = host.FindChildByName2<STabCtrl>("tab");
  ASSERT_NE(tab, nullptr);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  // Lets the paints of the first show finish before the recorder is installed; otherwise they
  // would count as the repaint being tested.
  QTest::qWait(50);
  PaintRecorder recorder;
  tab->installEventFilter(&recorder);
  ASSERT_TRUE(m_app->LoadTranslator("en", true));
  host.SendMessage(kMsgSetLanguage);
  ASSERT_EQ(tab->Page(0)->GetWindowText(), "Prompt");
  ASSERT_TRUE(WaitFor([&] { return !recorder.painted.isEmpty(); }, 1000));
  // The first recorded paint may cover only part of the control, so later ones get time to arrive.
  QTest::qWait(50);
  // QRegion::contains is true for a rectangle as soon as the two overlap, so each check asks
  // whether some part of that tab's title was painted.
  EXPECT_TRUE(recorder.painted.contains(tab->TabRect(0))) << "tab bar not repainted";
  EXPECT_TRUE(recorder.painted.contains(tab->TabRect(1)));
}

// Index -1 appends, so the items end up at 0 and 1. Only the second asks for translation through
// the last argument; without it the text is treated as data and shown unchanged even though "cn"
// has an entry for it.
TEST_F(ToolkitTest, ProgramItemsOfAComboAreShownAsWritten) {
  ASSERT_TRUE(m_app->LoadTranslator("cn", true));
  SComboBox combo;
  combo.InsertItem(-1, "Prompt");
  combo.InsertItem(-1, "Prompt", 0, true);
  EXPECT_EQ(combo.GetItemText(0), "Prompt");
  EXPECT_EQ(combo.GetItemText(1), "提示");
}

}  // namespace
}  // namespace velmora::ui::test

namespace velmora::ui::test {
namespace {

TEST_F(ToolkitTest, TranslatorsOfSeveralResourceLayersAreMerged) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // QFile::open does not create directories, so the folder has to exist first.
  QDir(dir.path()).mkpath("translator");
  QFile own(dir.filePath("translator/cn.xml"));
  ASSERT_TRUE(own.open(QIODevice::WriteOnly));
  // This document has the same resource name as the toolkit's own and also the same language name
  // "ch", without which the merge would be refused. It overrides "Prompt" and adds "Memory", while
  // "Save failed" can come only from the toolkit's layer.
  own.write(R"(<language name="ch"><context><message><source>Prompt</source><translation>提示!</translation></message></context>
    <context name="mainWindow"><message><source>Memory</source><translation>存储</translation></message></context></language>)");
  // Closing flushes the text to disk before the application reads the file.
  own.close();
  m_app->Resources().AddRoot(dir.path());
  ASSERT_TRUE(m_app->LoadTranslator("cn", true));
  EXPECT_EQ(m_app->Tr("Memory", "mainWindow"), "存储") << "the program's own labels";
  EXPECT_EQ(m_app->Tr("Prompt"), "提示!") << "the later layer wins";
  EXPECT_EQ(m_app->Tr("Save failed"), "保存失败") << "the toolkit's messages stay";

  // Overwrites the file in the root that is already registered, so the next load meets "ch" in the
  // toolkit's layer and "en" in this one.
  QFile other(dir.filePath("translator/cn.xml"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
  other.write(R"(<language name="en"/>)");
  other.close();
  LogCapture log;
  EXPECT_FALSE(m_app->LoadTranslator("cn", true)) << "a layer of another language is refused";
  EXPECT_EQ(m_app->Tr("Memory", "mainWindow"), "存储") << "the installed translation stays";
}

}  // namespace
}  // namespace velmora::ui::test
