#pragma once
// CFilterFileCommands: File -> "Import filters…" and "Export filters…" for the
// current channel. Import reads a Room EQ Wizard or Equalizer APO filter file, maps it
// into the channel (FilterImport.h), takes it into the box as one undo step and shows
// the report in the interface language; a file that cannot be read or holds nothing
// the box can store changes nothing. Export writes the channel's filters in the format
// the user picks.

#include <QString>

#include <memory>
#include <string>

namespace velmora {
class CEffectController;
struct TuningValues;
}  // namespace velmora

class QWidget;

namespace velmora::ui {

class CTuneHistory;
class IFilterFileChooser;
class IPanelHost;

class CFilterFileCommands {
 public:
  /// The largest file the import reads (filter lists are a few kilobytes).
  static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

  CFilterFileCommands(CEffectController& controller, CTuneHistory& history, IPanelHost& host,
                      const TuningValues& tuning);
  ~CFilterFileCommands();
  CFilterFileCommands(const CFilterFileCommands&) = delete;
  CFilterFileCommands& operator=(const CFilterFileCommands&) = delete;

  /// Replaces the file dialogs (tests); null restores Qt's.
  void SetChooser(IFilterFileChooser* chooser);

  /// Asks for a file and imports it into the current channel. True when something was
  /// taken into the channel.
  bool Import(QWidget* owner);
  /// Imports path into the current channel (no file dialog).
  bool ImportFile(QWidget* owner, const QString& path);
  /// Asks for a file and a format and writes the current channel's filters. True when
  /// the file was written.
  bool Export(QWidget* owner);

  /// The last import's report as shown (empty before the first).
  [[nodiscard]] const QString& LastReport() const { return m_lastReport; }

 private:
  void ShowReport(QWidget* owner, const QString& heading, const QString& text);

  CEffectController& m_controller;
  CTuneHistory& m_history;
  IPanelHost& m_host;
  const TuningValues& m_tuning;
  std::unique_ptr<IFilterFileChooser> m_pQtChooser;
  IFilterFileChooser* m_pChooser;
  QString m_lastReport;
};

/// The interface language as the effect layer counts it: 0 Chinese, 1 English.
[[nodiscard]] int InterfaceLanguage();

}  // namespace velmora::ui
