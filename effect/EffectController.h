#pragma once
// CEffectController: the one owner of the effect mirror and of every command to the
// box. It keeps the EffectBlock mirror, sends edits in throttled 0x9C batches, reads
// and writes whole blocks and memory slots, handles the box password and applies each
// user edit to a channel and its linked partner, keeping the six drawn channel
// responses up to date.
//
// Everything runs on the user-interface thread; the controller has no lock of its own.
// The mirror, the pending changes and the unconfirmed state belong to that thread. Once
// the window asks for it (SendBeside), the edits' packets are sent and answered on the
// device manager's send thread while the window goes on; their outcomes come back to
// this thread (OnSendDone) and are applied there, in the order the packets went out.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/HidDevice/DeviceManager.h"
#include "effect/EffectBlock.h"
#include "effect/EffectObserver.h"
#include "effect/FilterResponse.h"
#include "effect/ParamTable.h"
#include "effect/TimerHost.h"

namespace velmora {

struct TuningValues;

/// Result of the connect handshake.
enum class ConnectResult : int {
  Connected = 0,      ///< handshake accepted
  NoDevice = 1,       ///< no box found
  OpenFailed = 2,     ///< opening the box failed
  NoAnswer = 3,       ///< the handshake got no valid reply
  Refused = 4,        ///< the box refused the identifiers
};

/// One channel's link: 1-based numbers of the channel whose settings were copied into
/// the pair (master) and of the other channel of the pair (partner); 0 = none.
struct LinkEntry {
  std::int8_t master = 0;
  std::int8_t partner = 0;
};

/// Pending changes by parameter index (ascending); the value is the latest one given.
/// Only the key is used when sending: a flush sends the mirror's value.
using PendingMap = std::map<int, std::uint16_t>;

class CEffectController final : public IEffectConnection {
 public:
  static constexpr int kChannels = 6;
  static constexpr int kBands = 31;
  static constexpr int kFlushTimerId = 1012;
  static constexpr unsigned kFlushIntervalMs = 200;
  static constexpr int kItemsPerBatch = 11;
  static constexpr int kChunkBytes = 59;
  static constexpr int kChunks = 21;
  static constexpr int kTries = 5;
  static constexpr int kTimeoutMs = 200;
  static constexpr int kRecallTimeoutMs = 800;
  static constexpr int kProtectedSlots = 4;   ///< USER-1..USER-4
  static constexpr int kUserSlots = 8;        ///< USER-1..USER-8
  static constexpr int kMaxRecallSlot = 10;

  CEffectController();
  ~CEffectController();
  CEffectController(const CEffectController&) = delete;
  CEffectController& operator=(const CEffectController&) = delete;

  // Set-up
  /// Hands over the device manager (not owned; may be null) and the tuning values
  /// (headroom scale, handshake identifiers), and registers with the manager as the
  /// connection's effect controller. The manager must not outlive the controller
  /// unless Init(nullptr, ...) detached it first.
  void Init(CDeviceManager* deviceManager, const TuningValues& values);
  /// The window that runs timer 1012 (not owned). The window sets null before it is
  /// destroyed. Without a timer window a change the throttle would hold is sent at once.
  void SetTimerHost(ITimerHost* host) { m_pTimerHost = host; }
  /// Tick source of the throttle (not owned; null: the process's steady clock).
  void SetClock(const IClock* clock);
  /// Connection state of a program that found no box or failed to connect.
  void LoadNotConnectedState();
  /// The installation's EQ gain limits (from the tuning values given to Init), which
  /// every block that goes to the box is checked against.
  [[nodiscard]] const GainLimits& EqGainLimits() const { return m_gainLimits; }
  /// The device manager given to Init (not owned; may be null).
  [[nodiscard]] CDeviceManager* DeviceManager() const { return m_pDeviceManager; }

  // Observers (not owned): told of every changed parameter (an edit, a block read,
  // written or loaded, a reset), reloaded response, changed band bypass, change of the
  // shown channel or of the links, and change of the connection, lock or slot. An
  // observer removes itself before it goes.
  void AddObserver(IEffectObserver* observer);
  void RemoveObserver(IEffectObserver* observer);

  // Mirror
  [[nodiscard]] const EffectBlock& Block() const { return m_block; }
  /// Current value of parameter index (byte zero-extended or word); 0 for a bad index.
  [[nodiscard]] std::uint16_t GetParam(int index) const;

