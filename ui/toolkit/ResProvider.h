#pragma once
// The program's embedded resources (Qt resource system) looked up by type and name,
// plus the "file:" scheme for files beside the program. The mapping is written down
// in docs/layout-format.md.

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

namespace velmora::ui {

class SResProvider {
 public:
  /// Adds a resource root (a qrc folder such as ":/res/toolkit" or a plain folder).
  /// Roots added later are searched first, so the program's own resources override
  /// the toolkit's defaults. Reads the root's "uires.idx" index when it has one.
  void AddRoot(const QString& root);
  [[nodiscard]] const QStringList& Roots() const { return m_roots; }

  /// Registers one resource explicitly (type and name matched case-insensitively).
  void AddResource(const QString& type, const QString& name, const QString& path);

  /// Path of a resource: ref is "TYPE:NAME" (ref "LAYOUT:XML_MSGBOX"), "file:PATH"
  /// (relative to the program folder unless absolute), or a ":/..." path. When ref
  /// has no type, defaultType is used. Empty when not found.
  [[nodiscard]] QString Resolve(const QString& ref, const QString& defaultType = {}) const;
  /// Path of resource name of type; empty when not found.
  [[nodiscard]] QString Find(const QString& type, const QString& name) const;

  /// Every root's file for the resource, oldest root first (explicit entries last);
  /// documents that several layers contribute to (translations) are merged from it.
  [[nodiscard]] QStringList FindAll(const QString& type, const QString& name) const;

  /// The bytes of a resource; false when it is missing or unreadable.
  bool Load(const QString& ref, QByteArray& out, const QString& defaultType = {}) const;
  /// An image resource (types IMG, PNG, JPG, GIF, ICON, or "file:"); null when missing.
  [[nodiscard]] QImage LoadImage(const QString& ref) const;
  /// An image resource as an icon whose picture is read when it is first drawn, scaled
  /// smoothly to each size asked for (the tray's icon, which a desktop without a
  /// notification area never shows); null when the resource is missing.
  [[nodiscard]] QIcon LoadIcon(const QString& ref) const;

  /// Folder that "file:" paths are relative to (the program folder by default).
  void SetFileBase(const QString& folder) { m_fileBase = folder; }
  [[nodiscard]] QString FileBase() const;

 private:
  void ReadIndex(const QString& root);
  [[nodiscard]] QString FindInRoot(const QString& root, const QString& type, const QString& name) const;
  QStringList m_roots;
  QHash<QString, QString> m_explicit;  // "type:name" lower-case -> path
  QString m_fileBase;
};

}  // namespace velmora::ui
