#pragma once
// SLayout: the QLayout that places a container's children from their SLayoutParams
// (absolute "pos", or hbox/vbox with size, weight and margin).

#include <QLayout>
#include <QList>

namespace velmora::ui {

class SLayout : public QLayout {
 public:
  explicit SLayout(QWidget* parent);
  ~SLayout() override;

  void addItem(QLayoutItem* item) override;
  [[nodiscard]] QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  [[nodiscard]] int count() const override { return static_cast<int>(m_items.size()); }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSize() const override { return {0, 0}; }
  void setGeometry(const QRect& rect) override;

  /// The layout of widget, created when it has none. Null when the widget already
  /// has a different QLayout.
  static SLayout* Ensure(QWidget* widget);

 private:
  QList<QLayoutItem*> m_items;
};

}  // namespace velmora::ui
