/*
 * Plays an animated skin frame by frame. A single-shot timer fires NextFrame, which advances
 * m_frame, asks for a repaint and restarts the timer with the new frame's own delay. Hiding the
 * widget stops this chain and showing it resumes at the same frame.
 */
#include "ui/controls/SGifPlayer.h"

#include <QPainter>

#include "ui/controls/SSkinGif.h"
#include "ui/toolkit/Application.h"

namespace velmora::ui {

SGifPlayer::SGifPlayer(QWidget* parent) : QWidget(parent), SWindow(this) {
  setAttribute(Qt::WA_TranslucentBackground);
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &SGifPlayer::NextFrame);
}

SGifPlayer::~SGifPlayer() = default;

bool SGifPlayer::SetAttribute(const QString& name, const QString& value) {
  if (name.compare(QLatin1String("skin"), Qt::CaseInsensitive) != 0) {
    return SWindow::SetAttribute(name, value);
  }
  // Only an animated skin is taken; anything else leaves the player as it was.
  SApplication* app = SApplication::Instance();
  // The cast also gives null for a null skin, so a missing application or unknown name is refused
  // below.
  const auto* gif = dynamic_cast<const SSkinGif*>(app ? app->Skins().Get(value.trimmed()) : nullptr);
  if (gif == nullptr || !SWindow::SetAttribute(name, value)) return false;
  SetGif(gif);
  return true;
}

// The player keeps a bare pointer and never deletes it, so the skin has to outlive its use here.
void SGifPlayer::SetGif(const SSkinGif* gif) {
  m_gif = gif;
  m_frame = 0;
  m_timer.stop();
  if (isVisible()) ScheduleNext();
  updateGeometry();
  update();
}

QSize SGifPlayer::sizeHint() const {
  if (m_gif != nullptr && !m_gif->Size().isEmpty()) return m_gif->Size();
  return QWidget::sizeHint();
}

void SGifPlayer::ScheduleNext() {
  // A single frame needs no timer.
  if (m_gif == nullptr || m_gif->FrameCount() < 2) return;
  m_timer.start(m_gif->FrameDelay(m_frame));
}

void SGifPlayer::NextFrame() {
  if (m_gif == nullptr || m_gif->FrameCount() == 0) return;
  m_frame = (m_frame + 1) % m_gif->FrameCount();
  update();
  ScheduleNext();
}

void SGifPlayer::paintEvent(QPaintEvent* /*event*/) {
  if (m_gif == nullptr) return;
  QPainter painter(this);
  // The frame keeps its proportions, centred in the control.
  const QSize frame = m_gif->Size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - frame.width()) / 2, (height() - frame.height()) / 2), frame);
  m_gif->Draw(painter, target, m_frame);
}

void SGifPlayer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A timer already running is left alone, so the current frame's delay does not start over.
  if (!m_timer.isActive()) ScheduleNext();
}

void SGifPlayer::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_timer.stop();
}

}  // namespace velmora::ui