  // Change batching
  /// The only write path to the box: stores value in the mirror and, when the box is
  /// connected and the current slot may be edited, queues the index and runs the
  /// throttle. An unchanged value does nothing at all. A bad index is ignored.
  void SetParam(int index, std::uint16_t value);
  /// Sends everything pending in 0x9C packets; the map is empty afterwards whatever
  /// happened. False when a packet was not answered (later packets are not sent): the
  /// indexes of that packet and of the later ones become unconfirmed. Unconfirmed
  /// indexes go out first, in index order, whenever a flush runs while edits reach the
  /// box; an index that is also pending goes once, with them.
  bool Flush();
  /// Kills the flush timer, records the flush time and flushes.
  bool FlushNow();
  /// Timer entry: id 1012 flushes like FlushNow; other ids are ignored.
  void OnTimer(int timerId);
  [[nodiscard]] const PendingMap& Pending() const { return m_pending; }

  // Sending beside the window
  /// on: from now on a flush outside a transfer composes its 0x9C packets here, from the
  /// mirror as it is at that moment, and hands them to the device manager's send thread
  /// (created when there is none) instead of waiting for the box: Flush and FlushNow then
  /// answer true at once, and what the box did not confirm becomes unconfirmed when the
  /// outcome comes back (OnSendDone). While a flush's packets are out, a later flush
  /// waits with a copy of the mirror and is composed as soon as they have been answered,
  /// exactly as it would have been composed after them; so the packets, their order and
  /// the unconfirmed state are those of the synchronous controller. Transfers (handshake,
  /// status, block read and write, recall, save, passwords) first wait until every
  /// flush handed over has been answered and then run to their end before they return,
  /// their transactions on the send thread too (waited for through SetTransferWait).
  /// Once the box has left a flush's packet unanswered during that wait, the flushes
  /// that waited behind it are not sent (their indexes stay unconfirmed and go first
  /// with the next flush): a box that does not answer would hold the transfer five tries
  /// of 200 ms for each of them.
  /// off: waits for what is out (SettleSending), then everything runs on this thread
  /// again. False when there is no device manager or its send thread cannot start.
  bool SendBeside(bool on);
  [[nodiscard]] bool SendsBeside() const { return m_sendBeside; }
  /// True while packets handed to the send thread are not answered yet, or a flush waits
  /// behind them.
  [[nodiscard]] bool SendingBeside() const { return m_inFlight.has_value() || !m_waitingFlushes.empty(); }
  /// The send thread has outcomes (DeviceConnectionMessage kSendDone): applies them to
  /// the unconfirmed state, sends the flush that waited behind them and tells the send
  /// listener. Nothing happens when there is nothing to take.
  void OnSendDone();
  /// Waits until every flush handed over or waiting has been answered or given up,
  /// applying the outcomes (the flush-and-wait of tests). It blocks: no event of the
  /// window runs meanwhile (a transfer's own settling waits through SetTransferWait).
  /// Returns at once when nothing is out.
  void SettleSending();
  /// For a window that closes: sends what is pending and waits through SetTransferWait
  /// (the window paints meanwhile) until every flush handed over has been answered.
  /// Once the box has left a packet unanswered, the flushes that waited behind it are
  /// not sent (their indexes stay unconfirmed): a box that does not answer would hold
  /// the window five tries of 200 ms for each. Answers the number of parameters the box
  /// has not confirmed at the end.
  std::size_t FinishSending();
  /// Called on this thread after outcomes of the send thread were applied (the window
  /// shows the unconfirmed state); empty: none.
  void SetSendListener(std::function<void()> listener) { m_sendListener = std::move(listener); }
  /// How this thread waits for a transfer's transactions on the send thread and for the
  /// flushes a transfer waits for (the window keeps painting meanwhile and holds input
  /// back); empty: it blocks. The wait must not return before its test answers true.
  void SetTransferWait(CHidSendThread::WaitFunction wait) { m_transferWait = std::move(wait); }
  /// Told true when the first transfer scope begins (before it waits for the flushes
  /// out) and false when the last one has ended (after the flush the throttle asked for
  /// meanwhile was handed over); empty: nobody. The window shows its sending indicator
  /// and handles what it held back during the transfer.
  void SetTransferListener(std::function<void(bool running)> listener) { m_transferListener = std::move(listener); }
  /// True while a transfer runs (its waits may dispatch window events: a flush the
  /// timer asks for meanwhile waits for its end).
  [[nodiscard]] bool InTransfer() const { return m_transferDepth > 0; }

