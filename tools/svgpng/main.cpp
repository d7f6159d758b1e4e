// velmora-svgpng: renders an SVG image to a PNG of the SVG's own size, as the program's
// image readers would render it when loading the SVG. The build turns the SVG images of
// the resource files into PNGs with it, so that the program decodes a PNG at start
// instead of parsing SVG and loading the fonts of the images' texts.
//
//   velmora-svgpng INPUT.svg OUTPUT.png
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: velmora-svgpng INPUT.svg OUTPUT.png\n", stderr);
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
