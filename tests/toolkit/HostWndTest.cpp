// Host windows: typed lookup and its diagnostic, timers by id, program messages and
// commands, resources by type and name, the "file:" image override, the look.

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui::test {
namespace {

// The depth matters to the lookup tests: panel is at level 1, ok and deeper at level 2, and lbl,
// with id 801, at level 3.
constexpr const char* kSmall = R"(<SOUI title="T" size="300,200"><root>
    <window name="panel" id="10" pos="0,0,300,200">
      <button name="ok" id="1" pos="10,10,80,26" text="OK"/>
      <window name="deeper" pos="0,50,300,100"><text name="lbl" id="801" pos="5,5" text="CH 1"/></window>
    </window>
  </root></SOUI>)";

// Overrides the host's hooks to write down what reaches them, in order of arrival, so that tests
// can compare whole lists. With refuseClose set it turns down every request to close.
class RecordingHost : public SHostWnd {
 public:
  RecordingHost() : SHostWnd("LAYOUT:TEST") {}
  std::vector<int> timers;
  std::vector<std::tuple<int, qintptr, qintptr>> messages;
  std::vector<int> commands;
  int inits = 0;
  bool refuseClose = false;

 protected:
  void OnInitDialog() override { ++inits; }
  void OnTimer(int id) override { timers.push_back(id); }
  qintptr OnWindowMessage(int message, qintptr wParam, qintptr lParam, bool& handled) override {
    // Only these two messages are kept and marked as handled; others go on to the base class. The
    // result 42 is a value the sending test can recognise as this hook's answer.
    if (message == 0x464 || message == 2125) {
      messages.emplace_back(message, wParam, lParam);
      handled = true;
      return 42;
    }
    return SHostWnd::OnWindowMessage(message, wParam, lParam, handled);
  }
  void OnCommand(int id, int /*code*/) override { commands.push_back(id); }
  bool OnCloseRequest() override { return !refuseClose; }
};

class HostWndTest : public ToolkitTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, because building a host needs the application it sets up. The
    // error text is added to the failure, since a broken layout would otherwise show only as
    // false.
    ToolkitTest::SetUp();
    m_host = std::make_unique<RecordingHost>();
    ASSERT_TRUE(m_host->CreateFromXml(kSmall)) << m_host->LastError().toStdString();
  }
  void TearDown() override {
    // The window goes before the base fixture takes down the toolkit it uses.
    m_host.reset();
    ToolkitTest::TearDown();
  }
  std::unique_ptr<RecordingHost> m_host;
};

TEST_F(HostWndTest, InitDialogRunsOnceAfterTheLayoutIsBuilt) {
  EXPECT_EQ(m_host->inits, 1);
  EXPECT_EQ(m_host->size(), QSize(300, 200));
  EXPECT_EQ(m_host->windowTitle(), "T");
  LogCapture log;
  // A second build is refused, and it must not run the initialisation again either: inits stays at
  // 1.
  EXPECT_FALSE(m_host->CreateFromXml(kSmall)) << "a window is built once";
  EXPECT_EQ(m_host->inits, 1);
}

TEST_F(HostWndTest, TypedLookupFindsByIdAndName) {
  EXPECT_NE(m_host->FindChildByID2<SButton>(1), nullptr);
  EXPECT_NE(m_host->FindChildByID2<SStatic>(801), nullptr);
  EXPECT_NE(m_host->FindChildByName2<SStatic>("lbl"), nullptr);
  EXPECT_NE(m_host->FindChildByName2<SWindow>("deeper"), nullptr);
}

// A lookup that must fail, together with the end of the line it must log. The check for null is
// made inside the lookup itself, where the control's type is known.
struct LookupFailure {
  const char* label;
  std::function<void(SHostWnd&)> lookup;
  const char* message;
};

class LookupFailureTest : public HostWndTest, public ::testing::WithParamInterface<LookupFailure> {};

TEST_P(LookupFailureTest, ReportsTheDiagnosticAndAnswersNull) {
  LogCapture log;
  GetParam().lookup(*m_host);
  // Exactly one line may be logged for each failure. Only its end is compared, so the logger is
  // free to put something in front of the message.
  ASSERT_EQ(log.Lines().size(), 1);
  EXPECT_TRUE(log.Lines()[0].endsWith(QString::fromUtf8(GetParam().message))) << log.Lines()[0].toStdString();
}

