#pragma once
// SGifPlayer ("gifplayer"): shows an animated-GIF skin (SSkinGif, the "skin"
// attribute). It animates only while it is shown, one timer shot per frame.

#include <QTimer>
#include <QWidget>

#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

class SSkinGif;

class SGifPlayer : public QWidget, public SWindow {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "gifplayer";

  explicit SGifPlayer(QWidget* parent = nullptr);
  ~SGifPlayer() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  /// skin: the name of a "gif" skin; the animation restarts from its first frame.
  bool SetAttribute(const QString& name, const QString& value) override;

  /// Plays gif (not owned; null stops and clears).
  void SetGif(const SSkinGif* gif);
  [[nodiscard]] const SSkinGif* Gif() const { return m_gif; }
  [[nodiscard]] int CurrentFrame() const { return m_frame; }
  [[nodiscard]] bool IsAnimating() const { return m_timer.isActive(); }

  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void NextFrame();
  void ScheduleNext();

  const SSkinGif* m_gif = nullptr;
  int m_frame = 0;
  QTimer m_timer;
};

}  // namespace velmora::ui
