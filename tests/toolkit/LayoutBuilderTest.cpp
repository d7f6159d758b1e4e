// The layout builder: attribute order, the initialisation hook, reports of unknown
// tags and attributes, refusal of broken documents, placement, named ids.

#include <QStyleOption>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <pugixml.hpp>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/LayoutBuilder.h"
#include "ui/toolkit/SLayout.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui::test {
namespace {

// A control that records what the builder does to it.
class SProbe : public QWidget, public SWindow {
 public:
  // The factory key of the class: once SetUp has registered SProbe, a probe element in a test's
  // XML becomes one of these.
  static constexpr const char* kClassName = "probe";
  explicit SProbe(QWidget* parent = nullptr) : QWidget(parent), SWindow(this) {}
  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  // Each call is recorded before it is judged, so refused attributes show up too. Names beginning
  // with "own" are accepted here without reaching the base class, which lets a test use made-up
  // attributes without causing a diagnostic; everything else keeps the normal SWindow behaviour
  // and its result.
  bool SetAttribute(const QString& name, const QString& value) override {
    applied << name + QLatin1Char('=') + value;
    if (name.startsWith(QLatin1String("own"))) return true;
    return SWindow::SetAttribute(name, value);
  }
  // Looks at the widget tree at the moment the hook runs. Only direct children that are toolkit
  // windows are counted, and the init counts of child probes are added up, so a parent whose hook
  // ran before its children's would record 0 in childInitsBefore.
  void OnInitFinished() override {
    ++initCalls;
    childrenAtInit = 0;
    for (QObject* c : children()) {
      if (SWindow::FromWidget(qobject_cast<QWidget*>(c))) ++childrenAtInit;
    }
    for (QObject* c : children()) {
      // SProbe has no Q_OBJECT macro, so qobject_cast cannot identify it and dynamic_cast is used
      // instead.
      if (auto* probe = dynamic_cast<SProbe*>(c)) childInitsBefore += probe->initCalls;
    }
  }
  QStringList applied;
  int initCalls = 0;
  // Stays at -1 until the hook runs, which keeps "never called" apart from "called with no
  // children".
  int childrenAtInit = -1;
  int childInitsBefore = 0;
};

// Shared fixture: Build creates a tree and keeps its error and diagnostics, and Child then looks
// up elements in that tree by name.
class LayoutBuilderTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    m_app->Factory().RegisterWindowClass<SProbe>();
  }
  // Builds the root element of xml inside a fresh parent of the given size.
  QWidget* Build(const QByteArray& xml, QSize size = {400, 300}) {
    // Replacing the parent deletes the previous one together with the widgets built in it, so
    // pointers from an earlier Build or Child call must not be used after a second Build.
    m_parent = std::make_unique<QWidget>();
    m_parent->resize(size);
    SLayoutBuilder builder(*m_app);
    QWidget* w = builder.BuildFromXml(xml, m_parent.get(), &m_error);
    // The builder is local to this call, so its reports are copied out for the test to read; they
    // cover the latest build only.
    m_diagnostics = builder.Diagnostics();
    // The parent is never shown and no event loop runs, so its layout is activated by hand to give
    // the root element its geometry. Layouts further down are left to the tests that need them.
    if (m_parent->layout()) m_parent->layout()->activate();
    return w;
  }
  // Searches all descendants of the parent, which includes the root element itself. The first
  // window with the name decides the result: if it is not a T, the answer is null and the search
  // does not go on to a later window of the same name.
  template <class T>
  T* Child(const QString& name) const {
    for (QWidget* w : m_parent->findChildren<QWidget*>()) {
      SWindow* sw = SWindow::FromWidget(w);
      if (sw && sw->GetName() == name) return dynamic_cast<T*>(sw);
    }
    return nullptr;
  }
  std::unique_ptr<QWidget> m_parent;
  QString m_error;
  QStringList m_diagnostics;
};

