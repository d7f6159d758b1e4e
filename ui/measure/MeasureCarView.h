#pragma once
// CMeasureCarView: the car seen from above with its six speakers where the main window's
// car view places them (CH1/CH2 front, CH3/CH4 rear, CH5/CH6 at the back), the channel
// being measured lit, the channels already measured marked, those not measured dimmed.
// It only paints what it is told.

#include <QWidget>

#include <array>

namespace velmora::ui {

class CMeasureCarView final : public QWidget {
  Q_OBJECT

 public:
  enum class Speaker { Skipped, Waiting, Sounding, Done };

  explicit CMeasureCarView(QWidget* parent = nullptr);

  /// block channel 0..5.
  void SetSpeaker(int channel, Speaker state);
  [[nodiscard]] Speaker State(int channel) const { return m_state[static_cast<std::size_t>(channel)]; }
  /// The block channel sounding now, -1 when none.
  [[nodiscard]] int Sounding() const;

  [[nodiscard]] QSize sizeHint() const override { return {170, 260}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<Speaker, 6> m_state{};
};

}  // namespace velmora::ui
