#include "ui/toolkit/ResProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QtEndian>

#include <cstring>
#include <utility>

#include <pugixml.hpp>

#include "ui/toolkit/Log.h"

namespace velmora::ui {

namespace {

// Expects a lower-case type. Several types share one folder, so "png" and "icon" both search
// "image"; a type not named here is its own folder name.
QString FolderOfType(const QString& typeLower) {
  if (typeLower == QLatin1String("layout")) return QStringLiteral("layout");
  if (typeLower == QLatin1String("smenu")) return QStringLiteral("menu");
  if (typeLower == QLatin1String("img") || typeLower == QLatin1String("png") ||
      typeLower == QLatin1String("jpg") || typeLower == QLatin1String("gif") ||
      typeLower == QLatin1String("icon") || typeLower == QLatin1String("image")) {
    return QStringLiteral("image");
  }
  return typeLower;
}

// The empty suffix comes first so that a name written with its extension matches as it stands. The
// order also settles ties: "logo" finds logo.png before logo.jpg.
QStringList ExtensionsOfType(const QString& folder) {
  if (folder == QLatin1String("image")) {
    return {QString(), QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".gif"),
            QStringLiteral(".ico"), QStringLiteral(".svg")};
  }
  return {QString(), QStringLiteral(".xml")};
}

// Name and type become parts of a path, so separators and ".." are refused.
bool NameIsPlain(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         !name.contains(QLatin1String(".."));
}

QString Key(const QString& type, const QString& name) {
  return type.toLower() + QLatin1Char(':') + name.toLower();
}

}  // namespace

void SResProvider::AddRoot(const QString& root) {
  // Trailing slashes are dropped so that two spellings of a folder count as one root; the size
  // limit keeps ":/" whole.
  QString r = root;
  while (r.endsWith(QLatin1Char('/')) && r.size() > 2) r.chop(1);
  // Adding a known root again moves it to the front instead of listing it twice.
  m_roots.removeAll(r);
  m_roots.prepend(r);
  ReadIndex(r);
}

// The path is stored unchecked; Find and FindAll test that it exists when they are asked.
void SResProvider::AddResource(const QString& type, const QString& name, const QString& path) {
  m_explicit.insert(Key(type, name), path);
}

// uires.idx: <resource><LAYOUT><file name="XML_MAINWND" path="layout/main.xml"/></LAYOUT>
// ...</resource>; paths are relative to the root.
void SResProvider::ReadIndex(const QString& root) {
  QFile file(root + QStringLiteral("/uires.idx"));
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray data = file.readAll();
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(data.constData(), data.size());
  // A broken index is only logged: the root stays in the list and its files can still be found by
  // folder and name.
  if (!parsed) {
    ToolkitLog("SResProvider::ReadIndex", QStringLiteral("%1/uires.idx: %2")
                                              .arg(root, QString::fromUtf8(parsed.description())));
    return;
  }
  for (pugi::xml_node type : doc.document_element().children()) {
    if (type.type() != pugi::node_element) continue;
    for (pugi::xml_node file_node : type.children("file")) {
      const QString name = QString::fromUtf8(file_node.attribute("name").value());
      const QString path = QString::fromUtf8(file_node.attribute("path").value());
      if (name.isEmpty() || path.isEmpty()) continue;
      // A later index replaces an earlier entry for the same type and name, which matches the
      // newest-first order of the roots.
      m_explicit.insert(Key(QString::fromUtf8(type.name()), name), root + QLatin1Char('/') + path);
    }
  }
}

QString SResProvider::FileBase() const {
  return m_fileBase.isEmpty() ? QCoreApplication::applicationDirPath() : m_fileBase;
}


