#pragma once
// The few C library calls whose POSIX and Windows spellings differ, under one name.

#include <cstdlib>
#include <ctime>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace velmora::platform {

/// Sets (replacing) an environment variable of this process.
inline void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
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
