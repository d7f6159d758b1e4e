// velmora-boxsim: serves one emulated box on a vhid socket until SIGINT or SIGTERM.

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#include <mutex>
#include <condition_variable>
#else
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#endif

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "VelmoraVersion.h"
#include "common/HidDevice/backends/UniqueFd.h"
#include "common/HidDevice/backends/VhidBackend.h"
#include "emulator/BoxState.h"
#include "emulator/FaultPlan.h"
#include "emulator/VhidServer.h"
#include "emulator/VirtualBox.h"

namespace {

using namespace velmora;

// Accepts decimal or 0x-prefixed hexadecimal and requires the number to fill the whole text:
// "0x1F" gives 31, while "12 " fails because parsing ends before the space. 4294967296 fails too,
// since from_chars reports a value that does not fit 32 bits.
bool ParseId(std::string_view text, std::uint32_t& value) {
  int base = 10;
  // The length test leaves a bare "0x" unstripped; it is then read as decimal and refused at the
  // x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  // Tested once the prefix is gone, so "0x-1" is refused as well as "-1".
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// The name becomes part of the socket's file name. Without a slash it stays inside the folder, and
// refusing a leading dot also rules out "." and "..".
bool ValidName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
  return true;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "velmora-boxsim: %s\n", message.c_str());
  return 1;
}

#ifdef _WIN32
// Windows: Ctrl-C, Ctrl-Break or the console's closing end the box as SIGINT and SIGTERM
// do elsewhere (the state is saved, the endpoint file removed). A parent without a
// console to send them from ends it by closing its standard input (--stop-on-eof).
VhidServer* g_server = nullptr;
// Guards g_end, which is set on another thread while main may be waiting on g_endChanged.
std::mutex g_endMutex;
std::condition_variable g_endChanged;
bool g_end = false;

// Covers both places where main can be: the flag ends its wait after an unplug, Stop() ends a
// running server. Setting the flag under the mutex keeps the wake-up from falling between main's
// test of it and its sleep.
void EndBox() {
  {
    std::lock_guard lock(g_endMutex);
    g_end = true;
  }
  g_endChanged.notify_all();
  if (g_server != nullptr) g_server->Stop();
}

// Windows calls this on a thread of its own. TRUE marks the event as handled, so the default
// handler does not end the process before main has left Run; other events go on to the next
// handler.
BOOL WINAPI ConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  EndBox();
  return TRUE;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Serves an emulated box on a vhid socket (<dir>/<name>.sock)."};
  app.allow_windows_style_options(false);  // "/path" is a path, not a "/option"
  std::string dir = VhidBackend::Folder();
  std::string name = "box";
  std::string password;
  int slot = 0;
  std::string ids;
  int latencyMs = 0;
  std::string faults;
  std::string statePath;
  bool empty = false;
  app.add_option("--dir", dir, "folder of the socket (default: $VELMORA_VHID_DIR)");
  app.add_option("--name", name, "box name; the socket is <dir>/<name>.sock")->capture_default_str();
  auto* passwordOption = app.add_option("--password", password, "six-character box password");
  // The option pointer is kept because the value alone cannot tell an explicit --slot 0 from the
  // default; the same goes for --password.
  auto* slotOption = app.add_option("--slot", slot, "current memory slot at start, 0..10")->check(CLI::Range(0, 10));
  app.add_option("--ids", ids, "handshake identifiers the box accepts: ID1,ID2 (default 0,0)");
  app.add_option("--latency-ms", latencyMs, "delay of every reply in ms")->check(CLI::Range(0, 60000));
  app.add_option("--faults", faults, "fault plan, e.g. drop:0x96:count=4,badcheck:all:p=0.1,seed=7");
  app.add_option("--state", statePath, "file that keeps slots, current slot and password across restarts");
  app.set_version_flag("--version", std::string("velmora-boxsim ") + kVersion,
                       "Print the version and exit");
  app.add_flag("--empty", empty, "start with no parameter set in any slot (FF FF ...)");
#ifdef _WIN32
  bool stopOnEof = false;
  app.add_flag("--stop-on-eof", stopOnEof, "stop when standard input ends (for a parent without a console)");
