#include "effect/EffectController.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/HidDevice/CheckByte.h"
#include "effect/ParamTable.h"
#include "effect/TuningValues.h"

namespace velmora {

namespace {

constexpr std::uint8_t kCmdConnect = 0x90;
constexpr std::uint8_t kCmdQueryStatus = 0x94;
constexpr std::uint8_t kCmdReadChunk = 0x96;
constexpr std::uint8_t kCmdWriteChunk = 0x98;
constexpr std::uint8_t kCmdBatch = 0x9C;
constexpr std::uint8_t kCmdRecall = 0x92;
constexpr std::uint8_t kCmdSave = 0x9E;
constexpr std::uint8_t kCmdPassword = 0xA8;

constexpr int kBatchItemStart = 5;
constexpr int kBatchItemBytes = 5;
constexpr int kPasswordLength = 6;

void PutLe32(Frame& frame, int at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    frame[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Bytes of the block carried by read/write chunk i: 59 for chunks 0..19, 26 for 20.
int ChunkLength(int chunk) {
  const int start = chunk * CEffectController::kChunkBytes;
  return std::min(CEffectController::kChunkBytes, static_cast<int>(kEffectBlockSize) - start);
}

}  // namespace

CEffectController::CEffectController() : m_block(kDefaultEffectBlock) {
  m_rememberedVolume.fill(-1);
  InitResponses();
}

// The timer window is gone by the time the program ends; the controller leaves it alone.
CEffectController::~CEffectController() = default;

void CEffectController::Init(CDeviceManager* deviceManager, const TuningValues& values) {
  if (m_pDeviceManager != nullptr && m_pDeviceManager != deviceManager)
    m_pDeviceManager->SetEffectConnection(nullptr);
  m_pDeviceManager = deviceManager;
  if (m_pDeviceManager != nullptr) m_pDeviceManager->SetEffectConnection(this);
  m_headroomScale = values.scale;
  m_gainLimits = GainLimits{static_cast<double>(values.minVol), static_cast<double>(values.maxVol)};
  m_id1 = values.id1;
  m_id2 = values.id2;
}

void CEffectController::SetClock(const IClock* clock) {
  m_pClock = clock != nullptr ? clock : &m_steadyClock;
}

void CEffectController::LoadNotConnectedState() {
  KillFlushTimer();
  m_pending.clear();
  ForgetUnconfirmed();
  m_connected = false;
  m_unlocked = true;
  m_currentPreset = -1;
  m_devicePassword.clear();
  m_blockReadDue = false;
  ClearLinks();
}

// Mirror and change batching

std::uint16_t CEffectController::GetParam(int index) const { return m_block.ParamValue(index); }

bool CEffectController::EditsReachBox() const {
  if (IsProtectedSlot(m_currentPreset) && !m_unlocked) return false;
  return IsConnected();
}

void CEffectController::AddObserver(IEffectObserver* observer) {
  if (observer != nullptr && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
    m_observers.push_back(observer);
}

void CEffectController::RemoveObserver(IEffectObserver* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void CEffectController::NotifyParam(int index) {
  for (IEffectObserver* observer : m_observers) observer->OnParamChanged(index);
}

void CEffectController::NotifyChangedParams(const EffectBlock& before) {
  if (m_observers.empty()) return;
  for (int index = 0; index < kParamCount; ++index) {
    if (before.ParamValue(index) != m_block.ParamValue(index)) NotifyParam(index);
  }
}

void CEffectController::NotifyResponse(int c) {
  for (IEffectObserver* observer : m_observers) observer->OnResponseChanged(c);
}

void CEffectController::NotifyBypass(int c) {
  for (IEffectObserver* observer : m_observers) observer->OnBypassChanged(c);
}

void CEffectController::NotifySelection() {
  for (IEffectObserver* observer : m_observers) observer->OnSelectionChanged();
}

CEffectController::SelectedChannel& CEffectController::SelectedChannel::operator=(int c) {
  if (c == m_value) return *this;
  m_value = c;
  m_owner.NotifySelection();
  return *this;
}

void CEffectController::NotifyState() {
  for (IEffectObserver* observer : m_observers) observer->OnStateChanged();
}

void CEffectController::NotifyBlockRead() {
  for (IEffectObserver* observer : m_observers) observer->OnBlockRead();
}

void CEffectController::SetUnlocked(bool unlocked) {
  if (m_unlocked == unlocked) return;
  m_unlocked = unlocked;
  NotifyState();
}

void CEffectController::SetParam(int index, std::uint16_t value) {
  if (ParamTable::At(index) == nullptr) return;
  if (m_block.ParamValue(index) == value) return;
  m_block.SetParamValue(index, value);
  NotifyParam(index);
  if (!EditsReachBox()) return;
  m_pending[index] = value;
  RestartFlushTimer();
}

void CEffectController::QueueUnchanged(int index) {
  if (ParamTable::At(index) == nullptr || !EditsReachBox()) return;
  m_pending[index] = m_block.ParamValue(index);
}

void CEffectController::KillFlushTimer() {
  if (m_pTimerHost != nullptr) m_pTimerHost->KillTimer(kFlushTimerId);
}

void CEffectController::RestartFlushTimer() {
  KillFlushTimer();
  const std::uint32_t now = Now();
  if (static_cast<std::uint32_t>(now - m_lastFlush) >= kFlushIntervalMs) {
    m_lastFlush = now;
    Flush();
    return;
  }
  // Without a window timer the trailing flush could never come, and the change would
  // wait for the next edit that may never happen: send it now instead.
  if (m_pTimerHost == nullptr || !m_pTimerHost->SetTimer(kFlushTimerId, kFlushIntervalMs)) {
    m_lastFlush = now;
    Flush();
  }
}

template <typename Iterator>
void CEffectController::KeepUnconfirmed(Iterator first, Iterator last) {
  if (first == last) return;
  if (m_unconfirmed.empty()) m_unconfirmedPreset = m_currentPreset;
  m_unconfirmed.insert(first, last);
}

void CEffectController::KeepPendingAsUnconfirmed() {
  if (m_pending.empty()) return;
  if (m_unconfirmed.empty()) m_unconfirmedPreset = m_currentPreset;
  for (const auto& entry : m_pending) m_unconfirmed.insert(entry.first);
  m_pending.clear();
}

void CEffectController::ForgetUnconfirmed() {
  m_unconfirmed.clear();
  m_keepUnconfirmedOnRead = false;
}

void CEffectController::FlushOrder(const std::vector<int>& pendingKeys, bool resend,
                                   std::vector<int>& order) const {
  order.clear();
  if (resend) order.assign(m_unconfirmed.begin(), m_unconfirmed.end());
  for (const int index : pendingKeys)
    if (!resend || m_unconfirmed.count(index) == 0) order.push_back(index);
}

namespace {

// The 0x9C packets of order with the values of block, eleven items each. One buffer for
// all packets: what a packet leaves after its items stays in the next packet, which the
// box ignores because the item count bounds what it reads.
void ComposeBatches(const std::vector<int>& order, const EffectBlock& block, std::vector<Frame>& packets,
                    std::vector<std::size_t>& packetStarts) {
  packets.clear();
  packetStarts.clear();
  Frame request{};
  int packet = 0;
  std::size_t item = 0;
  while (item < order.size()) {
    packetStarts.push_back(item);
    request[0] = kCmdBatch;
    request[1] = 0;
    request[2] = static_cast<std::uint8_t>(packet);
    int count = 0;
    for (; item < order.size() && count < CEffectController::kItemsPerBatch; ++item, ++count) {
      const int index = order[item];
      const ParamEntry* entry = ParamTable::At(index);
      const std::uint16_t value = block.ParamValue(index);
      const auto at = static_cast<std::size_t>(kBatchItemStart + kBatchItemBytes * count);
      request[at] = static_cast<std::uint8_t>(entry->offset & 0xFF);
      request[at + 1] = static_cast<std::uint8_t>((entry->offset >> 8) & 0xFF);
      request[at + 2] = static_cast<std::uint8_t>(entry->sizeKind);
      request[at + 3] = static_cast<std::uint8_t>(value & 0xFF);
      request[at + 4] = static_cast<std::uint8_t>(value >> 8);
    }
    request[4] = static_cast<std::uint8_t>(count);
    request[63] = ComputeCheckByte(request.data(), 63);  // as SendAndReceive leaves it
    packets.push_back(request);
    ++packet;
  }
}

std::vector<int> PendingKeys(const PendingMap& pending) {
  std::vector<int> keys;
  keys.reserve(pending.size());
  for (const auto& entry : pending) keys.push_back(entry.first);
  return keys;
}

}  // namespace

bool CEffectController::Flush() {
  if (Sender() != nullptr && m_transferDepth == 0) return FlushBeside();
  return FlushHere();
}

bool CEffectController::FlushHere() {
  // What the box has not confirmed goes first, then the new changes, each in index
  // order; the values are the mirror's now. Without a way to the box (disconnected,
  // locked slot, a new connection whose block was not read yet) the unconfirmed
  // indexes wait.
  const bool resend = !m_unconfirmed.empty() && EditsReachBox() && !m_blockReadDue;
  if (m_pending.empty() && !resend) return true;
  FlushOrder(PendingKeys(m_pending), resend, m_sendOrder);
  m_pending.clear();

  std::vector<Frame> packets;
  std::vector<std::size_t> packetStarts;
  ComposeBatches(m_sendOrder, m_block, packets, packetStarts);
  Frame reply{};
  for (std::size_t packet = 0; packet < packets.size(); ++packet) {
    if (!Transact(packets[packet], reply)) {
      // The box may or may not have taken this packet and has not seen the later ones:
      // all of them stay unconfirmed, to be sent again, while the mirror keeps showing
      // the values.
      if (resend) m_unconfirmed.clear();
      const auto rest = m_sendOrder.begin() + static_cast<std::ptrdiff_t>(packetStarts[packet]);
      KeepUnconfirmed(rest, m_sendOrder.end());
      return false;
    }
  }
  if (resend) m_unconfirmed.clear();
  return true;
}

bool CEffectController::FlushBeside() {
  if (SendingBeside()) {
    // Packets of an earlier flush are still out. Had the box answered them at once this
    // flush would come after them, with what it finds unconfirmed then and the mirror's
    // values now: it waits with a copy of the mirror and is composed from it once they
    // are answered. The copy keeps the values of now even when the mirror changes again
    // meanwhile (a channel reset sets its request and clears it right after the flush).
    WaitingFlush waiting;
    waiting.pending = PendingKeys(m_pending);
    waiting.values = m_block;
    waiting.serial = ConnectionSerial();
    m_pending.clear();
    m_waitingFlushes.push_back(std::move(waiting));
    return true;
  }
  const std::vector<int> keys = PendingKeys(m_pending);
  m_pending.clear();
  return StartFlush(keys, m_block);
}

bool CEffectController::StartFlush(const std::vector<int>& pendingKeys, const EffectBlock& values) {
  const bool resend = !m_unconfirmed.empty() && EditsReachBox() && !m_blockReadDue;
  if (pendingKeys.empty() && !resend) return true;
  FlushOut out;
  FlushOrder(pendingKeys, resend, out.order);
  CProtocol* protocol = Protocol();
  CHidSendThread* sender = Sender();
  if (protocol == nullptr || sender == nullptr || protocol->Transport().DeviceGone()) {
    // As a flush here: its first packet is not answered.
    if (resend) m_unconfirmed.clear();
    KeepUnconfirmed(out.order.begin(), out.order.end());
    return false;
  }
  SendJob job;
  job.tries = kTries;
  job.timeoutMs = kTimeoutMs;
  ComposeBatches(out.order, values, job.requests, out.packetStarts);
  out.resend = resend;
  m_inFlight = std::move(out);
  m_inFlight->ticket = sender->Post(*protocol, std::move(job));
  return true;
}

bool CEffectController::ApplySendOutcome(const SendOutcome& outcome) {
  if (!m_inFlight || m_inFlight->ticket != outcome.ticket) return false;
  const FlushOut out = std::move(*m_inFlight);
  m_inFlight.reset();
  // As the flush here: the unconfirmed items it led with are settled by it (confirmed,
  // or unconfirmed again below), and the packet that went unanswered and the later ones
  // stay unconfirmed.
  if (out.resend)
    for (const int index : out.order) m_unconfirmed.erase(index);
  if (!outcome.Complete()) {
    const auto answered = static_cast<std::size_t>(outcome.answered);
    const std::size_t firstLost = answered < out.packetStarts.size() ? out.packetStarts[answered] : out.order.size();
    KeepUnconfirmed(out.order.begin() + static_cast<std::ptrdiff_t>(firstLost), out.order.end());
  }
  return true;
}

void CEffectController::StartWaitingFlushes() {
  while (!m_inFlight && !m_waitingFlushes.empty()) {
    WaitingFlush next = std::move(m_waitingFlushes.front());
    m_waitingFlushes.pop_front();
    if (next.serial != ConnectionSerial()) {
      // Asked for on a connection that has gone since: what it was to send never
      // reached the box, and waits unconfirmed for the next connection.
      KeepUnconfirmed(next.pending.begin(), next.pending.end());
      continue;
    }
    (void)StartFlush(next.pending, next.values);
  }
}

void CEffectController::TakeSendOutcomes() {
  CHidSendThread* sender = m_pDeviceManager != nullptr ? m_pDeviceManager->SendThread() : nullptr;
  if (sender == nullptr) return;
  for (const SendOutcome& outcome : sender->TakeCompleted()) {
    if (!ApplySendOutcome(outcome)) continue;
    if (m_giveUpBehindUnanswered && !outcome.Complete()) {
      // A transfer waits (or the window closes) and the box did not answer: what waited
      // is not tried on it. Its indexes go first with the next flush.
      for (const WaitingFlush& waiting : m_waitingFlushes)
        KeepUnconfirmed(waiting.pending.begin(), waiting.pending.end());
      m_waitingFlushes.clear();
    }
    StartWaitingFlushes();
  }
}

void CEffectController::OnSendDone() {
  const bool wasOut = SendingBeside();
  const std::size_t unconfirmed = m_unconfirmed.size();
  TakeSendOutcomes();
  if ((wasOut != SendingBeside() || unconfirmed != m_unconfirmed.size()) && m_sendListener) m_sendListener();
}

void CEffectController::SettleSending() { Settle(false); }

std::size_t CEffectController::FinishSending() {
  const bool giveUp = m_giveUpBehindUnanswered;
  m_giveUpBehindUnanswered = true;
  if (!m_pending.empty()) (void)FlushNow();
  Settle(true);
  m_giveUpBehindUnanswered = giveUp;
  return m_unconfirmed.size();
}

void CEffectController::Settle(bool pump) {
  CHidSendThread* sender = m_pDeviceManager != nullptr ? m_pDeviceManager->SendThread() : nullptr;
  if (!SendingBeside()) return;
  while (SendingBeside()) {
    if (!m_inFlight) {
      StartWaitingFlushes();
      continue;
    }
    if (sender == nullptr) {
      // The send thread went with its device manager: the packets' fate is unknown.
      const FlushOut out = std::move(*m_inFlight);
      m_inFlight.reset();
      KeepUnconfirmed(out.order.begin(), out.order.end());
      continue;
    }
    // A wait that pumps the window's events may apply outcomes itself (kSendDone) and
    // start the flushes that waited; it ends once the send thread has nothing left.
    if (pump && m_transferWait) m_transferWait([sender] { return sender->Busy() == 0; });
    sender->WaitIdle();
    if (!m_inFlight) continue;
    const std::uint64_t ticket = m_inFlight->ticket;
    TakeSendOutcomes();
    if (m_inFlight && m_inFlight->ticket == ticket) {
      // Idle without its outcome (never expected): nothing says the box took it.
      const FlushOut out = std::move(*m_inFlight);
      m_inFlight.reset();
      KeepUnconfirmed(out.order.begin(), out.order.end());
    }
  }
  if (m_sendListener) m_sendListener();
}

bool CEffectController::SendBeside(bool on) {
  if (!on) {
    SettleSending();
    m_sendBeside = false;
    return true;
  }
  if (m_pDeviceManager == nullptr) return false;
  if (m_pDeviceManager->SendThread() == nullptr && m_pDeviceManager->CreateSendThread() != 1) return false;
  m_sendBeside = true;
  return true;
}

CHidSendThread* CEffectController::Sender() const {
  return m_sendBeside && m_pDeviceManager != nullptr ? m_pDeviceManager->SendThread() : nullptr;
}

CEffectController::Transfer::Transfer(CEffectController& controller) : m_controller(controller) {
  if (m_controller.m_transferDepth++ == 0) m_controller.BeginTransfer();
}

CEffectController::Transfer::~Transfer() {
  if (--m_controller.m_transferDepth == 0) m_controller.EndTransfer();
}

void CEffectController::BeginTransfer() {
  if (m_transferListener) m_transferListener(true);
  // The transfer comes after what is out, but not after every flush that waits behind a
  // box that has stopped answering.
  const bool giveUp = m_giveUpBehindUnanswered;
  m_giveUpBehindUnanswered = true;
  Settle(true);
  m_giveUpBehindUnanswered = giveUp;
}

void CEffectController::EndTransfer() {
  if (m_timerInTransfer) {
    m_timerInTransfer = false;
    // The flush the timer asked for during the transfer: its changes go out now.
    if (!m_pending.empty()) (void)FlushNow();
  }
  if (m_transferListener) m_transferListener(false);
}

bool CEffectController::Exchange(Frame& request, Frame& reply) {
  const Transfer transfer(*this);
  return Transact(request, reply);
}

bool CEffectController::FlushNow() {
  KillFlushTimer();
  m_lastFlush = Now();
  return Flush();
}

void CEffectController::OnTimer(int timerId) {
  if (timerId != kFlushTimerId) return;
  if (m_transferDepth > 0) {
    // A transfer's wait let the timer through: the flush comes when the transfer ends,
    // so that no packet of the throttle goes between its transactions.
    KillFlushTimer();
    m_timerInTransfer = true;
    return;
  }
  FlushNow();
}

// Connection

CProtocol* CEffectController::Protocol() const {
  return m_pDeviceManager != nullptr ? m_pDeviceManager->Protocol() : nullptr;
}

int CEffectController::ConnectionSerial() const {
  const CProtocolDev* protocol = m_pDeviceManager != nullptr ? m_pDeviceManager->Protocol() : nullptr;
  return protocol != nullptr ? protocol->ConnectionSerial() : 0;
}

bool CEffectController::Transact(Frame& request, Frame& reply, int timeoutMs) {
  CProtocol* protocol = Protocol();
  if (protocol == nullptr) return false;
  // A box found gone (its removal is on its way to the window) answers nothing: the
  // window is not held up for every try.
  if (protocol->Transport().DeviceGone()) return false;
  if (CHidSendThread* sender = Sender()) {
    // On the send thread, behind what it was given before; this thread waits.
    SendJob job;
    job.requests.push_back(request);
    job.tries = kTries;
    job.timeoutMs = timeoutMs;
    const SendOutcome outcome = sender->Call(*protocol, std::move(job), m_transferWait);
    request[63] = ComputeCheckByte(request.data(), 63);
    if (!outcome.Complete() || outcome.replies.empty()) {
      reply.fill(0);
      return false;
    }
    reply = outcome.replies.front();
    return true;
  }
  return protocol->SendAndReceive(request, reply, kTries, timeoutMs) == 1;
}

bool CEffectController::IsConnected() const { return m_connected && Protocol() != nullptr; }

bool CEffectController::CanEditCurrentPreset() const {
  return !(Protocol() != nullptr && IsProtectedSlot(m_currentPreset) && !m_unlocked);
}

bool CEffectController::Disconnect() {
  const bool was = m_connected;
  m_connected = false;
  if (was) NotifyState();
  return true;
}

ConnectResult CEffectController::Connect() {
  const Transfer transfer(*this);
  const ConnectResult result = OpenAndHandshake();
  NotifyState();
  return result;
}

ConnectResult CEffectController::OpenAndHandshake() {
  m_connected = false;
  m_unlocked = true;
  if (m_pDeviceManager == nullptr) return ConnectResult::NoDevice;
  if (Protocol() != nullptr) return Handshake();

  if (m_pDeviceManager->RefreshDeviceList() < 1) return ConnectResult::NoDevice;
  // Opening the box makes the device manager run the handshake through
  // ConnectHandshake; that answer is this call's answer.
  m_openingThroughManager = true;
  m_managerHandshake = ConnectResult::NoAnswer;
  const bool opened = m_pDeviceManager->ConnectDevice(0) == 1 && Protocol() != nullptr;
  m_openingThroughManager = false;
  if (!opened) {
    m_connected = false;
    return ConnectResult::OpenFailed;
  }
  return m_managerHandshake;
}

ConnectResult CEffectController::Handshake() {
  const Transfer transfer(*this);
  m_connected = false;
  m_unlocked = true;
  Frame request{};
  Frame reply{};
  request[0] = kCmdConnect;
  request[4] = 1;
  PutLe32(request, 5, m_id1);
  PutLe32(request, 9, m_id2);
  if (!Transact(request, reply)) return ConnectResult::NoAnswer;
  if (reply[4] != 1) return ConnectResult::Refused;

  m_connected = true;
  // A new connection is read before anything the box never confirmed goes to it.
  m_blockReadDue = true;
  KillFlushTimer();
  // Edits the box never confirmed survive the new connection; the block read that
  // follows keeps them in the mirror and sends them.
  KeepPendingAsUnconfirmed();
  m_keepUnconfirmedOnRead = !m_unconfirmed.empty();
  ClearLinks();
  // Only a box that says it has no password opens the protected slots; a password
  // query that went unanswered must not unlock them.
  m_unlocked = ReadPasswordFromBox() == PasswordRead::None;
  return ConnectResult::Connected;
}

int CEffectController::ConnectHandshake() {
  const ConnectResult result = Handshake();
  if (m_openingThroughManager) m_managerHandshake = result;
  return static_cast<int>(result);
}

bool CEffectController::ReadDeviceBlock() {
  // Connect's callers read the block themselves after it answers.
  if (m_openingThroughManager) return true;
  return ReadBlock();
}

void CEffectController::ConnectionLost() {
  const bool was = m_connected;
  m_connected = false;
  if (was) NotifyState();
  KillFlushTimer();
  KeepPendingAsUnconfirmed();
}

// Block commands

bool CEffectController::QueryStatus() {
  const Transfer transfer(*this);
  const int previous = m_currentPreset;
  m_currentPreset = -1;
  Frame request{};
  Frame reply{};
  request[0] = kCmdQueryStatus;
  if (!Transact(request, reply)) {
    // No answer says nothing about the slot: keep the one last known, so that a lost
    // reply does not lift the protection of USER-1..USER-4.
    m_currentPreset = previous;
    return false;
  }
  const int slot = reply[4];
  if (slot < 1 || slot > kMaxRecallSlot + 1) {
    if (previous != -1) NotifyState();
    return false;
  }
  m_currentPreset = slot - 1;
  if (m_currentPreset != previous) NotifyState();
  const int size = reply[5] | (reply[6] << 8);
  return size == static_cast<int>(kEffectBlockSize);
}

bool CEffectController::ReadBlock() {
  const Transfer transfer(*this);
  if (!IsConnected() || !QueryStatus()) return false;
  if (IsProtectedSlot(m_currentPreset) && !m_unlocked) return true;

  EffectBlock::Bytes buffer{};
  for (int chunk = 0; chunk < kChunks; ++chunk) {
    Frame request{};
    Frame reply{};
    request[0] = kCmdReadChunk;
    request[2] = static_cast<std::uint8_t>(chunk);
    if (!Transact(request, reply)) return false;
    if (reply[2] != chunk) return false;
    std::memcpy(buffer.data() + chunk * kChunkBytes, reply.data() + 4,
                static_cast<std::size_t>(ChunkLength(chunk)));
  }
  if (!IsValidImage(buffer)) return false;

  // After a reconnect to the same device preset the user's unconfirmed edits stay on
  // top of the box's block and are sent; any other read makes the mirror the box's.
  EffectBlock read(buffer);
  const bool keepEdits = m_keepUnconfirmedOnRead && !m_unconfirmed.empty() &&
                         m_currentPreset == m_unconfirmedPreset;
  if (keepEdits) {
    for (int index : m_unconfirmed) read.SetParamValue(index, m_block.ParamValue(index));
    m_keepUnconfirmedOnRead = false;
  } else {
    ForgetUnconfirmed();
  }
  const EffectBlock before = m_block;
  m_block = read;
  ++m_blockReads;
  m_blockReadDue = false;
  ClearAllBypassState();
  ForgetAllRememberedVolumes();
  RefreshAllCurves();
  NotifyChangedParams(before);
  NotifyBlockRead();
  if (keepEdits) (void)FlushNow();
  return true;
}

bool CEffectController::WriteBlock(const EffectBlock& block) {
  const Transfer transfer(*this);
  if (&block != &m_block) {
    const EffectBlock before = m_block;
    m_block = block;
    NotifyChangedParams(before);
  }
  if (!IsConnected()) return false;
  Frame request{};
  Frame reply{};
  for (int chunk = 0; chunk < kChunks; ++chunk) {
    request[0] = kCmdWriteChunk;
    request[1] = 0;
    request[2] = static_cast<std::uint8_t>(chunk);
    std::memcpy(request.data() + 4, m_block.bytes().data() + chunk * kChunkBytes,
                static_cast<std::size_t>(ChunkLength(chunk)));
    if (!Transact(request, reply)) return false;
  }
  ForgetUnconfirmed();  // the box holds the whole mirror now
  m_blockReadDue = false;
  return true;
}

bool CEffectController::LoadBlock(const EffectBlock& block) {
  if (&block != &m_block) {
    const EffectBlock before = m_block;
    m_block = block;
    ClearAllBypassState();
    ForgetAllRememberedVolumes();
    NotifyChangedParams(before);
  }
  return WriteBlock(m_block);
}

bool CEffectController::RecallDevicePreset(int slot) {
  const Transfer transfer(*this);
  if (!IsConnected() || slot < 0 || slot > kMaxRecallSlot) return false;
  Frame request{};
  Frame reply{};
  request[0] = kCmdRecall;
  request[4] = static_cast<std::uint8_t>(slot + 1);
  if (!Transact(request, reply, kRecallTimeoutMs)) return false;
  const bool changed = m_currentPreset != slot;
  m_currentPreset = slot;
  if (changed) NotifyState();
  ForgetUnconfirmed();  // the recalled preset replaces every edit
  return true;
}

bool CEffectController::SaveDevicePreset(int slot) {
  const Transfer transfer(*this);
  if (!IsConnected() || slot < 0 || slot >= kUserSlots) return false;
  // The box copies its current slot: a locked protected one must not leave it.
  if ((IsProtectedSlot(slot) || IsProtectedSlot(m_currentPreset)) && !m_unlocked) return false;
  if (!m_pending.empty() || !m_unconfirmed.empty()) {
    if (!FlushNow() || !m_unconfirmed.empty()) return false;
  }
  Frame request{};
  Frame reply{};
  request[0] = kCmdSave;
  request[4] = static_cast<std::uint8_t>(slot + 1);
  if (!Transact(request, reply)) return false;
  m_preselectedSlot = (slot + 1) % kUserSlots;
  return true;
}

// Password

CEffectController::PasswordRead CEffectController::ReadPasswordFromBox() {
  const Transfer transfer(*this);
  m_devicePassword.clear();
  Frame request{};
  Frame reply{};
  request[0] = kCmdPassword;
  request[4] = 0;
  if (!Transact(request, reply)) return PasswordRead::Unknown;
  if (reply[5] == 0) {
    m_unlocked = true;
    return PasswordRead::None;
  }
  if (reply[5] != kPasswordLength) return PasswordRead::Unknown;
  m_devicePassword.assign(reinterpret_cast<const char*>(reply.data() + 6), kPasswordLength);
  return PasswordRead::Present;
}

std::string CEffectController::ReadPassword() {
  const bool wasUnlocked = m_unlocked;
  ReadPasswordFromBox();
  if (m_unlocked != wasUnlocked) NotifyState();
  return m_devicePassword;
}

bool CEffectController::WritePassword(std::string_view text) {
  const Transfer transfer(*this);
  if (text.size() != static_cast<std::size_t>(kPasswordLength)) return false;
  if (Protocol() == nullptr) return false;
  Frame request{};
  Frame reply{};
  request[0] = kCmdPassword;
  request[4] = 1;
  request[5] = kPasswordLength;
  std::memcpy(request.data() + 6, text.data(), text.size());
  if (!Transact(request, reply)) return false;
  m_devicePassword.assign(text);
  if (!std::exchange(m_unlocked, true)) NotifyState();
  return true;
}

bool CEffectController::ClearPassword() {
  const Transfer transfer(*this);
  if (Protocol() == nullptr) return false;
  Frame request{};
  Frame reply{};
  request[0] = kCmdPassword;
  request[4] = 1;
  request[5] = 0;
  if (!Transact(request, reply)) return false;
  m_devicePassword.clear();
  if (!std::exchange(m_unlocked, true)) NotifyState();
  return true;
}

}  // namespace velmora
