#include "tools/cli/DeviceSession.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/HidDevice/backends/DefaultBackends.h"
#include "common/Platform.h"
#include "common/HidDevice/backends/VhidBackend.h"
#include "effect/AdminSignIn.h"
#include "tools/cli/DeviceAccessText.h"
#include "tools/cli/Output.h"
#include "tools/cli/Terminal.h"

namespace velmora::cli {
namespace {

// Compared in full with the lock holder's description. LockBox describes this program as
// "velmora-cli" plus the command, so another command-line run is not taken for the window.
constexpr char kWindowProgram[] = "velmora";

// What to do when the window holds the box: its connection button reads "Connected"
// while it holds it, and a click there disconnects and lets the box go.
constexpr char kWindowAdvice[] =
    "click \"Connected\" in its window to disconnect it, or close the window";

// A leading minus counts as an index, so "-1" gets the answer about the valid range rather than a
// search for a path of that name. Empty text and a lone "-" are not indexes.
bool IsIndexText(std::string_view text) {
  if (text.empty()) return false;
  std::size_t i = text.front() == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

std::string BoxCount(int count) {
  return std::to_string(count) + (count == 1 ? " box was found" : " boxes were found");
}

// The full name of a command below the program: "backup", "password set".
std::string CommandName(const CLI::App& command) {
  std::string name = command.get_name();
  // The loop stops at the command without a parent, the program itself, so its name is left out.
  // For "password set" the name starts as "set", gains "password " in front, and the next parent
  // ends the loop.
  for (const CLI::App* parent = command.get_parent(); parent != nullptr && parent->get_parent() != nullptr;
       parent = parent->get_parent()) {
    name = parent->get_name() + " " + name;
  }
  return name;
}

// %g drops trailing zeros: 5.0 gives "5" and 0.5 gives "0.5".
std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

constexpr char kNoAnswer[] =
    "The box did not answer the connection request; check its cable and power, then try again";

// A pid of zero or less means the holder is not known, so its description is not used. The
// holder's own text goes through PrintableText before it reaches the terminal.
std::string BusyMessage(const BoxLockHolder& holder) {
  if (holder.pid <= 0) return "The box is in use by another program";
  if (holder.description == kWindowProgram) {
    return "The box is in use by the velmora window (process " + std::to_string(holder.pid) + ")";
  }
  return "The box is in use by " + PrintableText(holder.Text());
}

std::string BusyAdvice(const BoxLockHolder& holder) {
  if (holder.pid > 0 && holder.description == kWindowProgram) return kWindowAdvice;
  return "try again when it has finished, or wait longer with --wait SECONDS";
}

// The casts matter: std::tolower is undefined for a negative char other than EOF.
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

// CLI11 keeps references to the fields of options and fills them while parsing, so options must
// outlive the parse. The command must already hang below its parents, because its full name is
// taken here.
void AddDeviceOptions(CLI::App& command, DeviceOptions& options, bool withLogin,
                      bool withPassword) {
  options.command = CommandName(command);
  command.add_option("--device", options.device,
                     "The box: its index or its path as 'velmora-cli devices' lists them "
                     "(default 0, the first box found)")
      ->type_name("INDEX|PATH");
  command.add_option("--wait", options.waitSeconds,
                     "Wait up to SECONDS (default 5) while another program uses the box. The "
                     "window (velmora) holds its box while it is connected: click "
                     "\"Connected\" in the window to disconnect it, or close it")
      ->check(CLI::Validator(
          [](const std::string& text) {
            char* end = nullptr;
            const double seconds = std::strtod(text.c_str(), &end);
            // The range test is written as a negation so that "nan" is refused too, since
            // comparisons with NaN are false. Text such as "30s" fails because strtod stops before
            // its end. A non-empty return is the error text for CLI11, an empty one accepts the
            // value.
            if (end == text.c_str() || *end != '\0' || !(seconds >= 0.0 && seconds <= 86400.0)) {
              return "seconds from 0 to 86400 (e.g. 0.5 or 30), not " + text;
            }
            return std::string();
          },
          ""))
      ->type_name("SECONDS");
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
  std::string value = ec ? options.vhidDir : folder.lexically_normal().generic_string();
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  platform::SetEnv(VhidBackend::kDirVariable, value);
}

// Slots count from 0 and labels from 1, so slot 0 is "USER-1". The slot right after the user slots
// is the factory one, and those above it up to kMaxRecallSlot get a plain number.
std::string SlotLabel(int slot) {
  if (slot >= 0 && slot < CEffectController::kUserSlots) return "USER-" + std::to_string(slot + 1);
  if (slot == CEffectController::kUserSlots) return "FACTORY";
  if (slot > CEffectController::kUserSlots && slot <= CEffectController::kMaxRecallSlot) {
    return "slot " + std::to_string(slot + 1);
  }
  return "unknown";
}

std::string SlotPhrase(int slot) {
  const std::string label = SlotLabel(slot);
  if (label == "unknown") return "an unknown slot";
  return label.rfind("slot ", 0) == 0 ? label : "slot " + label;
}

// Tries the labels SlotLabel makes, so both directions stay in step: "user-1" gives 0. The "slot
// N" labels above the factory slot are not accepted.
std::optional<int> ParseSlotLabel(std::string_view text) {
  for (int slot = 0; slot <= CEffectController::kUserSlots; ++slot) {
    if (EqualsIgnoringCase(text, SlotLabel(slot))) return slot;
  }
  return std::nullopt;
}

// Nothing is done with these messages: Open takes the outcome from ConnectDevice's return value,
// the controller and the probe.
void CCliHost::SendConnectionMessage(unsigned, int) {}
void CCliHost::PostConnectionMessage(unsigned, int) {}

// Returns the time measured, which can be longer than asked because a sleep may overrun. Zero or
// less returns at once.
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

// Passes the controller's result on unchanged and keeps it for ConnectFailure.
int CDeviceSession::CConnectionProbe::ConnectHandshake() {
  handshake = m_controller.ConnectHandshake();
  return handshake;
}

bool CDeviceSession::CConnectionProbe::ReadDeviceBlock() {
  blockRead = m_controller.ReadDeviceBlock();
  return blockRead;
}

// The folder variable is set before the backends are created, and the tuning is loaded before Init
// needs it.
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
    // Changes still held go out. What the box did not confirm is not sent again: the
    // command has already reported the failure, and a late success would make that
    // report wrong.
    if (!m_controller.Pending().empty()) (void)m_controller.FlushNow();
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
  if (!m_options.vhidDir.empty()) {
    // A folder named on the command line that is not there is a mistake, not a request
    // for whichever other box happens to be plugged in.
    std::error_code ec;
    if (!std::filesystem::is_directory(m_options.vhidDir, ec)) {
      Fail(NoBoxFoundMessage());
      return false;
    }
  }
  if (count == 0) {
    const std::string denied = DeniedAccessMessage(m_pManager->AccessDeniedNodes());
    Fail(denied.empty() ? NoBoxFoundMessage() : denied);
    return false;
  }
  const std::optional<int> index = ChooseBox(count);
  if (!index) return false;
  const std::string path = m_pManager->FoundPath(*index);
  if (!LockBox(path)) return false;
  if (m_pManager->ConnectDevice(*index) != 1 || !m_controller.IsConnected()) {
    Fail(ConnectFailure(path));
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

std::optional<int> CDeviceSession::ChooseBox(int count) {
  const std::string& wanted = m_options.device;
  if (IsIndexText(wanted)) {
    // Text longer than six characters becomes -1, which fails the range test below, so std::stol
    // is not given a number too large for it.
    const long index = wanted.size() > 6 ? -1 : std::stol(wanted);
    if (index >= 0 && index < count) return static_cast<int>(index);
    Fail("There is no box " + PrintableText(wanted) + ": " + BoxCount(count) + ", so --device takes " +
         (count == 1 ? std::string("0") : "0 .. " + std::to_string(count - 1)) +
         " or a path (see velmora-cli devices)");
    return std::nullopt;
  }
  // A path must match the listed one exactly, including case.
  for (int i = 0; i < count; ++i) {
    if (m_pManager->FoundPath(i) == wanted) return i;
  }
  Fail("No box at " + PrintableText(wanted) + ": " + BoxCount(count) +
       "; --device takes an index or a path as velmora-cli devices lists them");
  return std::nullopt;
}

bool CDeviceSession::LockBox(const std::string& path) {
  const std::string who = "velmora-cli " + m_options.command;
  // The first try does not wait, so the user learns who holds the box before a longer wait begins.
  BoxLockResult result = m_lock.Acquire(path, m_options.lock, 0, who);
  // Adding 0.5 rounds to the nearest millisecond: 0.5 s gives 500. A wait below half a millisecond
  // becomes 0 and skips the second try. The option's limit of 86400 s gives 86400000, which fits a
  // 32-bit int.
  const int waitMs = static_cast<int>(m_options.waitSeconds * 1000.0 + 0.5);
  if (result == BoxLockResult::Busy && waitMs > 0) {
    Note(BusyMessage(m_lock.Holder()) + "; waiting up to " + FormatSeconds(m_options.waitSeconds) + " s");
    // Ctrl-C meanwhile ends the program as usual (nothing was changed yet), and the
    // kernel lets go of whatever it held.
    result = m_lock.Acquire(path, m_options.lock, waitMs, who);
  }
  switch (result) {
    case BoxLockResult::Acquired: return true;
    case BoxLockResult::Busy:
    case BoxLockResult::Interrupted:  // no stop test is given: only the time-out ends a wait
      Fail(BusyMessage(m_lock.Holder()) + ": " + BusyAdvice(m_lock.Holder()));
      return false;
    case BoxLockResult::Failed: break;
  }
  Fail("The box cannot be reserved for this command: " + m_lock.Error());
  return false;
}

std::string NoBoxFoundMessage() {
  const char* folder = std::getenv(VhidBackend::kDirVariable);
  if (folder == nullptr || folder[0] == '\0') {
    return "No box found: check that it is plugged in and switched on (see velmora-cli devices)";
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    return "No box in " + PrintableText(folder) + " (the folder does not exist)";
  }
  return "No box in " + PrintableText(folder) + " (no virtual box is running there)";
}

std::string CDeviceSession::ConnectFailure(const std::string& path) {
  // A box this user may not open says so, rather than the bare failure.
  const std::string denied = DeniedAccessMessage(m_pManager->AccessDeniedNodes(path));
  if (!denied.empty()) return denied;
  // Gone from the list: pulled out (or its emulator ended) while connecting.
  bool listed = false;
  const int count = m_pManager->RefreshDeviceList();
  for (int i = 0; i < count; ++i) listed = listed || m_pManager->FoundPath(i) == path;
  if (!listed) return "The box was unplugged";
  if (m_pManager->ConnectUnanswered()) return kNoAnswer;
  switch (m_probe.handshake) {
    case static_cast<int>(ConnectResult::Refused):
      return "The box refused the connection: it does not take the identity in caedata.dat";
    case static_cast<int>(ConnectResult::NoAnswer): return kNoAnswer;
    default:
      return "The box at " + PrintableText(path) + " could not be opened";
  }
}

// An unlocked box without a password returns before any prompt, so no line is taken from standard
// input. After a sign-in, a failed block read does not fail this method; it only leaves
// m_blockRead false.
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
  return Fail("The parameters of the box could not be read (current " + SlotPhrase(slot) + ")");
}

// An empty result has already been reported, so callers just stop.
std::optional<std::string> CDeviceSession::ReadPassword(const char* prompt) const {
  std::string error;
  std::optional<std::string> text = ReadSecret(prompt, m_options.passwordStdin, error);
  if (!text) Fail(error);
  return text;
}

}  // namespace velmora::cli