TEST_F(LayoutBuilderTest, FontSizeOfALayoutIsInPixels) {
  ASSERT_NE(Build(R"(<window>
      <text name="plain" pos="0,0" text="20Hz" font="size:11"/>
      <text name="titled" pos="0,40" text="Velmora" font="@title"/>
    </window>)"),
            nullptr)
      << m_error.toStdString();
  EXPECT_TRUE(m_diagnostics.isEmpty()) << m_diagnostics.join('\n').toStdString();
  auto* plain = Child<SStatic>("plain");
  auto* titled = Child<SStatic>("titled");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(titled, nullptr);
  EXPECT_EQ(plain->font().pixelSize(), 11);
  // font() gives the size that was asked for, while QFontInfo gives the size of the font actually
  // matched, so both have to be 11.
  EXPECT_EQ(QFontInfo(plain->font()).pixelSize(), 11);
  EXPECT_EQ(titled->font().pixelSize(), 13);
}

// A field's look is applied once its element is built, with every attribute that
// changes it (a look applied while building and then dropped left fields unstyled).
TEST_F(LayoutBuilderTest, FieldsTakeTheLookTheirAttributesGive) {
  ASSERT_NE(Build(R"(<window>
      <edit name="narrow" pos="0,0,30,20" textMargin="0" colorText="#ff0000"/>
      <edit name="plain" pos="0,30,80,20"/>
      <combobox name="combo" pos="0,60,80,20" colorBkgnd="#00ff00"><items><item text="a"/></items></combobox>
    </window>)"), nullptr);
  auto* narrow = Child<SEdit>(QStringLiteral("narrow"));
  auto* plain = Child<SEdit>(QStringLiteral("plain"));
  auto* combo = Child<SComboBox>(QStringLiteral("combo"));
  ASSERT_TRUE(narrow && plain && combo);
  // The application style draws the frames; no field carries a style sheet.
  for (QWidget* field : {static_cast<QWidget*>(narrow), static_cast<QWidget*>(plain), static_cast<QWidget*>(combo)}) {
    EXPECT_TRUE(field->styleSheet().isEmpty()) << field->objectName().toStdString();
  }
  EXPECT_EQ(narrow->TextMargin(), 0);
  EXPECT_EQ(narrow->textMargins().left(), -1) << "a narrow field gives Qt's inner pixels to the text";
  EXPECT_EQ(narrow->palette().color(QPalette::Active, QPalette::Text), QColor(0xff, 0, 0));
  EXPECT_EQ(narrow->palette().color(QPalette::Disabled, QPalette::Text), ThemeColor("text_disabled"))
      << "a disabled field shows the disabled colour whatever its own text colour";
  // With neither textMargin nor colorText given, the field falls back to a margin of 3 and the
  // theme's text colour.
  EXPECT_EQ(plain->TextMargin(), 3);
  EXPECT_EQ(plain->palette().color(QPalette::Active, QPalette::Text), ThemeColor("text"));
  EXPECT_EQ(combo->GetBkgndColor(), QColor(0, 0xff, 0));
  // The text sits inside the frame and the margin: one pixel of border, then the margin.
  QStyleOptionFrame option;
  option.initFrom(plain);
  // For the margin of 3, left and right each lose 1 + 3 = 4 pixels, while top and bottom lose only
  // the 1 pixel of border.
  EXPECT_EQ(plain->style()->subElementRect(QStyle::SE_LineEditContents, &option, plain),
            plain->rect().adjusted(4, 1, -4, -1));
  // Changed at run time, the look follows at once.
  narrow->SetAttribute(QStringLiteral("textMargin"), QStringLiteral("2"));
  EXPECT_EQ(narrow->TextMargin(), 2);
  EXPECT_EQ(narrow->textMargins().left(), 0);
  // The option holds the rectangle and state of the widget it was initialised from, so it is
  // filled again before measuring a different field.
  option.initFrom(narrow);
  EXPECT_EQ(narrow->style()->subElementRect(QStyle::SE_LineEditContents, &option, narrow),
            narrow->rect().adjusted(3, 1, -3, -1));
}

// The names are deliberately out of alphabetical order, so a builder that sorted or regrouped
// attributes would give a different list. The name attribute is recorded like the others and still
// reaches SWindow.
TEST_F(LayoutBuilderTest, AppliesAttributesInDocumentOrder) {
  auto* probe = dynamic_cast<SProbe*>(Build(R"(<probe own3="c" own1="a" name="p" own2="b"/>)"));
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->applied, (QStringList{"own3=c", "own1=a", "name=p", "own2=b"}));
  EXPECT_EQ(probe->GetName(), "p");
}

