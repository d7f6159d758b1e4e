#pragma once
// The few C library calls whose POSIX and Windows spellings differ, under one name.

#include <cstdlib>
#include <ctime>
#include <string>

#ifdef _WIN32
#include <direct.h>
#include <process.h>

#include <cerrno>
#include <cstring>
#include <random>
#else
#include <unistd.h>
#endif

namespace velmora::platform {

/// Sets (replacing) an environment variable of this process; 0 when it was set.
inline int SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  return ::_putenv_s(name, value.c_str()) == 0 ? 0 : -1;
#else
  return ::setenv(name, value.c_str(), 1);
#endif
}

/// Removes an environment variable of this process.
inline void UnsetEnv(const char* name) {
#ifdef _WIN32
  // An empty value removes the variable on Windows.
  ::_putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

/// mkdtemp: makes a new folder (for this user only, on POSIX systems) from a template
/// ending in XXXXXX, which is replaced in place. The template, or null with errno set.
inline char* MakeTempDir(char* pattern) {
#ifdef _WIN32
  const std::size_t length = std::strlen(pattern);
  if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = length - 6; i < length; ++i) pattern[i] = kLetters[random() % (sizeof(kLetters) - 1)];
    if (::_mkdir(pattern) == 0) return pattern;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
#else
  return ::mkdtemp(pattern);
#endif
}

/// The calendar time of `when` in UTC.
inline std::tm UtcTime(std::time_t when) {
  std::tm utc{};
#ifdef _WIN32
  ::gmtime_s(&utc, &when);
#else
  ::gmtime_r(&when, &utc);
#endif
  return utc;
}

inline int ProcessId() {
#ifdef _WIN32
  return ::_getpid();
#else
  return static_cast<int>(::getpid());
#endif
}

}  // namespace velmora::platform
