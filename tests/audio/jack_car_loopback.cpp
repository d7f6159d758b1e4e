// jack_car_loopback: the box and the car on a real JACK server, for the tests that
// measure through a sound server exactly as through a USB microphone.
//
// It is a JACK client ("velmora_car" unless --client says otherwise) with one input
// port, box_in (what the PC plays into the box), and one output port, mic (what the
// microphone hears), so that PortAudio lists it as the device "JACK: velmora_car". It
// also serves the box itself on a vhid socket (the box emulator's CVirtualBox, as
// velmora-boxsim serves it): whatever velmora-cli writes to that box (mutes, delays,
// crossovers, bands) changes the sound at once, through the engine's own box model and
// the simulated car's seeded cabins (the same as --audio sim:seed=N), plus a noise
// floor. --wire replaces box and car by a plain wire (for the round-trip latency),
// --tone DBFS adds a steady 1 kHz tone at the microphone.
//
// The JACK thread only convolves one block with the current path (a uniformly
// partitioned convolution whose partitions are computed beforehand) and swaps paths
// through a lock-free triple buffer; the main thread computes a new path whenever the
// box's block changes.
//
// Prints "ready <socket>" when serving, "heard" the first time sound arrives, and
// "server gone" when the JACK server went away; ends on SIGTERM or SIGINT.

#include <jack/jack.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "effect/EffectBlock.h"
#include "measure/BoxModel.h"
#include "measure/Fft.h"
#include "measure/SimulatedCar.h"
#include "emulator/VhidServer.h"
#include "emulator/VirtualBox.h"

namespace {

using namespace velmora;

constexpr double kRate = 48000.0;
constexpr std::size_t kPathLength = 32768;  // cabin (16384) and the box's filters
constexpr std::size_t kSpectrumSize = 65536;

sem_t g_wake;
std::atomic<bool> g_stop{false};

void OnSignal(int) {
  g_stop.store(true);
  sem_post(&g_wake);
}

struct Options {
  std::string client = "velmora_car";
  std::string vhidDir;
  std::string boxName = "box";
  std::uint64_t seed = 1;
  double noiseDbfs = -85.0;
  double toneDbfs = -300.0;
  bool wire = false;
};

// The path's partitions, ready for the JACK thread.
struct Partitions {
  std::vector<std::vector<Complex>> h;  // P spectra of 2B points
};

class CLoopback {
 public:
  CLoopback(const Options& o, std::size_t block) : m_options(o), m_block(block) {
    m_partitions = kPathLength / block;
    for (Partitions& s : m_slots) s.h.assign(m_partitions, std::vector<Complex>(2 * block));
    m_history.assign(m_partitions, std::vector<Complex>(2 * block));
    m_in.assign(2 * block, Complex());
    m_acc.assign(2 * block, Complex());
    m_last.assign(block, 0.0f);
    m_noise = std::pow(10.0, o.noiseDbfs / 20.0) * std::sqrt(3.0);
    m_tone = o.toneDbfs > -299.0 ? std::pow(10.0, o.toneDbfs / 20.0) : 0.0;
    std::string error;
    if (!o.wire) (void)ParseSimulatedCar("sim:seed=" + std::to_string(o.seed), m_car, error);
  }

  /// Computes the path for block into the back slot and publishes it.
  void Publish(const EffectBlock& block) {
    std::vector<double> path(kPathLength, 0.0);
    if (m_options.wire) {
      path[0] = 1.0;
    } else {
      path = Path(block);
    }
    Partitions& slot = m_slots[static_cast<std::size_t>(m_back)];
    for (std::size_t p = 0; p < m_partitions; ++p) {
      std::vector<Complex>& h = slot.h[p];
      std::fill(h.begin(), h.end(), Complex());
      for (std::size_t i = 0; i < m_block; ++i) h[i] = path[p * m_block + i];
      Fft(h, false);
    }
    m_back = m_middle.exchange(m_back | kFresh, std::memory_order_acq_rel) & 3;
  }

