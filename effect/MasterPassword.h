#pragma once
// The installation's master password: a six-digit value that signs in on every box.
// Only its Argon2id hash string is kept, in caedata.dat beside the program
// (section "admin", key "masterhash"); no key or an empty key means none is configured.

#include <string>
#include <string_view>

namespace velmora {

/// Outcome of configuring or removing the master password.
enum class MasterPasswordResult {
  Ok,
  NotSixDigits,   ///< the new value is not exactly six decimal digits
  HashFailed,     ///< libsodium could not hash (out of memory)
  ReadFailed,     ///< caedata.dat exists but could not be read as an INI file
  SaveFailed,     ///< caedata.dat could not be written
};

/// English text for a result ("" for Ok).
[[nodiscard]] const char* MasterPasswordMessage(MasterPasswordResult result);

class CMasterPassword {
 public:
  static constexpr const char* kSection = "admin";
  static constexpr const char* kKey = "masterhash";
  static constexpr int kDigits = 6;

  /// Work factors of the stored hash. Interactive is what an installation uses; the
  /// minimum exists so that tests do not spend 64 MiB per hash.
  enum class Strength { Interactive, Minimum };

  /// Uses hash as the configured master password; empty means none.
  void SetHash(std::string hash) { m_hash = std::move(hash); }
  [[nodiscard]] const std::string& Hash() const { return m_hash; }

  /// True when a hash is configured (it may still be malformed; then nothing matches).
  [[nodiscard]] bool IsConfigured() const { return !m_hash.empty(); }

  /// True when text is the master password. Empty text and an unconfigured or
  /// malformed hash never match.
  [[nodiscard]] bool IsMasterPassword(std::string_view text) const;

  /// Reads the hash from the caedata file at path. A missing file, section or key
  /// leaves no master password configured. Returns false only when the file exists
  /// but cannot be loaded; the object then holds no master password.
  bool LoadFrom(const std::string& caedataPath);

  /// Argon2id hash string of text (crypto_pwhash_str format); empty on failure.
  [[nodiscard]] static std::string HashPassword(std::string_view text,
                                                Strength strength = Strength::Interactive);

  /// Stores the hash of digits (exactly six decimal digits) in the caedata file at
  /// path, keeping every other key, with an atomic save.
  [[nodiscard]] static MasterPasswordResult Store(const std::string& caedataPath,
                                                  std::string_view digits,
                                                  Strength strength = Strength::Interactive);

  /// Removes the key from the caedata file at path (atomic save). A file without the
  /// key is left as it is and answers Ok.
  [[nodiscard]] static MasterPasswordResult Clear(const std::string& caedataPath);

  /// True when text is exactly six characters "0".."9".
  [[nodiscard]] static bool IsSixDigits(std::string_view text);

 private:
  std::string m_hash;
};

}  // namespace velmora
