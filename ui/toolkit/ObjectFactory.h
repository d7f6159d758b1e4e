#pragma once
// The object factory: XML tag -> creator of a window (control) or of a skin.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace velmora::ui {

class ISkinObj;

/// One factory per toolkit application (SApplication owns it; tests may make their
/// own). Tags are matched case-insensitively, as the layouts are written by hand.
class SObjectFactory {
 public:
  using WindowCreator = std::function<QWidget*(QWidget* parent)>;
  using SkinCreator = std::function<std::unique_ptr<ISkinObj>()>;

  /// Registers (or replaces) the creator of a window class.
  void RegisterWindowClass(const QString& tag, WindowCreator creator);
  /// Registers T under T::kClassName; T is created with new T(parent).
  template <class T>
  void RegisterWindowClass() {
    RegisterWindowClass(QString::fromUtf8(T::kClassName),
                        [](QWidget* parent) -> QWidget* { return new T(parent); });
  }
  /// Registers (or replaces) the creator of a skin class.
  void RegisterSkinClass(const QString& tag, SkinCreator creator);
  template <class T>
  void RegisterSkinClass() {
    RegisterSkinClass(QString::fromUtf8(T::kClassName),
                      []() -> std::unique_ptr<ISkinObj> { return std::make_unique<T>(); });
  }

  /// A new window of that class with the given parent, or null for an unknown tag.
  [[nodiscard]] QWidget* CreateWindow(const QString& tag, QWidget* parent) const;
  /// A new skin of that class, or null for an unknown tag.
  [[nodiscard]] std::unique_ptr<ISkinObj> CreateSkin(const QString& tag) const;

  [[nodiscard]] bool HasWindowClass(const QString& tag) const;
  [[nodiscard]] bool HasSkinClass(const QString& tag) const;
  [[nodiscard]] QStringList WindowClasses() const;

  /// Registers the toolkit's standard controls and skins (window, text, img, button,
  /// check, radio, edit, combobox, group, tabctrl, page, sliderbar; imglist,
  /// colorrect).
  void RegisterStandardClasses();

 private:
  QHash<QString, WindowCreator> m_windows;
  QHash<QString, SkinCreator> m_skins;
};

}  // namespace velmora::ui