  // The JACK thread.
  void Process(const float* in, float* out, std::size_t frames) {
    const int mid = m_middle.load(std::memory_order_acquire);
    if ((mid & kFresh) != 0) m_front = m_middle.exchange(m_front, std::memory_order_acq_rel) & 3;
    if (frames != m_block) {
      std::fill(out, out + frames, 0.0f);
      return;
    }
    bool sound = false;
    // Overlap-save: the previous block and this one.
    for (std::size_t i = 0; i < m_block; ++i) {
      m_in[i] = m_last[i];
      m_in[m_block + i] = in[i];
      sound = sound || in[i] != 0.0f;
    }
    std::copy(in, in + m_block, m_last.begin());
    Fft(m_in, false);
    m_head = (m_head + m_partitions - 1) % m_partitions;
    m_history[m_head] = m_in;
    std::fill(m_acc.begin(), m_acc.end(), Complex());
    const Partitions& h = m_slots[static_cast<std::size_t>(m_front)];
    for (std::size_t p = 0; p < m_partitions; ++p) {
      const std::vector<Complex>& x = m_history[(m_head + p) % m_partitions];
      const std::vector<Complex>& hp = h.h[p];
      for (std::size_t k = 0; k < 2 * m_block; ++k) m_acc[k] += x[k] * hp[k];
    }
    Fft(m_acc, true);
    for (std::size_t i = 0; i < m_block; ++i) {
      m_random ^= m_random << 13;
      m_random ^= m_random >> 7;
      m_random ^= m_random << 17;
      const double u = static_cast<double>(m_random >> 11) / 9007199254740992.0 * 2.0 - 1.0;
      const double tone = m_tone * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(m_time++) / kRate);
      out[i] = static_cast<float>(m_acc[m_block + i].real() + m_noise * u + tone);
    }
    if (sound && !m_heard.exchange(true)) sem_post(&g_wake);
  }

  [[nodiscard]] bool Heard() const { return m_heard.load(); }

 private:
  static constexpr int kFresh = 4;

  std::vector<double> Path(const EffectBlock& block) {
    // Each channel's box response times its cabin, kept for the block without its mutes
    // (a measurement changes only those): a switch of channels costs one sum.
    EffectBlock open = block;
    open.SetByte(block_offset::kMuteCtrl, 0);
    const std::string key(reinterpret_cast<const char*>(open.bytes().data()), open.bytes().size());
    auto& parts = m_cache[key];
    if (parts.empty()) {
      if (m_cache.size() > 16) {
        m_cache.clear();
        return Path(block);
      }
      if (m_cabins.empty()) {
        for (const auto& cabin : m_car.cabins) m_cabins.push_back(cabin.empty() ? std::vector<Complex>() : RealSpectrum(cabin, kSpectrumSize));
      }
      std::vector<double> freqs(kSpectrumSize / 2 + 1);
      for (std::size_t k = 0; k < freqs.size(); ++k) freqs[k] = kRate * static_cast<double>(k) / static_cast<double>(kSpectrumSize);
      freqs.back() = kRate * (0.5 - 1e-6);
      parts.resize(kChannelCount);
      for (int c = 0; c < kChannelCount; ++c) {
        const auto ci = static_cast<std::size_t>(c);
        if (m_cabins[ci].empty()) continue;
        const std::vector<Complex> box = ChannelResponseAt(open, c, freqs, m_car.convention);
        std::vector<Complex> s(kSpectrumSize);
        for (std::size_t k = 0; k <= kSpectrumSize / 2; ++k) {
          s[k] = box[k] * m_cabins[ci][k];
          if (k > 0 && k < kSpectrumSize / 2) s[kSpectrumSize - k] = std::conj(s[k]);
        }
        s[kSpectrumSize / 2] = Complex(s[kSpectrumSize / 2].real(), 0.0);
        std::vector<double> ir = InverseToReal(std::move(s));
        ir.resize(kPathLength);
        parts[ci] = std::move(ir);
      }
    }
    std::vector<double> path(kPathLength, 0.0);
    const int mutes = block.Byte(block_offset::kMuteCtrl);
    for (int c = 0; c < kChannelCount; ++c) {
      const auto& part = parts[static_cast<std::size_t>(c)];
      if ((mutes >> c & 1) != 0 || part.empty()) continue;
      for (std::size_t i = 0; i < kPathLength; ++i) path[i] += part[i];
    }
    return path;
  }

  Options m_options;
  std::size_t m_block;
  std::size_t m_partitions = 0;
  SimulatedCarOptions m_car;
  std::vector<std::vector<Complex>> m_cabins;
  std::map<std::string, std::vector<std::vector<double>>> m_cache;

  // The triple buffer: the writer fills m_back, the reader uses m_front, m_middle holds
  // the third slot and whether it is newer than the reader's.
  Partitions m_slots[3];
  int m_back = 0;
  std::atomic<int> m_middle{1};
  int m_front = 2;

