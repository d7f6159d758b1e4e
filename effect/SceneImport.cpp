/*
 * Turns a batch of scene files into new presets at the end of a caller's list, then saves once and
 * words the outcome in two languages. Step takes one file through reading, naming, the range check
 * and the duplicate rule, and records the outcome in m_result. Finish runs the remaining Steps
 * before it saves, and on a failed save cuts the list back to m_listBefore. Until Finish or
 * Abandon the list may grow only through Step, because the rollback drops everything past that
 * mark.
 */
#include "effect/SceneImport.h"

#include <cstdio>

#include "effect/SceneFile.h"

namespace velmora {
namespace {

// The name the report shows: the path's last component (either slash separates).
std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// format must hold exactly one %d, and the finished text must stay under 128 bytes, since n is the
// full length even when the buffer cuts the text.
std::string FormatCount(const char* format, int count) {
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, format, count);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// format holds one %d followed later by one %s; the list may be any length.
std::string FormatCountList(const char* format, int count, const std::string& list) {
  // Only the part before %s goes through snprintf. The list is appended as plain text, so its
  // length does not matter and a % in a file name stays a %. With count 2, "%d files hold values
  // out of range: %s\n" becomes the formatted head, the list, then "\n".
  const std::string_view f(format);
  const std::size_t s = f.find("%s");
  std::string head(f.substr(0, s));
  return FormatCount(head.c_str(), count) + list + std::string(f.substr(s + 2));
}

// The imported line appears even for 0; the other lines appear only when their count is above 0.
std::string BuildReport(const SceneImportResult& r, bool english) {
  std::string text = FormatCount(english ? "%d scene file imported.\n"
                                         : "%d个场景文件导入成功。\n",
                                 r.imported);
  if (r.read_failures > 0) {
    text += FormatCountList(english ? "Fail to read %d files. %s\n" : "%d个场景文件读取失败：%s\n",
                            r.read_failures, r.read_failure_list);
  }
  if (r.out_of_range > 0) {
    text += FormatCountList(english ? "%d files hold values out of range: %s\n"
                                    : "%d个场景文件的参数超出范围：%s\n",
                            r.out_of_range, r.out_of_range_list);
  }
  if (r.add_failures > 0) {
    text += FormatCountList(english ? "Fail to add %d files. %s\n" : "%d个场景文件添加失败：%s\n",
                            r.add_failures, r.add_failure_list);
  }
  if (r.already_existing > 0) {
    text += FormatCountList(english ? "%d scenes have already existed：%s" : "%d个场景已经存在：%s",
                            r.already_existing, r.already_existing_list);
  }
  return text;
}

}  // namespace

CSceneImport::CSceneImport(PcPresetList& list, std::vector<std::string> paths,
                           DuplicateQuestion ask, GainLimits limits)
    : m_list(list),
      m_paths(std::move(paths)),
      m_ask(std::move(ask)),
      m_limits(limits),
      m_listBefore(list.size()) {
  // Room for the old names plus one per file, so the set need not rehash during the batch.
  m_names.reserve(list.size() + m_paths.size());
  for (const SceneRecord& record : list) m_names.insert(FoldedPresetName(record.Name()));
}

// True means a file was consumed, whatever became of it, so a caller's loop carries on past
// failures.
bool CSceneImport::Step() {
  if (AllRead()) return false;
  SceneImportResult& r = m_result;
  // m_next moves on before the file is read, so FilesRead already counts this file while the
  // duplicate question is open.
  const std::string& path = m_paths[m_next++];
  const std::string name = FileName(path);
  SceneFileResult scene = ReadSceneFile(path);
  if (!scene.Ok()) {
    r.read_failure_list += name + " ";
    ++r.read_failures;
    r.read_errors.emplace_back(name, scene.error);
    r.files.push_back({path, SceneImportOutcome::ReadFailed, {}, scene.error, {}});
    return true;
  }
  // The name as Save stores one, so that it reads the same after a restart.
  scene.record.SetName(ImportedPresetName(scene.record.Name(), path));
  // Checked before the duplicate rule, so the user is not asked about a file that could not be
  // imported anyway.
  std::vector<BlockProblem> problems = ValidateBlock(scene.record.Block(), m_limits);
  if (!problems.empty()) {
    r.out_of_range_list += name + " ";
    ++r.out_of_range;
    r.files.push_back({path, SceneImportOutcome::OutOfRange, scene.record.Name(), {}, std::move(problems)});
    return true;
  }

  std::u16string folded = FoldedPresetName(scene.record.Name());
  if (m_names.count(folded) != 0) {
    bool import = m_policy == DuplicatePolicy::Import;
    // Yes or No settles the rest of the batch. Other, or no callback, skips just this file and
    // leaves the policy open: with three duplicates answered Other then Yes, the first is skipped,
    // the second imported and the third imported unasked.
    if (m_policy == DuplicatePolicy::NotAsked) {
      const DuplicateAnswer answer = m_ask ? m_ask(path) : DuplicateAnswer::Other;
      if (answer == DuplicateAnswer::Yes) {
        m_policy = DuplicatePolicy::Import;
        import = true;
      } else if (answer == DuplicateAnswer::No) {
        m_policy = DuplicatePolicy::Skip;
      }
    }
    if (!import) {
      r.already_existing_list += name + " ";
      ++r.already_existing;
      r.files.push_back({path, SceneImportOutcome::AlreadyExisting, scene.record.Name(), {}, {}});
      return true;
    }
  }

  m_list.push_back(scene.record);
  // A later file of the same batch with this name now counts as a duplicate too.
  m_names.insert(std::move(folded));
  r.added_positions.push_back(static_cast<int>(m_list.size() - 1));
  r.files.push_back({path, SceneImportOutcome::Imported, scene.record.Name(), {}, {}});
  return true;
}

SceneImportResult CSceneImport::Finish(CIniStore& store, const std::string& settings_path) {
  while (Step()) {
  }
  SceneImportResult r = std::move(m_result);
  // Emptied so that a second Finish finds no added positions and does not save again.
  m_result = SceneImportResult{};
  // With nothing added there is no save at all.
  if (!r.added_positions.empty()) {
    if (SavePcPresets(store, m_list, settings_path)) {
      // Set only after the save succeeded; until then the count stays 0.
      r.imported = static_cast<int>(r.added_positions.size());
    } else {
      // Nothing of the batch is kept: the list and the store go back to what they held.
      m_list.resize(m_listBefore);
      WritePcPresets(store, m_list);
      for (SceneImportFile& file : r.files) {
        // Files that failed earlier keep their own outcome and are not counted twice.
        if (file.outcome != SceneImportOutcome::Imported) continue;
        file.outcome = SceneImportOutcome::AddFailed;
        r.add_failure_list += FileName(file.path) + " ";
        ++r.add_failures;
      }
      r.added_positions.clear();
    }
  }
  if (r.imported == 1) r.select_position = r.added_positions.front();
  r.report_en = BuildReport(r, true);
  r.report_cn = BuildReport(r, false);
  return r;
}

void CSceneImport::Abandon() {
  m_list.resize(m_listBefore);
  // With no files left and an empty result, a later Step returns false and a later Finish saves
  // nothing.
  m_next = m_paths.size();
  m_result = SceneImportResult{};
}

SceneImportResult ImportScenes(CIniStore& store, PcPresetList& list,
                               const std::string& settings_path,
                               const std::vector<std::string>& paths,
                               const DuplicateQuestion& ask, const GainLimits& limits) {
  CSceneImport import(list, paths, ask, limits);
  return import.Finish(store, settings_path);
}

}  // namespace velmora
