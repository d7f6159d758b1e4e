#include "tools/cli/DemoCommand.h"

#ifdef _WIN32
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <random>
#else
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "common/HidDevice/backends/UniqueFd.h"
#include "emulator/VhidServer.h"
#include "emulator/VirtualBox.h"
#include "tools/cli/Output.h"

namespace velmora::cli {
namespace {

constexpr char kBoxName[] = "box";

struct DemoOpts {
  FileOptions files;
  bool json = false;
};

#ifndef _WIN32
// The user's runtime folder when the system names one, else the temporary folder: a
// private folder for the box's socket is made inside it.
std::string DemoFolderBase() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    std::error_code ec;
    if (value != nullptr && value[0] == '/' && std::filesystem::is_directory(value, ec)) return value;
  }
  return "/tmp";
}

// The private folder (mode 0700), removed with whatever is left in it when the demo ends.
class CDemoFolder {
 public:
  bool Make(std::string& error) {
    std::string path = DemoFolderBase() + "/velmora-demo-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) {
      error = "Cannot make a folder for the virtual box in " + DemoFolderBase() + ": " +
              std::strerror(errno);
      return false;
    }
    m_path = path;
    return true;
  }
  ~CDemoFolder() {
    if (m_path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  [[nodiscard]] const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

enum class DemoEnd { Input, Signal, ServerStopped };

// Waits for Enter or the end of standard input, a signal, or the server's end.
DemoEnd WaitForEnd(int signalFd, int serverDoneFd, int& signalNumber) {
  pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {signalFd, POLLIN, 0}, {serverDoneFd, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return DemoEnd::ServerStopped;
    }
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info{};
      if (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        signalNumber = static_cast<int>(info.ssi_signo);
      }
      return DemoEnd::Signal;
    }
    if (fds[2].revents & POLLIN) return DemoEnd::ServerStopped;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      char buffer[256];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || std::memchr(buffer, '\n', static_cast<std::size_t>(n)) != nullptr) {
        return DemoEnd::Input;
      }
    }
  }
}

int RunDemo(const DemoOpts& o) {
  // Signals are taken before the serving thread starts, so that it inherits the mask
  // and Ctrl-C always reaches the wait below, which removes the folder.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
  if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return Fail("Cannot take the signals");
  const UniqueFd signalFd(::signalfd(-1, &signals, SFD_CLOEXEC));
  const UniqueFd serverDone(::eventfd(0, EFD_CLOEXEC));
  if (!signalFd.valid() || !serverDone.valid()) {
    return Fail(std::string("Cannot start the virtual box: ") + std::strerror(errno));
  }

  CDemoFolder folder;
  std::string error;
  if (!folder.Make(error)) return Fail(error);

  // The box accepts the installation's handshake identifiers, as a real one would.
  const TuningValues tuning = LoadTuning(o.files);
  auto box = std::make_shared<CVirtualBox>();
  box->SetIdentifiers(tuning.id1, tuning.id2);
  VhidServer server(box);
  const std::string socket = VhidServer::SocketPathFor(folder.Path(), kBoxName);
  if (!server.Listen(socket, error)) return Fail("Cannot start the virtual box: " + error);

  int served = 0;
  std::thread serving([&] {
    served = server.Run();
    const std::uint64_t one = 1;
    (void)!::write(serverDone.get(), &one, sizeof one);
  });

  if (o.json) {
    const Json doc = {{"vhid", folder.Path()}, {"socket", socket}, {"pid", ::getpid()}};
    std::cout << doc.dump() << std::endl;  // one line, for scripts that read a line
  } else if (CurrentVerbosity() == Verbosity::Quiet) {
    std::cout << folder.Path() << std::endl;
  } else {
    std::cout << "A virtual box is running. Use it from another terminal:\n"
              << "  velmora-cli info --vhid " << folder.Path() << "\n"
              << "  velmora --vhid " << folder.Path() << "\n"
              << "Press Enter to stop it (its folder is removed then)." << std::endl;
  }

  int signalNumber = 0;
  const DemoEnd end = WaitForEnd(signalFd.get(), serverDone.get(), signalNumber);
  server.Stop();
  serving.join();
  const std::string path = folder.Path();
  if (end == DemoEnd::ServerStopped && served != 0) {
    return Fail("The virtual box stopped by itself; " + path + " is removed");
  }
  Say("The virtual box is stopped and " + path + " is removed");
  // After Ctrl-C or SIGTERM the exit code says so, as for every command.
  return end == DemoEnd::Signal && signalNumber > 0 ? 128 + signalNumber : kExitOk;
}
#else   // _WIN32
// Windows: the folder is made in the user's temporary folder (which only that user may
// enter), the end is Enter or the end of input (a reading thread), Ctrl-C or Ctrl-Break
// (the console handler) or the server's end, whichever comes first.
std::mutex g_demoMutex;
std::condition_variable g_demoChanged;
int g_demoSignal = 0;