  // The JACK thread's own.
  std::vector<std::vector<Complex>> m_history;
  std::size_t m_head = 0;
  std::vector<Complex> m_in, m_acc;
  std::vector<float> m_last;
  std::uint64_t m_random = 0x9E3779B97F4A7C15ull;
  std::uint64_t m_time = 0;
  double m_noise = 0.0;
  double m_tone = 0.0;
  std::atomic<bool> m_heard{false};
};

jack_port_t* g_inPort = nullptr;
jack_port_t* g_outPort = nullptr;
CLoopback* g_loop = nullptr;
std::atomic<bool> g_serverGone{false};

int OnProcess(jack_nframes_t frames, void*) {
  const auto* in = static_cast<const float*>(jack_port_get_buffer(g_inPort, frames));
  auto* out = static_cast<float*>(jack_port_get_buffer(g_outPort, frames));
  g_loop->Process(in, out, frames);
  return 0;
}

void OnShutdown(void*) {
  g_serverGone.store(true);
  sem_post(&g_wake);
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "jack_car_loopback: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--client") o.client = value();
    else if (a == "--vhid") o.vhidDir = value();
    else if (a == "--name") o.boxName = value();
    else if (a == "--seed") o.seed = std::strtoull(value().c_str(), nullptr, 10);
    else if (a == "--noise-dbfs") o.noiseDbfs = std::atof(value().c_str());
    else if (a == "--tone") o.toneDbfs = std::atof(value().c_str());
    else if (a == "--wire") o.wire = true;
    else return Fail("unknown option " + a);
  }
  sem_init(&g_wake, 0, 0);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  jack_status_t status{};
  jack_client_t* client = jack_client_open(o.client.c_str(), JackNoStartServer, &status);
  if (client == nullptr) return Fail("no JACK server to join (status " + std::to_string(status) + ")");
  const std::size_t block = jack_get_buffer_size(client);
  if (block == 0 || (block & (block - 1)) != 0 || block > kPathLength) return Fail("the JACK period must be a power of two");
  if (jack_get_sample_rate(client) != 48000) return Fail("the JACK server must run at 48000 Hz");
  CLoopback loop(o, block);
  g_loop = &loop;

  auto box = std::make_shared<CVirtualBox>();
  std::mutex blockMutex;
  EffectBlock pending(box->CurrentBlock());
  bool changed = false;
  loop.Publish(pending);
  std::unique_ptr<VhidServer> server;
  std::thread serving;
  if (!o.vhidDir.empty()) {
    ::mkdir(o.vhidDir.c_str(), 0700);
    server = std::make_unique<VhidServer>(box);
    std::string error;
    if (!server->Listen(VhidServer::SocketPathFor(o.vhidDir, o.boxName), error)) return Fail(error);
    server->SetAfterReport([&] {
      const EffectBlock now(box->CurrentBlock());
      const std::lock_guard lock(blockMutex);
      if (now == pending) return;
      pending = now;
      changed = true;
      sem_post(&g_wake);
    });
    serving = std::thread([&] { (void)server->Run(); });
  }

  g_inPort = jack_port_register(client, "box_in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  g_outPort = jack_port_register(client, "mic", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  if (g_inPort == nullptr || g_outPort == nullptr) return Fail("cannot register the ports");
  jack_set_process_callback(client, OnProcess, nullptr);
  jack_on_shutdown(client, OnShutdown, nullptr);
  if (jack_activate(client) != 0) return Fail("cannot activate the JACK client");
  std::printf("ready %s\n", server ? server->SocketPath().c_str() : "-");
  std::fflush(stdout);

  bool heardSaid = false;
  bool goneSaid = false;
  while (!g_stop.load()) {
    while (sem_wait(&g_wake) != 0 && errno == EINTR) {
    }
    if (g_stop.load()) break;
    if (loop.Heard() && !heardSaid) {
      heardSaid = true;
      std::printf("heard\n");
      std::fflush(stdout);
    }
    if (g_serverGone.load() && !goneSaid) {
      goneSaid = true;
      std::printf("server gone\n");
      std::fflush(stdout);
    }
    EffectBlock next;
    {
      const std::lock_guard lock(blockMutex);
      if (!changed) continue;
      changed = false;
      next = pending;
    }
    loop.Publish(next);
  }
  if (!g_serverGone.load()) {
    jack_deactivate(client);
    jack_client_close(client);
  }
  if (server) {
    server->Stop();
    serving.join();
  }
  return 0;
}
