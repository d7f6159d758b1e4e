#include "ui/mainwnd/ReportDlg.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/DialogCaption.h"

namespace velmora::ui {

QString MainDialogStyleSheet() {
  return QStringLiteral(
      "QDialog { background: #1e2329; color: #e0e0e0; }"
      "QLabel { color: #e0e0e0; }"
      "QPlainTextEdit, QTableWidget { background: #141820; color: #e0e0e0; border: 1px solid #3a4d5e;"
      " gridline-color: #2a3440; selection-background-color: #3e4c5a; }"
      "QHeaderView::section { background: #28323c; color: #e0e0e0; border: 0; padding: 3px; }"
      "QPushButton { background: #34404c; color: #ffffff; border: 1px solid #3a4d5e; border-radius: 3px;"
      " padding: 4px 14px; min-height: 20px; }"
      "QPushButton:hover { background: #3e4c5a; }"
      "QPushButton:pressed { background: #28323c; }"
      "QPushButton:disabled { background: #2a2f35; color: #808080; }");
}

CReportDlg::CReportDlg(QWidget* owner, const QString& title, const QString& heading, const QString& text)
    : QDialog(owner) {
  setObjectName(QStringLiteral("report_dialog"));
  setStyleSheet(MainDialogStyleSheet());
  resize(720, 420);
  QVBoxLayout* layout = SetProgramCaption(*this, title);
  m_heading = new QLabel(heading, this);
  m_heading->setWordWrap(true);
  layout->addWidget(m_heading);
  m_text = new QPlainTextEdit(this);
  m_text->setObjectName(QStringLiteral("report_text"));
  m_text->setReadOnly(true);
  m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_text->setPlainText(text);
  layout->addWidget(m_text, 1);
  auto* buttons = new QDialogButtonBox(this);
  const SApplication* app = SApplication::Instance();
  const QString close = app != nullptr ? app->Tr(QStringLiteral("Close"), QStringLiteral("mainWindow"))
                                       : QStringLiteral("Close");
  QPushButton* closeButton = buttons->addButton(close, QDialogButtonBox::AcceptRole);
  closeButton->setObjectName(QStringLiteral("btn_close"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

QString CReportDlg::Heading() const { return m_heading->text(); }

QString CReportDlg::Text() const { return m_text->toPlainText(); }

}  // namespace velmora::ui
