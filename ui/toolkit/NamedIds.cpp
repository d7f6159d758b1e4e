/*
 * Maps control names to numeric ids and back, and reads "id" attributes that may hold either. Init
 * and Add fill two hashes, one for each direction, and ParseId consults the names only when the
 * text does not start like a number. ProgramNamedIds hands out the fixed list in a form that Init
 * accepts.
 */
#include "ui/toolkit/NamedIds.h"

#include <QRegularExpression>

namespace velmora::ui {

void SNamedIdTable::Init(const Entry* entries, int count) {
  m_byName.clear();
  m_byId.clear();
  for (int i = 0; i < count; ++i) Add(QString::fromUtf8(entries[i].name), entries[i].id);
}

void SNamedIdTable::Add(const QString& name, int id) {
  m_byName.insert(name, id);
  m_byId.insert(id, name);
}

int SNamedIdTable::IdOf(const QString& name) const { return m_byName.value(name, 0); }

QString SNamedIdTable::NameOf(int id) const { return m_byId.value(id); }

bool SNamedIdTable::ParseId(const QString& value, int& out) const {
  const QString v = value.trimmed();
  if (v.isEmpty()) return false;
  bool ok = false;
  qint64 number = 0;
  if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    number = v.mid(2).toLongLong(&ok, 16);
  } else if (v[0].isDigit() || v[0] == QLatin1Char('-')) {
    number = v.toLongLong(&ok, 10);
  } else {
    // Looks in the hash directly because the 0 from IdOf cannot tell a missing name from an id of
    // 0. Names are case-sensitive here.
    auto it = m_byName.constFind(v);
    if (it == m_byName.constEnd()) return false;
    out = *it;
    return true;
  }
  // Parsing in 64 bits lets values too big for an int be refused: 0xFFFFFFFF is 4294967295, above
  // INT_MAX. On failure out keeps its old value.
  if (!ok || number < INT_MIN || number > INT_MAX) return false;
  out = static_cast<int>(number);
  return true;
}

namespace {

// The names the program's layouts use for windows that are addressed by name; sorted
// by name (byte order) and numbered from 65537 in that order.
constexpr SNamedIdTable::Entry kProgramNamedIds[] = {
    {"CHANGE_TAB", 65537},
    {"CHANNEL_DELAY", 65538},
    {"CHANNEL_TAB", 65539},
    {"EQ_GROUP", 65540},
    {"btn_close", 65541},
    {"btn_max", 65542},
    {"btn_min", 65543},
    {"btn_restore", 65544},
    {"dev_connect_state", 65545},
    {"eq_curve", 65546},
    {"eq_ui", 65547},
    {"show_eq_band_freq", 65548},
    {"show_eq_band_id", 65549},
    {"txt_no_permission", 65550},
};

}  // namespace

const SNamedIdTable::Entry* ProgramNamedIds(int& count) {
  count = static_cast<int>(std::size(kProgramNamedIds));
  return kProgramNamedIds;
}

}  // namespace velmora::ui