TEST_F(LayoutBuilderTest, StyleClassAppliesAtItsPlaceAndLaterAttributesWin) {
  m_app->UiDef().AddStyle("cls_test", {{"ownA", "1"}, {"colorText", "#112233FF"}});
  auto* probe = dynamic_cast<SProbe*>(
      Build(R"(<probe ownFirst="0" class="cls_test" colorText="#445566FF"/>)"));
  ASSERT_NE(probe, nullptr);
  // The class is expanded where it stands: its own two attributes follow "class" at once, and only
  // then comes the element's colorText. That colour is therefore set twice and the second value
  // remains. The last pair of digits is alpha, so #445566FF equals the opaque colour expected
  // below.
  EXPECT_EQ(probe->applied, (QStringList{"ownFirst=0", "class=cls_test", "ownA=1",
                                         "colorText=#112233FF", "colorText=#445566FF"}));
  EXPECT_EQ(probe->GetTextColor(), QColor(0x44, 0x55, 0x66));
}

TEST_F(LayoutBuilderTest, StyleClassThatNamesItselfIsAppliedOnce) {
  // A class whose attributes name a class again (itself, or one that leads back) must
  // not recurse without end.
  m_app->UiDef().AddStyle("cls_loop", {{"ownA", "1"}, {"class", "cls_loop"}});
  // A cycle of two steps: cls_ping names cls_pong, which sets ownB and then names cls_ping again.
  // A check that only compared a class with itself would miss it.
  m_app->UiDef().AddStyle("cls_ping", {{"class", "cls_pong"}});
  m_app->UiDef().AddStyle("cls_pong", {{"ownB", "2"}, {"class", "cls_ping"}});
  LogCapture log;
  ASSERT_NE(Build(R"(<window><probe name="a" class="cls_loop"/><probe name="b" class="cls_ping"/></window>)"),
            nullptr);
  auto* a = Child<SProbe>("a");
  auto* b = Child<SProbe>("b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->applied.count("ownA=1"), 1);
  EXPECT_EQ(b->applied.count("ownB=2"), 1);
  EXPECT_TRUE(log.Contains("cls_loop")) << log.Joined().toStdString();
}

TEST_F(LayoutBuilderTest, InitHookRunsOnceAfterTheChildrenExist) {
  auto* outer = dynamic_cast<SProbe*>(Build(R"(<probe><probe name="a"/><probe name="b"><probe/></probe></probe>)"));
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->initCalls, 1);
  // Only a and b count here; the unnamed probe inside b belongs to b, whose own count is 1. Each
  // of the two had run its hook once by then, which gives the 2 expected next.
  EXPECT_EQ(outer->childrenAtInit, 2);
  EXPECT_EQ(outer->childInitsBefore, 2) << "children finish before their parent";
  auto* b = Child<SProbe>("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->childrenAtInit, 1);
}

TEST_F(LayoutBuilderTest, UnknownTagIsReportedAndItsSubtreeSkipped) {
  LogCapture log;
  QWidget* root = Build(R"(<window><nosuchctrl id="5"><text name="lost"/></nosuchctrl><text name="kept"/></window>)");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Child<SStatic>("lost"), nullptr);
  EXPECT_NE(Child<SStatic>("kept"), nullptr);
  // One report for the unknown tag and none for what lies inside it, while the sibling that
  // follows is still built.
  ASSERT_EQ(m_diagnostics.size(), 1);
  EXPECT_TRUE(m_diagnostics[0].contains("<nosuchctrl>")) << m_diagnostics[0].toStdString();
  EXPECT_TRUE(log.Contains("unknown window class")) << log.Joined().toStdString();
}

TEST_F(LayoutBuilderTest, RefusedAttributesAreReportedOthersApplied) {
  LogCapture log;
  auto* text = dynamic_cast<SStatic*>(
      Build(R"(<text pos="a,b" visible="maybe" noSuchAttr="1" colorText="#zz" name="t" text="Hi" data="0x10"/>)"));
  ASSERT_NE(text, nullptr);
  // The four refusals are pos, visible, noSuchAttr and colorText, reported in document order. A
  // refused attribute does not stop the ones after it: name, text and data still take effect, with
  // 0x10 read as hexadecimal 16.
  ASSERT_EQ(m_diagnostics.size(), 4) << m_diagnostics.join('\n').toStdString();
  EXPECT_TRUE(m_diagnostics[0].contains("pos=\"a,b\""));
  EXPECT_TRUE(m_diagnostics[1].contains("visible=\"maybe\""));
  EXPECT_TRUE(m_diagnostics[2].contains("noSuchAttr"));
  EXPECT_TRUE(m_diagnostics[3].contains("colorText"));
  EXPECT_EQ(text->GetName(), "t");
  EXPECT_EQ(text->GetWindowText(), "Hi");
  EXPECT_EQ(text->GetUserData(), 16);
  // A pos that cannot be parsed must leave the layout parameters as if none had been given.
  EXPECT_FALSE(text->LayoutParams().hasPos);
  // One log line per diagnostic and nothing besides.
  EXPECT_EQ(log.Lines().size(), 4);
}

// One document that must be refused. The label becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores; errorPart is a piece of the message to
// look for, not the whole of it.
struct BrokenLayout {
  const char* label;
  const char* xml;
  const char* errorPart;
};

class BrokenLayoutTest : public ToolkitTest, public ::testing::WithParamInterface<BrokenLayout> {};

TEST_P(BrokenLayoutTest, IsRefusedWithAMessageAndBuildsNothing) {
  LogCapture log;
  SHostWnd host("LAYOUT:TEST");
  EXPECT_FALSE(host.CreateFromXml(GetParam().xml));
  EXPECT_FALSE(host.IsCreated());
  EXPECT_TRUE(host.LastError().contains(GetParam().errorPart)) << host.LastError().toStdString();
  EXPECT_TRUE(log.Contains(host.LastError()));
  // A refused document must not leave half-built widgets under the host.
  EXPECT_TRUE(host.findChildren<QWidget*>().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenLayoutTest,
    ::testing::Values(BrokenLayout{"Unclosed", "<SOUI><root><text/></root>", "line 1"},
                      BrokenLayout{"Mismatched", "<SOUI>\n<root>\n<text></window>\n</root></SOUI>", "line 3"},
                      BrokenLayout{"Empty", "", "broken layout XML"},
                      BrokenLayout{"NotXml", "just some text", "broken layout XML"},
                      BrokenLayout{"BadAttribute", "<SOUI title=\"x></SOUI>", "broken layout XML"},
                      BrokenLayout{"WrongRoot", "<window><text/></window>", "expected <SOUI>"}),
    [](const ::testing::TestParamInfo<BrokenLayout>& info) { return std::string(info.param.label); });

TEST_F(LayoutBuilderTest, MissingLayoutResourceIsRefused) {
  LogCapture log;
  SHostWnd host("LAYOUT:XML_DOES_NOT_EXIST");
  EXPECT_FALSE(host.Create());
  EXPECT_TRUE(host.LastError().contains("XML_DOES_NOT_EXIST"));
}

TEST_F(LayoutBuilderTest, DeepNestingIsCutOffNotFollowed) {
  QByteArray xml;
  for (int i = 0; i < 200; ++i) xml += "<window>";
  for (int i = 0; i < 200; ++i) xml += "</window>";
  LogCapture log;
  QWidget* root = Build(xml);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(log.Contains("nested deeper than"));
  // The outer levels are kept and the rest is dropped, so the root exists but has far fewer than
  // 199 descendants. Raising the builder's nesting limit to about 70 or more would break this
  // bound.
  EXPECT_LT(root->findChildren<QWidget*>().size(), 70);
}

struct Placement {
  const char* label;
  const char* xml;
  QSize parent;
  // Expected rectangles are x, y, width and height relative to the root element. A negative
  // position counts from the far edge: -50 in a width of 400 gives x = 350, and -30 in a height of
  // 300 gives y = 270.
  QRect a;
  QRect b;
};

class PlacementTest : public LayoutBuilderTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(PlacementTest, PlacesChildren) {
  QWidget* root = Build(GetParam().xml, GetParam().parent);
  ASSERT_NE(root, nullptr);
  // An attribute that was refused could still leave a child in the right place by chance, so a
  // case must build without reports before its geometry means anything.
  ASSERT_TRUE(m_diagnostics.isEmpty()) << m_diagnostics.join('\n').toStdString();
  auto* a = Child<SWindowCtrl>("a");
  auto* b = Child<SWindowCtrl>("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Build activated only the parent's layout, which sizes the root; the root's own layout places a
  // and b.
  if (root->layout()) root->layout()->activate();
  EXPECT_EQ(a->geometry(), GetParam().a);
  EXPECT_EQ(b->geometry(), GetParam().b);
}

// Padding narrows the area first: with 5 around a width of 200, "-0" as third value reaches the
// inner edge and gives 190. In the fixed hbox, a covers 4 to 104, the interval of 10 puts b at
// 114, and 400 - 4 - 114 = 282 remain. Weights 1 and 3 split 401 into 100 and 301, so the odd
// pixel is not lost. In the vbox, a is centred at (200 - 50) / 2 = 75, and 10 + 20 + 5 = 35 pixels
// with its margins leave 165 for b.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PlacementTest,
    ::testing::Values(
        Placement{"AbsoluteNearAndFarEdges",
                  R"(<window><window name="a" pos="10,20,30,40"/><window name="b" pos="-50,-30,40,20"/></window>)",
                  {400, 300}, {10, 20, 30, 40}, {350, 270, 40, 20}},
        Placement{"AbsoluteStretchToEdge",
                  R"(<window padding="5"><window name="a" pos="0,0,-0,30"/><window name="b" pos="10,40,-10,-10"/></window>)",
                  {200, 100}, {5, 5, 190, 30}, {15, 45, 170, 40}},
        Placement{"AbsoluteWithoutPosFillsOrCentres",
                  R"(<window gravity="center"><window name="a"/><window name="b" size="100,50"/></window>)",
                  {400, 300}, {0, 0, 400, 300}, {150, 125, 100, 50}},
        Placement{"HBoxFixedAndWeighted",
                  R"(<window layout="hbox" interval="10" padding="4"><window name="a" size="100,-1"/><window name="b" weight="1" size="0,30"/></window>)",
                  {400, 100}, {4, 4, 100, 92}, {114, 4, 282, 30}},
        Placement{"HBoxWeightsShareTheRest",
                  R"(<window layout="hbox"><window name="a" weight="1"/><window name="b" weight="3"/></window>)",
                  {401, 50}, {0, 0, 100, 50}, {100, 0, 301, 50}},
        Placement{"VBoxMarginsAndCentredCrossAxis",
                  R"(<window layout="vbox" gravity="center"><window name="a" size="50,20" margin="0,10,0,5"/><window name="b" size="-1,-1"/></window>)",
                  {200, 200}, {75, 10, 50, 20}, {0, 35, 200, 165}},
        Placement{"HiddenChildTakesNoRoomInABox",
                  R"(<window layout="vbox"><window name="a" size="-1,40"/><window visible="0" size="-1,40"/><window name="b" size="-1,40"/></window>)",
                  {100, 200}, {0, 0, 100, 40}, {0, 40, 100, 40}}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.label); });

TEST_F(LayoutBuilderTest, WeightsThatCannotShareARowAreRefused) {
  // Not-a-number, infinite or astronomically large weights would turn the share of a
  // row into a value no integer holds.
  QWidget* root = Build(R"(<window layout="hbox">
      <window name="a" size="100,-1" weight="nan"/>
      <window weight="inf"/>
      <window weight="-inf"/>
      <window weight="1e308"/>
      <window name="b" weight="1"/>
    </window>)", {400, 50});
  ASSERT_NE(root, nullptr);
  // Each of the four unusable weights is reported once; the ordinary weight of b is not.
  EXPECT_EQ(m_diagnostics.size(), 4) << m_diagnostics.join('\n').toStdString();
  auto* a = Child<SWindowCtrl>("a");
  auto* b = Child<SWindowCtrl>("b");
  ASSERT_TRUE(a && b);
  root->layout()->activate();
  // Losing its weight does not cost a its fixed width of 100.
  EXPECT_EQ(a->geometry(), QRect(0, 0, 100, 50));
  // QRect::right() is x + width - 1, so 399 is the last pixel of a row 400 wide. The left edge is
  // only bounded, as the unnamed windows in between may take some room.
  EXPECT_EQ(b->geometry().right(), 399);
  EXPECT_GE(b->geometry().left(), 100);
}

TEST_F(LayoutBuilderTest, RelayoutFollowsResizeAndSetPos) {
  QWidget* root = Build(R"(<window><window name="a" pos="-40,0,40,-0"/><window name="b" pos="0,0,10,10"/></window>)");
  ASSERT_NE(root, nullptr);
  auto* a = Child<SWindowCtrl>("a");
  root->resize(300, 120);
  root->layout()->activate();
  // The position is worked out again from the new size: x = 300 - 40 = 260, and "-0" stretches the
  // height to the full 120.
  EXPECT_EQ(a->geometry(), QRect(260, 0, 40, 120));
  auto* b = Child<SWindowCtrl>("b");
  ASSERT_TRUE(b->SetPos("20,30,40,50"));
  // No activate() comes between the call and this check, so SetPos has to move the window itself.
  EXPECT_EQ(b->geometry(), QRect(20, 30, 40, 50));
  EXPECT_FALSE(b->SetPos("20;30"));
  // A refused position returns false and leaves the previous one in force.
  EXPECT_EQ(b->geometry(), QRect(20, 30, 40, 50));
}

TEST_F(LayoutBuilderTest, IdsAreNumbersOrNamesFromTheTable) {
  QWidget* root = Build(R"(<window>
      <window name="a" id="1500"/>
      <window name="b" id="0x10"/>
      <window name="c" id="CHANGE_TAB"/>
      <window name="EQ_GROUP"/>
      <window name="CHANNEL_TAB" id="7"/>
      <window name="x" id="NOT_A_NAME"/>
    </window>)");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Child<SWindow>("a")->GetID(), 1500);
  EXPECT_EQ(Child<SWindow>("b")->GetID(), 16);
  EXPECT_EQ(Child<SWindow>("c")->GetID(), 65537);
  // An element without an id takes the one listed for its name. The comparison with IdOf alone
  // would also hold if both were 0, so the next line checks that the id lies above the first table
  // entry.
  EXPECT_EQ(Child<SWindow>("EQ_GROUP")->GetID(), m_app->NamedIds().IdOf("EQ_GROUP"));
  EXPECT_GT(Child<SWindow>("EQ_GROUP")->GetID(), 65537);
  // An id written on the element wins over the table, even though its name could be looked up
  // there.
  EXPECT_EQ(Child<SWindow>("CHANNEL_TAB")->GetID(), 7);
  // An id that is neither a number nor a listed name leaves 0 and causes the single diagnostic
  // expected below.
  EXPECT_EQ(Child<SWindow>("x")->GetID(), 0);
  EXPECT_EQ(m_diagnostics.size(), 1);
}

TEST_F(LayoutBuilderTest, NamedIdTableIsSortedAndNumberedFrom65537) {
  int count = 0;
  const SNamedIdTable::Entry* entries = ProgramNamedIds(count);
  ASSERT_GT(count, 0);
  EXPECT_STREQ(entries[0].name, "CHANGE_TAB");
  for (int i = 0; i < count; ++i) {
    // An id is 65537 plus the entry's index, so inserting a name in sorted order raises the id of
    // every entry after it by one.
    EXPECT_EQ(entries[i].id, 65537 + i);
    if (i > 0) {
      // Strictly ascending in strcmp order, which also rules out duplicate names.
      EXPECT_LT(std::strcmp(entries[i - 1].name, entries[i].name), 0) << entries[i].name;
    }
  }
}

TEST_F(LayoutBuilderTest, BuildsAChildWindowFromAnyElementAtRunTime) {
  // What the main window does with freqstyle.xml: replace a container's children by
  // one window built from another document's root element.
  QWidget* root = Build(R"(<window name="band_freq" layout="hbox"><text text="old"/></window>)");
  ASSERT_NE(root, nullptr);
  // Only direct children are collected, because deleting a widget deletes its descendants; a
  // recursive list would go on to delete those a second time. The container's layout is not a
  // widget and stays in place for the new window.
  qDeleteAll(root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(R"(<window layout="hbox" size="-1,-1"><text name="r1" text="超低音" weight="1"/><text name="r2" text="低音" weight="1"/></window>)"));
  SLayoutBuilder builder(*m_app);
  QWidget* built = builder.BuildWindow(doc.document_element(), root);
  ASSERT_NE(built, nullptr);
  root->resize(200, 20);
  // Order matters: the container's layout first gives the built window its 200 by 20, and only
  // then can the inner layout halve it, which puts r2 at x = 100.
  root->layout()->activate();
  built->layout()->activate();
  EXPECT_EQ(built->geometry(), QRect(0, 0, 200, 20));
  EXPECT_EQ(Child<SStatic>("r2")->geometry(), QRect(100, 0, 100, 20));
}

TEST_F(LayoutBuilderTest, IncludeBuildsAnotherLayoutsChildrenInPlace) {
  QWidget* root = Build(R"(<window><include src="LAYOUT:XML_MSGBOX"/></window>)");
  ASSERT_NE(root, nullptr);
  EXPECT_NE(Child<SStatic>("msgtext"), nullptr);
  LogCapture log;
  // This second Build destroys the first tree, so root is not used after it. The log capture
  // starts just before and sees only the failed include.
  Build(R"(<window><include src="LAYOUT:NOPE"/></window>)");
  EXPECT_TRUE(log.Contains("include LAYOUT:NOPE"));
}

TEST_F(LayoutBuilderTest, SelfIncludingLayoutCannotMultiplyWithoutBound) {
  // A file beside the program (freqstyle.xml is built with this builder) may include
  // itself several times: each level would multiply the work by that count.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("bomb.xml");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The document includes itself by its absolute path four times, so each level that is followed
  // has four times as many includes as the one above.
  const QByteArray include = "<include src=\"file:" + path.toUtf8() + "\"/>";
  file.write("<SOUI><root><text name=\"t\"/>" + include + include + include + include + "</root></SOUI>");
  // Closing writes the buffered text to disk before the builder opens the same path.
  file.close();
  LogCapture log;
  QElapsedTimer clock;
  clock.start();
  QWidget* root = Build("<window>" + include + "</window>");
  ASSERT_NE(root, nullptr);
  // Each inclusion adds one text, so unlimited levels would give 1 + 4 + 16 + 64 = 85 and, with
  // the fifth, 341. The limit of 300 therefore fails a builder that follows five full levels.
  EXPECT_LE(root->findChildren<SStatic*>().size(), 300);
  // The time is bounded as well, since a builder could create few widgets and still spend very
  // long reading the file again and again.
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(log.Contains("includes")) << log.Joined().left(400).toStdString();
}

}  // namespace
}  // namespace velmora::ui::test
