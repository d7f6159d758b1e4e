#pragma once
// CVerifyDlg: "Verify" — the settings where the box and the window differ, by the
// names the window uses ("CH1 band 25 gain") with both values in their units, and what to do about it: write the
// window's values to the box, take the box's values into the window, or close.

#include <QDialog>

#include <vector>

#include "effect/BlockDiff.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace velmora::ui {

class CVerifyDlg final : public QDialog {
  Q_OBJECT

 public:
  enum class Choice { Close, WriteToBox, TakeBoxValues };

  /// differences: DiffBlocks(mirror, box) (valueA/textA the window's, B the box's).
  CVerifyDlg(QWidget* owner, const std::vector<ParamDifference>& differences);

  /// What the user chose (Close until a button is clicked).
  [[nodiscard]] Choice Chosen() const { return m_choice; }
  [[nodiscard]] int RowCount() const;
  /// Setting ("CH1 band 25 gain"), window text and box text
  /// of a row.
  [[nodiscard]] QStringList Row(int row) const;

 private:
  void Choose(Choice choice);

  Choice m_choice = Choice::Close;
  QTableWidget* m_table = nullptr;
};

}  // namespace velmora::ui
