#pragma once
// The names a person reads for the parameters, in the interface's two languages, and
// block differences told in those names: "CH1 band 25 gain  -3.5dB / 0dB" instead of
// "Box2_EQ24_Gain". A parameter that holds several settings (a mask of six channels'
// mute bits, a crossover byte with type and slope) is told as each setting that
// differs. Shared by the window's Verify and anything else that lists differences.

#include <string>
#include <vector>

#include "effect/BlockDiff.h"
#include "effect/UserParamNames.h"

namespace velmora {

enum class LabelLanguage { Chinese, English };

/// "CH1 band 25 gain", "CH1 high-pass frequency", "CH1 low-pass slope", "Master
/// volume"; in Chinese "CH1 第25段增益", "CH1 高通频率", "总音量".
[[nodiscard]] std::string UserParamLabel(const UserParam& param, LabelLanguage language);

/// One setting where two blocks differ, as a person reads it.
struct UserDifference {
  int index = 0;        ///< the parameter
  std::string label;    ///< UserParamLabel, or the stored name for a parameter without one
  std::string textA;    ///< the value of block a in its unit ("-3.5dB", "80Hz", "off")
  std::string textB;
};

/// The settings behind one parameter difference: one row for most parameters, one per
/// channel whose bit differs for the masks, type and slope each for a crossover byte.
/// A parameter without a user-facing name keeps its stored name and texts.
[[nodiscard]] std::vector<UserDifference> DescribeDifference(const ParamDifference& difference,
                                                             LabelLanguage language);

}  // namespace velmora
