// Screenshots of the car view (the delay settings dialog's default geometry and
// positions, at rest and while the listener is dragged beyond the car) and of the small
// controls in the instrument-panel look.

#include <QFile>
#include <QTest>
#include <QWidget>

#include <array>
#include <cstdio>
#include <memory>

#include "tools/screenshots/Shots.h"
#include "ui/controls/SkCar.h"
#include "ui/controls/SkCarThumb.h"
#include "ui/controls/SkSlider.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/LayoutBuilder.h"
#include "ui/toolkit/SWindow.h"

namespace velmora::screenshots {
namespace {

using ui::CarPoint;
using ui::SApplication;
using ui::SkCar;
using ui::SkCarThumb;

QByteArray ReadLayout(const char* name) {
  QFile file(QStringLiteral(":/screenshots/") + QLatin1String(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Builds a layout inside a shown top-level window of the given size.
std::unique_ptr<QWidget> BuildWindow(SApplication& app, const char* layout, QSize size) {
  auto window = std::make_unique<QWidget>();
  window->resize(size);
  window->setWindowTitle(QStringLiteral("velmora-screenshots"));
  ui::SLayoutBuilder builder(app);
  QString error;
  if (builder.BuildFromXml(ReadLayout(layout), window.get(), &error) == nullptr) {
    std::fprintf(stderr, "velmora-screenshots: %s: %s\n", layout, qPrintable(error));
    return nullptr;
  }
  for (const QString& line : builder.Diagnostics()) {
    std::fprintf(stderr, "velmora-screenshots: %s: %s\n", layout, qPrintable(line));
  }
  window->show();
  return window;
}

template <class T>
T* FindNamed(QWidget* root, const char* name) {
  for (T* w : root->findChildren<T*>()) {
    const ui::SWindow* window = ui::SWindow::FromWidget(w);
    if (window != nullptr && window->GetName() == QLatin1String(name)) return w;
  }
  return nullptr;
}

// What the delay settings dialog does on first use: its geometry defaults (axes every
// 500 mm) and the default positions for the car.
SkCar* PrepareDialogCar(QWidget* window) {
  SkCar* car = FindNamed<SkCar>(window, "car_delay");
  if (car == nullptr) return nullptr;
  const int w = 1825;
  const int h = 2680;
  car->SetAttribute(QStringLiteral("carWidth"), QString::number(w));
  car->SetAttribute(QStringLiteral("zhouJu"), QString::number(h));
  car->SetAttribute(QStringLiteral("xStart"), QStringLiteral("-2000"));
  car->SetAttribute(QStringLiteral("yStart"), QStringLiteral("-2000"));
  car->SetAttribute(QStringLiteral("mmPerScale"), QStringLiteral("500"));
  car->SetAttribute(QStringLiteral("mmPerPx"), QStringLiteral("10"));
  car->SetSpeakers({CarPoint{0, h}, CarPoint{w, h}, CarPoint{0, 0}, CarPoint{w, 0}, CarPoint{w / 3, 0},
                    CarPoint{2 * w / 3, 0}},
                   530, 1580);
  return car;
}

QImage CarViewAtRest(SApplication& app) {
  std::unique_ptr<QWidget> window = BuildWindow(app, "car_view.xml", {650, 750});
  if (!window || PrepareDialogCar(window.get()) == nullptr) return {};
  return window->grab().toImage();
}

// The listener is dragged far to the left of the car: it stops at the car's left edge,
// the guides show and the position tip gives the clamped millimetres.
QImage CarViewDraggingListener(SApplication& app) {
  std::unique_ptr<QWidget> window = BuildWindow(app, "car_view.xml", {650, 750});
  SkCar* car = window ? PrepareDialogCar(window.get()) : nullptr;
  if (car == nullptr || car->ListenerThumb() == nullptr) return {};
  SkCarThumb* listener = car->ListenerThumb();
  const QPoint grab(listener->width() / 2, listener->height() / 2);
  QTest::mousePress(listener, Qt::LeftButton, {}, grab);
  QTest::mouseMove(listener, listener->mapFrom(car, QPoint(150, 300)));
  QTest::mouseMove(listener, listener->mapFrom(car, QPoint(110, 330)));
  const QImage image = window->grab().toImage();
  QTest::mouseRelease(listener, Qt::LeftButton, {}, grab);
  return image;
}

QImage SmallControls(SApplication& app) {
  std::unique_ptr<QWidget> window = BuildWindow(app, "small_controls.xml", {560, 330});
  if (!window) return {};
  const std::array<int, 4> gains{60, 48, 63, 36};
  for (int i = 0; i < 4; ++i) {
    const QByteArray name = "vol" + QByteArray::number(i);
    if (auto* slider = FindNamed<ui::SkSlider>(window.get(), name.constData())) {
      slider->SetValue(gains[static_cast<size_t>(i)]);
    }
  }
  return window->grab().toImage();
}

}  // namespace

void AddCarViewShots(std::vector<Shot>& shots) {
  shots.push_back({QStringLiteral("car_view"), CarViewAtRest});
  shots.push_back({QStringLiteral("car_view_drag_listener"), CarViewDraggingListener});
  shots.push_back({QStringLiteral("small_controls"), SmallControls});
}

}  // namespace velmora::screenshots
