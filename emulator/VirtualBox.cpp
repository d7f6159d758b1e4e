/*
 * Emulates the box end of a request/reply HID link in memory. OnOutputReport records a request,
 * lets the fault rules decide its fate, has ProcessLocked carry it out and build the reply, then
 * applies the reply faults and sends the report; Process takes only the middle step. One
 * non-recursive mutex guards the state: the methods that hosts and tests call take it, while
 * ProcessLocked, DrawFaults, LoadCurrentLocked and ActOnResetRequest expect it held. Edits go to
 * the current block and reach a slot only through a save, so a recall discards whatever was not
 * saved.
 */
#include "emulator/VirtualBox.h"

#include <algorithm>
#include <cstring>

#include "common/HidDevice/CheckByte.h"
#include "effect/EffectBlock.h"
#include "effect/ParamTable.h"

namespace velmora {
namespace {

// DefaultBlock hands out the effect block's bytes as a Block, so both sizes must agree.
static_assert(kEffectBlockSize == CVirtualBox::kBlockSize);

// Little-endian: bytes 78 56 34 12 give 0x12345678. Each byte is widened before the shift because
// a plain int could not hold a top byte of 0x80 or more shifted by 24.
std::uint32_t Le32(const CVirtualBox::Frame& f, int at) {
  return static_cast<std::uint32_t>(f[at]) | (static_cast<std::uint32_t>(f[at + 1]) << 8) |
         (static_cast<std::uint32_t>(f[at + 2]) << 16) | (static_cast<std::uint32_t>(f[at + 3]) << 24);
}

// Big-endian: bytes 01 02 give 258. The result is 0..65535, so callers need to test only the upper
// bound.
int Be16(const CVirtualBox::Frame& f, int at) { return (f[at] << 8) | f[at + 1]; }

/// Size kind (1 or 2) of the parameter that starts at each block offset; 0 where no
/// parameter starts (the second byte of a word).
const std::array<std::uint8_t, CVirtualBox::kBlockSize>& ParamSizeAt() {
  // Built once, on the first call; the language makes that initialisation thread-safe.
  static const auto table = [] {
    std::array<std::uint8_t, CVirtualBox::kBlockSize> sizes{};
    for (const ParamEntry& entry : ParamTable::Entries())
      sizes[static_cast<std::size_t>(entry.offset)] = static_cast<std::uint8_t>(entry.sizeKind);
    return sizes;
  }();
  return table;
}

/// True when a batch item addresses one whole parameter: its offset starts a parameter
/// and its size kind is that parameter's.
bool IsParamItem(int offset, int size) {
  if (offset < 0 || offset >= CVirtualBox::kBlockSize) return false;
  // Size 0 is ruled out first, because 0 in the table marks an offset where no parameter starts
  // and would otherwise match.
  return size != 0 && ParamSizeAt()[static_cast<std::size_t>(offset)] == size;
}

/// Bytes of block chunk index (59, the last one 26).
int ChunkLength(int index) {
  // Index 19 leaves 1206 - 1121 = 85 bytes and gives 59; index 20 leaves 26. From index 21 on the
  // result is negative, so callers check against kChunkCount first.
  return std::min(CVirtualBox::kChunkSize, CVirtualBox::kBlockSize - CVirtualBox::kChunkSize * index);
}

}  // namespace

/// What the fault rules decided for one request.
struct CVirtualBox::Effects {
  // The request is carried out, but its reply is not sent.
  bool drop = false;
  bool badCheck = false;
  // Answered as refused without being carried out; wins over ignore when both are set.
  bool refuse = false;
  // Answered as accepted, yet nothing is carried out.
  bool ignore = false;
  bool wrongCode = false;
  bool wrongChunk = false;
  bool unplug = false;
  // The request is neither recorded nor carried out, and nothing is sent.
  bool lose = false;
  int delayMs = 0;
  int lateMs = 0;  // > 0: the reply comes this much late, and later replies go before it
  // Reply codes of extra reports, sent ahead of the reply.
  std::vector<std::uint8_t> unsolicited;
};

CVirtualBox::CVirtualBox() {
  m_slots.fill(DefaultBlock());
  m_current = DefaultBlock();
}

const CVirtualBox::Block& CVirtualBox::DefaultBlock() { return kDefaultEffectBlock.bytes(); }

// The ResetCtrl request: each set bit resets that channel's crossovers and EQ bands to
// the default image, and the byte returns to 0, its value at rest.
void CVirtualBox::ActOnResetRequest() {
  namespace off = block_offset;
  // Six bits for six channels: 0x05 resets channels 0 and 2.
  const int bits = m_current[off::kResetCtrl] & 0x3F;
  m_current[off::kResetCtrl] = 0;
  const Block& def = DefaultBlock();
  for (int n = 0; n < kEffectChannels; ++n) {
    if ((bits & (1 << n)) == 0) continue;
    auto copy = [&](int offset, int length) {
      std::copy_n(def.begin() + offset, length, m_current.begin() + offset);
    };
    copy(off::HighPassType(n), 3);
    copy(off::LowPassType(n), 3);
    copy(off::EqFreq(n, 0), off::kEqChannelStride);
  }
}

CVirtualBox::Block CVirtualBox::EmptyBlock() {
  Block block;
  block.fill(0xFF);
  return block;
}

// Has to be the last step on a frame, since a later change to bytes 0..62 makes the check byte
// stale.
void CVirtualBox::Seal(Frame& frame) {
  frame[kFrameSize - 1] = ComputeCheckByte(frame.data(), kFrameSize - 1);
}

bool CVirtualBox::OnOutputReport(std::span<const std::uint8_t> report) {
  if (report.empty() || report[0] != 0) return false;
  Frame request{};
  // Longer reports are cut to 64 bytes. The subtraction cannot wrap, as an empty report has
  // already been turned away.
  const std::size_t n = std::min<std::size_t>(report.size() - 1, kFrameSize);
  std::copy_n(report.begin() + 1, n, request.begin());

  // Held until the reply is handed over, so requests from several threads are carried out and
  // answered one at a time. Nothing called below may take this mutex again.
  std::lock_guard lock(m_mutex);
  // Recorded before the faults are applied, so refused, dropped and damaged requests also show up
  // in Requests().
  m_requests.push_back(request);
  // Drawn exactly once per request, because each draw advances the rule counters and may advance
  // the generator.
  const Effects effects = DrawFaults(request[0]);
  // Tested before lose: when both fire, the request stays in the record.
  if (effects.unplug) {
    Unplug();
    return true;
  }
  if (effects.lose) {
    m_requests.pop_back();  // never reached the box
    return true;
  }

  std::optional<Frame> reply;
  // Both faults bypass ProcessLocked, so the box state stays untouched. Bytes 0..2 are echoed as
  // in a real reply to let the host match it.
  if (effects.refuse || effects.ignore) {
    reply.emplace();
    reply->fill(0);
    (*reply)[0] = static_cast<std::uint8_t>(request[0] + 1);
    (*reply)[1] = request[1];
    (*reply)[2] = request[2];
    (*reply)[3] = effects.refuse ? kStatusRefused : kStatusAccepted;
    Seal(*reply);
  } else {
    reply = ProcessLocked(request);
  }

  const int delay = m_latencyMs + effects.delayMs;
  std::array<std::uint8_t, kReportLength> out{};
  // These go out even when the reply itself is dropped.
  for (std::uint8_t code : effects.unsolicited) {
    Frame extra{};
    extra[0] = code;
    Seal(extra);
    std::copy(extra.begin(), extra.end(), out.begin() + 1);
    SendInputReport(out, delay);
  }
  // Comes after ProcessLocked on purpose: the host hears nothing, but the box has already changed
  // its state.
  if (!reply || effects.drop) return true;
  if (effects.wrongCode) (*reply)[0] = request[0];
  // Byte 2 is the low byte of the chunk number; 0xFF wraps to 0 without a carry into byte 1.
  if (effects.wrongChunk) (*reply)[2] = static_cast<std::uint8_t>(request[2] + 1);
  // Sealed again so that a wrong code or chunk number arrives with a matching check byte and can
  // be told only by its content.
  Seal(*reply);
  // Must follow the sealing. XOR with a non-zero value changes the byte whatever it was, so the
  // check cannot match by chance.
  if (effects.badCheck) (*reply)[kFrameSize - 1] ^= 0x5A;
  std::copy(reply->begin(), reply->end(), out.begin() + 1);
  if (effects.lateMs > 0) {
    SendLateInputReport(out, delay + effects.lateMs);
  } else {
    SendInputReport(out, delay);
  }
  return true;
}

std::optional<CVirtualBox::Frame> CVirtualBox::Process(const Frame& request) {
  std::lock_guard lock(m_mutex);
  return ProcessLocked(request);
}

// Starts from an accepted reply; a case then fills in its payload from byte 4 on, or leaves
// through refuse(). Each path yields a sealed frame, unknown commands included.
std::optional<CVirtualBox::Frame> CVirtualBox::ProcessLocked(const Frame& request) {
  Frame reply{};
  reply[0] = static_cast<std::uint8_t>(request[0] + 1);
  reply[1] = request[1];
  reply[2] = request[2];
  reply[3] = kStatusAccepted;
  // Wipes everything from the status on but keeps bytes 0..2, which tie the refusal to its
  // request.
  auto refuse = [&] {
    std::fill(reply.begin() + 3, reply.end(), 0);
    reply[3] = kStatusRefused;
    Seal(reply);
    return reply;
  };
  // A request whose check byte does not match was damaged on the way: refused unread.
  if (ComputeCheckByte(request.data(), kFrameSize - 1) != request[kFrameSize - 1]) return refuse();

  switch (request[0]) {
    case 0x0E:  // opening exchange: the host hands over a new session key
      m_sessionKey = {Le32(request, 6), Le32(request, 12), Le32(request, 24), Le32(request, 32)};
      break;

    case 0x82: {  // device information
      // Year 2021 is 0x7E5: byte 4 becomes 0x7E, and byte 5 becomes 0x53 with month 3.
      reply[4] = static_cast<std::uint8_t>((m_info.year >> 4) & 0xFF);
      reply[5] = static_cast<std::uint8_t>(((m_info.year & 0x0F) << 4) | (m_info.month & 0x0F));
      reply[6] = m_info.day;
      reply[7] = m_info.itemA;
      reply[8] = m_info.itemB;
      reply[9] = m_info.itemC;
      reply[10] = m_info.itemD;
      reply[11] = static_cast<std::uint8_t>(m_info.itemE & 0xFF);
      reply[12] = static_cast<std::uint8_t>(m_info.itemE >> 8);
      std::copy(m_info.record.begin(), m_info.record.end(), reply.begin() + 13);
      reply[35] = static_cast<std::uint8_t>(m_info.itemF & 0xFF);
      reply[36] = static_cast<std::uint8_t>(m_info.itemF >> 8);
      break;
    }

    case 0x26: {  // firmware announcement: chunk count (BE16) and size (BE24)
      const int chunks = Be16(request, 6);
      const int size = (request[8] << 16) | (request[9] << 8) | request[10];
      // The chunk count must be the size divided by 32, rounded up: 100 bytes need (100 + 31) / 32
      // = 4 chunks. A refused announcement leaves an earlier download as it was.
      if (size <= 0 || size > kFirmwareMax || chunks != (size + kFirmwareChunkSize - 1) / kFirmwareChunkSize)
        return refuse();
      m_firmwareChunks = chunks;
      m_firmwareSize = size;
      m_firmware.assign(static_cast<std::size_t>(size), 0);
      m_firmwareReceived.assign(static_cast<std::size_t>(chunks), false);
      break;
    }

    case 0x28: {  // firmware chunk i of 32 bytes
      const int index = Be16(request, 1);
      // Before any announcement the count is 0, so every chunk is refused.
      if (index >= m_firmwareChunks) return refuse();
      const int offset = index * kFirmwareChunkSize;
      // The last chunk may be short: with 100 bytes, chunk 3 starts at 96 and takes 4. Chunks may
      // come in any order, and a repeated one overwrites the same bytes.
      const int n = std::min(kFirmwareChunkSize, m_firmwareSize - offset);
      std::copy_n(request.begin() + 4, n, m_firmware.begin() + offset);
      m_firmwareReceived[static_cast<std::size_t>(index)] = true;
      break;
    }

    case 0x90: {  // handshake: accepted only with the configured identifiers
      const bool accepted = request[4] == 1 && Le32(request, 5) == m_id1 && Le32(request, 9) == m_id2;
      // Wrong identifiers are not a refusal: the status stays accepted and byte 4 carries the
      // verdict.
      reply[4] = accepted ? 1 : 2;
      break;
    }

    case 0x94:  // status: current slot + 1 and the block size
      // Slots count from 0 inside and from 1 on the wire.
      reply[4] = static_cast<std::uint8_t>(m_currentSlot + 1);
      reply[5] = static_cast<std::uint8_t>(kBlockSize & 0xFF);
      reply[6] = static_cast<std::uint8_t>(kBlockSize >> 8);
      break;

    case 0x96: {  // block read chunk
      const int index = Be16(request, 1);
      if (index >= kChunkCount) return refuse();
      const int n = ChunkLength(index);
      std::copy_n(m_current.begin() + kChunkSize * index, n, reply.begin() + 4);
      break;
    }

    case 0x98: {  // block write chunk
      const int index = Be16(request, 1);
      if (index >= kChunkCount) return refuse();
      const int n = ChunkLength(index);
      // Takes effect chunk by chunk, in the current block only. A ResetCtrl byte written this way
      // is merely stored; only a parameter batch acts on it.
      std::copy_n(request.begin() + 4, n, m_current.begin() + kChunkSize * index);
      break;
    }

    case 0x9C: {  // parameter batch: m items of offset, size kind, value
      const int count = request[4];
      // Eleven items of 5 bytes from byte 5 on end at byte 59; a twelfth would run past the frame.
      if (count < 1 || count > 11) return refuse();
      // All or nothing: one bad item refuses the whole packet. An item must address
      // one whole parameter: an offset inside a word, or a size kind other than the
      // parameter's, would write half of one field and half of the next.
      for (int i = 0; i < count; ++i) {
        const int at = 5 + 5 * i;
        const int offset = request[at] | (request[at + 1] << 8);
        if (!IsParamItem(offset, request[at + 2])) return refuse();
      }
      // Items take effect in order; a ResetCtrl item resets its channels at once.
      for (int i = 0; i < count; ++i) {
        const int at = 5 + 5 * i;
        const int offset = request[at] | (request[at + 1] << 8);
        m_current[static_cast<std::size_t>(offset)] = request[at + 3];
        // Value bytes are copied in wire order; for a one-byte parameter the second is ignored.
        if (request[at + 2] == 2) m_current[static_cast<std::size_t>(offset) + 1] = request[at + 4];
        // Because the reset happens here, a later item of the same batch can set a value on a
        // freshly reset channel and keep it.
        if (offset == block_offset::kResetCtrl) ActOnResetRequest();
      }
      break;
    }

    case 0x92: {  // recall: make slot current and load its block
      // A wire value of 0 becomes -1 and is refused.
      const int slot = request[4] - 1;
      if (slot < 0 || slot >= kSlotCount) return refuse();
      LoadCurrentLocked(slot);
      ++m_stateVersion;
      break;
    }

    case 0x9E: {  // save the current block into a slot
      const int slot = request[4] - 1;
      if (slot < 0 || slot >= kSlotCount) return refuse();
      // Slots 9 and 10 accept the save but keep nothing, so the version does not move.
      if (slot < kStoringSlotCount) {
        m_slots[static_cast<std::size_t>(slot)] = m_current;
        ++m_stateVersion;
      }
      break;
    }

    case 0xA8: {  // password: [4] = 0 read, 1 write ([5] = 6) or clear ([5] = 0)
      if (request[4] == 0) {
        // Without a password the read is still accepted, with length 0.
        reply[5] = m_password ? kPasswordLength : 0;
        if (m_password) std::copy(m_password->begin(), m_password->end(), reply.begin() + 6);
      } else if (request[4] == 1 && request[5] == kPasswordLength) {
        PasswordBytes password;
        std::copy_n(request.begin() + 6, kPasswordLength, password.begin());
        m_password = password;
        ++m_stateVersion;
      } else if (request[4] == 1 && request[5] == 0) {
        m_password.reset();
        ++m_stateVersion;
      } else {
        return refuse();
      }
      break;
    }

    default:
      return refuse();
  }
  Seal(reply);
  return reply;
}

// Runs through the rules in order; several may fire for one request and their effects add up.
CVirtualBox::Effects CVirtualBox::DrawFaults(std::uint8_t command) {
  Effects effects;
  for (RuleState& state : m_rules) {
    const FaultRule& rule = state.rule;
    if (rule.command && *rule.command != command) continue;
    ++state.seen;
    // Only requests that match the rule's command count as seen. With skip 2 and count 1, the
    // third match fires and later ones do not.
    if (state.seen <= rule.skip) continue;
    if (rule.count && state.fired >= *rule.count) continue;
    // A certain rule takes no random number, so adding one leaves the sequence of the others
    // unchanged. Draws lie in [0, 1), so probability 0 never fires.
    if (rule.probability < 1.0) {
      std::uniform_real_distribution<double> draw(0.0, 1.0);
      if (draw(m_random) >= rule.probability) continue;
    }
    // Counts firings, not attempts: a failed draw does not use up the rule's count.
    ++state.fired;
    switch (rule.kind) {
      case FaultKind::Drop: effects.drop = true; break;
      case FaultKind::Delay: effects.delayMs += rule.delayMs; break;
      case FaultKind::Late: effects.lateMs += rule.delayMs; break;
      case FaultKind::Lose: effects.lose = true; break;
      case FaultKind::BadCheck: effects.badCheck = true; break;
      case FaultKind::Refuse: effects.refuse = true; break;
      case FaultKind::Ignore: effects.ignore = true; break;
      case FaultKind::WrongCode: effects.wrongCode = true; break;
      case FaultKind::WrongChunk: effects.wrongChunk = true; break;
      case FaultKind::Unsolicited: effects.unsolicited.push_back(rule.code); break;
      case FaultKind::Unplug: effects.unplug = true; break;
    }
  }
  return effects;
}

// The caller checks that slot is 0..10 and raises the version. Slots 9 and 10 load an all-0xFF
// block.
void CVirtualBox::LoadCurrentLocked(int slot) {
  m_currentSlot = slot;
  m_current = slot < kStoringSlotCount ? m_slots[static_cast<std::size_t>(slot)] : EmptyBlock();
}

void CVirtualBox::SetIdentifiers(std::uint32_t id1, std::uint32_t id2) {
  std::lock_guard lock(m_mutex);
  m_id1 = id1;
  m_id2 = id2;
}

bool CVirtualBox::SetCurrentSlot(int slot) {
  if (slot < 0 || slot >= kSlotCount) return false;
  std::lock_guard lock(m_mutex);
  LoadCurrentLocked(slot);
  ++m_stateVersion;
  return true;
}

bool CVirtualBox::SetPassword(std::string_view password) {
  if (password.size() != kPasswordLength) return false;
  std::lock_guard lock(m_mutex);
  PasswordBytes bytes;
  std::copy(password.begin(), password.end(), bytes.begin());
  m_password = bytes;
  ++m_stateVersion;
  return true;
}

void CVirtualBox::ClearPassword() {
  std::lock_guard lock(m_mutex);
  m_password.reset();
  ++m_stateVersion;
}

// The password and the current slot number are kept.
void CVirtualBox::MakeEmpty() {
  std::lock_guard lock(m_mutex);
  m_slots.fill(EmptyBlock());
  m_current = EmptyBlock();
  ++m_stateVersion;
}

bool CVirtualBox::SetSlotBlock(int slot, const Block& block) {
  if (slot < 0 || slot >= kStoringSlotCount) return false;
  std::lock_guard lock(m_mutex);
  // The current block is left alone even when this slot is current; the new content shows after
  // the next recall.
  m_slots[static_cast<std::size_t>(slot)] = block;
  ++m_stateVersion;
  return true;
}

void CVirtualBox::SetCurrentBlock(const Block& block) {
  std::lock_guard lock(m_mutex);
  // No version change, because State does not include the current block.
  m_current = block;
}

void CVirtualBox::SetDeviceInfo(const DeviceInfo& info) {
  std::lock_guard lock(m_mutex);
  m_info = info;
}

void CVirtualBox::SetLatencyMs(int ms) {
  std::lock_guard lock(m_mutex);
  m_latencyMs = std::max(ms, 0);
}

void CVirtualBox::SetState(const State& state) {
  std::lock_guard lock(m_mutex);
  m_slots = state.slots;
  m_password = state.password;
  // Has to follow the slot assignment, as it copies the block out of m_slots. A slot number out of
  // range is clamped: 20 becomes 10.
  LoadCurrentLocked(std::clamp(state.currentSlot, 0, kSlotCount - 1));
  ++m_stateVersion;
}

void CVirtualBox::AddFault(const FaultRule& rule) {
  std::lock_guard lock(m_mutex);
  m_rules.push_back({rule, 0, 0});
}

// The counters of the new rules start at 0; without a seed the generator carries on from where it
// was.
void CVirtualBox::SetFaultPlan(const FaultPlan& plan) {
  std::lock_guard lock(m_mutex);
  m_rules.clear();
  for (const FaultRule& rule : plan.rules) m_rules.push_back({rule, 0, 0});
  if (plan.seed) m_random.seed(*plan.seed);
}

void CVirtualBox::ClearFaults() {
  std::lock_guard lock(m_mutex);
  m_rules.clear();
}

void CVirtualBox::SetFaultSeed(std::uint32_t seed) {
  std::lock_guard lock(m_mutex);
  // Rule counters are not reset, so repeating a run exactly also needs the rules set anew.
  m_random.seed(seed);
}

// Bypasses the fault rules, but the configured latency still applies.
void CVirtualBox::SendUnsolicited(const Frame& frame, bool keepCheckByte) {
  Frame copy = frame;
  if (!keepCheckByte) Seal(copy);
  std::array<std::uint8_t, kReportLength> out{};
  std::copy(copy.begin(), copy.end(), out.begin() + 1);
  std::lock_guard lock(m_mutex);
  SendInputReport(out, m_latencyMs);
}

std::vector<CVirtualBox::Frame> CVirtualBox::Requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

int CVirtualBox::RequestCount(std::uint8_t command) const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(),
                                        [&](const Frame& f) { return f[0] == command; }));
}

