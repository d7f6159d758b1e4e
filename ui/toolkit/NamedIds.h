#pragma once
// The program's table of named control ids: layouts may write id="CHANGE_TAB" instead
// of a number, and a window with a name from the table but no id gets that id.

#include <QHash>
#include <QString>
#include <QVector>

namespace velmora::ui {

/// The ids of the windows the program's layouts address by name (the "box ids"), the one
/// place they are numbered: sorted by name (byte order), from 65537.
namespace box {
inline constexpr int kBoxChangeTab = 65537;  // "CHANGE_TAB"
inline constexpr int kBoxChannelDelay = 65538;  // "CHANNEL_DELAY"
inline constexpr int kBoxChannelTab = 65539;  // "CHANNEL_TAB"
inline constexpr int kBoxEqGroup = 65540;  // "EQ_GROUP"
inline constexpr int kBoxCaptionClose = 65541;  // "btn_close"
inline constexpr int kBoxCaptionMaximize = 65542;  // "btn_max"
inline constexpr int kBoxCaptionMinimize = 65543;  // "btn_min"
inline constexpr int kBoxCaptionRestore = 65544;  // "btn_restore"
inline constexpr int kBoxConnectState = 65545;  // "dev_connect_state"
inline constexpr int kBoxEqCurve = 65546;  // "eq_curve"
inline constexpr int kBoxEqUi = 65547;  // "eq_ui"
inline constexpr int kBoxBandFreqRow = 65548;  // "show_eq_band_freq"
inline constexpr int kBoxBandIdRow = 65549;  // "show_eq_band_id"
inline constexpr int kBoxNoPermission = 65550;  // "txt_no_permission"
}  // namespace box

class SNamedIdTable {
 public:
  struct Entry {
    const char* name;
    int id;
  };
  /// Replaces the table.
  void Init(const Entry* entries, int count);
  void Add(const QString& name, int id);
  /// The id of a name; 0 when the name is not in the table.
  [[nodiscard]] int IdOf(const QString& name) const;
  /// The name of an id; empty when unknown.
  [[nodiscard]] QString NameOf(int id) const;
  [[nodiscard]] int Count() const { return static_cast<int>(m_byName.size()); }

  /// Parses an "id" attribute: a decimal or 0x-hex number, or a name from the table.
  /// False for anything else.
  bool ParseId(const QString& value, int& out) const;

 private:
  QHash<QString, int> m_byName;
  QHash<int, QString> m_byId;
};

/// The program's named ids, sorted by name, numbered from 65537.
[[nodiscard]] const SNamedIdTable::Entry* ProgramNamedIds(int& count);

}  // namespace velmora::ui
