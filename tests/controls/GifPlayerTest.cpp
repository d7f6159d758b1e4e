// The animated-GIF skin and its player: decoding, frame delays, broken files, and an
// animation that runs only while the player is shown.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QTest>

#include <memory>

#include "tests/controls/EqGraphFixture.h"
#include "ui/controls/SGifPlayer.h"
#include "ui/controls/SSkinGif.h"
#include "ui/toolkit/Application.h"

namespace velmora::ui {
namespace {

using testing::EnsureControlResources;
using testing::TestApplication;

// Decodes GIF data from two places, the compiled-in resources and the test data directory, and
// checks first the skin and then the widget that plays it. The skin owns frames and delays; the
// player gets it by pointer through SetGif or by name through its skin attribute. The player's
// timer depends on three things together: a skin is set, it has more than one frame, and the
// widget is visible. Tests that read a resource path call EnsureControlResources first.
QString DataFile(const char* name) {
  return QStringLiteral(VELMORA_TEST_DATA_DIR "/") + QLatin1String(name);
}

TEST(SSkinGif, DecodesTheLoadingAnimation) {
  EnsureControlResources();
  SSkinGif gif;
  // ASSERT ends the test here, since the counts and frames below mean nothing after a failed load.
  ASSERT_TRUE(gif.LoadFile(QStringLiteral(":/res/eqgraph/image/GIF_LOADING.gif")));
  EXPECT_EQ(gif.FrameCount(), 12);
  EXPECT_EQ(gif.StateCount(), 12);
  EXPECT_EQ(gif.Size(), QSize(40, 40));
  // Twelve frames of 80 ms make one round of 960 ms.
  for (int i = 0; i < gif.FrameCount(); ++i) EXPECT_EQ(gif.FrameDelay(i), 80) << i;
  // The frames differ: the dots run round.
  EXPECT_NE(gif.Frame(0), gif.Frame(6));
  // Frame indexes wrap both ways.
  EXPECT_EQ(gif.Frame(12), gif.Frame(0));
  // In C++ -1 % 12 is -1, so a plain remainder would not reach frame 11; a negative index has to
  // be brought back into 0..11.
  EXPECT_EQ(gif.Frame(-1), gif.Frame(11));
}

// One file and what the skin must report after trying to load it.
struct GifFileCase {
  const char* file;
  bool loads;
  int frames;
  // Expected FrameDelay(0) in milliseconds. It is asked of refused files too, where it must be 0
  // although there is no frame 0.
  int delay;
};

class SSkinGifFiles : public ::testing::TestWithParam<GifFileCase> {};

TEST_P(SSkinGifFiles, LoadsWhatIsAGifAndRefusesTheRest) {
  const GifFileCase& c = GetParam();
  SSkinGif gif;
  // EXPECT, not ASSERT: the refused files must go on to the queries and the drawing below.
  EXPECT_EQ(gif.LoadFile(DataFile(c.file)), c.loads);
  EXPECT_EQ(gif.FrameCount(), c.frames);
  EXPECT_EQ(gif.FrameDelay(0), c.delay);
  // Drawing never fails, with or without frames.
  QImage target(16, 16, QImage::Format_ARGB32_Premultiplied);
  // A QImage made from a size starts with undefined pixels, so it is filled before anything is
  // painted on it.
  target.fill(Qt::transparent);
  QPainter painter(&target);
  // State 1 exists only in the two-frame file; with one frame or none the call asks for a frame
  // past the end.
  gif.Draw(painter, target.rect(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SSkinGifFiles,
    ::testing::Values(
        // A delay of 0 would spin the player as fast as the event loop runs.
        GifFileCase{"eq_zero_delay.gif", true, 2, SSkinGif::kDefaultFrameDelayMs},
        GifFileCase{"eq_single_frame.gif", true, 1, SSkinGif::kDefaultFrameDelayMs},
        GifFileCase{"eq_broken.gif", false, 0, 0},
        GifFileCase{"eq_missing.gif", false, 0, 0}));

TEST(SSkinGif, SourceIsResolvedThroughTheResources) {
  EnsureControlResources();
  const TestApplication app;
  SSkinGif gif;
  EXPECT_TRUE(gif.SetAttribute(QStringLiteral("name"), QStringLiteral("GIF_LOADING")));
  EXPECT_TRUE(gif.SetAttribute(QStringLiteral("src"), QStringLiteral(":/res/eqgraph/image/GIF_LOADING.gif")));
  EXPECT_EQ(gif.GetName(), QStringLiteral("GIF_LOADING"));
  EXPECT_EQ(gif.FrameCount(), 12);
  EXPECT_FALSE(gif.SetAttribute(QStringLiteral("src"), QStringLiteral("GIF:no_such_animation")));
  EXPECT_EQ(gif.FrameCount(), 0) << "a refused source leaves no frames of the one before";
}

// A skin defined by its source takes a file that begins as a GIF and decodes it when its
// frames are first asked for; any other file is refused at once.
struct GifSourceCase {
  const char* file;
  bool taken;
  int frames;
};

class SSkinGifSources : public ::testing::TestWithParam<GifSourceCase> {};

TEST_P(SSkinGifSources, TakesWhatBeginsAsAGif) {
  EnsureControlResources();
  const TestApplication app;
  const GifSourceCase& c = GetParam();
  SSkinGif gif;
  const QString file = QString::fromLatin1(c.file);
  const QString ref = file.startsWith(QLatin1String(":/")) ? file : QStringLiteral("file:") + DataFile(c.file);
  EXPECT_EQ(gif.SetAttribute(QStringLiteral("src"), ref), c.taken);
  EXPECT_EQ(gif.FrameCount(), c.frames);
  EXPECT_EQ(gif.Size().isEmpty(), c.frames == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SSkinGifSources,
    ::testing::Values(GifSourceCase{":/res/eqgraph/image/GIF_LOADING.gif", true, 12},
                      GifSourceCase{"eq_single_frame.gif", true, 1},
                      // Its head is a GIF's; what follows is not: no frames to draw.
                      GifSourceCase{"eq_broken.gif", true, 0},
                      GifSourceCase{":/res/eqgraph/image/eq_thumb.png", false, 0},
                      GifSourceCase{"eq_missing.gif", false, 0}));

TEST(SGifPlayer, AnimatesOnlyWhileShown) {
  EnsureControlResources();
  // Declared before the window, so it is destroyed after the player, which was given its bare
  // address.
  SSkinGif gif;
  ASSERT_TRUE(gif.LoadFile(QStringLiteral(":/res/eqgraph/image/GIF_LOADING.gif")));
  QWidget window;
  window.resize(100, 100);
  // The window is the parent and deletes the player.
  auto* player = new SGifPlayer(&window);
  player->setGeometry(10, 10, 40, 40);
  player->SetGif(&gif);
  EXPECT_FALSE(player->IsAnimating());  // not on screen yet
  EXPECT_EQ(player->sizeHint(), QSize(40, 40));

  window.show();
  EXPECT_TRUE(player->IsAnimating());
  // Frame 2 is due after about 160 ms; the 2000 ms limit leaves room for a slow machine. qWaitFor
  // runs the event loop, without which no timer would fire.
  EXPECT_TRUE(QTest::qWaitFor([player] { return player->CurrentFrame() >= 2; }, 2000));

  window.hide();
  EXPECT_FALSE(player->IsAnimating());
  const int frame = player->CurrentFrame();
  // 200 ms is more than two frame delays, so a timer still running would move the index.
  QTest::qWait(200);
  EXPECT_EQ(player->CurrentFrame(), frame);

  // A new animation starts from its first frame; none stops the player.
  window.show();
  // The same skin set again counts as new. The next two checks run before the event loop does, so
  // no tick can have moved the index off 0.
  player->SetGif(&gif);
  EXPECT_EQ(player->CurrentFrame(), 0);
  EXPECT_TRUE(player->IsAnimating());
  player->SetGif(nullptr);
  EXPECT_FALSE(player->IsAnimating());
}

TEST(SGifPlayer, SingleFramePictureNeedsNoTimer) {
  SSkinGif still;
  ASSERT_TRUE(still.LoadFile(DataFile("eq_single_frame.gif")));
  SGifPlayer player;
  player.SetGif(&still);
  player.show();
  // The widget is visible and has a skin, yet there is no second frame to go to.
  EXPECT_FALSE(player.IsAnimating());
  // grab() paints at once, without waiting for the event loop.
  const QImage shown = player.grab().toImage();
  EXPECT_FALSE(shown.isNull());
}

TEST(SGifPlayer, SkinAttributeTakesOnlyAnimatedSkins) {
  EnsureControlResources();
  const TestApplication testApp;
  SApplication* app = &testApp.App();
  auto gif = std::make_unique<SSkinGif>();
  gif->SetName(QStringLiteral("eq_test_loading"));
  ASSERT_TRUE(gif->LoadFile(QStringLiteral(":/res/eqgraph/image/GIF_LOADING.gif")));
  // The name is set before Add takes ownership; the returned pointer serves to compare identity
  // later.
  const ISkinObj* stored = app->Skins().Add(std::move(gif));
  auto colour = std::make_unique<SSkinColorRect>();
  colour->SetName(QStringLiteral("eq_test_colour"));
  app->Skins().Add(std::move(colour));

  // Created after testApp, so it goes first, while the skins it may point to still exist.
  SGifPlayer player;
  EXPECT_TRUE(player.SetAttribute(QStringLiteral("skin"), QStringLiteral("eq_test_loading")));
  EXPECT_EQ(player.Gif(), stored);
  // This name is found but belongs to a skin that is no GIF; the next one is not found. Both are
  // refused the same way.
  EXPECT_FALSE(player.SetAttribute(QStringLiteral("skin"), QStringLiteral("eq_test_colour")));
  EXPECT_FALSE(player.SetAttribute(QStringLiteral("skin"), QStringLiteral("eq_test_none")));
}

}  // namespace
}  // namespace velmora::ui
