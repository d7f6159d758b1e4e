#pragma once
// CSoakRun: the soak and fault run. It drives a CEffectController, connected through
// the real device manager and the vhid backend, against velmora-boxsim processes that
// drop, corrupt and refuse replies, send reports nobody asked for and unplug in the
// middle of transfers; it replugs each time and ends by writing the mirror and reading
// the box back. Along the way it checks what must hold under faults:
// - no transaction blocks longer than its tries allow (5 x 200 ms, 5 x 800 ms for a
//   recall), and no call longer than its writes allow;
// - a block read that fails leaves the mirror exactly as it was, one that succeeds
//   leaves it equal to the chunks the box sent (edits the box never confirmed may stay
//   on top, no more of them than were unconfirmed);
// - edits while unplugged reach nothing;
// - before every block read that the mirror should agree with, and before the final
//   write, the box's block (read on the side, the mirror untouched) equals the mirror
//   except where the controller knows it may not: pending, unconfirmed and bypassed
//   values; an edit the box lost in silence shows there;
// - after the final write the box's block equals the mirror byte for byte.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

struct SoakOptions {
  std::string boxsim;        ///< the velmora-boxsim executable
  int edits = 10000;         ///< random editing operations
  int blockReads = 100;      ///< whole-block reads
  int blockWrites = 100;     ///< whole-block writes (half of them new blocks)
  int recalls = 20;          ///< device preset recalls (followed by a read)
  int unplugs = 20;          ///< unplug and replug cycles
  std::uint32_t seed = 1;
  double dropRate = 0.05;
  double badCheckRate = 0.01;
  double refuseRate = 0.01;
  double unsolicitedRate = 0.01;
  double lateRate = 0.0;     ///< replies 250 ms late while the box goes on answering
  bool verbose = false;
};

struct SoakResult {
  bool passed = false;
  std::vector<std::string> violations;
  int edits = 0;
  double editSeconds = 0.0;     ///< time spent inside editing operations
  double wallSeconds = 0.0;
  long long writes = 0;         ///< reports written to the box
  long long transactions = 0;
  int longestRetryRun = 0;      ///< most identical writes in a row (resends included)
  double longestStallMs = 0.0;  ///< longest single transaction
  std::string longestStallWhat;
  double longestShortStallMs = 0.0;  ///< longest transaction of a 200 ms command
  std::string longestShortStallWhat;
  double longestCallMs = 0.0;   ///< longest controller call
  std::string longestCallWhat;
  int unplugs = 0;
  int blockReadsOk = 0;
  int blockReadsFailed = 0;
  int blockWritesOk = 0;
  int blockWritesFailed = 0;
  int recallsOk = 0;
  int recallsFailed = 0;
  int connectRetries = 0;
  long long logErrors = 0;
  bool finalBlockEqual = false;
  int comparisons = 0;          ///< box against mirror, before reads and the final write
  int comparisonsSkipped = 0;   ///< the box could not be read on the side
  int differences = 0;          ///< parameters the box lost in silence, over all comparisons
  double owedWaitMs = 0.0;      ///< time spent waiting for late replies still owed
  double longestOwedWaitMs = 0.0;
};

class CSoakRun {
 public:
  explicit CSoakRun(SoakOptions options) : m_options(std::move(options)) {}
  /// Runs to the end; setup failures (no boxsim, no folder) are violations too.
  [[nodiscard]] SoakResult Run();

 private:
  SoakOptions m_options;
};

}  // namespace velmora
