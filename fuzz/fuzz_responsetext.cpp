// Reads arbitrary text as a measurement, a microphone calibration and a target curve:
// nothing may crash, whatever is accepted must be bounded, finite and rising in
// frequency, and a fit of an accepted measurement against an accepted target must keep
// the box's limits.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "measure/AutoEq.h"
#include "measure/ResponseText.h"

namespace {

void Check(const velmora::ResponseTextResult& r) {
  using namespace velmora;
  if (!r.ok) {
    if (r.error.empty() || !r.response.Empty()) std::abort();
    return;
  }
  const MeasuredResponse& m = r.response;
  if (m.frequencyHz.size() > kMaxResponsePoints || m.magnitudeDb.size() != m.frequencyHz.size()) std::abort();
  if (m.HasPhase() && m.phaseDeg.size() != m.frequencyHz.size()) std::abort();
  for (std::size_t i = 0; i < m.frequencyHz.size(); ++i) {
    if (!(m.frequencyHz[i] > 0.0) || m.frequencyHz[i] > kMaxResponseHz) std::abort();
    if (!std::isfinite(m.magnitudeDb[i]) || std::fabs(m.magnitudeDb[i]) > kMaxResponseDb) std::abort();
    if (i > 0 && !(m.frequencyHz[i] > m.frequencyHz[i - 1])) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ResponseTextResult measurement = ParseResponseText(text, ResponseFileKind::Measurement);
  const ResponseTextResult calibration = ParseResponseText(text, ResponseFileKind::Calibration);
  const ResponseTextResult target = ParseResponseText(text, ResponseFileKind::Target);
  Check(measurement);
  Check(calibration);
  Check(target);
  if (!measurement.ok) return 0;
  AutoEqInput in;
  in.seats = {measurement.response};
  ApplyCalibration(in.seats[0], calibration.response);
  if (target.ok) in.target = target.response;
  AutoEqOptions options;
  options.boostMaxDb = static_cast<double>(size % 7);
  const AutoEqResult r = FitChannelEq(in, options);
  if (!r.ok) return r.error.empty() ? (std::abort(), 0) : 0;
  for (std::size_t k = 0; k < r.gainWords.size(); ++k) {
    if (r.frequencyWords[k] < 20 || r.frequencyWords[k] > 20000) std::abort();
    if (r.qWords[k] < 40 || r.qWords[k] > 12800) std::abort();
    if (r.gainWords[k] < -2000 || r.gainWords[k] > 100 * options.boostMaxDb) std::abort();
  }
  if (!std::isfinite(r.rmsDb) || r.peakBoostDb > options.boostMaxDb + 1e-9) std::abort();
  return 0;
}
