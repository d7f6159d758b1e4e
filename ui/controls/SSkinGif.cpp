#include "ui/controls/SSkinGif.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <utility>

#include "ui/toolkit/Application.h"

namespace velmora::ui {

namespace {

// A GIF file begins "GIF87a" or "GIF89a".
bool BeginsAsGif(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(6);
  return head == QByteArrayLiteral("GIF87a") || head == QByteArrayLiteral("GIF89a");
}

}  // namespace

void SSkinGif::DecodePending() const {
  if (m_pendingPath.isEmpty()) return;
  QFile file(std::exchange(m_pendingPath, QString()));
  if (file.open(QIODevice::ReadOnly)) Decode(file);
}

int SSkinGif::FrameCount() const {
  DecodePending();
  return static_cast<int>(m_frames.size());
}

void SSkinGif::Draw(QPainter& painter, const QRect& rect, int state) const {
  DecodePending();
  if (m_frames.isEmpty() || rect.isEmpty()) return;
  const QImage& frame = Frame(state);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect, frame);
  painter.restore();
}

QSize SSkinGif::Size() const {
  DecodePending();
  return m_frames.isEmpty() ? QSize() : m_frames.front().size();
}

bool SSkinGif::SetAttribute(const QString& name, const QString& value) {
  if (name.compare(QLatin1String("src"), Qt::CaseInsensitive) != 0) {
    return ISkinObj::SetAttribute(name, value);
  }
  SApplication* app = SApplication::Instance();
  const QString path = app != nullptr ? app->Resources().Resolve(value, QStringLiteral("GIF"))
                                      : QString();
  m_frames.clear();
  m_delays.clear();
  m_pendingPath.clear();
  if (path.isEmpty() || !BeginsAsGif(path)) return false;
  m_pendingPath = path;
  return true;
}

bool SSkinGif::LoadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return Load(file);
}

bool SSkinGif::Load(QIODevice& device) {
  m_pendingPath.clear();
  return Decode(device);
}

bool SSkinGif::Decode(QIODevice& device) const {
  m_frames.clear();
  m_delays.clear();
  // The reader, not QMovie: a movie that is not playing answers the last frame's delay
  // from its own clock (less than the file says when the machine is busy), while the
  // reader hands over each frame's delay as the file stores it.
  QImageReader reader(&device, QByteArrayLiteral("gif"));
  // The GIF plugin alone: finding the format would load every image-format plugin.
  reader.setAutoDetectImageFormat(false);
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
  DecodePending();
  if (m_delays.isEmpty()) return 0;
  const int n = static_cast<int>(m_delays.size());
  return m_delays[((index % n) + n) % n];
}

const QImage& SSkinGif::Frame(int index) const {
  static const QImage kNone;
  DecodePending();
  if (m_frames.isEmpty()) return kNone;
  const int n = static_cast<int>(m_frames.size());
  return m_frames[((index % n) + n) % n];
}

}  // namespace velmora::ui
