#include "ui/mainwnd/TuneNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Look.h"

namespace velmora::ui {
namespace {

QString Tr(const char* source) {
  const SApplication* app = SApplication::Instance();
  const QString text = QString::fromUtf8(source);
  return app != nullptr ? app->Tr(text, QStringLiteral("mainWindow")) : text;
}

constexpr qreal kRadius = 3;

// A rounded rectangle whose one-pixel border lies on the pixels of rect's edge.
void PaintBox(QPainter& painter, const QRect& rect, const QColor& fill, const QColor& border) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(border, 1.0));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  painter.restore();
}

// The notice's button: the look's button face, framed in the warning colour, with 10 px
// of room beside its text and 1 px above and below.
class SNoticeButton final : public QPushButton {
 public:
  explicit SNoticeButton(QWidget* parent) : QPushButton(parent) { setAttribute(Qt::WA_Hover); }

  [[nodiscard]] QSize sizeHint() const override {
    const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, text());
    return {textSize.width() + 2 * (kBorder + kPadX), textSize.height() + 2 * (kBorder + kPadY)};
  }
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    const bool hot = underMouse() && isEnabled();
    PaintBox(painter, rect(), ThemeColor(hot ? "button_hover" : "button"), ThemeColor("warn"));
    painter.setPen(ThemeColor("button_text"));
    painter.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  static constexpr int kBorder = 1;
  static constexpr int kPadX = 10;
  static constexpr int kPadY = 1;
};

// The close button: the cross alone in the notice's text colour, 4 px of room beside it.
class SNoticeClose final : public QToolButton {
 public:
  explicit SNoticeClose(QWidget* parent) : QToolButton(parent) {}

  [[nodiscard]] QSize sizeHint() const override {
    // As a tool button measures its text (a space's width on either side), plus the
    // 3 pixels each way that Qt gives a tool button drawn by a style sheet, which this
    // button was: the notice keeps its layout.
    const QFontMetrics metrics = fontMetrics();
    const QSize textSize = metrics.size(Qt::TextShowMnemonic, text());
    return {textSize.width() + 2 * metrics.horizontalAdvance(QLatin1Char(' ')) + kSheetExtra + 2 * kPadX,
            textSize.height() + kSheetExtra};
  }
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setPen(ThemeColor("notice_text"));
    painter.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  static constexpr int kPadX = 4;
  static constexpr int kSheetExtra = 3;
};

}  // namespace

CTuneNotice::CTuneNotice(QWidget* parent, std::function<void()> onSend)
    : QFrame(parent), m_onSend(std::move(onSend)) {
  setObjectName(QStringLiteral("tune_notice"));
  // Amber on the window's dark menu bar: a notice, not an error.
  setContentsMargins(1, 1, 1, 1);  // inside the frame
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 1, 2, 1);
  row->setSpacing(8);
  m_text = new QLabel(this);
  m_text->setObjectName(QStringLiteral("tune_notice_text"));
  m_text->setTextFormat(Qt::PlainText);
  QPalette textColours = m_text->palette();
  textColours.setColor(QPalette::WindowText, ThemeColor("notice_text"));
  m_text->setPalette(textColours);
  row->addWidget(m_text, 1);
  m_send = new SNoticeButton(this);
  m_send->setObjectName(QStringLiteral("btn_send_window_tune"));
  m_send->setAutoDefault(false);
  m_send->setFocusPolicy(Qt::TabFocus);
  row->addWidget(m_send);
  m_close = new SNoticeClose(this);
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

void CTuneNotice::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  PaintBox(painter, rect(), ThemeColor("notice_bkgnd"), ThemeColor("warn"));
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
