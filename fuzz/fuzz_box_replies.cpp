// Box replies as they reach CProtocol and the effect controller. A scripted box answers
// every request with the next reply of the input, its byte 0 set to the expected reply
// code so that each try ends at once (a reply with another code would only cost its
// time-out); everything else of it (chunk number, status, payload, check byte) is the
// input's. Records can also be unrequested reports sent before a reply, with any
// code: they reach the matching, the unsolicited-report path and OnDeviceNotify. Once
// the input is used up the box answers as the emulator does.
//
// The controller runs connect, status, block read, a parameter batch, block write,
// recall, save and the password commands over one connection kept across inputs.
// Properties: a failed block read leaves the mirror as it was; a block write leaves
// the mirror holding the written block; nothing crashes or hangs.
//
// Input: records of 65 bytes: one flag byte (bit 0: unrequested report; bit 1: give
// the frame a valid check byte), then the frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "common/HidDevice/CheckByte.h"
#include "common/HidDevice/Log.h"
#include "effect/ParamTable.h"
#include "emulator/VirtualBox.h"
#include "tests/support/EmuBoxRig.h"

namespace {

using velmora::CVirtualBox;

constexpr std::size_t kRecordSize = 65;

class CScriptedBox final : public velmora::VirtualHidDeviceBase {
 public:
  using Frame = CVirtualBox::Frame;
  struct Record {
    bool unrequested = false;
    bool seal = false;
    Frame frame{};
  };

  void SetScript(std::span<const std::uint8_t> data) {
    std::lock_guard lock(m_mutex);
    m_script.clear();
    for (std::size_t at = 0; at + kRecordSize <= data.size(); at += kRecordSize) {
      Record record;
      record.unrequested = (data[at] & 1) != 0;
      record.seal = (data[at] & 2) != 0;
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at + 1), 64, record.frame.begin());
      m_script.push_back(record);
    }
  }
  void ClearScript() {
    std::lock_guard lock(m_mutex);
    m_script.clear();
  }

  [[nodiscard]] std::uint16_t VendorId() const override { return CVirtualBox::kVendorId; }
  [[nodiscard]] std::uint16_t ProductId() const override { return CVirtualBox::kProductId; }
  [[nodiscard]] int InputReportLength() const override { return CVirtualBox::kReportLength; }
  [[nodiscard]] int OutputReportLength() const override { return CVirtualBox::kReportLength; }
  [[nodiscard]] bool OnOutputReport(std::span<const std::uint8_t> report) override {
    if (report.empty() || report[0] != 0) return false;
    Frame request{};
    std::copy_n(report.begin() + 1, std::min<std::size_t>(report.size() - 1, 64), request.begin());
    std::deque<Record> extras;
    std::optional<Frame> reply;
    {
      std::lock_guard lock(m_mutex);
      while (!m_script.empty() && m_script.front().unrequested) {
        extras.push_back(m_script.front());
        m_script.pop_front();
      }
      if (!m_script.empty()) {
        Record record = m_script.front();
        m_script.pop_front();
        record.frame[0] = static_cast<std::uint8_t>(request[0] + 1);
        if (record.seal) CVirtualBox::Seal(record.frame);
        reply = record.frame;
      }
    }
    for (Record& extra : extras) {
      if (extra.seal) CVirtualBox::Seal(extra.frame);
      Send(extra.frame);
    }
    if (!reply) reply = m_box.Process(request);
    if (reply) Send(*reply);
    return true;
  }

 private:
  void Send(const Frame& frame) {
    std::array<std::uint8_t, CVirtualBox::kReportLength> out{};
    std::copy(frame.begin(), frame.end(), out.begin() + 1);
    SendInputReport(out, 0);
  }

  CVirtualBox m_box;
  std::mutex m_mutex;
  std::deque<Record> m_script;
};

/// One connection for the whole run: opening it costs the receive thread's hand-over.
struct Rig : velmora::testing::CEmuBoxRig {
  Rig() {
    velmora::SetLogSink([](velmora::LogKind, std::string_view) {});
    if (!StartRig(box)) std::abort();
  }
  std::shared_ptr<CScriptedBox> box = std::make_shared<CScriptedBox>();
};

Rig& TheRig() {
  static Rig* rig = new Rig();  // never destroyed: the receive thread runs until exit
  return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Rig& rig = TheRig();
  velmora::CEffectController& c = rig.m_controller;
  rig.box->SetScript(std::span(data, size));

  const velmora::ConnectResult connected = c.Connect();
  if (static_cast<int>(connected) < 0 || static_cast<int>(connected) > 4) std::abort();
  (void)c.QueryStatus();

  const velmora::EffectBlock before = c.Block();
  if (!c.ReadBlock() && !(c.Block() == before)) std::abort();

  c.SetMainVolume((c.GetParam(velmora::param_index::kMainVol) + 1) % 67);
  (void)c.FlushNow();

  velmora::EffectBlock next = c.Block();
  next.SetByte(velmora::block_offset::kNoiseGate, static_cast<std::uint8_t>(size % 21));
  (void)c.WriteBlock(next);
  if (!(c.Block() == next)) std::abort();

  (void)c.RecallDevicePreset(5);
  (void)c.SaveDevicePreset(5);
  (void)c.ReadPassword();
  (void)c.WritePassword("123456");
  (void)c.ClearPassword();

  rig.box->ClearScript();
  // Leave the box without a password and unlocked for the next input.
  (void)c.ClearPassword();
  c.SetUnlocked(true);
  return 0;
}
