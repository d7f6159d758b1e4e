// The compiled-in pictures the program reads at start as decoded pixels (PNG.pixels,
// made by the build) against the PNG beside them decoded as the program decodes a PNG:
// the same size, format, resolution and every bit.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QImageReader>

#include "ui/controls/Controls.h"
#include "ui/toolkit/ObjectFactory.h"
#include "ui/toolkit/ResProvider.h"

namespace velmora::ui {
namespace {

QImage DecodedPng(const QString& path) {
  QImageReader reader(path, QByteArrayLiteral("png"));
  reader.setAutoDetectImageFormat(false);
  QImage image = reader.read();
  if (image.format() == QImage::Format_ARGB32) image.convertTo(QImage::Format_ARGB32_Premultiplied);
  return image;
}

TEST(PictureResources, DecodedPixelsAreThePngToTheBit) {
  SObjectFactory factory;
  RegisterCustomControls(factory);  // registers the controls' and the EQ graph's resources
  SResProvider resources;
  int compared = 0;
  QDirIterator it(QStringLiteral(":/res"), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString png = it.next();
    if (!QFileInfo::exists(png + QStringLiteral(".pixels"))) continue;
    SCOPED_TRACE(png.toStdString());
    const QImage expected = DecodedPng(png);
    ASSERT_FALSE(expected.isNull());
    const QImage loaded = resources.LoadImage(png);
    EXPECT_EQ(loaded.size(), expected.size());
    EXPECT_EQ(loaded.format(), expected.format());
    EXPECT_EQ(loaded.dotsPerMeterX(), expected.dotsPerMeterX());
    EXPECT_EQ(loaded.dotsPerMeterY(), expected.dotsPerMeterY());
    EXPECT_TRUE(loaded == expected) << "the pixels differ";
    ++compared;
  }
  // The car view's and the EQ graph's pictures (car, listener, speaker, five thumbs).
  EXPECT_GE(compared, 8) << "the build made no decoded pixels for the controls' pictures";
}

}  // namespace
}  // namespace velmora::ui