// The class in the message is the name of the layout element, so SStatic appears as text. A level
// of -1 means no bound. The third case asks for an id that does exist, but at level 3, and so
// fails with a bound of 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookupFailureTest,
    ::testing::Values(
        LookupFailure{"MissingId", [](SHostWnd& h) { EXPECT_EQ(h.FindChildByID2<SButton>(4711), nullptr); },
                      "FindChildByID2 Failed, no window of class [button] with id of [4711] was found within [-1] levels"},
        LookupFailure{"WrongClass", [](SHostWnd& h) { EXPECT_EQ(h.FindChildByID2<SEdit>(801), nullptr); },
                      "FindChildByID2 Failed, no window of class [edit] with id of [801] was found within [-1] levels"},
        LookupFailure{"TooDeep", [](SHostWnd& h) { EXPECT_EQ(h.FindChildByID2<SStatic>(801, 2), nullptr); },
                      "FindChildByID2 Failed, no window of class [text] with id of [801] was found within [2] levels"},
        LookupFailure{"MissingName", [](SHostWnd& h) { EXPECT_EQ(h.FindChildByName2<SComboBox>("combo_pcmode"), nullptr); },
                      "FindChildByName2 Failed, no window of class [combobox] with name of [combo_pcmode] was found within [-1] levels"}),
    [](const ::testing::TestParamInfo<LookupFailure>& info) { return std::string(info.param.label); });

TEST_F(HostWndTest, LookupRespectsLevels) {
  // The bound counts the levels below the host and includes the last: 801 is found with 3 and not
  // with 2, and panel with 1 and not with 0.
  EXPECT_NE(m_host->FindChildByID(801, 3), nullptr);
  EXPECT_EQ(m_host->FindChildByID(801, 2), nullptr);
  EXPECT_NE(m_host->FindChildByID(10, 1), nullptr);
  EXPECT_EQ(m_host->FindChildByID(10, 0), nullptr);
}

// Lookups of all levels answer from an index of the windows below; whatever happens to
// the windows after it was made, they answer as a search of the tree would (the search
// with a level bound deeper than the tree).
struct TreeChange {
  const char* label;
  std::function<void(SHostWnd&)> change;
  int id;
  const char* name;
};

class LookupAfterChangeTest : public HostWndTest, public ::testing::WithParamInterface<TreeChange> {};

TEST_P(LookupAfterChangeTest, AnswersAsTheSearchOfTheTree) {
  // Any bound greater than the tree's depth of 3 sees every window, but it takes the search
  // instead of the index, which serves only lookups without a bound.
  constexpr int kDeeperThanTheTree = 100;
  // Each lookup once before the change, so that the index exists.
  (void)m_host->FindChildByID(GetParam().id);
  (void)m_host->FindChildByName(QString::fromLatin1(GetParam().name));
  GetParam().change(*m_host);
  // The search gives the expected answer, so no case has to say what it is. Two nulls agree as
  // well, as for a label that was destroyed.
  EXPECT_EQ(m_host->FindChildByID(GetParam().id), m_host->FindChildByID(GetParam().id, kDeeperThanTheTree));
  const QString name = QString::fromLatin1(GetParam().name);
  EXPECT_EQ(m_host->FindChildByName(name), m_host->FindChildByName(name, kDeeperThanTheTree));
}

// The name must exist in the host, because the result is dereferenced without a check. The lookup
// has no bound, so it goes through the index as well.
SWindow& Child(SHostWnd& host, const char* name) { return *host.FindChildByName(QString::fromLatin1(name)); }

