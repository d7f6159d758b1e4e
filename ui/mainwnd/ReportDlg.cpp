/*
 * Builds the whole dialog in its constructor: the program's own caption with the title, a wrapped
 * heading, a text field and one button that accepts and so closes the dialog. Heading and Text
 * read straight from the widgets, so no second copy of the strings can differ from what is shown.
 */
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

CReportDlg::CReportDlg(QWidget* owner, const QString& title, const QString& heading, const QString& text)
    : QDialog(owner) {
  setObjectName(QStringLiteral("report_dialog"));
  ApplyDialogLook(*this);
  resize(720, 420);
  QVBoxLayout* layout = SetProgramCaption(*this, title);
  m_heading = new QLabel(heading, this);
  m_heading->setWordWrap(true);
  layout->addWidget(m_heading);
  m_text = new QPlainTextEdit(this);
  m_text->setObjectName(QStringLiteral("report_text"));
  m_text->setReadOnly(true);
  // Long lines scroll sideways instead of wrapping; with the fixed-pitch font, columns in a report
  // stay aligned.
  m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_text->setPlainText(text);
  layout->addWidget(m_text, 1);
  auto* buttons = new QDialogButtonBox(this);
  // Without an application object there is no translator, so the button falls back to the English
  // word.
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
