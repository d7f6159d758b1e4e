#pragma once
// What the box makes of a filter file (see FilterText.h) for one channel, and the
// report that says so filter by filter.
//
// Peaking filters become the channel's EQ bands (frequency 20..20000 Hz, gain clamped to
// the gain limits, Q snapped to the values a typed Q can store): when each is numbered
// 1..31 once ("Filter 12:", as an export writes them) and no filter of another type has
// one of those numbers, filter N becomes band N; otherwise they fill the bands in
// frequency order. The bands left over are flat at their default frequencies and Q. A GraphicEQ curve
// instead sets all 31 bands at their default frequencies and Q and fits their gains
// (bounded least squares over the response grid) so that the drawn response follows
// the curve; peaking filters of the same file are then part of the fitted curve.
// High-pass and low-pass filters set the channel's crossover (same-corner filters
// cascade: two 12 dB/oct filters make 24 dB/oct). Shelves, notches, band and all
// passes, more than 31 peaking filters and a preamp cannot be stored: each is listed.
//
// The Q convention: the program draws a band with q = Q word / 300 while it shows
// Q = word / 100. The import reproduces the file's response, so by default a file Q
// of 4.32 becomes the word nearest 300 x 4.32 (shown as Q 12.9). QConvention::AsShown
// takes the file's Q as the shown Q (word = 100 x Q) for boxes known to use the shown
// Q as the filter's Q. Crossover types follow the same rule: by the drawn response the
// file's Q picks the type whose drawn section has the nearest Q (Linkwitz 0.707, Bessel
// 0.577, Butterworth 0.859); as shown, by the usual Q of the named types (Butterworth
// 0.707, Bessel 0.577, Linkwitz-Riley 0.5).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/BlockValidation.h"
#include "effect/EffectBlock.h"
#include "effect/FilterResponse.h"
#include "effect/FilterText.h"
#include "effect/ParamTable.h"

