/*
 * Keeps one CarLayout holding the listener and speakers in both millimetres and pixels, and places
 * the marker, label and picture widgets from it. OnInitFinished finds those widgets and sets the
 * flag without which SetSpeakers stops after storing and Refresh does nothing. Positions come in
 * as millimetres through SetSpeakers or as pixels from a dragged marker through SetPointFromPixel;
 * both paths meet in ComputeDelays, which moves the markers and rewrites tips and labels. Wherever
 * layout and delays are both redone, the layout goes first. A drag also shows the guides, and
 * OnThumbReleased starts the timer that hides them.
 */
#include "ui/controls/SkCar.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <limits>

#include "ui/controls/ControlSupport.h"
#include "ui/controls/SkCarCurve.h"
#include "ui/controls/SkCarGrid.h"
#include "ui/controls/SkCarThumb.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/SLayout.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {
namespace {

QPoint ToPoint(CarPoint p) { return {p.x, p.y}; }

// A point of the car view in the coordinates of widget's parent.
QPoint InParentOf(const QWidget* car, const QWidget* widget, QPoint inCar) {
  const QWidget* parent = widget->parentWidget();
  // A widget without a parent, or directly inside the car view, needs no conversion; a deeper one,
  // such as a label inside an overlay, has the point mapped into its own parent.
  if (parent == nullptr || parent == car) return inCar;
  return parent->mapFrom(car, inCar);
}

// Places a window of the layout at a point (and size) given in car-view pixels. Toolkit
// windows get the "pos" their layout keeps them at (x,y[,w,h] in the parent); plain
// widgets and parents without a layout are moved directly.
void PlaceWindow(const QWidget* car, QWidget* widget, QPoint topLeftInCar, const QSize* size) {
  const QPoint at = InParentOf(car, widget, topLeftInCar);
  // Without a size the string has two parts, "40,60"; with one it has four, "40,60,200,300".
  const QString pos = size == nullptr
                          ? QStringLiteral("%1,%2").arg(at.x()).arg(at.y())
                          : QStringLiteral("%1,%2,%3,%4")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(size->width())
                                .arg(size->height());
  SWindow* window = SWindow::FromWidget(widget);
  const bool laidOut = widget->parentWidget() != nullptr && widget->parentWidget()->layout() != nullptr;
  if (window != nullptr && laidOut) {
    window->SetPos(pos);
    return;
  }
  // The position is recorded in the layout parameters even though no layout applies it here; the
  // widget itself is moved by setGeometry below.
  if (window != nullptr) window->LayoutParams().ParsePos(pos);
  widget->setGeometry(QRect(at, size == nullptr ? widget->sizeHint() : *size));
}

void SetText(QWidget* widget, const QString& text) {
  if (SWindow* window = SWindow::FromWidget(widget)) {
    window->SetWindowText(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  }
}

void SetTip(QWidget* widget, const QString& tip) {
  if (SWindow* window = SWindow::FromWidget(widget)) {
    window->SetToolTipText(tip);
  } else {
    widget->setToolTip(tip);
  }
}

// Geometry attributes of the car view and the values that make a plan of a car: margins
// of at most 10000 px, lengths and the plot's start within a kilometre, scales of at
// least 1. The values come from layouts and from the stored car record; others are
// refused, so the drawing never meets a number its pixel arithmetic cannot carry.
constexpr int32_t kMaxMarginPx = 10000;

struct GeometryAttribute {
  // Pairs an attribute name with the CarLayout member it sets and the inclusive range accepted, so
  // a new integer attribute needs one more table row and no new branch in SetAttribute.
  const char* name;
  int32_t CarLayout::*field;
  int32_t minimum;
  int32_t maximum;
};

constexpr GeometryAttribute kGeometryAttributes[] = {
    {"ldist", &CarLayout::ldist, -kMaxMarginPx, kMaxMarginPx},
    {"tdist", &CarLayout::tdist, -kMaxMarginPx, kMaxMarginPx},
    {"rdist", &CarLayout::rdist, -kMaxMarginPx, kMaxMarginPx},
    {"bdist", &CarLayout::bdist, -kMaxMarginPx, kMaxMarginPx},
    {"xStart", &CarLayout::xStart, -SkCar::kMaxPlanMm, SkCar::kMaxPlanMm},
    {"yStart", &CarLayout::yStart, -SkCar::kMaxPlanMm, SkCar::kMaxPlanMm},
    {"mmPerPx", &CarLayout::mmPerPx, 1, SkCar::kMaxPlanMm},
    {"mmPerScale", &CarLayout::mmPerScale, 1, SkCar::kMaxPlanMm},
    {"carWidth", &CarLayout::carWidth, 0, SkCar::kMaxPlanMm},
    {"zhouJu", &CarLayout::zhouJu, 0, SkCar::kMaxPlanMm},
};

// A stored position outside the plan is brought to its edge.
CarPoint OnPlan(CarPoint mm) {
  // Each axis is clamped by itself: x = 1200000, y = 500 becomes 1000000, 500.
  return {std::clamp(mm.x, -SkCar::kMaxPlanMm, SkCar::kMaxPlanMm),
          std::clamp(mm.y, -SkCar::kMaxPlanMm, SkCar::kMaxPlanMm)};
}

}  // namespace

SkCar::SkCar(QWidget* parent) : QWidget(parent), SWindow(this) {
  m_guideTimer.setSingleShot(true);
  m_guideTimer.setInterval(kGuideHideMs);
  connect(&m_guideTimer, &QTimer::timeout, this, &SkCar::HideGuides);
}

SkCar::~SkCar() {
  // The markers outlive this body (Qt deletes children afterwards): they must not call
  // back into a car view that is going away.
  if (m_listener) m_listener->SetOwner(nullptr);
  for (auto& thumb : m_speakers) {
    if (thumb) thumb->SetOwner(nullptr);
  }
}

bool SkCar::SetAttribute(const QString& name, const QString& value) {
  for (const GeometryAttribute& attribute : kGeometryAttributes) {
    if (!IsAttr(name, attribute.name)) continue;
    int number = 0;
    // The number is checked before anything is written, so a refused value leaves both the layout
    // and the screen as they were.
    if (!ParseIntAttribute(value, number) || number < attribute.minimum || number > attribute.maximum)
      return false;
    m_layout.*attribute.field = number;
    Refresh();
    return true;
  }
  return SWindow::SetAttribute(name, value);
}

void SkCar::OnInitFinished() {
  // Earlier finds are dropped first, so a repeated call does not keep a marker that is no longer
  // among the children.
  m_listener = nullptr;
  for (auto& thumb : m_speakers) thumb = nullptr;
  for (SkCarThumb* thumb : findChildren<SkCarThumb*>()) {
    // User data picks the slot: 0 is the listener, 1 to kMaxCarSpeakers a speaker. When two
    // markers carry the same number the later one found takes the slot; markers with other numbers
    // get no owner and are left alone.
    const qint64 data = thumb->GetUserData();
    if (data == 0) {
      m_listener = thumb;
    } else if (data >= 1 && data <= kMaxCarSpeakers) {
      m_speakers[static_cast<size_t>(data)] = thumb;
    } else {
      continue;
    }
    thumb->SetOwner(this);
    thumb->ApplyLayoutSize();
  }

  m_grid = findChild<SkCarGrid*>();
  if (m_grid) {
    // The painter is handed the address of m_layout, which is why later changes to the layout are
    // followed by a plain update() or show().
    m_grid->SetLayout(&m_layout, this);
    m_grid->hide();
  }
  m_curve = findChild<SkCarCurve*>();
  if (m_curve) {
    m_curve->SetLayout(&m_layout, this);
    m_curve->hide();
  }

  m_carPic = nullptr;
  m_posTip = nullptr;
  for (auto& label : m_labels) label = nullptr;
  for (QWidget* child : findChildren<QWidget*>()) {
    const SWindow* window = SWindow::FromWidget(child);
    const QString name = window != nullptr ? window->GetName() : child->objectName();
    if (name.isEmpty()) continue;
    if (name == QLatin1String("car_pic")) {
      // The first window found with a name is kept; the labels below follow the same rule.
      if (!m_carPic) m_carPic = child;
    } else if (name == QLatin1String("car_pos_tip")) {
      if (!m_posTip) m_posTip = child;
    } else if (name.startsWith(QLatin1String("ch")) && name.endsWith(QLatin1String("_tip"))) {
      bool ok = false;
      // The 6 is the length of "ch" plus "_tip": "ch12_tip" has 8 characters, so 2 are taken from
      // index 2, giving 12. For "ch_tip" nothing is left, toInt fails and the window is skipped.
      const int n = name.mid(2, name.size() - 6).toInt(&ok, 10);
      if (ok && n >= 1 && n <= 32 && !m_labels[static_cast<size_t>(n)]) {
        m_labels[static_cast<size_t>(n)] = child;
      }
    }
  }

  // Everything but the markers keeps the toolkit's placement by "pos" (the picture,
  // the overlay with the texts, the full-size painters, any buttons); the markers are
  // placed here, from the positions.
  if (SLayout* layout = SLayout::Ensure(this)) {
    for (QObject* object : children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (child == nullptr || qobject_cast<SkCarThumb*>(child) != nullptr) continue;
      // The index check keeps a child that is already in the layout from being added twice.
      if (layout->indexOf(child) < 0) layout->addWidget(child);
    }
  }

  UpdateThumbVisibility();
  // Set last, once the child pointers are in place: from here on Refresh and SetSpeakers update
  // the widgets at once.
  m_layout.initialised = 1;
}

void SkCar::SetSpeakers(const std::array<CarPoint, kPositionCount>& speakers, int listenerX,
                        int listenerY) {
  m_layout.listenerMm = OnPlan({listenerX, listenerY});
  m_layout.speakerCount = kPositionCount;
  for (int n = 1; n <= kPositionCount; ++n) {
    // The caller's array counts from 0 while speakerMm counts speakers from 1, so speakers[0] goes
    // to slot 1.
    m_layout.speakerMm[static_cast<size_t>(n)] = OnPlan(speakers[static_cast<size_t>(n - 1)]);
  }
  if (m_layout.initialised == 0) return;
  LayOut();
  PlaceCarPicture();
  UpdateThumbVisibility();
  ComputeDelays();
  // ComputeDelays moves the markers and labels but does not repaint the curve, so that is asked
  // for here.
  if (m_curve) m_curve->update();
}

int SkCar::GetDelays(std::array<double, kPositionCount>& delays) const {
  const int count = std::clamp(m_layout.speakerCount, 0, kPositionCount);
  // delayMm counts from 0, unlike speakerMm and speakerPx: entry 0 belongs to speaker 1. Entries
  // of the caller's array from count on are not touched.
  for (int i = 0; i < count; ++i) delays[static_cast<size_t>(i)] = m_layout.delayMm[static_cast<size_t>(i)];
  return count;
}

int SkCar::GetSpeakerPositions(std::array<CarPoint, kPositionCount>& speakers) const {
  const int count = std::clamp(m_layout.speakerCount, 0, kPositionCount);
  for (int i = 0; i < count; ++i) {
    speakers[static_cast<size_t>(i)] = m_layout.speakerMm[static_cast<size_t>(i + 1)];
  }
  return count;
}

SkCarThumb* SkCar::ListenerThumb() const { return m_listener.data(); }

SkCarThumb* SkCar::SpeakerThumb(int n) const {
  return n >= 1 && n <= kMaxCarSpeakers ? m_speakers[static_cast<size_t>(n)].data() : nullptr;
}

QWidget* SkCar::DelayLabel(int n) const {
  return n >= 1 && n <= 32 ? m_labels[static_cast<size_t>(n)].data() : nullptr;
}

SkCarGrid* SkCar::Grid() const { return m_grid.data(); }

SkCarCurve* SkCar::Curve() const { return m_curve.data(); }

void SkCar::LayOut() { LayOutCar(m_layout, {0, 0, width(), height()}); }

void SkCar::Refresh() {
  if (m_layout.initialised == 0) return;
  LayOut();
  PlaceCarPicture();
  if (m_layout.speakerCount > 0) ComputeDelays();
  if (m_grid) m_grid->update();
  if (m_curve) m_curve->update();
}

void SkCar::ComputeDelays() {
  ComputeCarDelays(m_layout);
  if (m_listener) {
    m_listener->SetCenter(ToPoint(m_layout.listenerPx));
    SetTip(m_listener, QString::fromStdString(CarListenerTipText(m_layout.listenerMm)));
  }

  const CarRect inner = CarInnerRect(m_layout);
  const int count = std::clamp(m_layout.speakerCount, 0, kMaxCarSpeakers);
  for (int n = 1; n <= count; ++n) {
    const auto slot = static_cast<size_t>(n);
    const CarPoint px = m_layout.speakerPx[slot];
    // Speaker 3 has its pixel position in slot 3 but its delay in entry 2.
    const double delay = m_layout.delayMm[slot - 1];
    SkCarThumb* thumb = m_speakers[slot].data();
    if (thumb != nullptr) {
      thumb->SetCenter(ToPoint(px));
      SetTip(thumb, QString::fromStdString(CarSpeakerTipText(m_layout.speakerMm[slot], delay)));
    }
    QWidget* label = m_labels[slot].data();
    if (label == nullptr) continue;
    SetText(label, QString::fromStdString(CarDelayLabelText(delay)));
    // The size is asked for after the text is set, because the label's place depends on the room
    // the new text needs.
    const QSize labelSize = label->sizeHint();
    const QSize thumbSize = thumb != nullptr ? thumb->size() : QSize();
    const CarPoint topLeft = DelayLabelTopLeft(inner, px, {labelSize.width(), labelSize.height()},
                                               {thumbSize.width(), thumbSize.height()});
    PlaceWindow(this, label, ToPoint(topLeft), nullptr);
  }
}

void SkCar::PlaceCarPicture() {
  if (!m_carPic) return;
  const CarRect r = CarPictureRect(m_layout);
  const QSize size(r.Width(), r.Height());
  PlaceWindow(this, m_carPic, QPoint(r.left, r.top), &size);
}

void SkCar::UpdateThumbVisibility() {
  if (m_listener) m_listener->setVisible(m_layout.speakerCount > 0);
  // Labels run to 32, one further than the markers, hence the separate bound for the markers. A
  // speakerCount of 0 hides the listener and all the numbered widgets.
  for (int n = 1; n <= 32; ++n) {
    const bool shown = n <= m_layout.speakerCount;
    if (n <= kMaxCarSpeakers && m_speakers[static_cast<size_t>(n)]) {
      m_speakers[static_cast<size_t>(n)]->setVisible(shown);
    }
    if (m_labels[static_cast<size_t>(n)]) m_labels[static_cast<size_t>(n)]->setVisible(shown);
  }
}

void SkCar::SetPointFromPixel(QPoint& point, int index) {
  // The pixel point is clamped first and the millimetres are derived from the clamped point, so
  // both stored forms describe the same place. The caller gets the clamped point back through the
  // reference, even for an index that is then rejected.
  const CarPoint px = ClampToCarBox(m_layout, {point.x(), point.y()});
  point = ToPoint(px);
  const CarPoint mm = CarPxToMm(m_layout, px);
  if (index == 0) {
    m_layout.listenerPx = px;
    m_layout.listenerMm = mm;
  } else if (index >= 1 && index <= std::min(m_layout.speakerCount, kMaxCarSpeakers)) {
    m_layout.speakerPx[static_cast<size_t>(index)] = px;
    m_layout.speakerMm[static_cast<size_t>(index)] = mm;
  } else {
    return;
  }

  if (m_posTip) {
    SetText(m_posTip, QString::fromStdString(CarPositionTipText(mm)));
    // The tip sits 30 px right of and 25 px below the marker: with the window's corner at 0,0, a
    // marker at 200,120 puts it at 230,145.
    PlaceWindow(this, m_posTip, QPoint(px.x - m_layout.window.left + 30, px.y - m_layout.window.top + 25),
                nullptr);
    m_posTip->show();
    m_posTip->raise();
  }

  // A drag begun within 3 s of the last release would otherwise lose its guides halfway, when the
  // old timer ran out.
  m_guideTimer.stop();
  if (m_layout.speakerCount > 0) {
    ComputeDelays();
    if (m_curve) {
      if (m_curve->isVisible()) {
        m_curve->update();
      } else {
        m_curve->show();
      }
    }
    if (m_grid) m_grid->show();
    // Fired after ComputeDelays, so a receiver calling GetDelays or GetSpeakerPositions reads the
    // new state. Without speakers no event is raised.
    EventCarDelayChangedArgs args(this);
    FireEvent(args);
  }
}

void SkCar::OnThumbReleased() {
  if (m_posTip) m_posTip->hide();
  m_guideTimer.start();
}

void SkCar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Millimetre positions do not change with the window size; the pixel geometry is worked out
  // again for the new size, and markers, labels and picture follow.
  LayOut();
  if (m_layout.speakerCount > 0) ComputeDelays();
  PlaceCarPicture();
}

void SkCar::HideGuides() {
  m_guideTimer.stop();
  if (m_curve) m_curve->hide();
  if (m_grid) m_grid->hide();
}

void SkCar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // The panel colour is the fallback when neither a skin nor a background colour is set.
  if (GetSkin() == nullptr && !GetBkgndColor().isValid()) {
    painter.fillRect(rect(), panel::Background());
    return;
  }
  DrawBackground(painter, rect(), kSkinNormal);
}

}  // namespace velmora::ui
