/*
 * Shows a modal message box built from an XML template and answers the id of the button pressed.
 * SMessageBox makes the dialog on the stack, Build picks a template and creates the controls,
 * OnInitDialog fills in the texts and shows one button set, and OnEvent ends the dialog with the
 * button's id. The type given to the constructor picks the button set by name, both for display
 * and when Button looks one up.
 */
#include "ui/toolkit/MessageBox.h"

#include <QFile>
#include <QLayout>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Log.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {

namespace {

// An unknown type falls back to the OK set: 2, for instance, gives "btnset_ok".
const char* ButtonSetName(int type) {
  switch (type) {
    case kMbOkCancel: return "btnset_okcancel";
    case kMbYesNoCancel: return "btnset_yesnocancel";
    case kMbYesNo: return "btnset_yesno";
    default: return "btnset_ok";
  }
}

// OnInitDialog walks this list to hide the sets that are not wanted, so a set added to
// ButtonSetName must be added here too.
constexpr const char* kButtonSets[] = {"btnset_ok", "btnset_okcancel", "btnset_yesno",
                                       "btnset_yesnocancel"};

}  // namespace

QByteArray DefaultMessageBoxTemplate() {
  QFile file(QStringLiteral(":/res/toolkit/layout/XML_MSGBOX.xml"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

SMessageBoxDlg::SMessageBoxDlg(const QString& text, const QString& caption, int type,
                               SApplication* app)
    : SHostDialog(QStringLiteral("LAYOUT:XML_MSGBOX"), nullptr, app),
      m_text(text),
      m_caption(caption),
      m_type(type) {
  // SMessageBox keeps the box on the stack, so Qt must not delete it when it closes.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

bool SMessageBoxDlg::Build() {
  if (IsCreated()) return true;
  // The application's template wins; the built-in one serves when there is no application or its
  // template is empty.
  QByteArray xml = App() ? App()->MessageBoxTemplate() : QByteArray();
  if (xml.isEmpty()) xml = DefaultMessageBoxTemplate();
  if (xml.isEmpty()) {
    ToolkitLog("SMessageBoxDlg::Build", QStringLiteral("no message-box template"));
    return false;
  }
  return CreateFromXml(xml);
}

void SMessageBoxDlg::OnInitDialog() {
  SetWindowText(m_caption);
  if (auto* title = FindChildByName2<SStatic>(QStringLiteral("msgtitle"))) {
    title->SetWindowText(m_caption);
  }
  auto* text = FindChildByName2<SStatic>(QStringLiteral("msgtext"));
  if (text) text->SetWindowText(m_text);
  const QString wanted = QString::fromUtf8(ButtonSetName(m_type));
  for (const char* set : kButtonSets) {
    if (SWindow* w = FindChildByName(QString::fromUtf8(set))) {
      w->Widget()->setVisible(wanted == QLatin1String(set));
    }
  }
  // The first button of the shown set takes the focus, so Enter or Space answers.
  if (SWindow* set = FindChildByName(wanted)) {
    for (QWidget* child : set->Widget()->findChildren<QWidget*>()) {
      if (dynamic_cast<SButton*>(child)) {
        child->setFocus();
        break;
      }
    }
  }
  // Grow the box when the text needs more lines than the template leaves room for.
  if (layout()) layout()->activate();
  if (text) {
    // The width is read after the layout has run. If the wrapped text needs 60 pixels and the
    // label has 20, the box grows by 40.
    const QFontMetrics fm(text->font());
    const int width = std::max(40, text->width());
    const QRect needed = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text->GetWindowText());
    const int extra = needed.height() - text->height();
    if (extra > 0) {
      const QSize grown(this->width(), this->height() + extra);
      setMinimumSize(0, 0);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      setFixedSize(grown);
    }
  }
}

bool SMessageBoxDlg::OnEvent(EventArgs& event) {
  if (event.id == EventCmd &&
      (event.idFrom == kIdOk || event.idFrom == kIdCancel || event.idFrom == kIdYes || event.idFrom == kIdNo)) {
    EndDialog(event.idFrom);
    return true;
  }
  return SHostDialog::OnEvent(event);
}

// Searches only the set of this box's type, since hidden sets may hold buttons with the same id.
QWidget* SMessageBoxDlg::Button(int id) const {
  const SWindow* set = FindChildByName(QString::fromUtf8(ButtonSetName(m_type)));
  if (!set) return nullptr;
  for (QWidget* child : set->Widget()->findChildren<QWidget*>()) {
    if (const SWindow* sw = SWindow::FromWidget(child); sw && sw->GetID() == id) return child;
  }
  return nullptr;
}

int SMessageBox(QWidget* owner, const QString& text, const QString& caption, int type) {
  SMessageBoxDlg box(text, caption, type);
  if (!box.Build()) {
    ToolkitLog("SMessageBox", QStringLiteral("cannot show \"%1\"").arg(text));
    return -1;
  }
  return box.DoModal(owner);
}

}  // namespace velmora::ui
