#pragma once
// CReportDlg: a modal window with a long text to read (the filter import's report):
// a title, a heading line, the text in a read-only field that scrolls, and "Close".

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;

namespace velmora::ui {

class CReportDlg final : public QDialog {
  Q_OBJECT

 public:
  /// title and heading are shown as given (translate them before).
  CReportDlg(QWidget* owner, const QString& title, const QString& heading, const QString& text);

  [[nodiscard]] QString Heading() const;
  [[nodiscard]] QString Text() const;

 private:
  QLabel* m_heading = nullptr;
  QPlainTextEdit* m_text = nullptr;
};

}  // namespace velmora::ui
