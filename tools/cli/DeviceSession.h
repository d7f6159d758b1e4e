#pragma once
// One connection to a box for one command: the start-up connection the program makes
// (device list, open, opening exchange, handshake, whole-block read), the optional
// administrator sign-in, and the disconnection at the end.
//
// Between listing the boxes and connecting, the session takes the box's lock (see
// CBoxLock): exclusive for commands that change the box or walk its slots, shared for
// those that only read it, so that two programs never interleave on one box. It is held
// until the session ends.
//
// A command-line program has no main window, so it stands in for the window's parts
// the device link and the controller use: connection messages go nowhere, waits just
// sleep, and the flush timer is never needed because every command ends with FlushNow.

#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "common/HidDevice/BoxLock.h"
#include "common/HidDevice/DeviceManager.h"
#include "effect/EffectController.h"
#include "effect/MasterPassword.h"
#include "effect/TimerHost.h"
#include "tools/cli/CliCommon.h"

namespace velmora::cli {

struct DeviceOptions {
  std::string device = "0";    ///< --device: index in the device list or a device path
  double waitSeconds = 5.0;    ///< --wait: how long to wait for a box another program holds
  /// How the command holds the box; each command says which in its registration.
  BoxLockMode lock = BoxLockMode::Shared;
  std::string command;         ///< the command's name ("backup", "password set"), for the lock
  std::string vhidDir;         ///< --vhid: folder of virtual boxes
  bool login = false;          ///< --login: sign in as administrator first
  bool passwordStdin = false;  ///< --password-stdin: passwords from standard input
  FileOptions files;           ///< --caedata: tuning values and master password
};

/// Adds --device, --wait, --vhid and --caedata; withLogin adds --login, withPassword
/// adds --password-stdin. Also remembers the command's name for the lock.
void AddDeviceOptions(CLI::App& command, DeviceOptions& options, bool withLogin,
                      bool withPassword);

/// Points the virtual-box backend at --vhid (before any device is listed).
void ApplyVhidFolder(const DeviceOptions& options);

/// "USER-1" .. "USER-8", "FACTORY" for slots 0..8, "slot 10"/"slot 11" for 9 and 10,
/// "unknown" otherwise.
[[nodiscard]] std::string SlotLabel(int slot);
/// The slot as a sentence names it: "slot USER-3", "slot FACTORY", "slot 10" (never
/// "slot slot 10"), "an unknown slot".
[[nodiscard]] std::string SlotPhrase(int slot);
/// Slot of "USER-1" .. "USER-8" or "FACTORY" (any letter case); nothing otherwise.
[[nodiscard]] std::optional<int> ParseSlotLabel(std::string_view text);

/// Why no box was found, in the installer's terms: nothing plugged in, or nothing in
/// the virtual-box folder (VELMORA_VHID_DIR) and why.
[[nodiscard]] std::string NoBoxFoundMessage();

/// What the device link and the controller borrow from a window.
class CCliHost final : public IMainWindowSink, public IMessagePump, public ITimerHost {
 public:
  void SendConnectionMessage(unsigned wParam, int lParam) override;
  void PostConnectionMessage(unsigned wParam, int lParam) override;
  int WaitPumping(int milliseconds) override;
  bool SetTimer(int id, unsigned intervalMs) override;
  void KillTimer(int id) override;
};

class CDeviceSession {
 public:
  explicit CDeviceSession(DeviceOptions options);
  ~CDeviceSession();
  CDeviceSession(const CDeviceSession&) = delete;
  CDeviceSession& operator=(const CDeviceSession&) = delete;

  /// Connects to the chosen box and, with --login, signs in. Prints why on failure.
  [[nodiscard]] bool Open();

  [[nodiscard]] CEffectController& Controller() { return m_controller; }
  [[nodiscard]] CDeviceManager& Manager() { return *m_pManager; }
  [[nodiscard]] CCliHost& Host() { return m_host; }
  [[nodiscard]] const CMasterPassword& Master() const { return m_master; }
  [[nodiscard]] const DeviceOptions& Options() const { return m_options; }

  /// True when the mirror holds the box's current block (read at connect or after the
  /// sign-in); false when the read failed or was skipped for a locked slot.
  [[nodiscard]] bool BlockRead() const { return m_blockRead; }
  /// Prints why the block is not available (locked slot or failed read); kExitFailure.
  int BlockNotRead() const;
  /// Reads the block again (after a recall, say) and remembers the outcome.
  bool ReadBlock();

  /// Reads a secret as --password-stdin says; prints the reason on failure.
  [[nodiscard]] std::optional<std::string> ReadPassword(const char* prompt) const;

 private:
  // Forwards the device manager's connection calls to the controller and keeps their
  // answers, which the manager does not hand on.
  class CConnectionProbe final : public IEffectConnection {
   public:
    explicit CConnectionProbe(CEffectController& controller) : m_controller(controller) {}
    int ConnectHandshake() override;
    bool ReadDeviceBlock() override;
    void ConnectionLost() override { m_controller.ConnectionLost(); }
    int handshake = -1;   ///< ConnectResult of the last handshake; -1: none ran
    bool blockRead = false;

   private:
    CEffectController& m_controller;
  };

  bool SignIn();
  // The found index --device names; prints why when there is none.
  std::optional<int> ChooseBox(int count);
  bool LockBox(const std::string& path);
  // Why the chosen box did not connect.
  std::string ConnectFailure(const std::string& path);

  DeviceOptions m_options;
  // Declared before the manager: released only after the box was disconnected.
  CBoxLock m_lock;
  CCliHost m_host;
  CMasterPassword m_master;
  TuningValues m_tuning;
  // Declared before the manager: the manager disconnects through them when it ends.
  CEffectController m_controller;
  CConnectionProbe m_probe{m_controller};
  std::unique_ptr<CDeviceManager> m_pManager;
  bool m_blockRead = false;
};

}  // namespace velmora::cli