namespace velmora {

class CEffectController;

enum class QConvention { Response, AsShown };

/// The grid start of the main window's EQ graph; the import computes on this grid.
inline constexpr double kFilterImportGridStartHz = 17.0;

struct FilterImportOptions {
  int channel = 2;  ///< block channel 0..5
  QConvention qConvention = QConvention::Response;
  GainLimits limits;
};

/// Why a filter of the file is not in the result.
enum class NotImportedReason {
  Disabled,       ///< OFF in the file
  EmptySlot,      ///< "None"
  Shelf,
  Notch,
  AllPass,
  BandPass,
  UnknownType,
  TooManyBands,   ///< beyond the 31 strongest peaking filters
  NoQ,            ///< a peaking filter without Q or bandwidth
  NoFrequency,
  NoGain,
  ExtraCrossover, ///< a second high-pass or low-pass at another corner, or past 48 dB/oct
  Preamp,         ///< the box has no preamp
};

struct ImportedBand {
  int band = 0;          ///< 0..30
  int line = 0;          ///< file line; 0 for a GraphicEQ band
  double fileFrequency = 0.0, fileGain = 0.0, fileQ = 0.0;
  bool qFromBandwidth = false;
  double bandwidthOct = 0.0;
  std::uint16_t frequency = 0;  ///< stored Hz
  std::int16_t gain = 0;        ///< stored 0.01 dB
  std::uint16_t qWord = 0;      ///< stored Q x 100
  bool frequencyClamped = false, gainClamped = false, qClamped = false;
};

struct ImportedCrossover {
  bool highPass = true;
  std::vector<int> lines;      ///< the file lines that made it (cascaded filters)
  double fileFrequency = 0.0;
  double fileQ = 0.7071;
  int fileSlopeDb = 12;        ///< what the file's filters add up to
  std::uint16_t frequency = 0; ///< stored Hz
  int type = 0;                ///< 0 Butterworth, 1 Bessel, 2 Linkwitz
  int slope = 1;               ///< slope index 0..7
  bool frequencyClamped = false;
};

struct NotImported {
  int line = 0;
  NotImportedReason reason = NotImportedReason::UnknownType;
  std::string typeText;  ///< from the file
  double frequency = 0.0, gain = 0.0, q = 0.0;
  bool hasFrequency = false, hasGain = false, hasQ = false;
};

struct FilterImportResult {
  FilterFileFormat format = FilterFileFormat::Rew;
  QConvention qConvention = QConvention::Response;
  GainLimits limits;
  int channel = 2;
  EffectBlock block;  ///< the given block with the channel's imported values
  std::vector<ImportedBand> bands;  ///< peaking filters, in band order
  std::vector<ImportedCrossover> crossovers;
  std::vector<NotImported> notImported;
  std::vector<FileProblem> problems;  ///< the reader's, passed on
  std::size_t problemsNotListed = 0;
  /// A GraphicEQ curve was fitted: bands holds all 31 bands (line 0), and the file's
  /// peaking filters are part of the fitted curve.
  bool graphicEqFitted = false;
  std::vector<int> graphicEqLines;
  std::size_t graphicEqPoints = 0;
  std::vector<FileFilter> peakingInCurve;
  /// RMS in dB between the fitted response and the curve from 25 Hz to 16 kHz, and the
  /// RMS of setting each band to the curve's value at its frequency, for comparison.
  double fitRmsDb = 0.0;
  double naiveRmsDb = 0.0;
  /// Largest |file response - stored response| in dB over the grid and where it is: the
  /// whole file as written (every filter it states at its exact values, also those the
  /// box cannot hold: shelves, notches, band passes, peaking filters beyond 31, extra
  /// crossovers) against the stored bands and crossovers.
  double largestDifferenceDb = 0.0;
  double largestDifferenceHz = 0.0;
  /// File lines the figure above cannot include: lines that could not be read, filters
  /// that lack what their response needs (an unknown type, a missing Q, frequency or
  /// gain) and the preamp (a level, not a filter). In rising order.
  std::vector<int> linesNotCompared;
  /// The peaking filters were numbered as bands ("Filter 12:", see above) and went to
  /// the band of their number; otherwise they filled the bands in frequency order.
  bool bandsByNumber = false;
  [[nodiscard]] bool AnythingImported() const { return !bands.empty() || !crossovers.empty(); }
};

/// Maps content into options.channel of base. Never fails: what cannot be stored is
/// listed in the result.
[[nodiscard]] FilterImportResult ImportFilters(const FilterFileContent& content,
                                               const EffectBlock& base,
                                               const FilterImportOptions& options);

/// Stored Q word of a wanted Q word: the nearest value a typed Q can store (whole
/// units below 1000, tens below 10000, hundreds above), 40..12800.
[[nodiscard]] std::uint16_t SnapQWord(double word);
/// Q word of a file Q under a convention (before snapping): 300 x Q or 100 x Q.
[[nodiscard]] double QWordOfFileQ(double q, QConvention convention);
/// The file Q that a stored Q word stands for under a convention: word / 300 or / 100.
[[nodiscard]] double FileQOfWord(int word, QConvention convention);
/// Q of crossover type 0..2 under a convention (see the header comment).
[[nodiscard]] double CrossoverTypeQ(int type, QConvention convention);

/// The report, one line per filter and per problem, then the largest difference.
/// language: 0 Chinese, 1 English (the settings' values).
[[nodiscard]] std::string FormatImportReport(const FilterImportResult& result, int language);

/// The values the import would store in its channel (every band, and the crossovers it
/// sets) that the box may not hold, checked against the result's gain limits; empty
/// for every result ImportFilters makes, which clamps as it maps. The last check before
/// the result goes to a scene or to the box.
[[nodiscard]] std::vector<BlockProblem> CheckFilterImport(const FilterImportResult& result);

/// Takes the result's channel into the controller through its editing operations
/// (SetEqFreq/Q/Gain, crossover type, slope and corner, so a linked partner follows)
/// and flushes; a bypassed channel's bypass ends with the imported values. False when
/// the box did not take a batch, and also (with nothing changed) when CheckFilterImport
/// finds a problem.
bool ApplyFilterImport(CEffectController& controller, const FilterImportResult& result);

/// The channel's drawn response of the bands and of the crossovers in result, on a
/// grid starting at kFilterImportGridStartHz: what the import compares with the file.
[[nodiscard]] std::array<double, kResponsePoints> StoredImportResponse(
    const FilterImportResult& result);

/// The grid the import computes on (built once).
[[nodiscard]] const ResponseGrid& FilterImportGrid();

}  // namespace velmora
