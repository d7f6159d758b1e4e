#pragma once
// SSkinGif ("gif"): an animated-GIF skin. A skin defined by its source decodes its
// frames once, when they are first asked for (the loading animation is rarely shown,
// and the GIF reader is a plugin of its own to load); a player (SGifPlayer) picks the
// frame to draw and waits each frame's delay.

#include <QImage>
#include <QString>
#include <QVector>

#include "ui/toolkit/Skin.h"

class QIODevice;

namespace velmora::ui {

class SSkinGif : public ISkinObj {
 public:
  static constexpr const char* kClassName = "gif";
  /// Shortest frame delay; GIFs that ask for less (often 0) get the customary 100 ms.
  static constexpr int kMinFrameDelayMs = 20;
  static constexpr int kDefaultFrameDelayMs = 100;
  /// Frames kept of one animation at most.
  static constexpr int kMaxFrames = 1024;

  /// Draws frame state (taken modulo the frame count) scaled into rect.
  void Draw(QPainter& painter, const QRect& rect, int state) const override;
  [[nodiscard]] QSize Size() const override;
  [[nodiscard]] int StateCount() const override { return FrameCount(); }
  /// src: the GIF as a resource reference ("GIF:GIF_LOADING", ":/...", "file:...");
  /// false when it names no file or the file does not begin as a GIF does. The frames
  /// are decoded when first asked for.
  bool SetAttribute(const QString& name, const QString& value) override;

  /// Decodes every frame of a GIF now; false (and no frames) when it is not one.
  bool Load(QIODevice& device);
  bool LoadFile(const QString& path);

  [[nodiscard]] int FrameCount() const;
  /// Delay after frame index, in ms; 0 without frames.
  [[nodiscard]] int FrameDelay(int index) const;
  [[nodiscard]] const QImage& Frame(int index) const;

 private:
  /// Decodes the frames of the source set by SetAttribute, the first time they are needed.
  void DecodePending() const;
  bool Decode(QIODevice& device) const;
  mutable QString m_pendingPath;
  mutable QVector<QImage> m_frames;
  mutable QVector<int> m_delays;
};

}  // namespace velmora::ui
