#pragma once
// CIniStore: one INI document in memory (SimpleIni, UTF-8 text), loaded from and saved
// to a file. The settings store and the caedata reader are built on it. Also the two
// file helpers every store of this layer shares: a bounded read and an atomic replace.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class FileReadStatus {
  Ok,
  Missing,     // no file at that path
  Unreadable,  // exists but could not be opened or read (permissions, a folder, I/O)
  TooLarge,    // larger than the caller's limit; nothing was kept
};

/// An English sentence for a CLI or a log ("No such file", ...).
[[nodiscard]] const char* FileReadStatusText(FileReadStatus status);

/// Reads at most max_bytes of the file at path into out (cleared first).
[[nodiscard]] FileReadStatus ReadFileLimited(const std::string& path, std::size_t max_bytes,
                                             std::string& out);

/// Replaces the file at path by data so that the old contents stay whole unless the new
/// ones are complete on disk: writes a temporary file in the same folder, flushes it to
/// the disk and renames it over path. An existing file keeps its permission bits; a
/// symbolic link is followed and its target replaced. Answers false (and leaves the old
/// file and no temporary behind) when any step fails.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view data);

class CIniStore {
 public:
  /// The largest file Load accepts; the settings file holds presets of about 2.5 KB.
  static constexpr std::size_t kMaxFileBytes = 64u << 20;

  CIniStore();
  ~CIniStore();
  CIniStore(const CIniStore&) = delete;
  CIniStore& operator=(const CIniStore&) = delete;

  /// Replaces the contents by the file at path. Whatever the answer, the store is
  /// usable: anything but Ok leaves it empty (a missing file is the normal first run).
  FileReadStatus Load(const std::string& path);
  /// Replaces the contents by an INI text. Answers false (store empty) when SimpleIni
  /// refuses it.
  bool LoadText(std::string_view text);
  void Clear();

  /// Integer value (decimal, or hexadecimal after "0x"); default when the key is
  /// missing, empty or not a whole number.
  [[nodiscard]] long GetInteger(std::string_view section, std::string_view key,
                                long default_value) const;
  /// Text value, or nothing when the key is missing.
  [[nodiscard]] std::optional<std::string> GetText(std::string_view section,
                                                   std::string_view key) const;
  [[nodiscard]] std::string GetText(std::string_view section, std::string_view key,
                                    std::string_view default_value) const;

  /// Sets a value, creating the section and key as needed. A text containing CR or LF
  /// is refused (false): written out it would start new lines, that is new keys or
  /// sections, in the file.
  bool SetInteger(std::string_view section, std::string_view key, long value);
  bool SetText(std::string_view section, std::string_view key, std::string_view value);

  /// Removes a section with all its keys; false when there was none.
  bool DeleteSection(std::string_view section);
  /// Keys of a section in file order (empty when the section is missing).
  [[nodiscard]] std::vector<std::string> Keys(std::string_view section) const;
  [[nodiscard]] bool HasSection(std::string_view section) const;

  /// The whole store as INI text (UTF-8, no byte-order mark).
  [[nodiscard]] std::string ToText() const;
  /// Writes the whole store to path with WriteFileAtomically. False on any failure; the
  /// previous file then stays as it was.
  [[nodiscard]] bool Save(const std::string& path) const;

 private:
  struct Document;
  std::unique_ptr<Document> m_pDoc;
};

}  // namespace velmora