INSTANTIATE_TEST_SUITE_P(
    Changes, LookupAfterChangeTest,
    ::testing::Values(
        TreeChange{"Nothing", [](SHostWnd&) {}, 801, "lbl"},
        TreeChange{"Added", [](SHostWnd& h) {
                     // The new control belongs to its Qt parent, which deletes it. It gets its id
                     // and name only after it has joined the tree, so the index has to take in the
                     // later settings too.
                     auto* text = new SStatic(Child(h, "deeper").Widget());
                     text->SetID(802);
                     text->SetName("added");
                   }, 802, "added"},
        // A window with an id already taken, met earlier by the search: it is the answer.
        TreeChange{"AddedEarlierWithTheSameId", [](SHostWnd& h) {
                     // Placed directly in panel, the new text is at level 2, one above the label
                     // of the same id and name, so the index must change an answer it already had.
                     auto* text = new SStatic(Child(h, "panel").Widget());
                     text->SetID(801);
                     text->SetName("lbl");
                   }, 801, "lbl"},
        TreeChange{"Destroyed", [](SHostWnd& h) { delete Child(h, "lbl").Widget(); }, 801, "lbl"},
        TreeChange{"NewIdAndName", [](SHostWnd& h) {
                     SWindow& label = Child(h, "lbl");
                     // The case asks for the old id and name, which no window has any more, so an
                     // index that was not brought up to date would still give the label.
                     label.SetID(803);
                     label.SetName("renamed");
                   }, 801, "lbl"},
        TreeChange{"MovedToAnotherWindow", [](SHostWnd& h) {
                     // Qt::Tool makes this widget a window of its own although h is its parent.
                     // The label is thereby still below h in Qt's tree of objects, but no longer
                     // in the same window.
                     auto* elsewhere = new QWidget(&h, Qt::Tool);
                     Child(h, "lbl").Widget()->setParent(elsewhere);
                   }, 801, "lbl"},
        TreeChange{"InsideAWindowOfItsOwn", [](SHostWnd& h) {
                     // Here the parent becomes a separate window and the label moves with it,
                     // without any change to the label itself.
                     Child(h, "deeper").Widget()->setWindowFlags(Qt::Tool);
                   }, 801, "lbl"}),
    [](const ::testing::TestParamInfo<TreeChange>& info) { return std::string(info.param.label); });

TEST_F(HostWndTest, TimersFireByIdUntilKilled) {
  ASSERT_TRUE(m_host->SetTimer(1012, 5));
  ASSERT_TRUE(m_host->SetTimer(1014, 10));
  // Two calls for the first id show that a timer repeats, and the second id shows that several run
  // side by side without mixing up their ids.
  ASSERT_TRUE(WaitFor([&] {
    return std::count(m_host->timers.begin(), m_host->timers.end(), 1012) >= 2 &&
           std::count(m_host->timers.begin(), m_host->timers.end(), 1014) >= 1;
  }));
  m_host->KillTimer(1012);
  m_host->KillTimer(1014);
  EXPECT_FALSE(m_host->IsTimerActive(1012));
  // Counted after both timers are stopped. The 40 ms that follow would hold about eight periods of
  // the first and four of the second, so one still running would show.
  const size_t count = m_host->timers.size();
  QTest::qWait(40);
  EXPECT_EQ(m_host->timers.size(), count);
  // A negative interval is refused.
  EXPECT_FALSE(m_host->SetTimer(1, -1));
}

TEST_F(HostWndTest, ProgramMessagesReachTheHookSentAndPosted) {
  // Sending calls the hook at once and returns its answer, so the message is already on the list
  // in the next line. Posting only queues it, and the list stays at one entry until the event loop
  // runs.
  EXPECT_EQ(m_host->SendMessage(0x464, 0x100, 7), 42);
  ASSERT_EQ(m_host->messages.size(), 1u);
  EXPECT_EQ(m_host->messages[0], std::make_tuple(0x464, qintptr{0x100}, qintptr{7}));
  m_host->PostMessage(2125, 0, 0x202);
  EXPECT_EQ(m_host->messages.size(), 1u) << "posted messages wait for the event loop";
  ASSERT_TRUE(WaitFor([&] { return m_host->messages.size() == 2; }));
  EXPECT_EQ(std::get<0>(m_host->messages[1]), 2125);
  // A posted command arrives at OnCommand, not at the message hook, so it is looked for in the
  // other list.
  m_host->PostCommand(63);
  ASSERT_TRUE(WaitFor([&] { return !m_host->commands.empty(); }));
  EXPECT_EQ(m_host->commands, std::vector<int>{63});
}