  /// A transfer: while one exists, the controller's transactions run one after the
  /// other and are waited for, and no flush of the throttle comes between them. The
  /// first one waits until every flush handed to the send thread has been answered.
  class Transfer {
   public:
    explicit Transfer(CEffectController& controller);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

   private:
    CEffectController& m_controller;
  };
  /// One transaction (5 tries of 200 ms) with the box inside a transfer, for readers of
  /// the box outside the controller (BoxReadback). False without a connection or when it
  /// was not answered; reply then holds nothing to use.
  bool Exchange(Frame& request, Frame& reply);
  /// Parameter indexes whose value in the mirror the box has not confirmed: a 0x9C
  /// packet carrying them went unanswered, or the connection ended while they were
  /// pending. 0 normally. Cleared by a flush that delivers them, by a whole-block write
  /// or read (the mirror and the box agree again) and by a preset recall. Across a
  /// reconnect the mirror keeps their values: the block read after the handshake takes
  /// the box's block except at these indexes and sends them, as long as the box is in
  /// the device preset they were made in (otherwise they are dropped with the rest of
  /// the mirror). Until that read succeeds they are not sent.
  [[nodiscard]] std::size_t UnconfirmedCount() const { return m_unconfirmed.size(); }
  /// The unconfirmed parameter indexes themselves (ascending).
  [[nodiscard]] const std::set<int>& Unconfirmed() const { return m_unconfirmed; }
  /// How many whole blocks were read from the box into the mirror so far; the edit
  /// journal starts anew when it changes.
  [[nodiscard]] std::uint32_t BlockReads() const { return m_blockReads; }

  // Connection and device commands
  /// Handshake 0x90 with the identifiers id1/id2, opening the first box found when
  /// none is open (the block is not read: callers follow Connected with ReadBlock).
  /// On success pending changes and links are discarded and the password is read:
  /// unlocked only when the box says it has none (an unanswered query stays locked).
  ConnectResult Connect();
  /// 0x94: refreshes the current device preset; true when the box reports a slot and
  /// the block size 1206.
  bool QueryStatus();
  /// Reads the whole block (0x94 + 21 x 0x96) into the mirror. A protected slot that
  /// is locked answers true and leaves the mirror as it is. Any failure leaves the
  /// mirror untouched.
  bool ReadBlock();
  /// Copies block into the mirror (when it is not the mirror) and writes it to the box
  /// in 21 x 0x98. False when not connected or a chunk was not answered.
  bool WriteBlock(const EffectBlock& block);
  /// Takes block as the new mirror (forgetting bypass and headroom state) and writes
  /// it. The observers are told which parameters changed; callers rebuild the curves.
  bool LoadBlock(const EffectBlock& block);
  /// 0x92 with 800 ms per attempt; slot 0..10. Sets the current device preset.
  bool RecallDevicePreset(int slot);
  /// 0x9E; slot 0..7, and USER-1..USER-4 only while unlocked; while locked on one of
  /// USER-1..USER-4 nothing is saved (the box would copy it out). What is pending or
  /// unconfirmed is sent first, so that the slot stores what the window shows; when
  /// that fails nothing is saved. On success the preselected slot becomes the next one
  /// (after USER-8, USER-1).
  bool SaveDevicePreset(int slot);
  /// 0xA8 read. Stores and answers the box's password, or "" when the box has none or
  /// did not say. Sets unlocked when the box reports that it has none.
  std::string ReadPassword();
  /// 0xA8 write of exactly six characters. On success: unlocked, password stored.
  bool WritePassword(std::string_view text);
  /// 0xA8 clear. On success: unlocked, password forgotten.
  bool ClearPassword();
  /// Clears the connected flag (the box stays open); always true.
  bool Disconnect();