// Tries the exact spelling with each extension first and lists the folder only when that fails.
// The second pass is needed where file names are case-sensitive, as in the Qt resource system.
QString SResProvider::FindInRoot(const QString& root, const QString& type, const QString& name) const {
  const QString folder = FolderOfType(type.toLower());
  const QStringList extensions = ExtensionsOfType(folder);
  const QString dirPath = root + QLatin1Char('/') + folder;
  for (const QString& ext : extensions) {
    const QString candidate = dirPath + QLatin1Char('/') + name + ext;
    if (QFileInfo(candidate).isFile()) return candidate;
  }
  // Resource names are matched without regard to case ("smenu:menu_tray").
  const QStringList entries = QDir(dirPath).entryList(QDir::Files);
  for (const QString& ext : extensions) {
    for (const QString& entry : entries) {
      if (entry.compare(name + ext, Qt::CaseInsensitive) == 0) return dirPath + QLatin1Char('/') + entry;
    }
  }
  return {};
}

QString SResProvider::Find(const QString& type, const QString& name) const {
  if (name.isEmpty()) return {};
  auto it = m_explicit.constFind(Key(type, name));
  // An explicit entry settles the search: if its file is gone the answer is empty, and the roots
  // are not tried.
  if (it != m_explicit.constEnd()) return QFileInfo::exists(*it) ? *it : QString();
  // Names never climb out of their folder, nor types (the folder) out of the root.
  if (!NameIsPlain(name) || !NameIsPlain(type)) return {};
  for (const QString& root : m_roots) {
    const QString path = FindInRoot(root, type, name);
    if (!path.isEmpty()) return path;
  }
  return {};
}

QStringList SResProvider::FindAll(const QString& type, const QString& name) const {
  QStringList paths;
  if (!NameIsPlain(name) || !NameIsPlain(type)) return paths;
  // m_roots holds the newest root first, so walking it backwards gives oldest first and lets later
  // layers override when merged.
  for (auto root = m_roots.crbegin(); root != m_roots.crend(); ++root) {
    const QString path = FindInRoot(*root, type, name);
    if (!path.isEmpty()) paths << path;
  }
  auto it = m_explicit.constFind(Key(type, name));
  if (it != m_explicit.constEnd() && QFileInfo::exists(*it) && !paths.contains(*it)) paths << *it;
  return paths;
}

// The order of the tests matters: "file:" also contains a colon and would otherwise be split as a
// type. "LAYOUT:XML_MSGBOX" becomes Find("LAYOUT", "XML_MSGBOX"), and a bare name needs
// defaultType.
QString SResProvider::Resolve(const QString& ref, const QString& defaultType) const {
  const QString r = ref.trimmed();
  if (r.isEmpty()) return {};
  if (r.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
    QString path = r.mid(5);
    // Must be noted before the slashes are converted. "file:\img\a.png" loses its leading
    // backslash and is looked up below FileBase(), while a leading forward slash is kept.
    const bool belowProgram = path.startsWith(QLatin1Char('\\'));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (belowProgram) {
      while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    }
    if (!QDir::isAbsolutePath(path)) path = FileBase() + QLatin1Char('/') + path;
    return QFileInfo(path).isFile() ? path : QString();
  }
  if (r.startsWith(QLatin1String(":/"))) return QFileInfo(r).isFile() ? r : QString();
  const int colon = r.indexOf(QLatin1Char(':'));
  if (colon > 0) return Find(r.left(colon), r.mid(colon + 1));
  if (defaultType.isEmpty()) return {};
  return Find(defaultType, r);
}

