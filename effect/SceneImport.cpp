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

std::string FormatCount(const char* format, int count) {
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, format, count);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// format holds one %d followed later by one %s; the list may be any length.
std::string FormatCountList(const char* format, int count, const std::string& list) {
  const std::string_view f(format);
  const std::size_t s = f.find("%s");
  std::string head(f.substr(0, s));
  return FormatCount(head.c_str(), count) + list + std::string(f.substr(s + 2));
}

std::string BuildReport(const SceneImportResult& r, bool english) {
  std::string text = FormatCount(english ? "%d scene file imported.\n"
                                         : "%d个场景文件导入成功。\n",
                                 r.imported);
  if (r.read_failures > 0) {
    text += FormatCountList(english ? "Fail to read %d files. %s\n" : "%d个场景文件读取失败：%s\n",
                            r.read_failures, r.read_failure_list);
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

enum class DuplicatePolicy { NotAsked, Import, Skip };

}  // namespace

SceneImportResult ImportScenes(CIniStore& store, PcPresetList& list,
                               const std::string& settings_path,
                               const std::vector<std::string>& paths,
                               const DuplicateQuestion& ask) {
  SceneImportResult r;
  DuplicatePolicy policy = DuplicatePolicy::NotAsked;

  for (const std::string& path : paths) {
    const std::string name = FileName(path);
    SceneFileResult scene = ReadSceneFile(path);
    if (!scene.Ok()) {
      r.read_failure_list += name + " ";
      ++r.read_failures;
      r.read_errors.emplace_back(name, scene.error);
      r.files.push_back({path, SceneImportOutcome::ReadFailed, {}, scene.error});
      continue;
    }
    // The name as Save stores one, so that it reads the same after a restart.
    scene.record.SetName(ImportedPresetName(scene.record.Name(), path));

    if (FindPcPreset(list, scene.record.Name())) {
      bool import = policy == DuplicatePolicy::Import;
      if (policy == DuplicatePolicy::NotAsked) {
        const DuplicateAnswer answer = ask ? ask(path) : DuplicateAnswer::Other;
        if (answer == DuplicateAnswer::Yes) {
          policy = DuplicatePolicy::Import;
          import = true;
        } else if (answer == DuplicateAnswer::No) {
          policy = DuplicatePolicy::Skip;
        }
      }
      if (!import) {
        r.already_existing_list += name + " ";
        ++r.already_existing;
        r.files.push_back({path, SceneImportOutcome::AlreadyExisting, scene.record.Name(), {}});
        continue;
      }
    }

    const int position = AppendPcPreset(store, list, scene.record, settings_path);
    if (position < 0) {
      r.add_failure_list += name + " ";
      ++r.add_failures;
      r.files.push_back({path, SceneImportOutcome::AddFailed, scene.record.Name(), {}});
    } else {
      r.added_positions.push_back(position);
      ++r.imported;
      r.files.push_back({path, SceneImportOutcome::Imported, scene.record.Name(), {}});
    }
  }

  if (r.imported == 1) r.select_position = r.added_positions.front();
  r.report_en = BuildReport(r, true);
  r.report_cn = BuildReport(r, false);
  return r;
}

}  // namespace velmora