BOOL WINAPI DemoConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  {
    std::lock_guard lock(g_demoMutex);
    if (g_demoSignal == 0) g_demoSignal = event == CTRL_C_EVENT ? 2 : (event == CTRL_BREAK_EVENT ? 21 : 1);
  }
  g_demoChanged.notify_all();
  return TRUE;
}

int RunDemo(const DemoOpts& o) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return Fail("Cannot find the temporary folder: " + ec.message());
  std::random_device random;
  std::filesystem::path folderPath;
  for (int attempt = 0; attempt < 16 && folderPath.empty(); ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "velmora-demo-%08x", static_cast<unsigned>(random()));
    if (std::filesystem::create_directory(base / name, ec)) folderPath = base / name;
  }
  if (folderPath.empty()) return Fail("Cannot make a folder for the virtual box in " + base.string());
  const std::string folder = folderPath.generic_string();
  struct RemoveAtEnd {
    std::filesystem::path path;
    ~RemoveAtEnd() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeAtEnd{folderPath};

  const TuningValues tuning = LoadTuning(o.files);
  auto box = std::make_shared<CVirtualBox>();
  box->SetIdentifiers(tuning.id1, tuning.id2);
  VhidServer server(box);
  const std::string socket = VhidServer::SocketPathFor(folder, kBoxName);
  std::string error;
  if (!server.Listen(socket, error)) return Fail("Cannot start the virtual box: " + error);

  enum class End { None, Input, Signal, ServerStopped } end = End::None;
  int served = 0;
  std::thread serving([&] {
    served = server.Run();
    {
      std::lock_guard lock(g_demoMutex);
      if (end == End::None) end = End::ServerStopped;
    }
    g_demoChanged.notify_all();
  });
  ::SetConsoleCtrlHandler(DemoConsoleEvent, TRUE);

  if (o.json) {
    const Json doc = {{"vhid", folder}, {"socket", socket}, {"pid", static_cast<int>(::GetCurrentProcessId())}};
    std::cout << doc.dump() << std::endl;
  } else if (CurrentVerbosity() == Verbosity::Quiet) {
    std::cout << folder << std::endl;
  } else {
    std::cout << "A virtual box is running. Use it from another console:\n"
              << "  velmora-cli info --vhid " << folder << "\n"
              << "  velmora --vhid " << folder << "\n"
              << "Press Enter to stop it (its folder is removed then)." << std::endl;
  }

  // The reader stays blocked in the console when another end comes first; the process
  // ends right after, which ends it.
  std::thread([] {
    std::string line;
    std::getline(std::cin, line);
    {
      std::lock_guard lock(g_demoMutex);
      if (g_demoSignal == 0) g_demoSignal = -1;
    }
    g_demoChanged.notify_all();
  }).detach();

  int signalNumber = 0;
  {
    std::unique_lock lock(g_demoMutex);
    g_demoChanged.wait(lock, [&] { return g_demoSignal != 0 || end != End::None; });
    if (end == End::None) end = g_demoSignal > 0 ? End::Signal : End::Input;
    signalNumber = std::max(g_demoSignal, 0);
  }
  server.Stop();
  serving.join();
  ::SetConsoleCtrlHandler(DemoConsoleEvent, FALSE);
  if (end == End::ServerStopped && served != 0) {
    return Fail("The virtual box stopped by itself; " + folder + " is removed");
  }
  Say("The virtual box is stopped and " + folder + " is removed");
  return end == End::Signal && signalNumber > 0 ? 128 + signalNumber : kExitOk;
}
#endif  // _WIN32

}  // namespace

void RegisterDemoCommand(CLI::App& app, Action& action) {
  auto o = std::make_shared<DemoOpts>();
  CLI::App* cmd = app.add_subcommand(
      "demo", "Start a virtual box in a new private folder and keep it running until Enter "
              "(or the end of input, Ctrl-C, SIGTERM); use it from another terminal with "
              "the --vhid DIR it prints. The folder is removed at the end");
  cmd->add_flag("--json", o->json,
                "Print {\"vhid\": DIR, \"socket\": ..., \"pid\": ...} on one line instead");
  AddCaedataOption(*cmd, o->files);
  cmd->callback([&action, o] { action = [o] { return RunDemo(*o); }; });
}

}  // namespace velmora::cli
