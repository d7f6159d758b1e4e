// Reads arbitrary text as a measurement file: nothing may crash, a refusal leaves
// nothing behind, and what is accepted is bounded, finite and rising in frequency, and
// is written back to a file that reads the same.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "measure/MeasurementFile.h"
#include "measure/ResponseText.h"

namespace {

void CheckCurve(const velmora::MeasuredResponse& m) {
  using namespace velmora;
  if (m.frequencyHz.size() > kMaxMeasurementFilePoints || m.magnitudeDb.size() != m.frequencyHz.size()) std::abort();
  for (std::size_t i = 0; i < m.frequencyHz.size(); ++i) {
    if (!(m.frequencyHz[i] > 0.0) || !std::isfinite(m.magnitudeDb[i])) std::abort();
    if (i > 0 && !(m.frequencyHz[i] > m.frequencyHz[i - 1])) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CTuneMeasurements read;
  const MeasurementFileResult r = ParseMeasurementFile(text, read);
  if (!r.ok) {
    if (r.error.empty() || !read.Empty()) std::abort();
    return 0;
  }
  for (int c = 0; c < CTuneMeasurements::kChannels; ++c) {
    if (const ChannelCurves* curves = read.Measured(c)) {
      CheckCurve(curves->measured);
      if (curves->seats.size() > kMaxMeasurementText) std::abort();
    }
    CheckCurve(read.Target(c));
    if (read.TargetName(c).size() > kMaxMeasurementText) std::abort();
  }
  const std::string written = WriteMeasurementFile(read);
  CTuneMeasurements again;
  if (!ParseMeasurementFile(written, again).ok) std::abort();
  if (WriteMeasurementFile(again) != written) std::abort();
  return 0;
}
