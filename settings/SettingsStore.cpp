#include "settings/SettingsStore.h"

#include <utility>

#include "effect/HexCrcText.h"

namespace velmora {

namespace {

// The save path while the file is kept: saving to it always fails.
const std::string kNoPath;

}  // namespace

CSettingsStore::CSettingsStore(std::string path) : m_path(std::move(path)) {}

FileReadStatus CSettingsStore::Load() {
  if (m_path.empty()) {
    m_store.Clear();
    m_loadStatus = FileReadStatus::Missing;
  } else {
    m_loadStatus = m_store.Load(m_path);
  }
  return m_loadStatus;
}

bool CSettingsStore::IsFileKept() const {
  return m_loadStatus == FileReadStatus::Unreadable || m_loadStatus == FileReadStatus::TooLarge;
}

const std::string& CSettingsStore::SavePath() const { return IsFileKept() ? kNoPath : m_path; }

int CSettingsStore::Language() const {
  return static_cast<int>(m_store.GetInteger(kConfigSection, kLangKey, kLanguageEnglish));
}

bool CSettingsStore::SetLanguage(int language) {
  m_store.SetInteger(kConfigSection, kLangKey, language);
  return Save();
}

std::string CSettingsStore::LastFolder() const { return m_store.GetText(kConfigSection, kLastFolderKey, ""); }

bool CSettingsStore::SetLastFolder(std::string_view folder) {
  if (LastFolder() == folder) return true;
  return m_store.SetText(kConfigSection, kLastFolderKey, folder) && Save();
}

std::optional<CarDelayBytes> CSettingsStore::DelayRecord() const {
  const std::optional<std::string> text = m_store.GetText(kConfigSection, kDelayKey);
  if (!text) return std::nullopt;
  CarDelayBytes record{};
  if (!HexCrcText::Decode(*text, record)) return std::nullopt;
  return record;
}

bool CSettingsStore::SetDelayRecord(std::span<const std::uint8_t, kCarDelayRecordSize> record) {
  if (!m_store.SetText(kConfigSection, kDelayKey, HexCrcText::Encode(record))) return false;
  return Save();
}

PcPresetList CSettingsStore::LoadPcPresets() const { return velmora::LoadPcPresets(m_store); }

bool CSettingsStore::SavePcPresets(const PcPresetList& list) {
  return velmora::SavePcPresets(m_store, list, SavePath());
}

int CSettingsStore::AppendPcPreset(PcPresetList& list, const SceneRecord& record) {
  return velmora::AppendPcPreset(m_store, list, record, SavePath());
}

SceneImportResult CSettingsStore::ImportScenes(PcPresetList& list,
                                               const std::vector<std::string>& paths,
                                               const DuplicateQuestion& ask) {
  return velmora::ImportScenes(m_store, list, SavePath(), paths, ask);
}

bool CSettingsStore::Save() const { return m_store.Save(SavePath()); }

}  // namespace velmora
