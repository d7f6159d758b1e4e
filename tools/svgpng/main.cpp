// velmora-svgpng: renders an SVG image to a PNG of the SVG's own size, as the program's
// image readers would render it when loading the SVG. The build turns the SVG images of
// the resource files into PNGs with it, so that the program decodes a PNG at start
// instead of parsing SVG and loading the fonts of the images' texts.
//
//   velmora-svgpng INPUT.svg OUTPUT.png
//   velmora-svgpng --pixels INPUT.png OUTPUT.pixels
//
// The second form writes a PNG's decoded pixels, exactly as the program's image reader
// holds them (ui/toolkit/ResProvider.cpp: Qt's PNG reader, pictures with transparency
// premultiplied), for the program to read at start without decoding: eight bytes
// "VLMPIXv1", then width, height, QImage format, bytes per line, dots per metre across
// and down as the PNG states them (0 when it does not), two zero words (32-bit
// little-endian), then the lines.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <QtEndian>

#include <cstdio>
#include <utility>

namespace {

// The resolution a PNG states (its pHYs chunk in dots per metre), as Qt's PNG reader
// takes it; 0, 0 when it states none, and the picture has the reading program's own.
std::pair<quint32, quint32> StatedResolution(const QByteArray& png) {
  qsizetype at = 8;
  while (at + 12 <= png.size()) {
    const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
    const QByteArray type = png.mid(at + 4, 4);
    if (type == "IDAT" || type == "IEND") break;
    if (type == "pHYs" && length == 9 && at + 8 + 9 <= png.size() && png.at(at + 8 + 8) == 1) {
      return {qFromBigEndian<quint32>(png.constData() + at + 8), qFromBigEndian<quint32>(png.constData() + at + 12)};
    }
    at += 12 + static_cast<qsizetype>(length);
  }
  return {0, 0};
}

int WritePixels(const char* input, const char* output) {
  QImageReader reader(QString::fromLocal8Bit(input), QByteArrayLiteral("png"));
  reader.setAutoDetectImageFormat(false);
  QImage image = reader.read();
  if (image.isNull()) {
    std::fprintf(stderr, "velmora-svgpng: %s: %s\n", input, reader.errorString().toLocal8Bit().constData());
    return 1;
  }
  if (image.format() == QImage::Format_ARGB32) image.convertTo(QImage::Format_ARGB32_Premultiplied);
  QByteArray bytes("VLMPIXv1", 8);
  const auto word = [&bytes](qint64 value) {
    const quint32 le = qToLittleEndian(static_cast<quint32>(value));
    bytes.append(reinterpret_cast<const char*>(&le), 4);
  };
  word(image.width());
  word(image.height());
  word(static_cast<int>(image.format()));
  word(image.bytesPerLine());
  QFile png(QString::fromLocal8Bit(input));
  const auto [dpmX, dpmY] = png.open(QIODevice::ReadOnly) ? StatedResolution(png.readAll()) : std::pair<quint32, quint32>{};
  word(dpmX);
  word(dpmY);
  word(0);
  word(0);
  bytes.append(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
  QFile file(QString::fromLocal8Bit(output));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "velmora-svgpng: cannot write %s\n", output);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && QByteArray(argv[1]) == "--pixels") return WritePixels(argv[2], argv[3]);
  if (argc != 3) {
    std::fputs("usage: velmora-svgpng INPUT.svg OUTPUT.png\n       velmora-svgpng --pixels INPUT.png OUTPUT.pixels\n",
               stderr);
    return 2;
  }
  // The texts of an image need the font database, which needs a GUI application.
  QGuiApplication app(argc, argv);
  const QString input = QString::fromLocal8Bit(argv[1]);
  const QString output = QString::fromLocal8Bit(argv[2]);
  QImageReader reader(input, "svg");
  const QImage image = reader.read();
  if (image.isNull()) {
    std::fprintf(stderr, "velmora-svgpng: %s: %s\n", argv[1], reader.errorString().toLocal8Bit().constData());
    return 1;
  }
  if (!image.save(output, "PNG")) {
    std::fprintf(stderr, "velmora-svgpng: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