void CVirtualBox::ClearRequests() {
  std::lock_guard lock(m_mutex);
  m_requests.clear();
}

CVirtualBox::Block CVirtualBox::CurrentBlock() const {
  std::lock_guard lock(m_mutex);
  return m_current;
}

std::optional<CVirtualBox::Block> CVirtualBox::SlotBlock(int slot) const {
  if (slot < 0 || slot >= kStoringSlotCount) return std::nullopt;
  std::lock_guard lock(m_mutex);
  return m_slots[static_cast<std::size_t>(slot)];
}

int CVirtualBox::CurrentSlot() const {
  std::lock_guard lock(m_mutex);
  return m_currentSlot;
}

std::optional<std::string> CVirtualBox::Password() const {
  std::lock_guard lock(m_mutex);
  if (!m_password) return std::nullopt;
  return std::string(m_password->begin(), m_password->end());
}

// Unsaved edits to the current block are not part of the result.
CVirtualBox::State CVirtualBox::GetState() const {
  std::lock_guard lock(m_mutex);
  return State{m_slots, m_currentSlot, m_password};
}

std::uint64_t CVirtualBox::StateVersion() const {
  std::lock_guard lock(m_mutex);
  return m_stateVersion;
}

// Chunks that have not arrived read as zeros.
std::vector<std::uint8_t> CVirtualBox::FirmwareImage() const {
  std::lock_guard lock(m_mutex);
  return m_firmware;
}

bool CVirtualBox::FirmwareComplete() const {
  std::lock_guard lock(m_mutex);
  // all_of is true for an empty list, so the count test is what gives false before the first
  // announcement.
  return m_firmwareChunks > 0 &&
         std::all_of(m_firmwareReceived.begin(), m_firmwareReceived.end(), [](bool b) { return b; });
}

std::array<std::uint32_t, 4> CVirtualBox::SessionKey() const {
  std::lock_guard lock(m_mutex);
  return m_sessionKey;
}

}  // namespace velmora
