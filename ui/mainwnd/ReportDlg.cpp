#include "ui/mainwnd/ReportDlg.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/DialogCaption.h"
#include "ui/toolkit/Look.h"

namespace velmora::ui {

QString MainDialogStyleSheet() {
  // The uidef's colours by name, as #rrggbb.
  const auto c = [](const char* name) { return ThemeColor(name).name(QColor::HexRgb); };
  return QStringLiteral(
             "QDialog { background: %1; color: %2; }"
             "QLabel { color: %2; }"
             "QPlainTextEdit, QTableWidget { background: %3; color: %2; border: 1px solid %4;"
             " gridline-color: %5; selection-background-color: %6; }"
             "QHeaderView::section { background: %7; color: %2; border: 0; padding: 3px; }"
             "QPushButton { background: %8; color: %9; border: 1px solid %4; border-radius: 3px;"
             " padding: 4px 14px; min-height: 20px; }")
             .arg(c("bkgnd"), c("dialog_text"), c("dialog_field"), c("border"), c("dialog_gridline"),
                  c("dialog_selection"), c("dialog_header"), c("button"), c("button_text")) +
         QStringLiteral(
             "QPushButton:hover { background: %1; }"
             "QPushButton:pressed { background: %2; }"
             "QPushButton:disabled { background: %3; color: %4; }")
             .arg(c("button_hover"), c("button_pressed"), c("button_disabled"), c("button_text_disabled"));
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
