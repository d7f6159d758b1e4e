/*
 * Carries filters between text files and the controller's current channel. An import runs in
 * stages: read the file with a size limit, parse it, map it to a result, check that result, and
 * only then apply it inside one edit gesture. Each failing stage tells the user and returns before
 * the controller is touched. Export goes the other way, from the controller's block to text to a
 * file. Both get their path from m_pChooser, which is either Qt's dialogs or a chooser set from
 * outside.
 */
#include "ui/mainwnd/FilterFileCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "effect/Channels.h"
#include "effect/EffectController.h"
#include "effect/FilterExport.h"
#include "effect/FilterImport.h"
#include "effect/IniStore.h"
#include "effect/TuningValues.h"
#include "ui/mainwnd/FilterFileChooser.h"
#include "ui/mainwnd/PanelHost.h"
#include "ui/mainwnd/ReportDlg.h"
#include "ui/mainwnd/TuneHistory.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/MessageBox.h"

namespace velmora::ui {
namespace {

constexpr const char* kImportLabel = "Import filters";

QString Tr(const char* source) {
  const SApplication* app = SApplication::Instance();
  const QString text = QString::fromUtf8(source);
  return app != nullptr ? app->Tr(text, QStringLiteral("mainWindow")) : text;
}

QString ChannelName(int channel) { return QStringLiteral("CH%1").arg(ChannelLabelNumber(channel)); }

}  // namespace

// The language name is lower-cased first, so "zh_CN" matches the zh prefix and gives 0, while "en"
// gives 1. Without an application there is no translator to ask, and the answer is 1.
int InterfaceLanguage() {
  SApplication* app = SApplication::Instance();
  if (app == nullptr) return 1;
  const QString language = app->Translator().Language().toLower();
  return language == QLatin1String("cn") || language == QLatin1String("ch") || language.startsWith(QLatin1String("zh"))
             ? 0
             : 1;
}

// m_pChooser takes its value from m_pQtChooser, so m_pQtChooser must stay declared before it in
// the class: members are initialised in declaration order, not in the order of this list.
CFilterFileCommands::CFilterFileCommands(CEffectController& controller, CTuneHistory& history, IPanelHost& host,
                                         const TuningValues& tuning)
    : m_controller(controller),
      m_history(history),
      m_host(host),
      m_tuning(tuning),
      m_pQtChooser(std::make_unique<CQtFilterFileChooser>()),
      m_pChooser(m_pQtChooser.get()) {}

// Defined here because the header only forward-declares IFilterFileChooser, and unique_ptr needs
// the complete type to delete it.
CFilterFileCommands::~CFilterFileCommands() = default;

// The chooser passed in is not owned: it must outlive its use here or be replaced by passing null.
void CFilterFileCommands::SetChooser(IFilterFileChooser* chooser) {
  m_pChooser = chooser != nullptr ? chooser : m_pQtChooser.get();
}

bool CFilterFileCommands::Import(QWidget* owner) {
  const QString path = m_pChooser->ChooseFilterImportFile(owner);
  return !path.isEmpty() && ImportFile(owner, path);
}

bool CFilterFileCommands::ImportFile(QWidget* owner, const QString& path) {
  // Only a regular file is read, without blocking: a FIFO or a device named like a
  // filter file would otherwise hang the window.
  std::string text;
  const FileReadStatus status = ReadFileLimited(path.toStdString(), static_cast<std::size_t>(kMaxFileBytes), text);
  if (status == FileReadStatus::TooLarge) {
    SMessageBox(owner, Tr("The file is too large to be a filter list."), QStringLiteral("Prompt"), kMbOk);
    return false;
  }
  if (status != FileReadStatus::Ok) {
    // The file is looked at again only to word the message; the decision to stop was already made
    // by the read status.
    const QFileInfo info(path);
    const QString reason = !info.exists()   ? Tr("it does not exist")
                           : !info.isFile() ? Tr("it is not a regular file")
                                            : Tr("it cannot be opened");
    SMessageBox(owner, Tr("The file could not be read: %1").arg(reason), QStringLiteral("Prompt"), kMbOk);
    return false;
  }

  // Taken once, so that the mapping, the messages and the gain alert all speak of the same
  // channel.
  const int channel = m_controller.currentChannel;
  FilterImportOptions options;
  options.channel = channel;
  options.limits = GainLimits{static_cast<double>(m_tuning.minVol), static_cast<double>(m_tuning.maxVol)};
  const FilterFileContent content = ParseFilterText(text);
  const FilterImportResult result = ImportFilters(content, m_controller.Block(), options);
  const QString report = QString::fromStdString(FormatImportReport(result, InterfaceLanguage()));
  // Kept before the checks below, so LastReport also covers an import that changed nothing. A file
  // that could not be read leaves the previous report in place.
  m_lastReport = report;
  if (!result.AnythingImported()) {
    ShowReport(owner, Tr("Nothing in this file can be stored in the box; %1 is unchanged.").arg(ChannelName(channel)),
               report);
    return false;
  }

  // The last check before anything changes: the import clamps as it maps, so this
  // holds unless the mapping itself is wrong.
  const std::vector<BlockProblem> problems = CheckFilterImport(result);
  if (!problems.empty()) {
    QString text = Tr("The filters would store values out of range; %1 is unchanged.").arg(ChannelName(channel));
    for (const BlockProblem& p : problems) {
      text += QLatin1Char('\n') + Tr(kBlockProblemPattern)
                                     .arg(QString::fromStdString(p.name), QString::fromStdString(p.value),
                                          Tr(p.range.c_str()));
    }
    ShowReport(owner, text, report);
    return false;
  }

  bool sent = true;
  {
    // The gesture ends with this block, before the window refreshes and the report opens. Held any
    // longer, it would still be open while the modal report runs its event loop, and undo is
    // refused during a gesture.
    CEditGesture gesture(m_history.Journal(), kImportLabel);
    sent = ApplyFilterImport(m_controller, result);
  }
  m_host.ShowChangesNow();
  m_host.CheckGainAlert(channel);
  QString heading = Tr("Filters imported into %1.").arg(ChannelName(channel));
  // Unsent changes do not make the import fail: the values are already in the channel, so only the
  // heading changes and the result is still true.
  if (!sent) heading += QLatin1Char(' ') + Tr("Some changes have not reached the box yet; they are sent again with the next change");
  ShowReport(owner, heading, report);
  return true;
}

void CFilterFileCommands::ShowReport(QWidget* owner, const QString& heading, const QString& text) {
  CReportDlg dialog(owner, Tr("Import filters"), heading, text);
  dialog.exec();
}

bool CFilterFileCommands::Export(QWidget* owner) {
  const int channel = m_controller.currentChannel;
  const std::optional<FilterExportChoice> choice =
      m_pChooser->ChooseFilterExportFile(owner, ChannelName(channel) + QStringLiteral(" filters.txt"));
  if (!choice) return false;
  const std::string text = ExportFilters(m_controller.Block(), channel, choice->format, QConvention::Response);
  QSaveFile file(choice->path);
  // QSaveFile writes to a temporary file and replaces the target only in commit. A failed open or
  // a short write stops the chain before commit, so an existing file keeps its old content.
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                       file.commit();
  if (!written) {
    SMessageBox(owner, Tr("The file could not be written: %1").arg(file.errorString()), QStringLiteral("Prompt"), kMbOk);
  }
  return written;
}

}  // namespace velmora::ui
