// velmora-soak: the soak and fault run of the effect controller against velmora-boxsim
// processes (see README.md). Exit code 0 when every check held, 1 when one failed.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "VelmoraVersion.h"
#include "tools/soak/SoakRun.h"

// Values stored in options before parsing act as the defaults, because CLI11 writes to a bound
// variable only when its option is given. The counts set here replace SoakOptions' own, which are
// already the full sizes.
int main(int argc, char** argv) {
  velmora::SoakOptions options;
  options.boxsim = VELMORA_BOXSIM_PATH;
  // The short run CI makes; --full is the whole soak.
  options.edits = 300;
  options.blockReads = 3;
  options.blockWrites = 3;
  options.recalls = 2;
  options.unplugs = 2;
  bool full = false;

  CLI::App app{"Soak and fault run of the effect controller against velmora-boxsim"};
  app.add_flag("--full", full, "10000 edits, 100 block reads and writes, 20 recalls, 20 unplugs");
  // The check makes parsing fail on a negative count, so the run never starts with one; 0 is
  // accepted.
  app.add_option("--edits", options.edits, "random editing operations")->check(CLI::NonNegativeNumber);
  app.add_option("--block-reads", options.blockReads, "whole-block reads")->check(CLI::NonNegativeNumber);
  app.add_option("--block-writes", options.blockWrites, "whole-block writes")->check(CLI::NonNegativeNumber);
  app.add_option("--recalls", options.recalls, "device preset recalls")->check(CLI::NonNegativeNumber);
  app.add_option("--unplugs", options.unplugs, "unplug and replug cycles")->check(CLI::NonNegativeNumber);
  app.add_option("--seed", options.seed, "seed of the run and of the box's faults");
  app.add_option("--boxsim", options.boxsim, "the velmora-boxsim executable");
  bool latePlan = false;
  app.add_flag("--late-replies", latePlan,
               "the late-reply plan: 10 % of replies 250 ms late (the box answering on meanwhile) and 10 % "
               "refused, instead of the usual faults");
  app.add_flag("--verbose", options.verbose, "show the log lines and progress");
  app.set_version_flag("--version", std::string("velmora-soak ") + velmora::kVersion,
                       "Print the version and exit");
  // The macro returns from main on a parse error, and also after --help or --version, so nothing
  // below runs in those cases.
  CLI11_PARSE(app, argc, argv);
  if (full) {
    // Counts given on the command line still win over the full sizes.
    if (app.count("--edits") == 0) options.edits = 10000;
    // The test is whether the option was given, not what it holds: --full --block-reads 3 keeps 3
    // reads although 3 is also the short default, while the other counts rise to full size.
    if (app.count("--block-reads") == 0) options.blockReads = 100;
    if (app.count("--block-writes") == 0) options.blockWrites = 100;
    if (app.count("--recalls") == 0) options.recalls = 20;
    if (app.count("--unplugs") == 0) options.unplugs = 20;
  }

  // The rates have no options of their own, so without this flag SoakOptions' defaults stand. The
  // plan leaves the counts alone and therefore combines with --full.
  if (latePlan) {
    options.dropRate = 0.0;
    options.badCheckRate = 0.0;
    options.unsolicitedRate = 0.0;
    options.refuseRate = 0.10;
    options.lateRate = 0.10;
  }

  const velmora::SoakResult r = velmora::CSoakRun(options).Run();
  // With --edits 0 the time may be zero, so the rate falls back to 0 instead of dividing by it.
  // For example, 300 edits in 1.5 s print 200 edits/s.
  std::printf("edits              %d in %.1f s: %.0f edits/s\n", r.edits, r.editSeconds,
              r.editSeconds > 0 ? r.edits / r.editSeconds : 0.0);
  std::printf("block reads        %d ok, %d failed\n", r.blockReadsOk, r.blockReadsFailed);
  std::printf("block writes       %d ok, %d failed\n", r.blockWritesOk, r.blockWritesFailed);
  std::printf("recalls            %d ok, %d failed\n", r.recallsOk, r.recallsFailed);
  std::printf("unplugs            %d (connect retries %d)\n", r.unplugs, r.connectRetries);
  std::printf("transactions       %lld, %lld reports written, most identical writes in a row %d\n",
              r.transactions, r.writes, r.longestRetryRun);
  // A stall is a single transaction, while the call printed further down is a whole controller
  // call, so the two maxima are separate measurements.
  std::printf("longest stall      %.0f ms: %s\n", r.longestStallMs, r.longestStallWhat.c_str());
  std::printf("  of 200 ms ones    %.0f ms: %s\n", r.longestShortStallMs, r.longestShortStallWhat.c_str());
  std::printf("longest call       %.0f ms: %s\n", r.longestCallMs, r.longestCallWhat.c_str());
  std::printf("log errors         %lld\n", r.logErrors);
  std::printf("box vs mirror      %d comparisons (%d skipped), %d differences found\n", r.comparisons,
              r.comparisonsSkipped, r.differences);
  std::printf("late replies       %.0f ms waited for them, at most %.0f ms in one call\n", r.owedWaitMs,
              r.longestOwedWaitMs);
  std::printf("final block equal  %s\n", r.finalBlockEqual ? "yes" : "no");
  std::printf("wall time          %.1f s\n", r.wallSeconds);
  // Violations come before the verdict, which keeps the verdict as the last line of output. Setup
  // failures are listed here too.
  for (const std::string& v : r.violations) std::printf("FAIL: %s\n", v.c_str());
  std::printf("%s\n", r.passed ? "soak: passed" : "soak: FAILED");
  return r.passed ? 0 : 1;
}
