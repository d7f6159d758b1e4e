#pragma once
// CBoxLock: one writer per box. Every program that talks to a box (the window, each
// velmora-cli command) takes an advisory lock (flock): exclusive to change the box or
// walk its slots, shared to read it. The lock sits on what every program that may open
// the box shares, whatever its user or environment:
//   - a box on a device node ("/dev/hidraw3"): the node itself, which any process that
//     may open the box may open and lock;
//   - a virtual box ("vhid:<folder>/box.sock"): the file "box.sock.lock" beside its
//     socket, made by the first program that locks it, readable by those the socket
//     lets in (its group and others' write bits become read bits) and writable by its
//     maker only;
//   - any other box ("emu:demo", in-process only): a file named after its path in the
//     user's runtime folder ($XDG_RUNTIME_DIR, else a private folder of the user's under
//     the temporary folder).
// The kernel drops the lock of a process that ends, however it ends, so a holder that
// died never blocks the box.
//
// Who holds the box, for a waiting program's message: an exclusive holder that may
// write its lock file writes who it is ("<pid> <program> <command>") into it and
// empties it on release. That text counts only while its process lives and, where the
// kernel's list of locks (/proc/locks) can be read, only when that process is the one
// the kernel names. Where no text is there to read (a device node takes none, another
// user's lock file is read-only), the kernel's list names the process and its program
// name (/proc/<pid>/comm) stands for the description.
//
// On Windows the lock is LockFileEx on one byte far past the holder text (so that the
// text stays readable): beside a virtual box's endpoint file as here, and for a USB box
// in "velmora-locks" under the user's own temporary folder. Windows, too, drops the
// lock of a process that ends.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

enum class BoxLockMode { Shared, Exclusive };

enum class BoxLockResult {
  Acquired,     ///< held now
  Busy,         ///< another program holds it past the wait; Holder() says who when known
  Interrupted,  ///< the stop test answered true during the wait
  Failed,       ///< no lock file could be made; Error() says why
};

/// Who holds a box, read from its lock file.
struct BoxLockHolder {
  int pid = 0;               ///< 0: not known (a reader holds it, or the text was stale)
  std::string description;   ///< "velmora-cli set", "velmora"; control characters made '?' 
  /// "velmora-cli set (process 1234)"; empty when not known.
  [[nodiscard]] std::string Text() const;
};

class CBoxLock {
 public:
  /// Pause between two tries while waiting.
  static constexpr int kPollMs = 50;
  /// Longest description a holder writes; a longer one is cut.
  static constexpr std::size_t kMaxDescription = 200;

  CBoxLock() = default;
  /// Releases the lock when held.
  ~CBoxLock();
  CBoxLock(const CBoxLock&) = delete;
  CBoxLock& operator=(const CBoxLock&) = delete;

  /// The folder of the lock files, made when needed: $XDG_RUNTIME_DIR when it names a
  /// folder, else "<temporary folder>/velmora-<uid>" created with mode 0700 and refused
  /// when another user owns it, it is not a plain folder or its mode lets others in.
  /// Empty with the reason in error when there is no usable folder.
  [[nodiscard]] static std::string RuntimeFolder(std::string& error);
  /// The lock file's name for a device path: the path reduced to letters, digits, '.',
  /// '-' and '_' (at most 80 of them), then a hash of the whole path, so that distinct
  /// paths never share a name and the name stays short.
  [[nodiscard]] static std::string LockFileName(std::string_view devicePath);

  /// The path the lock is named after: a device path whose file part ("/dev/hidraw3",
  /// "vhid:/run/boxes/box.sock") names an existing file has its file part made
  /// canonical, so that two spellings of one box share its lock; others stay as given.
  [[nodiscard]] static std::string LockKey(std::string_view devicePath);

  /// Lock files of boxes that have neither a device node nor a socket ("emu:") in
  /// folder instead of the runtime folder (tests; empty: the runtime folder).
  void SetFolder(std::string folder) { m_folder = std::move(folder); }

  /// The file whose lock stands for the box at devicePath (see above). Empty with the
  /// reason in error when a runtime folder is needed and there is none.
  [[nodiscard]] std::string LockPath(std::string_view devicePath, std::string& error) const;

  /// The holder a lock file's text names: "<pid> <description>\n" with a process that
  /// lives; nobody (pid 0) for text without its line end, without a pid, or of a
  /// process that is gone. Control characters of the description become '?'.
  [[nodiscard]] static BoxLockHolder ParseHolderText(std::string_view text);

  /// Takes the lock of devicePath, trying every kPollMs for up to timeoutMs (0: once).
  /// who is the exclusive holder's description ("velmora-cli backup"); stop, when given,
  /// is asked between tries and ends the wait with Interrupted. A lock already held by
  /// this object is released first.
  [[nodiscard]] BoxLockResult Acquire(std::string_view devicePath, BoxLockMode mode, int timeoutMs,
                                      std::string_view who, const std::function<bool()>& stop = {});
  /// Empties the holder text (exclusive) and unlocks. Nothing happens when not held.
  void Release();

  [[nodiscard]] bool IsHeld() const { return m_fd >= 0; }
  [[nodiscard]] BoxLockMode Mode() const { return m_mode; }
  /// The file locked (after Acquire answered anything but Failed).
  [[nodiscard]] const std::string& FilePath() const { return m_path; }
  /// After Busy: who holds the box, as far as the file says and that process lives.
  [[nodiscard]] const BoxLockHolder& Holder() const { return m_holder; }
  /// After Failed: why.
  [[nodiscard]] const std::string& Error() const { return m_error; }

 private:
  bool TryLock(int fd, BoxLockMode mode);
  /// Tries fd's lock until it is taken (Acquired), another holder keeps it past the time
  /// (Busy, the holder read), stop says so (Interrupted) or the system refuses (Failed,
  /// with the reason); fd is closed unless the lock was taken.
  BoxLockResult WaitForLock(int fd, BoxLockMode mode, int timeoutMs, const std::function<bool()>& stop);
  void ReadHolder(int fd);
  bool WriteHolder(std::string_view who);

  std::string m_folder;
  std::string m_path;
  int m_fd = -1;
  bool m_textFile = false;  // the locked file is a lock file of ours, not a device node
  bool m_writable = false;  // and this program may write its holder text there
  BoxLockMode m_mode = BoxLockMode::Shared;
  BoxLockHolder m_holder;
  std::string m_error;
};

}  // namespace velmora