TEST_F(HostWndTest, CloseRequestCanKeepTheWindow) {
  m_host->show();
  m_host->refuseClose = true;
  // close() returns false when the window refuses, and the window must then still be visible. The
  // same call succeeds once the refusal is lifted, so a refusal leaves no lasting mark.
  EXPECT_FALSE(m_host->close());
  EXPECT_TRUE(m_host->isVisible());
  m_host->refuseClose = false;
  EXPECT_TRUE(m_host->close());
}

TEST_F(HostWndTest, HandlerSeesEventsBeforeTheHostsHook) {
  std::vector<QString> order;
  // The handler notes every event but claims only those from ok, so one fixture shows both
  // outcomes.
  m_host->SetEventHandler([&](EventArgs& e) {
    order.push_back("handler:" + e.nameFrom);
    return e.nameFrom == "ok";
  });
  auto* ok = m_host->FindChildByName2<SButton>("ok");
  ASSERT_NE(ok, nullptr);
  EventArgs e(EventCmd, ok);
  // Fired at the button, the event has to find its own way up to the host. The handler's true
  // comes back as the return value and also as handled in the event.
  EXPECT_TRUE(ok->FireEvent(e));
  EXPECT_TRUE(e.handled);
  EventArgs other(EventCmd, m_host->FindChildByName2<SStatic>("lbl"));
  // Given straight to the host, an event that the handler declines ends with false and stays
  // unhandled. The handler was still asked, as the order list shows.
  EXPECT_FALSE(m_host->OnFireEvent(other));
  EXPECT_FALSE(other.handled);
  EXPECT_EQ(order, (std::vector<QString>{"handler:ok", "handler:lbl"}));
}

// The default type is used when the reference names none: XML_MSGBOX with LAYOUT finds the same
// file as LAYOUT:XML_MSGBOX.
struct ResourceRef {
  const char* ref;
  const char* defaultType;
  const char* path;  // empty: not found
};

class ResourceLookupTest : public ToolkitTest, public ::testing::WithParamInterface<ResourceRef> {};

TEST_P(ResourceLookupTest, MapsTypeAndNameToTheEmbeddedFile) {
  EXPECT_EQ(m_app->Resources().Resolve(GetParam().ref, GetParam().defaultType), QString::fromUtf8(GetParam().path));
}

// Case makes no difference, but the path returned has the spelling of the embedded file. The type
// is not always the folder's name: SMENU leads to menu. A name without any type, an empty name,
// and a type or name with a path in it all resolve to nothing.
INSTANTIATE_TEST_SUITE_P(
    Refs, ResourceLookupTest,
    ::testing::Values(ResourceRef{"LAYOUT:XML_MSGBOX", "", ":/res/toolkit/layout/XML_MSGBOX.xml"},
                      ResourceRef{"XML_MSGBOX", "LAYOUT", ":/res/toolkit/layout/XML_MSGBOX.xml"},
                      ResourceRef{"layout:xml_msgbox", "", ":/res/toolkit/layout/XML_MSGBOX.xml"},
                      ResourceRef{"uidef:xml_init", "", ":/res/toolkit/uidef/xml_init.xml"},
                      ResourceRef{"en", "translator", ":/res/toolkit/translator/en.xml"},
                      ResourceRef{"translator:cn", "", ":/res/toolkit/translator/cn.xml"},
                      ResourceRef{"SMENU:XML_EDITMENU", "", ":/res/toolkit/menu/XML_EDITMENU.xml"},
                      ResourceRef{"smenu:xml_editmenu", "", ":/res/toolkit/menu/XML_EDITMENU.xml"},
                      ResourceRef{"LAYOUT:XML_MAINWND_MISSING", "", ""},
                      ResourceRef{"LAYOUT:../uidef/xml_init", "", ""},
                      ResourceRef{"../toolkit/uidef:xml_init", "", ""},
                      ResourceRef{"../../res/toolkit/uidef:xml_init", "", ""},
                      ResourceRef{"uidef/..\\uidef:xml_init", "", ""},
                      ResourceRef{"XML_MSGBOX", "", ""},
                      ResourceRef{"", "LAYOUT", ""}));

