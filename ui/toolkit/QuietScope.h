#pragma once
// SQuietScope: raises a window's "refreshing" flag for the lifetime of the scope, so
// that writing controls from the model never echoes back as an edit. Nested scopes
// restore the state they found.

namespace velmora::ui {

class SQuietScope {
 public:
  explicit SQuietScope(int& flag) : m_flag(flag), m_previous(flag) { m_flag = 1; }
  ~SQuietScope() { m_flag = m_previous; }
  SQuietScope(const SQuietScope&) = delete;
  SQuietScope& operator=(const SQuietScope&) = delete;

 private:
  int& m_flag;
  int m_previous;
};

}  // namespace velmora::ui
