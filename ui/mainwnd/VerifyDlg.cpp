/*
 * Shows the differences between the window and the box as a table of setting, window value and box
 * value, and records which button was pressed. The constructor turns the raw differences into
 * readable rows, fills the table once and connects the buttons to Choose. Choose stores the choice
 * and closes the dialog, so the caller reads the choice after exec() returns. RowCount and Row
 * give back the table's contents as text.
 */
#include "ui/mainwnd/VerifyDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "effect/UserParamLabels.h"
#include "ui/mainwnd/FilterFileCommands.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/DialogCaption.h"
#include "ui/toolkit/Look.h"

namespace velmora::ui {
namespace {

// Without an application object the source text is returned untranslated.
QString Tr(const char* source) {
  const SApplication* app = SApplication::Instance();
  const QString text = QString::fromUtf8(source);
  return app != nullptr ? app->Tr(text, QStringLiteral("mainWindow")) : text;
}

// The settings behind the differences, in the names and units the window uses and
// in the interface language.
std::vector<UserDifference> DescribeAll(const std::vector<ParamDifference>& differences) {
  // Language 0 selects the Chinese labels; every other value gets the English ones.
  const LabelLanguage language = InterfaceLanguage() == 0 ? LabelLanguage::Chinese : LabelLanguage::English;
  std::vector<UserDifference> rows;
  for (const ParamDifference& d : differences) {
    // One raw difference can add several rows, so the heading counts rows: two differences
    // described by one and three rows read as 4 settings.
    for (UserDifference& row : DescribeDifference(d, language)) rows.push_back(std::move(row));
  }
  return rows;
}

// A value's words in the interface language and as the window writes them ("OFF" for
// a switched-off crossover, "ON" and "OFF" for switches, "Butterworth"); numbers with
// their unit stay as they are.
QString ValueText(const std::string& text) {
  // The lower-case words are mapped to upper case before translation, because the lookup goes by
  // the exact source text.
  if (text == "off") return Tr("OFF");
  if (text == "on") return Tr("ON");
  return Tr(text.c_str());
}

QPushButton* AddButton(QHBoxLayout* row, QWidget* parent, const char* text, const char* name) {
  auto* button = new QPushButton(Tr(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  // QDialog makes its push buttons auto-default, so Enter would press the focused one. With that
  // off, Enter on the table or the write button goes to the default button, Close.
  button->setAutoDefault(false);
  row->addWidget(button);
  return button;
}

}  // namespace

CVerifyDlg::CVerifyDlg(QWidget* owner, const std::vector<ParamDifference>& differences) : QDialog(owner) {
  setObjectName(QStringLiteral("verify_dialog"));
  ApplyDialogLook(*this);
  resize(620, 440);
  QVBoxLayout* layout = SetProgramCaption(*this, Tr("Compare with the box"));
  const std::vector<UserDifference> rows = DescribeAll(differences);
  auto* heading = new QLabel(this);
  heading->setObjectName(QStringLiteral("verify_heading"));
  heading->setWordWrap(true);
  heading->setText(rows.empty() ? Tr("The box holds what the window shows.")
                                : Tr("%1 settings differ between the window and the box.").arg(rows.size()));
  layout->addWidget(heading);

  m_table = new QTableWidget(static_cast<int>(rows.size()), 3, this);
  m_table->setObjectName(QStringLiteral("verify_table"));
  m_table->setHorizontalHeaderLabels({Tr("Setting"), Tr("Window"), Tr("Box")});
  m_table->verticalHeader()->setVisible(false);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    const UserDifference& d = rows[static_cast<std::size_t>(row)];
    m_table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(d.label)));
    m_table->setItem(row, 1, new QTableWidgetItem(ValueText(d.textA)));
    m_table->setItem(row, 2, new QTableWidgetItem(ValueText(d.textB)));
  }
  // With no rows the table is only hidden, not left out, so RowCount still works and gives 0.
  m_table->setVisible(!rows.empty());
  layout->addWidget(m_table, 1);

  auto* buttons = new QHBoxLayout();
  QPushButton* write = AddButton(buttons, this, "Write to box", "btn_write_box");
  QPushButton* take = AddButton(buttons, this, "Take the box's values", "btn_take_box");
  buttons->addStretch(1);
  QPushButton* close = AddButton(buttons, this, "Close", "btn_close");
  close->setDefault(true);
  // Both buttons follow the raw differences, not the rows: identical blocks leave nothing to write
  // or take.
  write->setEnabled(!differences.empty());
  take->setEnabled(!differences.empty());
  layout->addLayout(buttons);
  connect(write, &QPushButton::clicked, this, [this] { Choose(Choice::WriteToBox); });
  connect(take, &QPushButton::clicked, this, [this] { Choose(Choice::TakeBoxValues); });
  connect(close, &QPushButton::clicked, this, [this] { Choose(Choice::Close); });
}

void CVerifyDlg::Choose(Choice choice) {
  // Stored before the dialog closes, since accept() and reject() end exec() and the caller then
  // acts on the choice, not on exec()'s result.
  m_choice = choice;
  if (choice == Choice::Close) {
    reject();
  } else {
    accept();
  }
}

int CVerifyDlg::RowCount() const { return m_table->rowCount(); }

QStringList CVerifyDlg::Row(int row) const {
  QStringList out;
  for (int column = 0; column < 3; ++column) {
    // A cell without an item gives an empty string, so the list has three entries for whatever row
    // is asked for.
    const QTableWidgetItem* item = m_table->item(row, column);
    out << (item != nullptr ? item->text() : QString());
  }
  return out;
}

}  // namespace velmora::ui
