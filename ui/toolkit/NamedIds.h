#pragma once
// The program's table of named control ids: layouts may write id="CHANGE_TAB" instead
// of a number, and a window with a name from the table but no id gets that id.

#include <QHash>
#include <QString>
#include <QVector>

namespace velmora::ui {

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