#endif
  CLI11_PARSE(app, argc, argv);

  if (dir.empty()) return Fail("no socket folder: give --dir or set VELMORA_VHID_DIR");
  if (!ValidName(name)) return Fail("box name may hold letters, digits, '-', '_' and '.' (not first)");
  if (*passwordOption && password.size() != CVirtualBox::kPasswordLength)
    return Fail("the password must have exactly 6 characters");

  auto box = std::make_shared<CVirtualBox>();
  if (!ids.empty()) {
    // Only the first comma splits, so "1,2,3" fails: ParseId refuses the rest, "2,3".
    const std::size_t comma = ids.find(',');
    std::uint32_t id1 = 0;
    std::uint32_t id2 = 0;
    if (comma == std::string::npos || !ParseId(std::string_view(ids).substr(0, comma), id1) ||
        !ParseId(std::string_view(ids).substr(comma + 1), id2))
      return Fail("--ids needs two 32-bit numbers: ID1,ID2");
    box->SetIdentifiers(id1, id2);
  }
  if (!faults.empty()) {
    FaultPlan plan;
    std::string error;
    if (!ParseFaultPlan(faults, plan, error)) return Fail("--faults: " + error);
    box->SetFaultPlan(plan);
  }
  box->SetLatencyMs(latencyMs);

  // The state file, when there is one, says what the box holds; --empty only shapes a
  // box without one. Explicit --slot and --password override the file.
  bool loaded = false;
  if (!statePath.empty()) {
    CVirtualBox::State state;
    std::string error;
    // A missing file is normal and gets created below. An invalid one ends the program before a
    // save could overwrite it.
    switch (LoadBoxState(statePath, state, error)) {
      case LoadResult::Loaded:
        box->SetState(state);
        loaded = true;
        break;
      case LoadResult::Missing:
        break;
      case LoadResult::Invalid:
        return Fail(error + " (remove it to start afresh)");
    }
  }
  if (empty && !loaded) box->MakeEmpty();
  // With a loaded file and no --slot, the slot from the file stands; otherwise the option or its
  // default 0 applies.
  if (*slotOption || !loaded) box->SetCurrentSlot(slot);
  if (*passwordOption) (void)box->SetPassword(password);

#ifdef _WIN32
  std::error_code folderError;
  std::filesystem::create_directories(dir, folderError);
  if (folderError) return Fail("cannot create " + dir + ": " + folderError.message());
#else
  // The signals have to be blocked before they can be read from a descriptor; unblocked, their
  // default action would kill the process and skip the final save. Threads started later inherit
  // the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return Fail("cannot block signals");
  UniqueFd signalFd(signalfd(-1, &signals, SFD_CLOEXEC));
  if (!signalFd.valid()) return Fail(std::string("signalfd: ") + std::strerror(errno));

  // An existing folder is fine. Only the last path component is created, so its parent must exist.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Fail("cannot create " + dir + ": " + std::strerror(errno));
#endif

  VhidServer server(box);
  std::string error;
  const std::string socketPath = VhidServer::SocketPathFor(dir, name);
  if (!server.Listen(socketPath, error)) return Fail(error);

  // Taken after the options were applied: when a file was loaded, --slot and --password reach it
  // only with the next change of state.
  std::uint64_t savedVersion = box->StateVersion();
  bool saveFailed = false;
  // Does nothing while the version is unchanged. A failed save leaves savedVersion alone, so the
  // next call tries again, and a success re-arms the message.
  auto save = [&] {
    if (statePath.empty() || box->StateVersion() == savedVersion) return;
    std::string saveError;
    if (SaveBoxState(statePath, box->GetState(), saveError)) {
      savedVersion = box->StateVersion();
      saveFailed = false;
    } else if (!saveFailed) {  // say it once, not after every report
      std::fprintf(stderr, "velmora-boxsim: %s\n", saveError.c_str());
      saveFailed = true;
    }
  };
  if (!statePath.empty() && !loaded) {
    // The complement of a number always differs from it, so this first save is sure to write the
    // file.
    savedVersion = ~box->StateVersion();
    save();
  }
  server.SetAfterReport(save);

  std::printf("ready %s\n", socketPath.c_str());
  // Piped output is buffered in full; without the flush a parent waiting for the ready line would
  // not see it.
  std::fflush(stdout);

#ifdef _WIN32
  // Set before the handler and the reader thread exist, so that EndBox finds the server.
  g_server = &server;
  ::SetConsoleCtrlHandler(ConsoleEvent, TRUE);
  if (stopOnEof) {
    // What is read is thrown away; only the end of input matters. The thread is detached because
    // it may still be blocked in fread when main returns.
    std::thread([] {
      char buffer[256];
      while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
      }
      EndBox();
    }).detach();
  }
  if (server.Run() == 1) {
    std::fprintf(stderr, "velmora-boxsim: unplugged\n");
    std::unique_lock lock(g_endMutex);
    // Returns at once when the end was asked for earlier, since the predicate is tested before
    // sleeping.
    g_endChanged.wait(lock, [] { return g_end; });
  }
  ::SetConsoleCtrlHandler(ConsoleEvent, FALSE);
  g_server = nullptr;
  save();
  return 0;
#else
  if (server.Run(signalFd.get()) == 1) {
    // The box unplugged itself (a fault): the socket is gone; stay until told to end.
    std::fprintf(stderr, "velmora-boxsim: unplugged\n");
    // The descriptor turns readable when SIGINT or SIGTERM is pending; the loop repeats only when
    // poll itself was interrupted.
    pollfd wait{signalFd.get(), POLLIN, 0};
    while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
    }
  }
  save();
  return 0;
#endif
}
