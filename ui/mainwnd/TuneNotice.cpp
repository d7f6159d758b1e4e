#include "ui/mainwnd/TuneNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "ui/toolkit/Application.h"

namespace velmora::ui {
namespace {

QString Tr(const char* source) {
  const SApplication* app = SApplication::Instance();
  const QString text = QString::fromUtf8(source);
  return app != nullptr ? app->Tr(text, QStringLiteral("mainWindow")) : text;
}

}  // namespace

CTuneNotice::CTuneNotice(QWidget* parent, std::function<void()> onSend)
    : QFrame(parent), m_onSend(std::move(onSend)) {
  setObjectName(QStringLiteral("tune_notice"));
  // Amber on the window's dark menu bar: a notice, not an error.
  setStyleSheet(QStringLiteral(
      "#tune_notice { background: #3a3220; border: 1px solid #e0a030; border-radius: 3px; }"
      "#tune_notice QLabel { color: #f0d8a0; }"
      "#tune_notice QPushButton { background: #34404c; color: #ffffff; border: 1px solid #e0a030;"
      " border-radius: 3px; padding: 1px 10px; }"
      "#tune_notice QPushButton:hover { background: #3e4c5a; }"
      "#tune_notice QToolButton { color: #f0d8a0; border: 0; padding: 0 4px; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 1, 2, 1);
  row->setSpacing(8);
  m_text = new QLabel(this);
  m_text->setObjectName(QStringLiteral("tune_notice_text"));
  m_text->setTextFormat(Qt::PlainText);
  row->addWidget(m_text, 1);
  m_send = new QPushButton(this);
  m_send->setObjectName(QStringLiteral("btn_send_window_tune"));
  m_send->setAutoDefault(false);
  m_send->setFocusPolicy(Qt::TabFocus);
  row->addWidget(m_send);
  m_close = new QToolButton(this);
  m_close->setObjectName(QStringLiteral("btn_close_notice"));
  m_close->setText(QStringLiteral("\u00D7"));
  row->addWidget(m_close);
  connect(m_send, &QPushButton::clicked, this, [this] {
    hide();
    if (m_onSend) m_onSend();
  });
  connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
  Retranslate();
  hide();
}

void CTuneNotice::ShowIn(const QRect& area) {
  setGeometry(area);
  show();
  raise();
}

void CTuneNotice::Retranslate() {
  m_text->setText(Tr(kText));
  m_text->setToolTip(m_text->text());
  m_send->setText(Tr(kSendText));
  m_close->setToolTip(Tr("Close"));
}

QString CTuneNotice::Text() const { return m_text->text(); }

}  // namespace velmora::ui