TEST_F(ToolkitTest, LaterRootsOverrideAndIndexFilesMapNames) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir(dir.path()).mkpath("layout");
  QDir(dir.path()).mkpath("other");
  QFile own(dir.filePath("layout/XML_MSGBOX.xml"));
  ASSERT_TRUE(own.open(QIODevice::WriteOnly));
  own.write("<SOUI minSize=\"1,1\"/>");
  own.close();
  QFile mapped(dir.filePath("other/main.xml"));
  ASSERT_TRUE(mapped.open(QIODevice::WriteOnly));
  mapped.write("<SOUI/>");
  mapped.close();
  QFile idx(dir.filePath("uires.idx"));
  ASSERT_TRUE(idx.open(QIODevice::WriteOnly));
  // The index has an element for each type and maps a name to a path below the root. That lets
  // XML_MAINWND be found in a file that has neither its name nor the usual folder.
  idx.write(R"(<resource><LAYOUT><file name="XML_MAINWND" path="other/main.xml"/></LAYOUT></resource>)");
  idx.close();
  m_app->Resources().AddRoot(dir.path());
  // The added root wins where it has a file of that type and name. The last reference is not in
  // it, so the search falls back to the embedded files.
  EXPECT_EQ(m_app->Resources().Resolve("LAYOUT:XML_MSGBOX"), dir.filePath("layout/XML_MSGBOX.xml"));
  EXPECT_EQ(m_app->Resources().Resolve("LAYOUT:XML_MAINWND"), dir.filePath("other/main.xml"));
  EXPECT_EQ(m_app->Resources().Resolve("uidef:xml_init"), ":/res/toolkit/uidef/xml_init.xml");
}

TEST_F(ToolkitTest, ResourceTypeCannotLeadOutOfItsRoot) {
  // The type names a folder inside a root; "..", "/" or "\\" in it would reach
  // files beside or above the root.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir(dir.path()).mkpath("root/layout");
  // The file lies beside the root, not in it. It really exists, so each reference below would find
  // it if the type were simply joined to the root's path; an empty answer is then due to the type.
  QFile secret(dir.filePath("secret.xml"));
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("<SOUI/>");
  secret.close();
  m_app->Resources().AddRoot(dir.filePath("root"));
  const char* const refs[] = {"..:secret", "layout/..\\..:secret", "LAYOUT/../..:secret"};
  for (const char* ref : refs) {
    EXPECT_EQ(m_app->Resources().Resolve(ref), QString()) << ref;
    QByteArray data;
    // Load takes the same references and must refuse them as well, rather than only Resolve.
    // FindAll gets the type as a separate argument, so it is checked by itself.
    EXPECT_FALSE(m_app->Resources().Load(ref, data)) << ref;
  }
  EXPECT_TRUE(m_app->Resources().FindAll("..", "secret").isEmpty());
}

