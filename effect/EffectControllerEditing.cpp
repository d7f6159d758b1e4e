// CEffectController's channel editing operations: one user action applied to a channel
// and its linked partner, the equaliser bypass, channel reset, linking, headroom
// compensation and the drawn channel responses.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "effect/Channels.h"
#include "effect/Conversions.h"
#include "effect/EffectController.h"
#include "effect/ParamTable.h"

namespace velmora {

namespace pi = param_index;

namespace {

// Bits 0 to 5, one per channel, as SetMute numbers them with 1u << c.
constexpr std::uint8_t kAllChannelBits = 0x3F;

bool ValidBand(int k) { return k >= 0 && k < CEffectController::kBands; }

// Keeps the two's complement bits of a signed gain, so a saved -600 becomes 64936 and reads back
// as -600 through SignedWord.
std::uint16_t Word(int value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

}  // namespace

// Channel state

int CEffectController::Partner(int c) const {
  // Link entries count channels from 1 and use 0 for no partner, while callers count from 0. A
  // stored 4 gives channel 3; a stored 0 gives -1, the answer for an unlinked or invalid channel.
  if (!IsValidChannel(c)) return -1;
  const int partner = m_links[static_cast<std::size_t>(c)].partner;
  return IsValidChannel(partner - 1) ? partner - 1 : -1;
}

// Gives the channels one edit applies to: the partner first if there is one, then c itself. An
// invalid c gives an empty set, which is why the loops over it need no channel check of their own.
CEffectController::ChannelSet CEffectController::WithPartner(int c) const {
  ChannelSet set;
  if (!IsValidChannel(c)) return set;
  const int partner = Partner(c);
  if (partner >= 0) set.channels[static_cast<std::size_t>(set.count++)] = partner;
  set.channels[static_cast<std::size_t>(set.count++)] = c;
  return set;
}

bool CEffectController::BandBypassed(int c, int k) const {
  if (!IsValidChannel(c) || !ValidBand(k)) return false;
  return m_bypassFlag[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] != 0;
}

// A result of 0 can mean a bad index or nothing saved; BandBypassed tells whether the band is
// really switched off.
int CEffectController::SavedGain(int c, int k) const {
  if (!IsValidChannel(c) || !ValidBand(k)) return 0;
  return m_bypassGain[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
}

// -1 means that no volume is remembered, or that c is invalid.
int CEffectController::RememberedVolume(int c) const {
  return IsValidChannel(c) ? m_rememberedVolume[static_cast<std::size_t>(c)] : -1;
}

void CEffectController::ClearLinks() {
  // Looked up before the fill wipes the entries, so the selection is only notified when a link
  // really existed.
  const bool linked = std::any_of(m_links.begin(), m_links.end(),
                                  [](const LinkEntry& link) { return link.master != 0 || link.partner != 0; });
  m_links.fill(LinkEntry{});
  if (linked) NotifySelection();
}

// Drops the flags and saved gains of c alone, without its partner and without writing any gain
// back. A caller that wants the gains restored must do that first, as SetEqBypass does.
void CEffectController::ClearBypassState(int c) {
  if (!IsValidChannel(c)) return;
  auto& flags = m_bypassFlag[static_cast<std::size_t>(c)];
  auto& gains = m_bypassGain[static_cast<std::size_t>(c)];
  const bool any = std::any_of(flags.begin(), flags.end(), [](int f) { return f != 0; }) ||
                   std::any_of(gains.begin(), gains.end(), [](int g) { return g != 0; });
  flags.fill(0);
  gains.fill(0);
  if (any) NotifyBypass(c);
}

void CEffectController::ClearAllBypassState() {
  for (int c = 0; c < kChannels; ++c) ClearBypassState(c);
}

void CEffectController::ForgetAllRememberedVolumes() { m_rememberedVolume.fill(-1); }

// Covers the partner too. Afterwards HeadroomVolume starts again from the channel's current
// volume.
void CEffectController::ForgetRememberedVolume(int c) {
  const ChannelSet set = WithPartner(c);
  for (int i = 0; i < set.count; ++i)
    m_rememberedVolume[static_cast<std::size_t>(set.channels[static_cast<std::size_t>(i)])] = -1;
}

// Writes with partner

void CEffectController::SetWithPartner(int c, int (*indexOf)(int), std::uint16_t value) {
  // indexOf turns a channel into its parameter index, so one loop serves every per-channel
  // parameter. Both channels receive the same raw value, and an invalid c writes nothing.
  const ChannelSet set = WithPartner(c);
  for (int i = 0; i < set.count; ++i)
    SetParam(indexOf(set.channels[static_cast<std::size_t>(i)]), value);
}

void CEffectController::SetBandWithPartner(int c, int k, int (*indexOf)(int, int),
                                           std::uint16_t value) {
  if (!ValidBand(k)) return;
  const ChannelSet set = WithPartner(c);
  for (int i = 0; i < set.count; ++i)
    SetParam(indexOf(set.channels[static_cast<std::size_t>(i)], k), value);
}

void CEffectController::SetEqFreq(int c, int k, std::uint16_t hz) {
  SetBandWithPartner(c, k, pi::EqFreq, hz);
}

void CEffectController::SetEqQ(int c, int k, std::uint16_t q100) {
  SetBandWithPartner(c, k, pi::EqQ, q100);
}

void CEffectController::SetEqGain(int c, int k, std::int16_t gain) {
  // The cast keeps the sign bits, so a negative gain survives the trip through the unsigned
  // parameter value.
  SetBandWithPartner(c, k, pi::EqGain, static_cast<std::uint16_t>(gain));
}

void CEffectController::SetThreshold(int c, std::int16_t value) {
  SetWithPartner(c, pi::Threshold, static_cast<std::uint16_t>(value));
}

void CEffectController::SetAttack(int c, std::uint16_t value) {
  SetWithPartner(c, pi::Attack, value);
}

void CEffectController::SetRelease(int c, int index) {
  // Only the low byte is kept, so an index of 256 would be written as 0.
  SetWithPartner(c, pi::Release, static_cast<std::uint16_t>(index & 0xFF));
}

// Rebuilds both crossover sections of c from m_block and notifies once. It reads the block rather
// than taking values, so it has to run after the writes it should show, and a linked partner needs
// a call of its own.
void CEffectController::RefreshCrossovers(int c) {
  if (!IsValidChannel(c)) return;
  ChannelResponse& record = m_responses[static_cast<std::size_t>(c)];
  UpdateHighPass(record, HighPassArgs(m_block, c));
  UpdateLowPass(record, LowPassArgs(m_block, c));
  NotifyResponse(c);
}

void CEffectController::SetHpfFreq(int c, std::uint16_t hz) {
  SetWithPartner(c, pi::HighPassFreq, hz);
  // Both channels are written before either curve is redrawn.
  const ChannelSet set = WithPartner(c);
  for (int i = 0; i < set.count; ++i) RefreshCrossovers(set.channels[static_cast<std::size_t>(i)]);
}

void CEffectController::SetLpfFreq(int c, std::uint16_t hz) {
  SetWithPartner(c, pi::LowPassFreq, hz);
  const ChannelSet set = WithPartner(c);
  for (int i = 0; i < set.count; ++i) RefreshCrossovers(set.channels[static_cast<std::size_t>(i)]);
}

// The channel's own combined byte goes to the partner too, so both end with the same
// type and slope.
void CEffectController::SetCrossoverByte(int c, bool highPass, std::uint8_t byte) {
  SetWithPartner(c, highPass ? pi::HighPassType : pi::LowPassType, byte);
  const ChannelSet set = WithPartner(c);
  for (int i = 0; i < set.count; ++i) RefreshCrossovers(set.channels[static_cast<std::size_t>(i)]);
}

void CEffectController::SetHpfType(int c, int type) {
  // Checked here because c is used to work out a block offset before SetCrossoverByte is reached.
  if (!IsValidChannel(c)) return;
  // Type and slope share one byte, so the current byte is read and only the type part is replaced.
  const std::uint8_t current = m_block.Byte(block_offset::HighPassType(c));
  SetCrossoverByte(c, true, WithCrossoverType(current, type));
}

void CEffectController::SetLpfType(int c, int type) {
  if (!IsValidChannel(c)) return;
  const std::uint8_t current = m_block.Byte(block_offset::LowPassType(c));
  SetCrossoverByte(c, false, WithCrossoverType(current, type));
}

void CEffectController::SetHpfSlope(int c, int slope) {
  if (!IsValidChannel(c)) return;
  const std::uint8_t current = m_block.Byte(block_offset::HighPassType(c));
  // The counterpart of SetHpfType: the slope is replaced and the type already in the byte stays.
  SetCrossoverByte(c, true, WithCrossoverSlope(current, slope));
}

void CEffectController::SetLpfSlope(int c, int slope) {
  if (!IsValidChannel(c)) return;
  const std::uint8_t current = m_block.Byte(block_offset::LowPassType(c));
  SetCrossoverByte(c, false, WithCrossoverSlope(current, slope));
}

// Moves a linked partner by the same number of steps instead of giving it the same volume, so the
// balance of the pair is kept. With c at 40 and the partner at 50, setting c to 45 puts the
// partner at 55.
void CEffectController::SetChannelVolume(int c, int v) {
  if (!IsValidChannel(c)) return;
  v = std::clamp(v, 0, kVolumeMax);
  const int partner = Partner(c);
  if (partner >= 0) {
    // Needs c's old volume, so the partner is written before c. At the ends of the range the
    // difference shrinks: c going from 40 to 20 with the partner at 10 gives -10, which is clamped
    // to 0.
    const int moved = m_block.Byte(block_offset::Volume(partner)) + v -
                      m_block.Byte(block_offset::Volume(c));
    SetParam(pi::Volume(partner), static_cast<std::uint16_t>(std::clamp(moved, 0, kVolumeMax)));
  }
  SetParam(pi::Volume(c), static_cast<std::uint16_t>(v));
}

void CEffectController::SetMainVolume(int v) {
  SetParam(pi::kMainVol, static_cast<std::uint16_t>(std::clamp(v, 0, kVolumeMax)));
}

void CEffectController::SetDelayMs(int c, double ms) {
  if (!IsValidChannel(c)) return;
  // The one ms-to-samples conversion, so a typed delay and a dragged one agree.
  SetParam(pi::Delay(c), DelaySamplesFromMs(ms));
}

// Changes one channel's bit and leaves the others, without touching a linked partner. For c = 2
// the bit is 4, so unmuting turns 5 into 1.
void CEffectController::SetMute(int c, bool on) {
  if (!IsValidChannel(c)) return;
  const auto bit = static_cast<std::uint8_t>(1u << c);
  const std::uint8_t current = m_block.Byte(block_offset::kMuteCtrl);
  SetParam(pi::kMuteCtrl, static_cast<std::uint8_t>((current & ~bit) | (on ? bit : 0)));
}

// Replaces the whole byte, so mutes set on single channels are not kept and do not come back when
// this is switched off.
void CEffectController::SetMuteAll(bool on) {
  SetParam(pi::kMuteCtrl, on ? kAllChannelBits : 0);
}

// Works like SetMute on the phase byte; a linked partner keeps its own phase.
void CEffectController::SetPhase(int c, bool on) {
  if (!IsValidChannel(c)) return;
  const auto bit = static_cast<std::uint8_t>(1u << c);
  const std::uint8_t current = m_block.Byte(block_offset::kPhaseCtrl);
  SetParam(pi::kPhaseCtrl, static_cast<std::uint8_t>((current & ~bit) | (on ? bit : 0)));
}

void CEffectController::SetNoiseGate(int v) {
  SetParam(pi::kNoiseGate, static_cast<std::uint16_t>(std::clamp(v, 0, kNoiseGateMax)));
}

// Equaliser bypass

bool CEffectController::SetEqBypass(int c, bool on) {
  const ChannelSet set = WithPartner(c);
  if (set.count == 0) return false;
  // Worked out once for the whole set, so the bypass bits of both channels change in a single
  // write.
  std::uint8_t pass = m_block.Byte(block_offset::kPassCtrl);
  for (int i = 0; i < set.count; ++i) {
    const auto bit = static_cast<std::uint8_t>(1u << set.channels[static_cast<std::size_t>(i)]);
    pass = static_cast<std::uint8_t>(on ? (pass | bit) : (pass & ~bit));
  }

  bool ok = true;
  if (on) {
    // Pending edits go out before the bypass bits do. FlushNow stands left of && so that it runs
    // even after an earlier failure.
    ok = FlushNow() && ok;
    SetParam(pi::kPassCtrl, pass);
    ok = FlushNow() && ok;
    for (int i = 0; i < set.count; ++i) {
      const auto ch = static_cast<std::size_t>(set.channels[static_cast<std::size_t>(i)]);
      for (int k = 0; k < kBands; ++k) {
        const auto band = static_cast<std::size_t>(k);
        const int offset = block_offset::EqGain(static_cast<int>(ch), k);
        const std::int16_t gain = m_block.SignedWord(offset);
        // A band already switched off keeps the gain it saved then; its mirror gain is
        // 0 and saving that would lose the band's real gain.
        if (m_bypassFlag[ch][band] != 0) continue;
        if (gain != 0) {
          m_bypassGain[ch][band] = gain;
          m_bypassFlag[ch][band] = 1;
          // Written straight to the mirror instead of through SetParam, since only the shown gain
          // becomes 0 and the box keeps the real one. Gains of 300, 0 and -150 leave flags 1, 0
          // and 1, with all three shown as 0.
          m_block.SetWord(offset, 0);
          NotifyParam(pi::EqGain(static_cast<int>(ch), k));
        } else {
          m_bypassGain[ch][band] = 0;
          m_bypassFlag[ch][band] = 0;
        }
      }
      NotifyBypass(static_cast<int>(ch));
    }
  } else {
    // Held back by this flush's time stamp, the restored gains go out together in the
    // flush below, whose answer this call reports.
    ok = FlushNow() && ok;
    for (int i = 0; i < set.count; ++i) {
      const int ch = set.channels[static_cast<std::size_t>(i)];
      for (int k = 0; k < kBands; ++k) {
        const auto cs = static_cast<std::size_t>(ch);
        const auto band = static_cast<std::size_t>(k);
        // Only flagged bands are written. A band that was 0 when the bypass began has no flag and
        // keeps what the mirror holds now.
        if (m_bypassFlag[cs][band] != 0) SetParam(pi::EqGain(ch, k), Word(m_bypassGain[cs][band]));
      }
      // Has to follow the loop above, which still reads the saved gains.
      ClearBypassState(ch);
    }
    ok = FlushNow() && ok;
    // The bypass bits are cleared only after the gains have been flushed, in a flush of their own.
    SetParam(pi::kPassCtrl, pass);
    ok = FlushNow() && ok;
  }
  for (int i = 0; i < set.count; ++i) RefreshCurves(set.channels[static_cast<std::size_t>(i)]);
  return ok;
}

// Ends a bypass by keeping the gains the mirror shows, where SetEqBypass(c, false) on its own
// would bring the saved ones back. Returns true when there was nothing to end.
bool CEffectController::CancelEqBypass(int c) {
  const ChannelSet set = WithPartner(c);
  // The window calls this after every band edit. With nothing bypassed there is
  // nothing to end, and the flushes below would send every change of a drag at once
  // instead of in the throttle's batches.
  bool bypassed = false;
  const std::uint8_t pass = m_block.Byte(block_offset::kPassCtrl);
  for (int i = 0; i < set.count; ++i) {
    const auto ch = static_cast<std::size_t>(set.channels[static_cast<std::size_t>(i)]);
    // The pass bit is tested as well as the flags, because bypassing a channel whose gains are all
    // 0 sets the bit but flags no band.
    bypassed = bypassed || ((pass >> ch) & 1u) != 0;
    for (int k = 0; k < kBands; ++k) bypassed = bypassed || m_bypassFlag[ch][static_cast<std::size_t>(k)] != 0;
  }
  if (!bypassed) return true;
  for (int i = 0; i < set.count; ++i) {
    const int ch = set.channels[static_cast<std::size_t>(i)];
    // A band flattened by the bypass is 0 only in the mirror; the box still holds its
    // old gain. The bypass ends with what the mirror shows, so the box gets the 0 too
    // (before the bypass bits are cleared below).
    for (int k = 0; k < kBands; ++k)
      if (m_bypassFlag[static_cast<std::size_t>(ch)][static_cast<std::size_t>(k)] != 0)
        QueueUnchanged(pi::EqGain(ch, k));
    // With the flags gone, SetEqBypass below finds no gain to restore and only flushes and clears
    // the pass bits. Left in place, they would make it overwrite the edited gains with the saved
    // ones.
    ClearBypassState(ch);
  }
  return SetEqBypass(c, false);
}

// Stores the bypass record of one band for c and its partner alike. The band's gain and the pass
// bits are not touched, so the caller has to keep them in step.
void CEffectController::SetBandBypass(int c, int k, int savedGain, int flag) {
  if (!ValidBand(k)) return;
  const ChannelSet set = WithPartner(c);
  for (int i = 0; i < set.count; ++i) {
    const auto ch = static_cast<std::size_t>(set.channels[static_cast<std::size_t>(i)]);
    m_bypassGain[ch][static_cast<std::size_t>(k)] = savedGain;
    m_bypassFlag[ch][static_cast<std::size_t>(k)] = flag;
    NotifyBypass(static_cast<int>(ch));
  }
}

// Reset and link

bool CEffectController::ResetChannel(int c) {
  const ChannelSet set = WithPartner(c);
  if (set.count == 0) return false;
  std::uint8_t bits = 0;
  for (int i = 0; i < set.count; ++i)
    bits = static_cast<std::uint8_t>(bits | (1u << set.channels[static_cast<std::size_t>(i)]));

  // Changes still waiting for the throttle go out before the reset request: sent in the
  // same packet they would follow it and undo part of the reset on the box.
  bool ok = FlushNow();
  // Cleared before the request so that bits left in the mirror cannot equal the new ones, and
  // again after the flush so that the request does not linger there.
  m_block.SetByte(block_offset::kResetCtrl, 0);
  SetParam(pi::kResetCtrl, bits);
  ok = FlushNow() && ok;
  m_block.SetByte(block_offset::kResetCtrl, 0);

  namespace off = block_offset;
  // Taken after the reset byte is cleared, so the comparison at the end covers just the defaults
  // copied in below.
  const EffectBlock before = m_block;
  for (int i = 0; i < set.count; ++i) {
    const int ch = set.channels[static_cast<std::size_t>(i)];
    m_block.SetByte(off::HighPassType(ch), kDefaultEffectBlock.Byte(off::HighPassType(ch)));
    m_block.SetWord(off::HighPassFreq(ch), kDefaultEffectBlock.Word(off::HighPassFreq(ch)));
    m_block.SetByte(off::LowPassType(ch), kDefaultEffectBlock.Byte(off::LowPassType(ch)));
    m_block.SetWord(off::LowPassFreq(ch), kDefaultEffectBlock.Word(off::LowPassFreq(ch)));
    // Copies one channel's whole equaliser area byte by byte, starting at the frequency of band 0.
    // These writes go to the mirror only, as the box was already asked to reset by the request
    // above.
    for (int at = off::EqFreq(ch, 0); at < off::EqFreq(ch, 0) + off::kEqChannelStride; ++at)
      m_block.SetByte(at, kDefaultEffectBlock.Byte(at));
    ClearBypassState(ch);
    RefreshCurves(ch);
  }
  NotifyChangedParams(before);
  return ok;
}

// Links the two channels of a pair and copies the master's settings to the other one, or unlinks
// them when master is 0. master counts from 1: for a pair whose first channel is 2, only 3 and 4
// are accepted. An unknown pair or any other master returns false and changes nothing.
bool CEffectController::LinkChannels(int pair, int master) {
  const int first = LinkPairFirstChannel(pair);
  if (first < 0) return false;
  const int second = first + 1;
  auto& a = m_links[static_cast<std::size_t>(first)];
  auto& b = m_links[static_cast<std::size_t>(second)];
  if (master == 0) {
    const bool linked = a.partner != 0 || b.partner != 0;
    a = LinkEntry{};
    b = LinkEntry{};
    if (linked) NotifySelection();
    return true;
  }
  if (master != first + 1 && master != second + 1) return false;

  a.master = b.master = static_cast<std::int8_t>(master);
  // Each entry names the other channel, counted from 1 as Partner expects.
  a.partner = static_cast<std::int8_t>(second + 1);
  b.partner = static_cast<std::int8_t>(first + 1);
  NotifySelection();

  // Back to counting from 0. The copies go to the target alone, since the master already holds the
  // values. Volume, delay, mute and phase are not copied.
  const int s = master - 1;
  const int target = s == first ? second : first;
  SetParam(pi::HighPassType(target), GetParam(pi::HighPassType(s)));
  SetParam(pi::HighPassFreq(target), GetParam(pi::HighPassFreq(s)));
  SetParam(pi::LowPassType(target), GetParam(pi::LowPassType(s)));
  SetParam(pi::LowPassFreq(target), GetParam(pi::LowPassFreq(s)));
  SetParam(pi::Threshold(target), GetParam(pi::Threshold(s)));
  SetParam(pi::Attack(target), GetParam(pi::Attack(s)));
  SetParam(pi::Release(target), GetParam(pi::Release(s)));
  for (int k = 0; k < kBands; ++k) {
    SetParam(pi::EqFreq(target, k), GetParam(pi::EqFreq(s, k)));
    SetParam(pi::EqGain(target, k), GetParam(pi::EqGain(s, k)));
    SetParam(pi::EqQ(target, k), GetParam(pi::EqQ(s, k)));
  }
  RefreshCurves(target);
  return true;
}

// Headroom

CEffectController::HeadroomAnswer CEffectController::HeadroomVolume(int c) {
  if (!IsValidChannel(c)) return {};
  const auto cs = static_cast<std::size_t>(c);
  const int current = m_block.Byte(block_offset::Volume(c));
  const double k = m_headroomScale;
  // A scale this close to zero counts as compensation switched off, and the current volume stands.
  if (k > -0.001 && k <= 0.001) return {false, current};

  const int main = m_block.Byte(block_offset::kMainVol) - kVolumeZeroDb;
  int& remembered = m_rememberedVolume[cs];
  // Starts from the volume held before the first lowering, if one is remembered. Starting from the
  // already lowered volume would take it down further on every call.
  const int base = (remembered != -1 ? remembered : current) - kVolumeZeroDb;
  // Starting at 0 means cuts never count: a channel with cuts alone has no boost and reaches the
  // restoring branch below.
  int largest = 0;
  for (int b = 0; b < kBands; ++b) {
    if (m_bypassFlag[cs][static_cast<std::size_t>(b)] != 0) continue;
    largest = std::max<int>(largest, m_block.SignedWord(block_offset::EqGain(c, b)));
  }
  // Gains are stored in hundredths, so 600 is a boost of 6.0.
  const double boost = largest / 100.0;

  if (std::abs(main + base) < boost) {
    // With main and base both 0, a boost of 5 and a scale of 0.5 this gives -2.5, truncated
    // towards zero to -2, so the volume ends two steps below kVolumeZeroDb. The clamp keeps it
    // from rising above that point.
    const double lowered = std::trunc(base - k * (main + boost));
    const int volume = std::clamp(static_cast<int>(lowered) + kVolumeZeroDb, 0, kVolumeZeroDb);
    if (volume == current) return {false, current};
    // Only the first lowering stores the volume; later ones must not replace it with a lowered
    // value.
    if (remembered == -1) remembered = current;
    return {true, volume};
  }
  // No lowering is needed now, so a remembered volume is offered back. It stays remembered until
  // one of the Forget methods clears it.
  if (remembered == -1) return {false, current};
  return {remembered != current, remembered};
}

// Drawn responses

void CEffectController::InitResponses() {
  for (int c = 0; c < kChannels; ++c) {
    const auto bands = ChannelBands(m_block, c);
    (void)InitChannelResponse(m_responses[static_cast<std::size_t>(c)], bands);
  }
  // A second pass, so that every record is initialised before the first notification goes out.
  for (int c = 0; c < kChannels; ++c) RefreshCrossovers(c);
}

// Recomputes every band of c and then its crossovers; the notification comes from
// RefreshCrossovers.
void CEffectController::RefreshCurves(int c) {
  if (!IsValidChannel(c)) return;
  const auto bands = ChannelBands(m_block, c);
  UpdateAllBands(m_responses[static_cast<std::size_t>(c)], bands);
  RefreshCrossovers(c);
}

void CEffectController::RefreshAllCurves() {
  for (int c = 0; c < kChannels; ++c) RefreshCurves(c);
}

// Takes the band before the channel, unlike the setters above; both are int, so a swapped call
// still compiles. Only this band's section is recomputed, for c and its partner.
void CEffectController::RefreshBandCurve(int k, int c) {
  if (!ValidBand(k)) return;
  const ChannelSet set = WithPartner(c);
  for (int i = 0; i < set.count; ++i) {
    const int ch = set.channels[static_cast<std::size_t>(i)];
    UpdateBand(m_responses[static_cast<std::size_t>(ch)], k, BandSection(m_block, ch, k));
    NotifyResponse(ch);
  }
}

void CEffectController::ClearSelectedSections(int c) {
  const ChannelSet set = WithPartner(c);
  for (int i = 0; i < set.count; ++i) {
    const int ch = set.channels[static_cast<std::size_t>(i)];
    // -1 stands for no selected section.
    m_responses[static_cast<std::size_t>(ch)].selected = -1;
    NotifyResponse(ch);
  }
}

void CEffectController::SetCurveVisible(int c, bool visible) {
  if (!IsValidChannel(c)) return;
  ChannelResponse& record = m_responses[static_cast<std::size_t>(c)];
  const int shown = visible ? 1 : 0;
  // An unchanged state returns early, so no needless notification is sent. The partner's
  // visibility is independent.
  if (record.visible == shown) return;
  record.visible = shown;
  NotifyResponse(c);
}

}  // namespace velmora
