/*
 * Verifies a password against an Argon2id hash and maintains that hash in an INI file. Store and
 * Clear are static: they load the file, change one key and save the whole document, without
 * touching the m_hash of an existing object. Such an object sees the change after LoadFrom or
 * SetHash. Hashing and verifying both go through SodiumReady, since libsodium must be initialised
 * first.
 */
#include "effect/MasterPassword.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "effect/IniStore.h"

namespace velmora {

namespace {

bool SodiumReady() {
  // The local static runs the initialisation once, even with several threads. sodium_init answers
  // 1 when it was already done, so only a negative value is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

const char* MasterPasswordMessage(MasterPasswordResult result) {
  switch (result) {
    case MasterPasswordResult::Ok: return "";
    case MasterPasswordResult::NotSixDigits: return "The master password must be 6 digits";
    case MasterPasswordResult::HashFailed: return "The master password could not be hashed";
    case MasterPasswordResult::ReadFailed: return "caedata.dat could not be read";
    case MasterPasswordResult::SaveFailed: return "caedata.dat could not be written";
  }
  return "";
}

bool CMasterPassword::IsSixDigits(std::string_view text) {
  return text.size() == static_cast<std::size_t>(kDigits) &&
         std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

bool CMasterPassword::IsMasterPassword(std::string_view text) const {
  if (text.empty() || m_hash.empty() || m_hash.size() >= crypto_pwhash_STRBYTES) return false;
  if (!SodiumReady()) return false;
  std::array<char, crypto_pwhash_STRBYTES> stored{};
  // The length test above leaves at least one zero byte after the copy, which ends the C string
  // that the verify call reads.
  std::copy(m_hash.begin(), m_hash.end(), stored.begin());
  return crypto_pwhash_str_verify(stored.data(), text.data(),
                                  static_cast<unsigned long long>(text.size())) == 0;
}

std::string CMasterPassword::HashPassword(std::string_view text, Strength strength) {
  if (!SodiumReady()) return {};
  const unsigned long long ops = strength == Strength::Interactive
                                     ? crypto_pwhash_OPSLIMIT_INTERACTIVE
                                     : crypto_pwhash_OPSLIMIT_MIN;
  const std::size_t mem = strength == Strength::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE
                                                            : crypto_pwhash_MEMLIMIT_MIN;
  std::array<char, crypto_pwhash_STRBYTES> out{};
  // The resulting string carries its own random salt and work factors. IsMasterPassword therefore
  // needs no Strength, and hashing the same digits twice gives different strings.
  if (crypto_pwhash_str_alg(out.data(), text.data(), static_cast<unsigned long long>(text.size()),
                            ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return {};
  return std::string(out.data());
}

bool CMasterPassword::LoadFrom(const std::string& caedataPath) {
  m_hash.clear();
  CIniStore store;
  const FileReadStatus status = store.Load(caedataPath);
  if (status == FileReadStatus::Missing) return true;
  if (status != FileReadStatus::Ok) return false;
  m_hash = store.GetText(kSection, kKey, "");
  return true;
}

namespace {

// SimpleIni finds keys without regard to ASCII case, so a key spelled "MasterHash" must be
// recognised here too, or Clear would put it back.
bool SameKey(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch; };
    return lower(x) == lower(y);
  });
}

// Loads the caedata file for a change; a missing file starts empty.
bool LoadForChange(const std::string& path, CIniStore& store) {
  const FileReadStatus status = store.Load(path);
  return status == FileReadStatus::Ok || status == FileReadStatus::Missing;
}

}  // namespace

MasterPasswordResult CMasterPassword::Store(const std::string& caedataPath,
                                            std::string_view digits, Strength strength) {
  if (!IsSixDigits(digits)) return MasterPasswordResult::NotSixDigits;
  CIniStore store;
  // A file that exists but cannot be loaded stops the change: treating it as empty would lose its
  // other keys on saving.
  if (!LoadForChange(caedataPath, store)) return MasterPasswordResult::ReadFailed;
  const std::string hash = HashPassword(digits, strength);
  if (hash.empty()) return MasterPasswordResult::HashFailed;
  if (!store.SetText(kSection, kKey, hash) || !store.Save(caedataPath))
    return MasterPasswordResult::SaveFailed;
  return MasterPasswordResult::Ok;
}

MasterPasswordResult CMasterPassword::Clear(const std::string& caedataPath) {
  CIniStore store;
  const FileReadStatus status = store.Load(caedataPath);
  if (status == FileReadStatus::Missing) return MasterPasswordResult::Ok;
  if (status != FileReadStatus::Ok) return MasterPasswordResult::ReadFailed;
  if (!store.GetText(kSection, kKey).has_value()) return MasterPasswordResult::Ok;
  // The store removes whole sections only: rebuild the section without the key.
  std::vector<std::pair<std::string, std::string>> kept;
  // Names and values are copied out before the section is deleted. Keys answers in file order, so
  // the rebuilt section keeps that order; if nothing else was in it, the section disappears.
  for (const std::string& key : store.Keys(kSection))
    if (!SameKey(key, kKey)) kept.emplace_back(key, store.GetText(kSection, key, ""));
  store.DeleteSection(kSection);
  for (const auto& [key, value] : kept) store.SetText(kSection, key, value);
  return store.Save(caedataPath) ? MasterPasswordResult::Ok : MasterPasswordResult::SaveFailed;
}

}  // namespace velmora
