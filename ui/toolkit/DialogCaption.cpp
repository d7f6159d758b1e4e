#include "ui/toolkit/DialogCaption.h"

#include <QDialog>
#include <QSizeGrip>
#include <QVBoxLayout>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/LayoutBuilder.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {
namespace {

// The caption of the layout dialogs (XML_MY_PRESET and the others).
constexpr char kCaptionXml[] = R"(<caption size="-1,32" colorBkgnd="@color/caption" layout="hbox"
    padding="12,0,4,0" gravity="center">
  <text name="txt_title" weight="1" size="-1,-1" font="@title" colorText="@color/text"/>
  <button name="btn_close" size="26,26" skin="_skin.close" text="×" tip="Close" focusable="0"/>
</caption>)";
constexpr int kCaptionHeight = 32;

template <class T>
T* NamedChild(QWidget* parent, const char* name) {
  for (QWidget* child : parent->findChildren<QWidget*>()) {
    const SWindow* window = SWindow::FromWidget(child);
    if (window != nullptr && window->GetName() == QLatin1String(name)) return dynamic_cast<T*>(child);
  }
  return nullptr;
}

}  // namespace

QVBoxLayout* SetProgramCaption(QDialog& dialog, const QString& title) {
  dialog.setWindowTitle(title);
  SApplication* app = SApplication::Instance();
  // Built on its own (a layout parent takes the builder's layout) and then placed.
  QWidget* caption = app != nullptr ? SLayoutBuilder(*app).BuildFromXml(kCaptionXml, nullptr) : nullptr;
  if (caption == nullptr) return new QVBoxLayout(&dialog);
  dialog.setWindowFlag(Qt::FramelessWindowHint, true);
  caption->setFixedHeight(kCaptionHeight);
  if (auto* text = NamedChild<SStatic>(caption, "txt_title")) {
    text->SetWindowText(title);
  }
  if (auto* close = NamedChild<SButtonBase>(caption, "btn_close")) {
    QObject::connect(close, &QAbstractButton::clicked, &dialog, &QDialog::reject);
  }
  // A one-pixel edge of the window's colour around caption and content, as the layout
  // dialogs have.
  auto* outer = new QVBoxLayout(&dialog);
  outer->setContentsMargins(1, 1, 1, 1);
  outer->setSpacing(0);
  outer->addWidget(caption);
  auto* content = new QVBoxLayout();
  content->setContentsMargins(10, 10, 10, 0);
  outer->addLayout(content, 1);
  // Without the window manager's frame the corner grip resizes the dialog.
  outer->addWidget(new QSizeGrip(&dialog), 0, Qt::AlignBottom | Qt::AlignRight);
  return content;
}

}  // namespace velmora::ui
