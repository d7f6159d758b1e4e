#include "settings/SettingsStore.h"

#include <utility>

#include "effect/HexCrcText.h"

namespace velmora {

namespace {

// The save path while the file is kept: saving to it always fails.
const std::string kNoPath;

// Text the INI reader would take apart into nonsense: UTF-16 (the Windows "Unicode"
// encoding, with its byte-order mark) or binary data, in which every preset is lost.
std::string EncodingProblem(const std::string& path) {
  std::string text;
  if (ReadFileLimited(path, CIniStore::kMaxFileBytes, text) != FileReadStatus::Ok) return {};
  if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') ||
                           (text[0] == '\xFE' && text[1] == '\xFF'))) {
    return "it is UTF-16 text, not UTF-8";
  }
  const std::size_t zero = text.find('\0');
  if (zero != std::string::npos) {
    return "it holds binary data (a zero byte at offset " + std::to_string(zero) + "), not text";
  }
  return {};
}

}  // namespace

CSettingsStore::CSettingsStore(std::string path) : m_path(std::move(path)) {}

FileReadStatus CSettingsStore::Load() {
  if (m_path.empty()) {
    m_store.Clear();
    m_loadStatus = FileReadStatus::Missing;
  } else {
    m_loadStatus = m_store.Load(m_path);
  }
  m_presetProblem.clear();
  if (m_loadStatus == FileReadStatus::Ok) {
    m_presetProblem = EncodingProblem(m_path);
    if (m_presetProblem.empty()) m_presetProblem = PcPresetSectionProblem(m_store).value_or("");
  }
  return m_loadStatus;
}

bool CSettingsStore::IsFileKept() const {
  return m_loadStatus == FileReadStatus::Unreadable || m_loadStatus == FileReadStatus::TooLarge ||
         !m_presetProblem.empty();
}

std::string CSettingsStore::KeptReason() const {
  if (m_loadStatus == FileReadStatus::Unreadable || m_loadStatus == FileReadStatus::TooLarge) {
    return FileReadStatusText(m_loadStatus);
  }
  return m_presetProblem;
}

const char* CSettingsStore::KeptMessage() const {
  return m_presetProblem.empty() ? kMsgSettingsFileKept : kMsgPcPresetsKept;
}

// Both operands are const std::string lvalues that outlive the call; a literal "" in place of
// kNoPath would create a temporary and leave the returned reference dangling.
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

unsigned CSettingsStore::ShownEqCurves() const {
  const long stored = m_store.GetInteger(kConfigSection, kEqCurvesKey, static_cast<long>(kAllEqCurves));
  return stored >= 0 && stored <= static_cast<long>(kAllEqCurves) ? static_cast<unsigned>(stored) : kAllEqCurves;
}

bool CSettingsStore::SetShownEqCurves(unsigned curves) {
  curves &= kAllEqCurves;
  if (ShownEqCurves() == curves) return true;
  m_store.SetInteger(kConfigSection, kEqCurvesKey, static_cast<long>(curves));
  return Save();
}

std::string CSettingsStore::AudioInput() const { return m_store.GetText(kAudioSection, kAudioInputKey, ""); }

std::string CSettingsStore::AudioOutput() const { return m_store.GetText(kAudioSection, kAudioOutputKey, ""); }

bool CSettingsStore::SetAudioDevices(std::string_view input, std::string_view output) {
  if (AudioInput() == input && AudioOutput() == output) return true;
  for (std::string_view name : {input, output}) {
    if (name.find_first_of("\r\n") != std::string_view::npos) return false;
  }
  if (!m_store.SetText(kAudioSection, kAudioInputKey, input) || !m_store.SetText(kAudioSection, kAudioOutputKey, output)) {
    return false;
  }
  return Save();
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

// The velmora:: prefix is needed: inside the class the plain name finds this member and hides the
// free function.
PcPresetList CSettingsStore::LoadPcPresets() const { return velmora::LoadPcPresets(m_store); }

bool CSettingsStore::SavePcPresets(const PcPresetList& list) {
  return velmora::SavePcPresets(m_store, list, SavePath());
}

int CSettingsStore::AppendPcPreset(PcPresetList& list, const SceneRecord& record) {
  return velmora::AppendPcPreset(m_store, list, record, SavePath());
}

SceneImportResult CSettingsStore::ImportScenes(PcPresetList& list,
                                               const std::vector<std::string>& paths,
                                               const DuplicateQuestion& ask,
                                               const GainLimits& limits) {
  return velmora::ImportScenes(m_store, list, SavePath(), paths, ask, limits);
}

SceneImportResult CSettingsStore::FinishImport(CSceneImport& import) {
  return import.Finish(m_store, SavePath());
}

bool CSettingsStore::Save() const { return m_store.Save(SavePath()); }

}  // namespace velmora