  [[nodiscard]] bool IsConnected() const;
  [[nodiscard]] bool CanEditCurrentPreset() const;
  [[nodiscard]] bool IsUnlocked() const { return m_unlocked; }
  /// Set by a successful administrator sign-in (see AdminSignIn.h).
  void SetUnlocked(bool unlocked);
  /// The password last read from or written to the box; "" when it has none. This is
  /// a secret: never log or show it.
  [[nodiscard]] const std::string& DevicePassword() const { return m_devicePassword; }
  /// Slot index 0..10 last reported or recalled; -1 when none is known.
  [[nodiscard]] int CurrentDevicePreset() const { return m_currentPreset; }
  /// True for the slots USER-1..USER-4.
  [[nodiscard]] static bool IsProtectedSlot(int slot) { return slot >= 0 && slot < kProtectedSlots; }
  [[nodiscard]] int PreselectedSlot() const { return m_preselectedSlot; }
  void SetPreselectedSlot(int slot) { m_preselectedSlot = slot; }

  // IEffectConnection: how the device manager hands a new connection over. While
  // Connect itself opens the box, ReadDeviceBlock reads nothing (Connect's caller
  // reads).
  int ConnectHandshake() override;
  bool ReadDeviceBlock() override;
  void ConnectionLost() override;

  // Channel editing (block channels 0..5, bands 0..30)
  // "With partner": when c is linked, the partner's same parameter is set first with
  // the same value, then c's. A channel or band outside the range changes nothing.

  /// EQ band values, with partner. The drawn band is reloaded by RefreshBandCurve.
  void SetEqFreq(int c, int k, std::uint16_t hz);
  void SetEqQ(int c, int k, std::uint16_t q100);
  void SetEqGain(int c, int k, std::int16_t gain);
  /// Dynamics, with partner.
  void SetThreshold(int c, std::int16_t value);
  void SetAttack(int c, std::uint16_t value);
  void SetRelease(int c, int index);
  /// Crossover corner, type (0..2) or slope (0..8) with partner; a type or slope edit
  /// writes c's combined byte to both. Both channels' crossover sections are redrawn.
  void SetHpfFreq(int c, std::uint16_t hz);
  void SetLpfFreq(int c, std::uint16_t hz);
  void SetHpfType(int c, int type);
  void SetLpfType(int c, int type);
  void SetHpfSlope(int c, int slope);
  void SetLpfSlope(int c, int slope);
  /// Sets c's volume to v (0..66); a linked partner moves by the same amount first.
  void SetChannelVolume(int c, int v);
  void SetMainVolume(int v);
  /// Delay in milliseconds (0..20), stored in samples at 48 kHz; no partner.
  void SetDelayMs(int c, double ms);
  /// Bits of MuteCtrl / PhaseCtrl, no partner; SetMuteAll sets or clears all six.
  void SetMute(int c, bool on);
  void SetMuteAll(bool on);
  void SetPhase(int c, bool on);
  /// NoiseGate 0..20.
  void SetNoiseGate(int v);
  /// On: sends what is pending, sets the PassCtrl bits of c and its partner and
  /// flattens their bands in the mirror only, saving each gain. Off: restores the
  /// saved gains on the box, then clears the bits. False when a flush failed.
  bool SetEqBypass(int c, bool on);
  /// Ends the bypass of c and its partner with the values the mirror shows: the saved
  /// gains are forgotten and the flattened bands are sent as 0 before the bits clear.
  /// The main window calls it after every band edit.
  bool CancelEqBypass(int c);
  /// Asks the box to reset c's (and its partner's) crossovers and EQ and resets the
  /// mirror to match. Returns false when the request did not reach the box.
  bool ResetChannel(int c);
  /// Links pair 0 (2,3), 1 (4,5) or 2 (0,1), copying from channel master - 1; master 0
  /// unlinks. False for a pair or master that does not exist.
  bool LinkChannels(int pair, int master);
  /// Clears every link.
  void ClearLinks();
  struct HeadroomAnswer {
    bool changed = false;
    int volume = 0;
  };
  /// Automatic headroom compensation for c after an EQ gain edit: the volume c should
  /// have (changed = it differs from the current one). Remembers the volume before
  /// the first lowering. Always (false, current) while the tuning scale is 0.
  [[nodiscard]] HeadroomAnswer HeadroomVolume(int c);
  /// Forgets c's remembered volume and its partner's (the user set a volume).
  void ForgetRememberedVolume(int c);
  /// Reloads the drawn bands and crossovers of c (of every channel) from the mirror.
  void RefreshCurves(int c);
  void RefreshAllCurves();
  /// Reloads band k of c's and its partner's drawn response.
  void RefreshBandCurve(int k, int c);
  /// Shows or hides channel c's curve in the graph (a window setting, never sent).
  void SetCurveVisible(int c, bool visible);
  /// Stores saved gain and flag of band k for c and its partner (OnBypassChanged);
  /// queues nothing.
  void SetBandBypass(int c, int k, int savedGain, int flag);
  /// No highlighted section on c's and its partner's drawn response.
  void ClearSelectedSections(int c);

