#pragma once
// Making a file's mode bits refuse the test even when it runs as root.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora::test {

/// Leaves CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH out of the thread's effective set
/// while it lives, so that a file mode refuses root too; they stay permitted and come
/// back at the end.
class CFileModeApplies {
 public:
  CFileModeApplies() {
    if (::geteuid() != 0) {
      m_ok = true;
      return;
    }
    if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
    __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    m_ok = ::syscall(SYS_capset, &m_header, reduced) == 0;
    m_dropped = m_ok;
  }
  ~CFileModeApplies() {
    if (m_dropped) (void)::syscall(SYS_capset, &m_header, m_saved);
  }
  CFileModeApplies(const CFileModeApplies&) = delete;
  CFileModeApplies& operator=(const CFileModeApplies&) = delete;
  [[nodiscard]] bool Ok() const { return m_ok; }

 private:
  __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct m_saved[2]{};
  bool m_ok = false;
  bool m_dropped = false;
};

}  // namespace velmora::test
