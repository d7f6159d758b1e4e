/*
 * Sends a firmware image from a file to the box and turns the result into an exit code. The file
 * is read and checked before a session opens; then the connection, the box's password and the
 * user's answer are checked in turn, all of them ahead of the transfer. The transfer runs while an
 * interrupt guard lives and feeds a callback that prints progress on stderr and keeps the count
 * that the failure message needs. The closing report is a JSON object on stdout or one plain line.
 */
#include "tools/cli/FirmwareCommand.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "common/HidDevice/ProtocolDev.h"
#include "effect/IniStore.h"
#include "tools/cli/BoxCommandSupport.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/Output.h"
#include "tools/cli/Terminal.h"

namespace velmora::cli {

int RunFirmware(const DeviceOptions& options, const std::string& path, bool yes, bool json) {
  std::string image;
  switch (ReadFileLimited(path, CProtocolDev::kFirmwareLimit, image)) {
    case FileReadStatus::Ok: break;
    case FileReadStatus::TooLarge:
      return Fail(path + ": a firmware image holds at most " +
                  std::to_string(CProtocolDev::kFirmwareLimit) + " bytes; nothing was sent");
    case FileReadStatus::Missing:
    case FileReadStatus::Unreadable:
      return Fail(path + ": cannot read the file");
  }
  if (image.empty()) return Fail(path + ": the file is empty; nothing was sent");

  CDeviceSession session(options);
  if (!session.Open()) return kExitFailure;
  CProtocolDev* protocol = session.Manager().Protocol();
  if (protocol == nullptr) return Fail("The box is not connected");
  // A box with a password takes new firmware only from its administrator.
  if (!session.Controller().IsUnlocked()) {
    return Fail("The box has a password: sign in with --login to update its firmware; nothing "
                "was sent");
  }
  const int size = static_cast<int>(image.size());
  // Rounds up, so that a last partial chunk counts as one. If a chunk held 64 bytes, an image of
  // 130 bytes would give (130 + 63) / 64 = 3.
  const int total = (size + CProtocolDev::kFirmwareChunkBytes - 1) / CProtocolDev::kFirmwareChunkBytes;
  switch (Confirm("Send " + path + " (" + std::to_string(size) +
                      " bytes) to the box as its new firmware? The box must stay connected "
                      "until the transfer ends.",
                  yes)) {
    case ConfirmAnswer::Yes: break;
    case ConfirmAnswer::No: return Fail("Nothing was sent");
    case ConfirmAnswer::NoTerminal: return Fail("A firmware update needs confirmation: add --yes");
  }

  // A transfer cut short can leave the box without working firmware: signals wait for
  // its end.
  const CInterruptGuard interrupt;
  // On a terminal one line that updates itself; into a file or pipe a line per tenth.
  const bool terminal = ::isatty(STDERR_FILENO) != 0;
  const bool show = CurrentVerbosity() != Verbosity::Quiet;
  // No percentage has the tenth -1, so the first report prints a line even at 0%.
  int lastTenth = -1;
  int done = 0;
  protocol->SetFirmwareProgress([terminal, show, &lastTenth, &done](int sent, int chunks) {
    // Kept in quiet mode too, because the failure message below is built from it.
    done = sent;
    if (!show) return;
    const int percent = chunks > 0 ? sent * 100 / chunks : 100;
    if (terminal) {
      std::fprintf(stderr, "\rfirmware: %d/%d chunks (%d%%)", sent, chunks, percent);
    } else if (percent / 10 != lastTenth) {
      // Of 40 chunks, the third gives 7% and tenth 0, the fourth 10% and tenth 1, so the fourth
      // prints a new line.
      lastTenth = percent / 10;
      std::fprintf(stderr, "firmware: %d/%d chunks (%d%%)\n", sent, chunks, percent);
    }
    std::fflush(stderr);
  });
  const int ok = protocol->UpdateFirmware(reinterpret_cast<const std::uint8_t*>(image.data()), size);
  // The callback holds references to done and lastTenth, which end with this function, so the
  // protocol object must not keep it.
  protocol->SetFirmwareProgress({});
  if (terminal && show && done > 0) std::fputc('\n', stderr);
  if (ok != 1) {
    // The chunk that was not taken is the one after the last the progress reported.
    return Fail("The firmware update stopped at chunk " + std::to_string(done + 1) + " of " +
                std::to_string(total) + (BoxGone(session) ? " (the box was unplugged)" : "") +
                ": the box may need recovery; send the same image again");
  }
  if (json) {
    Json doc = CommandJson("firmware");
    doc["file"] = path;
    doc["bytes"] = size;
    doc["chunks"] = total;
    PrintJson(std::cout, WithInterruption(std::move(doc), interrupt));
  } else {
    Say("Sent the firmware image " + path + " to the box (" + std::to_string(size) + " bytes, " +
        std::to_string(total) + " chunks)");
  }
  // A signal that came during the transfer takes effect only here, after the report: the image is
  // complete, but the command does not answer kExitOk.
  if (interrupt.Interrupted()) return Stopped(interrupt, "the whole firmware image was sent");
  return kExitOk;
}

}  // namespace velmora::cli