  // Channel state
  /// Link entry of c; an empty entry for a channel outside 0..5.
  [[nodiscard]] LinkEntry Link(int c) const {
    return c >= 0 && c < kChannels ? m_links[static_cast<std::size_t>(c)] : LinkEntry{};
  }
  /// The partner's block channel, or -1 when c is not linked.
  [[nodiscard]] int Partner(int c) const;
  [[nodiscard]] bool BandBypassed(int c, int k) const;
  [[nodiscard]] int SavedGain(int c, int k) const;
  [[nodiscard]] int RememberedVolume(int c) const;
  /// The six drawn responses, contiguous in channel order.
  [[nodiscard]] ChannelResponse* Responses() { return m_responses.data(); }
  [[nodiscard]] const ChannelResponse& Response(int c) const { return m_responses[Clamp(c)]; }

  /// The channel the main window's panels show: reads as its index (2 = "CH1" at
  /// start); assigning another channel tells the observers (OnSelectionChanged).
  class SelectedChannel {
   public:
    explicit SelectedChannel(CEffectController& owner) : m_owner(owner) {}
    SelectedChannel(const SelectedChannel&) = delete;
    SelectedChannel& operator=(const SelectedChannel&) = delete;
    SelectedChannel& operator=(int c);
    operator int() const { return m_value; }

   private:
    CEffectController& m_owner;
    int m_value = 2;
  };
  SelectedChannel currentChannel{*this};

 private:
  static int Clamp(int c) { return c < 0 ? 0 : (c >= kChannels ? kChannels - 1 : c); }

  /// What the box said about its password.
  enum class PasswordRead { None, Present, Unknown };
  PasswordRead ReadPasswordFromBox();
  ConnectResult Handshake();
  /// Connect without telling the observers.
  ConnectResult OpenAndHandshake();

  [[nodiscard]] CProtocol* Protocol() const;
  /// Serial of the current connection; 0 without one.
  [[nodiscard]] int ConnectionSerial() const;
  /// The send thread while sending beside; null otherwise.
  [[nodiscard]] CHidSendThread* Sender() const;
  /// One transaction with the open protocol (5 tries); false without one.
  bool Transact(Frame& request, Frame& reply, int timeoutMs = kTimeoutMs);
  /// The order in which a flush sends its items: the unconfirmed ones first when resend,
  /// then the pending ones (pendingKeys, ascending) that are not among them.
  void FlushOrder(const std::vector<int>& pendingKeys, bool resend, std::vector<int>& order) const;
  /// The flush on this thread: every packet waited for.
  bool FlushHere();
  /// The flush beside the window: handed to the send thread, or waiting behind the one
  /// that is out.
  bool FlushBeside();
  /// Composes and posts a flush of pendingKeys (and what is unconfirmed) with the values
  /// of values.
  bool StartFlush(const std::vector<int>& pendingKeys, const EffectBlock& values);
  /// Applies one outcome of the send thread; true when it was the flush that was out.
  bool ApplySendOutcome(const SendOutcome& outcome);
  /// Starts the flushes that waited, until one is out or none is left.
  void StartWaitingFlushes();
  void TakeSendOutcomes();
  /// SettleSending's loop; pump: wait through m_transferWait.
  void Settle(bool pump);
  void BeginTransfer();
  void EndTransfer();
  [[nodiscard]] std::uint32_t Now() const { return m_pClock->TickCount(); }
  void RestartFlushTimer();
  /// Queues index with the mirror's value although the mirror did not change (the box
  /// holds something else); sent by the next flush.
  void QueueUnchanged(int index);
  void KillFlushTimer();
  [[nodiscard]] bool EditsReachBox() const;
  /// Adds indexes to the unconfirmed ones (noting the device preset when there were
  /// none).
  template <typename Iterator>
  void KeepUnconfirmed(Iterator first, Iterator last);
  /// What is pending when the connection ends or is made again was never sent: it
  /// becomes unconfirmed and the map empty.
  void KeepPendingAsUnconfirmed();
  void ForgetUnconfirmed();

