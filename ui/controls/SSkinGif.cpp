#include "ui/controls/SSkinGif.h"

#include <QFile>
#include <QImageReader>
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
  // The reader, not QMovie: a movie that is not playing answers the last frame's delay
  // from its own clock (less than the file says when the machine is busy), while the
  // reader hands over each frame's delay as the file stores it.
  QImageReader reader(&device, QByteArrayLiteral("gif"));
  if (!reader.canRead()) return false;
  // Frames are decoded in order until the file ends; a broken file can keep the
  // decoder answering, so the count is capped as well.
  while (m_frames.size() < kMaxFrames) {
    const QImage image = reader.read();
    if (image.isNull()) break;
    m_frames.push_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    const int delay = reader.nextImageDelay();
    m_delays.push_back(delay < kMinFrameDelayMs ? kDefaultFrameDelayMs : delay);
    if (reader.imageCount() > 0 && static_cast<int>(m_frames.size()) >= reader.imageCount()) break;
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