// On failure out is left untouched; an empty file still counts as loaded.
bool SResProvider::Load(const QString& ref, QByteArray& out, const QString& defaultType) const {
  const QString path = Resolve(ref, defaultType);
  if (path.isEmpty()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  out = file.readAll();
  return true;
}

namespace {

// A PNG is read by Qt's own PNG reader alone: left to find the format itself, the image
// reader asks every image-format plugin whether it reads PNG, loading each plugin (the
// SVG one with Qt's SVG library) for the first image the program shows. A file that is
// not a PNG after all goes to the reader that finds the format.
QImage ReadImageFile(const QString& path) {
  if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
    QImageReader reader(path, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (!image.isNull()) return image;
  }
  return QImage(path);
}

// The decoded pixels of a compiled-in PNG (PATH.pixels, written by the build's
// velmora-svgpng --pixels): the picture ReadImage would decode from the PNG, to the
// bit. Null when there are none or they do not describe a whole picture.
QImage ReadDecodedPixels(const QString& pngPath) {
  if (!pngPath.startsWith(QLatin1String(":/"))) return {};
  const QResource resource(pngPath + QStringLiteral(".pixels"));
  if (!resource.isValid()) return {};
  const QByteArray bytes = resource.uncompressedData();
  constexpr qsizetype kHeader = 40;
  if (bytes.size() < kHeader || !bytes.startsWith("VLMPIXv1")) return {};
  const auto word = [&bytes](int i) {
    return static_cast<qint64>(qFromLittleEndian<quint32>(bytes.constData() + 8 + 4 * i));
  };
  const qint64 width = word(0), height = word(1), format = word(2), bytesPerLine = word(3);
  const bool known = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_ARGB32 ||
                     format == QImage::Format_RGB32;
  if (!known || width < 1 || height < 1 || width > 8192 || height > 8192) return {};
  QImage image(static_cast<int>(width), static_cast<int>(height), static_cast<QImage::Format>(format));
  if (image.isNull() || image.bytesPerLine() != bytesPerLine ||
      bytes.size() != kHeader + image.sizeInBytes()) {
    return {};
  }
  std::memcpy(image.bits(), bytes.constData() + kHeader, static_cast<std::size_t>(image.sizeInBytes()));
  // A resolution the PNG states; otherwise the picture keeps this program's default,
  // as a decoded PNG without one does.
  if (word(4) > 0 && word(5) > 0 && word(4) <= 1000000 && word(5) <= 1000000) {
    image.setDotsPerMeterX(static_cast<int>(word(4)));
    image.setDotsPerMeterY(static_cast<int>(word(5)));
  }
  return image;
}

// Pictures with transparency in the format the painter draws: otherwise each paint
// converts the whole picture again (on threads of its own for a large one).
QImage ReadImage(const QString& path) {
  if (QImage decoded = ReadDecodedPixels(path); !decoded.isNull()) return decoded;
  QImage image = ReadImageFile(path);
  if (image.format() == QImage::Format_ARGB32) image.convertTo(QImage::Format_ARGB32_Premultiplied);
  return image;
}

// The icon of one picture file, read on first use.
class SPictureIconEngine final : public QIconEngine {
 public:
  explicit SPictureIconEngine(QString path) : m_path(std::move(path)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }
  QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
    const QImage& image = Picture();
    return image.isNull() ? QSize() : image.size().scaled(size, Qt::KeepAspectRatio).boundedTo(image.size());
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const QImage& image = Picture();
    if (image.isNull() || size.isEmpty()) return {};
    const QSize shown = actualSize(size, mode, state);
    return QPixmap::fromImage(shown == image.size() ? image
                                                    : image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  QList<QSize> availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
    const QImage& image = Picture();
    return image.isNull() ? QList<QSize>() : QList<QSize>{image.size()};
  }
  // The file exists (the resource was found); whether it reads is known once drawn.
  bool isNull() override { return m_read && m_image.isNull(); }
  QIconEngine* clone() const override { return new SPictureIconEngine(*this); }

 private:
  const QImage& Picture() {
    if (!m_read) {
      m_image = ReadImage(m_path);
      m_read = true;
    }
    return m_image;
  }
  QString m_path;
  QImage m_image;
  bool m_read = false;
};

}  // namespace

QIcon SResProvider::LoadIcon(const QString& ref) const {
  const QString path = Resolve(ref, QStringLiteral("IMG"));
  if (path.isEmpty()) return {};
  return QIcon(new SPictureIconEngine(path));
}

QImage SResProvider::LoadImage(const QString& ref) const {
  const QString path = Resolve(ref, QStringLiteral("IMG"));
  if (path.isEmpty()) return {};
  return ReadImage(path);
}

}  // namespace velmora::ui
