#pragma once
// Skins: named drawing recipes shared by all layouts (defined in the uidef).

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <memory>

// Skins and the controls that draw them parse their colours with ParseColor.
#include "ui/toolkit/AttrParse.h"

class QPainter;

namespace velmora::ui {

/// Control states a skin can draw; a skin with fewer frames than states clamps to
/// its last frame (a one-frame skin draws the same image for every state).
enum SkinState : int {
  kSkinNormal = 0,
  kSkinHover = 1,
  kSkinPushDown = 2,
  kSkinDisabled = 3,
  // Check boxes and radio buttons use four more frames for the checked states.
  kSkinCheckedNormal = 4,
  kSkinCheckedHover = 5,
  kSkinCheckedPushDown = 6,
  kSkinCheckedDisabled = 7,
};

class ISkinObj {
 public:
  virtual ~ISkinObj() = default;
  /// Draws the frame for state into rect.
  virtual void Draw(QPainter& painter, const QRect& rect, int state) const = 0;
  /// Natural size of one frame (an image skin's frame size; (0,0) for colour skins).
  [[nodiscard]] virtual QSize Size() const = 0;
  /// Number of state frames.
  [[nodiscard]] virtual int StateCount() const = 0;
  /// Applies one attribute of the skin's uidef element. False for an unknown name or
  /// a bad value.
  virtual bool SetAttribute(const QString& name, const QString& value);
  /// Called when every attribute of the element has been applied.
  virtual void OnInitFinished() {}

  [[nodiscard]] const QString& GetName() const { return m_name; }
  void SetName(const QString& name) { m_name = name; }

 private:
  QString m_name;
};

/// Image skin: a horizontal (or, with vertical="1", vertical) strip of N equal frames.
/// Attributes: src (resource reference, see docs/layout-format.md), states (N, 1),
/// vertical (0|1), tile (0|1: tile instead of stretch), margin ("l,t,r,b" nine-patch
/// borders kept unscaled).
class SSkinImgList : public ISkinObj {
 public:
  static constexpr const char* kClassName = "imglist";
  void Draw(QPainter& painter, const QRect& rect, int state) const override;
  [[nodiscard]] QSize Size() const override;
  [[nodiscard]] int StateCount() const override { return m_states; }
  bool SetAttribute(const QString& name, const QString& value) override;

  /// Replaces the image (the "file:" overrides of the logo and watermark use this).
  void SetImage(const QImage& image) { m_image = image; }
  [[nodiscard]] const QImage& Image() const { return m_image; }
  void SetStates(int states) { m_states = states < 1 ? 1 : states; }

 private:
  [[nodiscard]] QRect FrameRect(int state) const;
  QImage m_image;
  int m_states = 1;
  bool m_vertical = false;
  bool m_tile = false;
  QMargins m_margin;
};

/// Colour skin: a filled (optionally rounded, optionally bordered) rectangle with one
/// colour per state. Attributes: normal, hover, pushdown, disable, checked,
/// checkedHover, checkedPushdown, checkedDisable (colours), border (colour),
/// borderWidth, radius.
class SSkinColorRect : public ISkinObj {
 public:
  static constexpr const char* kClassName = "colorrect";
  void Draw(QPainter& painter, const QRect& rect, int state) const override;
  [[nodiscard]] QSize Size() const override { return {}; }
  [[nodiscard]] int StateCount() const override;
  bool SetAttribute(const QString& name, const QString& value) override;
  void SetColor(int state, const QColor& color);

 private:
  QColor m_colors[8];
  QColor m_border;
  int m_borderWidth = 0;
  int m_radius = 0;
};

/// The named skins of the application. Owns them.
class SSkinPool {
 public:
  /// Adds or replaces the skin under its name; returns the stored pointer.
  ISkinObj* Add(std::unique_ptr<ISkinObj> skin);
  /// The skin of that name, or null.
  [[nodiscard]] ISkinObj* Get(const QString& name) const;
  [[nodiscard]] int Count() const { return static_cast<int>(m_skins.size()); }

 private:
  QHash<QString, std::shared_ptr<ISkinObj>> m_skins;
  // Skins replaced under the same name stay alive: windows may still draw them.
  QVector<std::shared_ptr<ISkinObj>> m_replaced;
};

}  // namespace velmora::ui