  /// c and, when linked, its partner (partner first).
  struct ChannelSet {
    int count = 0;
    std::array<int, 2> channels{};
  };
  [[nodiscard]] ChannelSet WithPartner(int c) const;
  /// Partner's parameter first, then c's, with the same value.
  void SetWithPartner(int c, int (*indexOf)(int), std::uint16_t value);
  void SetBandWithPartner(int c, int k, int (*indexOf)(int, int), std::uint16_t value);
  void SetCrossoverByte(int c, bool highPass, std::uint8_t byte);
  void RefreshCrossovers(int c);
  void ClearBypassState(int c);
  void ClearAllBypassState();
  void ForgetAllRememberedVolumes();
  void InitResponses();
  void NotifyParam(int index);
  /// OnParamChanged for every parameter whose value differs from before.
  void NotifyChangedParams(const EffectBlock& before);
  void NotifyResponse(int c);
  void NotifyBypass(int c);
  void NotifySelection();
  void NotifyState();
  void NotifyBlockRead();

  EffectBlock m_block;
  PendingMap m_pending;
  std::set<int> m_unconfirmed;
  int m_unconfirmedPreset = -1;          // device preset the unconfirmed edits belong to
  bool m_keepUnconfirmedOnRead = false;  // set by a handshake, used by the next block read
  bool m_blockReadDue = false;           // a handshake succeeded and no block was read since
  std::vector<int> m_sendOrder;          // Flush's item order, kept to reuse its storage

  // Sending beside the window (see SendBeside).
  struct FlushOut {  // the flush whose packets the send thread has
    std::uint64_t ticket = 0;
    std::vector<int> order;                // its items in send order
    std::vector<std::size_t> packetStarts; // the position in order of each packet's first item
    bool resend = false;                   // the unconfirmed items led it
  };
  struct WaitingFlush {  // a flush asked for while another one was out
    std::vector<int> pending;  // its pending indexes, ascending
    EffectBlock values;        // the mirror when it was asked for
    int serial = 0;            // the connection it was asked for on
  };
  bool m_sendBeside = false;
  std::optional<FlushOut> m_inFlight;
  std::deque<WaitingFlush> m_waitingFlushes;
  std::function<void()> m_sendListener;
  CHidSendThread::WaitFunction m_transferWait;
  std::function<void(bool)> m_transferListener;
  // A transfer or the closing window waits for what is out: no flush that waited is sent
  // behind one the box did not take.
  bool m_giveUpBehindUnanswered = false;
  int m_transferDepth = 0;
  bool m_timerInTransfer = false;  // the flush timer fired during a transfer
  std::uint32_t m_blockReads = 0;

  CDeviceManager* m_pDeviceManager = nullptr;
  ITimerHost* m_pTimerHost = nullptr;
  CSteadyClock m_steadyClock;
  const IClock* m_pClock = &m_steadyClock;
  std::uint32_t m_lastFlush = 0;

  double m_headroomScale = 0.0;
  GainLimits m_gainLimits;
  std::uint32_t m_id1 = 0;
  std::uint32_t m_id2 = 0;

  bool m_connected = false;
  bool m_unlocked = true;
  int m_currentPreset = -1;
  std::string m_devicePassword;
  int m_preselectedSlot = 0;
  // Set while Connect has the device manager open the box, which then runs the
  // handshake through IEffectConnection.
  bool m_openingThroughManager = false;
  ConnectResult m_managerHandshake = ConnectResult::NoAnswer;

  std::array<LinkEntry, kChannels> m_links{};
  std::array<std::array<int, kBands>, kChannels> m_bypassFlag{};
  std::array<std::array<int, kBands>, kChannels> m_bypassGain{};
  std::array<int, kChannels> m_rememberedVolume{};
  std::array<ChannelResponse, kChannels> m_responses{};
  std::vector<IEffectObserver*> m_observers;
};

}  // namespace velmora
