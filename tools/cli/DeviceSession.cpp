#include "tools/cli/DeviceSession.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/HidDevice/backends/DefaultBackends.h"
#include "common/HidDevice/backends/VhidBackend.h"
#include "effect/AdminSignIn.h"
#include "tools/cli/Terminal.h"

namespace velmora::cli {
namespace {

// The main window's texts for the connect results.
constexpr char kMsgNoDevice[] = "No device detected!";
constexpr char kMsgConnectFailed[] = "Fail to connect device!";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

void AddDeviceOptions(CLI::App& command, DeviceOptions& options, bool withLogin,
                      bool withPassword) {
  command.add_option("--device", options.device,
                     "Index of the box in the list of 'velmora-cli devices' (default 0, the "
                     "first box found)")
      ->check(CLI::NonNegativeNumber);
  command.add_option("--vhid", options.vhidDir,
                     "Look for virtual boxes in this folder (sets VELMORA_VHID_DIR)");
  AddCaedataOption(command, options.files);
  if (withLogin) {
    command.add_flag("--login", options.login,
                     "Sign in as administrator first (the box's password or the master "
                     "password)");
  }
  if (withLogin || withPassword) {
    command.add_flag("--password-stdin", options.passwordStdin,
                     "Read passwords from standard input, one per line, instead of the "
                     "terminal");
  }
}

void ApplyVhidFolder(const DeviceOptions& options) {
  if (options.vhidDir.empty()) return;
  // Absolute, so that the device paths the list shows name the folder unambiguously.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(options.vhidDir, ec);
  std::string value = ec ? options.vhidDir : folder.lexically_normal().string();
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  ::setenv(VhidBackend::kDirVariable, value.c_str(), 1);
}

std::string SlotLabel(int slot) {
  if (slot >= 0 && slot < CEffectController::kUserSlots) return "USER-" + std::to_string(slot + 1);
  if (slot == CEffectController::kUserSlots) return "FACTORY";
  if (slot > CEffectController::kUserSlots && slot <= CEffectController::kMaxRecallSlot) {
    return "slot " + std::to_string(slot + 1);
  }
  return "unknown";
}

std::optional<int> ParseSlotLabel(std::string_view text) {
  for (int slot = 0; slot <= CEffectController::kUserSlots; ++slot) {
    if (EqualsIgnoringCase(text, SlotLabel(slot))) return slot;
  }
  return std::nullopt;
}

void CCliHost::SendConnectionMessage(unsigned, int) {}
void CCliHost::PostConnectionMessage(unsigned, int) {}

int CCliHost::WaitPumping(int milliseconds) {
  const auto start = std::chrono::steady_clock::now();
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count());
}

// Every command ends with FlushNow, so a held change never waits for this timer.
bool CCliHost::SetTimer(int, unsigned) { return true; }
void CCliHost::KillTimer(int) {}

int CDeviceSession::CConnectionProbe::ConnectHandshake() {
  handshake = m_controller.ConnectHandshake();
  return handshake;
}

bool CDeviceSession::CConnectionProbe::ReadDeviceBlock() {
  blockRead = m_controller.ReadDeviceBlock();
  return blockRead;
}

CDeviceSession::CDeviceSession(DeviceOptions options) : m_options(std::move(options)) {
  ApplyVhidFolder(m_options);
  m_tuning = LoadTuning(m_options.files);
  m_pManager = std::make_unique<CDeviceManager>(DefaultHidBackends());
  m_pManager->SetMainWindowSink(&m_host);
  m_pManager->SetMessagePump(&m_host);
  m_controller.SetTimerHost(&m_host);
  m_controller.Init(m_pManager.get(), m_tuning);
  // The probe stands between the manager and the controller.
  m_pManager->SetEffectConnection(&m_probe);
}

CDeviceSession::~CDeviceSession() {
  if (m_pManager->IsConnected()) {
    (void)m_controller.FlushNow();
    m_pManager->DisconnectDevice();
  }
  m_controller.SetTimerHost(nullptr);
}

bool CDeviceSession::Open() {
  if (m_pManager->CreateRecvThread() != 1) {
    Fail("Cannot start the receive thread");
    return false;
  }
  const int count = m_pManager->RefreshDeviceList();
  if (count == 0) {
    const std::string denied = m_pManager->AccessProblem();
    Fail(denied.empty() ? kMsgNoDevice : denied);
    return false;
  }
  if (m_options.device >= count) {
    Fail("There is no box " + std::to_string(m_options.device) + ": " + std::to_string(count) +
         (count == 1 ? " box was" : " boxes were") + " found (see velmora-cli devices)");
    return false;
  }
  if (m_pManager->ConnectDevice(m_options.device) != 1) {
    // A box this user may not open says so, rather than the bare failure.
    const std::string denied = m_pManager->AccessProblem(m_pManager->FoundPath(m_options.device));
    Fail(denied.empty() ? std::string(kMsgConnectFailed) : denied);
    return false;
  }
  if (!m_controller.IsConnected()) {
    // Refused identifiers count as "no device", as in the main window.
    Fail(m_probe.handshake == static_cast<int>(ConnectResult::Refused) ? kMsgNoDevice
                                                                        : kMsgConnectFailed);
    return false;
  }
  // A locked protected slot answers the read with true without reading it.
  m_blockRead = m_probe.blockRead && m_controller.CanEditCurrentPreset();

  if (m_options.login) {
    const std::string caedata = ResolveCaedataPath(m_options.files);
    if (!caedata.empty() && !m_master.LoadFrom(caedata)) {
      Note(caedata + " cannot be read: no master password");
    }
    if (!SignIn()) return false;
  }
  return true;
}

bool CDeviceSession::SignIn() {
  if (m_controller.IsUnlocked() && m_controller.DevicePassword().empty()) {
    Note("The box has no password: no sign-in is needed");
    return true;
  }
  std::optional<std::string> text = ReadPassword("Password: ");
  if (!text) return false;
  const CSecret secret(std::move(*text));
  const PasswordOutcome outcome = AdminSignIn(m_controller, &m_master, secret.Text());
  if (!outcome.Succeeded()) {
    Fail(PasswordMessage(outcome.result));
    return false;
  }
  Note(PasswordMessage(outcome.result));
  // The block of a protected slot was skipped at connect; now it can be read.
  if (!m_blockRead) ReadBlock();
  return true;
}

bool CDeviceSession::ReadBlock() {
  m_blockRead = m_controller.ReadBlock() && m_controller.CanEditCurrentPreset();
  return m_blockRead;
}

int CDeviceSession::BlockNotRead() const {
  const int slot = m_controller.CurrentDevicePreset();
  if (!m_controller.CanEditCurrentPreset()) {
    return Fail("The current slot " + SlotLabel(slot) +
                " is protected: its parameters were not read (sign in with --login)");
  }
  return Fail("The parameters of the box could not be read (current slot " + SlotLabel(slot) +
              ")");
}

std::optional<std::string> CDeviceSession::ReadPassword(const char* prompt) const {
  std::string error;
  std::optional<std::string> text = ReadSecret(prompt, m_options.passwordStdin, error);
  if (!text) Fail(error);
  return text;
}

}  // namespace velmora::cli