TEST_F(ToolkitTest, FileImageBesideTheProgramReplacesASkinImage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  m_app->Resources().SetFileBase(dir.path());
  auto skin = std::make_unique<SSkinImgList>();
  skin->SetName("skin_logo_png");
  QImage builtIn(10, 10, QImage::Format_ARGB32);
  builtIn.fill(Qt::red);
  skin->SetImage(builtIn);
  // The collection takes the skin over and the local pointer is empty from here on, so the skin is
  // fetched again by name for the checks.
  m_app->Skins().Add(std::move(skin));
  auto* logo = dynamic_cast<SSkinImgList*>(m_app->Skins().Get("skin_logo_png"));
  ASSERT_NE(logo, nullptr);

  // The reference uses backslashes and begins with one, yet it is meant relative to the file base
  // set above. There is no skin folder yet, so the call fails and the red image must stay.
  EXPECT_FALSE(m_app->OverrideSkinImage("skin_logo_png", "file:\\skin\\logo.png")) << "no file";
  EXPECT_EQ(logo->Image().pixelColor(0, 0), QColor(Qt::red));

  QDir(dir.path()).mkpath("skin");
  QFile junk(dir.filePath("skin/logo.png"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a png");
  junk.close();
  // The file can now be found but holds no picture. The old image must survive this too, so it may
  // be replaced only after the new one has been read.
  EXPECT_FALSE(m_app->OverrideSkinImage("skin_logo_png", "file:\\skin\\logo.png")) << "unreadable file";
  EXPECT_EQ(logo->Image().pixelColor(0, 0), QColor(Qt::red));

  QImage file(20, 8, QImage::Format_ARGB32);
  file.fill(Qt::blue);
  ASSERT_TRUE(file.save(dir.filePath("skin/logo.png")));
  EXPECT_TRUE(m_app->OverrideSkinImage("skin_logo_png", "file:\\skin\\logo.png"));
  // The replacement has a different size from the built-in 10 by 10, so the skin must take over
  // the whole image and not paint it into the old one.
  EXPECT_EQ(logo->Image().size(), QSize(20, 8));
  EXPECT_EQ(logo->Image().pixelColor(0, 0), QColor(Qt::blue));
  // The picture is good this time, so the false comes from the skin's name.
  EXPECT_FALSE(m_app->OverrideSkinImage("skin_watermark_png", "file:\\skin\\logo.png")) << "no such skin";
}

// A picture beside the program is read for what it is, whatever its name says, and read
// anew each time: it may change while the program runs.
struct NamedPicture {
  const char* name;
  const char* format;
};

class PictureFileTest : public ToolkitTest, public ::testing::WithParamInterface<NamedPicture> {};

TEST_P(PictureFileTest, LoadsByItsContentAndAnew) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  m_app->Resources().SetFileBase(dir.path());
  const QString path = dir.filePath(QString::fromLatin1(GetParam().name));
  const QString ref = QStringLiteral("file:") + QString::fromLatin1(GetParam().name);
  QImage first(12, 6, QImage::Format_RGB32);
  first.fill(Qt::blue);
  // Saved with an explicit format, because Qt would otherwise choose it from the file's ending and
  // the name and the content could not differ.
  ASSERT_TRUE(first.save(path, GetParam().format));
  const QImage loaded = m_app->Resources().LoadImage(ref);
  ASSERT_FALSE(loaded.isNull());
  EXPECT_EQ(loaded.size(), QSize(12, 6));
  // JPEG keeps colours only nearly.
  const auto near = [](const QColor& a, const QColor& b) {
    // The compression can shift each channel a little, so up to 4 steps are allowed; blue and red
    // are 255 apart in two channels and cannot be confused.
    return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 && std::abs(a.blue() - b.blue()) <= 4;
  };
  EXPECT_TRUE(near(loaded.pixelColor(3, 3), Qt::blue));

  // Differs from the first picture in size and colour, so an image kept from the first load under
  // the same name would fail both checks.
  QImage second(7, 9, QImage::Format_RGB32);
  second.fill(Qt::red);
  ASSERT_TRUE(second.save(path, GetParam().format));
  const QImage reloaded = m_app->Resources().LoadImage(ref);
  EXPECT_EQ(reloaded.size(), QSize(7, 9));
  EXPECT_TRUE(near(reloaded.pixelColor(3, 3), Qt::red));
}

INSTANTIATE_TEST_SUITE_P(Files, PictureFileTest,
                         ::testing::Values(NamedPicture{"logo.png", "PNG"}, NamedPicture{"logo.PNG", "PNG"},
                                           NamedPicture{"bitmap.png", "BMP"}, NamedPicture{"photo.png", "JPG"},
                                           NamedPicture{"logo.bmp", "BMP"}));

// An icon from a picture reads the picture when first drawn, at the size asked for.
TEST_F(ToolkitTest, PictureIconReadsItsPictureWhenFirstDrawn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  m_app->Resources().SetFileBase(dir.path());
  EXPECT_TRUE(m_app->Resources().LoadIcon("file:absent.png").isNull()) << "no file, no icon";

  QImage first(40, 40, QImage::Format_ARGB32);
  first.fill(Qt::red);
  ASSERT_TRUE(first.save(dir.filePath("icon.png")));
  // The file exists, so the icon is not null, although the picture has not been read yet. That is
  // why a missing file is noticed at once, while a broken one shows only when it is drawn.
  const QIcon icon = m_app->Resources().LoadIcon("file:icon.png");
  ASSERT_FALSE(icon.isNull());
  // Changed before it is first drawn: the icon shows the picture as it is then.
  QImage second(64, 64, QImage::Format_ARGB32);
  second.fill(Qt::blue);
  ASSERT_TRUE(second.save(dir.filePath("icon.png")));
  // Drawing at 32 by 32 reads the file as it is now: blue instead of red, scaled down from 64.
  const QImage shown = icon.pixmap(QSize(32, 32)).toImage();
  EXPECT_EQ(shown.size(), QSize(32, 32));
  EXPECT_EQ(shown.pixelColor(16, 16), QColor(Qt::blue));
  // Asked for 128, the icon gives the picture's own 64. The 64 also shows that the second file was
  // read, as the first was only 40 wide.
  EXPECT_EQ(icon.pixmap(QSize(128, 128)).size(), QSize(64, 64)) << "never larger than the picture";

  QFile junk(dir.filePath("junk.png"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a picture");
  junk.close();
  const QIcon broken = m_app->Resources().LoadIcon("file:junk.png");
  // The failed drawing gives a null pixmap, and only after it does the icon itself report that it
  // is null, so the order of these two checks matters.
  EXPECT_TRUE(broken.pixmap(QSize(16, 16)).isNull());
  EXPECT_TRUE(broken.isNull()) << "known once drawn";
}

TEST_F(ToolkitTest, SampleWindowDrawsTheDarkPanelLook) {
  // Builds a small window in the program's look and checks what it paints. Set
  // VELMORA_SCREENSHOT_DIR to keep the picture.
  ASSERT_TRUE(m_app->LoadTranslator("en", true));
  SHostWnd host("LAYOUT:SAMPLE");
  ASSERT_TRUE(host.CreateFromXml(R"(<SOUI title="Sample" size="420,260" resizable="0" frameless="1"><root layout="vbox">
      <caption size="-1,32" colorBkgnd="@color/caption" layout="hbox" padding="10,0,4,0" gravity="center">
        <text weight="1" size="-1,-1" text="Velmora" font="@title"/>
        <button name="btn_close" size="26,26" skin="_skin.close" text="×"/>
      </caption>
      <window weight="1" size="-1,-1" padding="10">
        <group pos="0,0,-0,110" text="Link" colorBkgnd="@color/bkgnd">
          <check pos="10,0" text="CH1 - CH2" checked="1"/>
          <check pos="120,0" text="CH3 - CH4"/>
          <radio pos="10,30" text="MS" checked="1"/>
          <radio pos="70,30" text="CM"/>
          <sliderbar pos="10,60,200,20" min="0" max="66" value="40" class="cls_slider1"/>
        </group>
        <text pos="0,120" text="HP Freq" class="cls_label"/>
        <edit pos="70,116,90,24" text="20Hz"/>
        <combobox pos="170,116,100,24" curSel="1"><items><item text="MS"/><item text="CM"/></items></combobox>
        <button pos="-100,-34,90,28" text="Advanced"/>
        <button pos="-200,-34,90,28" text="ResetEQ" enable="0"/>
      </window>
    </root></SOUI>)"));
  host.show();
  // The picture is taken only after the window is really on the screen, when the layout has its
  // final sizes.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  const QImage shot = host.grab().toImage();
  if (!qEnvironmentVariableIsEmpty("VELMORA_SCREENSHOT_DIR")) {
    shot.save(QDir(qEnvironmentVariable("VELMORA_SCREENSHOT_DIR")).filePath("toolkit_sample.png"));
  }
  ASSERT_EQ(shot.size(), QSize(420, 260));
  EXPECT_EQ(shot.pixelColor(2, 2).rgb(), QColor(0x18, 0x1c, 0x21).rgb()) << "caption";
  // This point is in the 10 pixels of padding on the left, clear of the controls. The last point,
  // 370,220, falls on the Advanced button: inside the padding the area ends at 410,250, so the
  // button starts at 310,216 and is 90 by 28.
  EXPECT_EQ(shot.pixelColor(5, 250).rgb(), QColor(0x1e, 0x23, 0x29).rgb()) << "window background";
  // The lit button (bottom right) is lighter than the background around it.
  EXPECT_GT(shot.pixelColor(420 - 50, 260 - 10 - 30).lightness(), QColor(0x1e, 0x23, 0x29).lightness());
}

// A window with deferChildren="1" has no children until it is first shown or looked
// up (itself, or a window inside it by name or id); then they are as the layout wrote
// them, and a lookup of anything else leaves them unbuilt.
constexpr const char* kDeferred = R"(<SOUI title="T" size="300,200"><root>
    <window name="panel" id="10" pos="0,0,300,200">
      <button name="ok" id="1" pos="10,10,80,26" text="OK"/>
      <window name="later" pos="0,50,300,100" visible="0" deferChildren="1">
        <text name="inner" id="802" pos="5,5" text="CH 2"/>
        <window name="nested" pos="0,20,300,40"><text id="803" pos="5,5" text="CH 3"/></window>
      </window>
    </window>
  </root></SOUI>)";

// One way to use the host or the deferred window, and whether its children must exist afterwards.
struct DeferredCase {
  const char* what;
  std::function<void(SHostWnd&, QWidget& later)> use;
  bool built;
};

class DeferredChildrenTest : public ToolkitTest, public ::testing::WithParamInterface<DeferredCase> {};

TEST_P(DeferredChildrenTest, AreBuiltWhenTheWindowIsShownOrLookedUp) {
  RecordingHost host;
  LogCapture log;
  ASSERT_TRUE(host.CreateFromXml(kDeferred)) << host.LastError().toStdString();
  // Showing the host must not build them yet: the window is written with visible="0" and so stays
  // hidden.
  host.show();
  QWidget* later = nullptr;
  // Goes through Qt's own list of children, because looking the window up by name would already
  // build what is inside it. FromWidget can give null for a widget that is no toolkit window,
  // hence the check.
  for (QWidget* w : host.findChildren<QWidget*>()) {
    const SWindow* window = SWindow::FromWidget(w);
    if (window != nullptr && window->GetName() == QLatin1String("later")) later = w;
  }
  ASSERT_NE(later, nullptr);
  ASSERT_TRUE(later->findChildren<QWidget*>().isEmpty());
  GetParam().use(host, *later);
  // Returns here because the lookups further down would themselves build the children.
  if (!GetParam().built) {
    EXPECT_TRUE(later->findChildren<QWidget*>().isEmpty());
    return;
  }
  // Counted before any lookup of the test's own, so the number shows what the use alone has built.
  // The nested window's text is included, so a single use builds the whole depth at once.
  EXPECT_EQ(later->findChildren<QWidget*>().size(), 3);  // two texts and the nested window
  const SStatic* inner = host.FindChildByID2<SStatic>(802);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetWindowText(), "CH 2");
  EXPECT_NE(host.FindChildByID2<SStatic>(803), nullptr);
  // Being built is not being shown. After a lookup the window is still hidden and its text with
  // it; only the first case makes both visible.
  EXPECT_EQ(inner->Widget()->isVisible(), later->isVisible());
  EXPECT_FALSE(log.Contains("deferChildren")) << "the builder's own attribute";
}

INSTANTIATE_TEST_SUITE_P(
    Uses, DeferredChildrenTest,
    ::testing::Values(
        DeferredCase{"Shown", [](SHostWnd&, QWidget& later) { later.show(); }, true},
        DeferredCase{"LookedUpByName", [](SHostWnd& h, QWidget&) { EXPECT_NE(h.FindChildByName("later"), nullptr); }, true},
        DeferredCase{"ChildLookedUpById", [](SHostWnd& h, QWidget&) { EXPECT_NE(h.FindChildByID(802), nullptr); }, true},
        DeferredCase{"ChildLookedUpByName", [](SHostWnd& h, QWidget&) { EXPECT_NE(h.FindChildByName("inner"), nullptr); }, true},
        DeferredCase{"OtherLookups", [](SHostWnd& h, QWidget&) {
          // The first lookup succeeds outside the deferred window and the other two find nothing
          // anywhere. Even a search in vain must not build the children, so what they are called
          // has to be known without building them.
          EXPECT_NE(h.FindChildByID(1), nullptr);
          EXPECT_EQ(h.FindChildByID(4711), nullptr);
          EXPECT_EQ(h.FindChildByName("missing"), nullptr);
        }, false}),
    [](const ::testing::TestParamInfo<DeferredCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace velmora::ui::test
