/*
 * Maps control names to ids and back through two hashes that Add fills together. Init loads an
 * entry array, such as the one ProgramNamedIds hands out, and ParseId turns attribute text into an
 * id, trying the name table only when the text does not start like a number.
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
  // The prefix is cut off before the base-16 parse, so "0x10001" gives 65537. "-0x1" takes the
  // decimal branch and is refused there.
  if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    number = v.mid(2).toLongLong(&ok, 16);
  } else if (v[0].isDigit() || v[0] == QLatin1Char('-')) {
    number = v.toLongLong(&ok, 10);
  } else {
    // Names match case-sensitively, unlike the "0x" prefix.
    auto it = m_byName.constFind(v);
    if (it == m_byName.constEnd()) return false;
    out = *it;
    return true;
  }
  // Parsing in 64 bits lets 2147483648 or 0xFFFFFFFF be refused here instead of wrapping; out
  // stays untouched on failure.
  if (!ok || number < INT_MIN || number > INT_MAX) return false;
  out = static_cast<int>(number);
  return true;
}

namespace {

// The names the program's layouts use for windows that are addressed by name; sorted
// by name (byte order) and numbered from 65537 in that order.
constexpr SNamedIdTable::Entry kProgramNamedIds[] = {
    {"CHANGE_TAB", box::kBoxChangeTab},
    {"CHANNEL_DELAY", box::kBoxChannelDelay},
    {"CHANNEL_TAB", box::kBoxChannelTab},
    {"EQ_GROUP", box::kBoxEqGroup},
    {"btn_close", box::kBoxCaptionClose},
    {"btn_max", box::kBoxCaptionMaximize},
    {"btn_min", box::kBoxCaptionMinimize},
    {"btn_restore", box::kBoxCaptionRestore},
    {"dev_connect_state", box::kBoxConnectState},
    {"eq_curve", box::kBoxEqCurve},
    {"eq_ui", box::kBoxEqUi},
    {"show_eq_band_freq", box::kBoxBandFreqRow},
    {"show_eq_band_id", box::kBoxBandIdRow},
    {"txt_no_permission", box::kBoxNoPermission},
};

}  // namespace

const SNamedIdTable::Entry* ProgramNamedIds(int& count) {
  count = static_cast<int>(std::size(kProgramNamedIds));
  return kProgramNamedIds;
}

}  // namespace velmora::ui
