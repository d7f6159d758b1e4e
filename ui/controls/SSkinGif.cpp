#include "ui/controls/SSkinGif.h"

#include <QFile>
#include <QMovie>
#include <QPainter>

#include "ui/toolkit/Application.h"

namespace velmora::ui {

void SSkinGif::Draw(QPainter& painter, const QRect& rect, int state) const {
  if (m_frames.isEmpty() || rect.isEmpty()) return;
  const QImage& frame = Frame(state);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect, frame);
  painter.restore();
}

QSize SSkinGif::Size() const { return m_frames.isEmpty() ? QSize() : m_frames.front().size(); }

bool SSkinGif::SetAttribute(const QString& name, const QString& value) {
  if (name.compare(QLatin1String("src"), Qt::CaseInsensitive) != 0) {
    return ISkinObj::SetAttribute(name, value);
  }
  SApplication* app = SApplication::Instance();
  const QString path = app != nullptr ? app->Resources().Resolve(value, QStringLiteral("GIF"))
                                      : QString();
  return !path.isEmpty() && LoadFile(path);
}

bool SSkinGif::LoadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return Load(file);
}

bool SSkinGif::Load(QIODevice& device) {
  m_frames.clear();
  m_delays.clear();
  QMovie movie(&device, QByteArrayLiteral("gif"));
  movie.setCacheMode(QMovie::CacheNone);
  if (!movie.isValid()) return false;
  // Frames are decoded in order until the movie ends or starts over; a broken file
  // can keep the decoder answering, so the count is capped as well.
  int previous = -1;
  while (m_frames.size() < kMaxFrames && movie.jumpToNextFrame()) {
    const int number = movie.currentFrameNumber();
    const QImage image = movie.currentImage();
    if (number <= previous || image.isNull()) break;
    previous = number;
    m_frames.push_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    const int delay = movie.nextFrameDelay();
    m_delays.push_back(delay < kMinFrameDelayMs ? kDefaultFrameDelayMs : delay);
    if (movie.frameCount() > 0 && number + 1 >= movie.frameCount()) break;
  }
  return !m_frames.isEmpty();
}

int SSkinGif::FrameDelay(int index) const {
  if (m_delays.isEmpty()) return 0;
  const int n = static_cast<int>(m_delays.size());
  return m_delays[((index % n) + n) % n];
}

const QImage& SSkinGif::Frame(int index) const {
  static const QImage kNone;
  if (m_frames.isEmpty()) return kNone;
  const int n = static_cast<int>(m_frames.size());
  return m_frames[((index % n) + n) % n];
}

}  // namespace velmora::ui
