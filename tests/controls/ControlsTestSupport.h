#pragma once
// Shared pieces of the small-control and car-view tests: a host window that records
// every event the controls raise, and a toolkit application with the program's
// controls registered, from which test layouts are built.

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

#include "ui/controls/Controls.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/LayoutBuilder.h"
#include "ui/toolkit/SWindow.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui::testing {

/// What a host saw of one event.
struct SeenEvent {
  int id = 0;
  int idFrom = 0;
  QString nameFrom;
  SWindow* sender = nullptr;
  int pos = 0;        // EventSliderPos
  bool inDrag = false;
  int step = 0;       // EventEditValueChanging
  bool oldChecked = false;  // EventSwndStateChanged
  bool newChecked = false;
};

class EventRecorder : public QWidget, public IEventHost {
 public:
  bool OnFireEvent(EventArgs& event) override {
    SeenEvent seen;
    seen.id = event.id;
    seen.idFrom = event.idFrom;
    seen.nameFrom = event.nameFrom;
    seen.sender = event.sender;
    if (auto* slider = dynamic_cast<EventSliderPosArgs*>(&event)) {
      seen.pos = slider->pos;
      seen.inDrag = slider->inDrag;
    }
    if (auto* edit = dynamic_cast<EventEditValueChangingArgs*>(&event)) seen.step = edit->step;
    if (auto* state = dynamic_cast<EventSwndStateChangedArgs*>(&event)) {
      seen.oldChecked = state->oldChecked;
      seen.newChecked = state->newChecked;
    }
    events.push_back(seen);
    return true;
  }

  [[nodiscard]] int Count(int id) const {
    int n = 0;
    for (const SeenEvent& e : events) n += e.id == id ? 1 : 0;
    return n;
  }
  [[nodiscard]] const SeenEvent* Last(int id) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->id == id) return &*it;
    }
    return nullptr;
  }
  [[nodiscard]] std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const SeenEvent& e : events) ids.push_back(e.id);
    return ids;
  }

  std::vector<SeenEvent> events;
};

/// A skin that draws nothing but remembers the state it was last asked to draw.
class RecordingSkin : public ISkinObj {
 public:
  RecordingSkin(const QString& name, int frames, QSize size = {}) : m_frames(frames), m_size(size) {
    SetName(name);
  }
  void Draw(QPainter& /*painter*/, const QRect& /*rect*/, int state) const override {
    lastState = state;
    ++draws;
  }
  [[nodiscard]] QSize Size() const override { return m_size; }
  [[nodiscard]] int StateCount() const override { return m_frames; }

  mutable int lastState = -1;
  mutable int draws = 0;

 private:
  int m_frames;
  QSize m_size;
};

/// A toolkit application with the program's controls, a recording host and a builder.
class ToolkitFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_app = std::make_unique<SApplication>();
    ASSERT_EQ(SApplication::Instance(), m_app.get());
    RegisterCustomControls(m_app->Factory());
    host = std::make_unique<EventRecorder>();
    host->resize(800, 800);
  }
  void TearDown() override {
    host.reset();  // the controls go before the skins they point to
    m_app.reset();
  }

  /// Builds xml as a window inside the host and shows the host.
  QWidget* Build(const QByteArray& xml) {
    SLayoutBuilder builder(*m_app);
    QString error;
    QWidget* root = builder.BuildFromXml(xml, host.get(), &error);
    EXPECT_NE(root, nullptr) << error.toStdString();
    for (const QString& line : builder.Diagnostics()) ADD_FAILURE() << line.toStdString();
    host->show();
    if (root != nullptr) root->show();
    host->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
    return root;
  }

  template <class T>
  T* Named(const char* name) const {
    for (T* w : host->findChildren<T*>()) {
      if (SWindow::FromWidget(w) != nullptr && SWindow::FromWidget(w)->GetName() == QLatin1String(name)) {
        return w;
      }
    }
    ADD_FAILURE() << "no window named " << name;
    return nullptr;
  }

  RecordingSkin* AddSkin(const QString& name, int frames, QSize size = {}) {
    return static_cast<RecordingSkin*>(
        m_app->Skins().Add(std::make_unique<RecordingSkin>(name, frames, size)));
  }

  SApplication& App() { return *m_app; }

  std::unique_ptr<EventRecorder> host;

 private:
  std::unique_ptr<SApplication> m_app;
};

}  // namespace velmora::ui::testing
