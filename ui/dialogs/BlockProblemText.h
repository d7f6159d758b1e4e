#pragma once
// The window's texts for a block that may not go to the box (BlockValidation.h) and for
// a write the box did not keep (PcLoadDetails): each line through the language table,
// so that both arrive in the interface language.

#include <QString>

#include <cstddef>
#include <vector>

#include "effect/BlockValidation.h"
#include "effect/PresetRules.h"

namespace velmora::ui {

/// How many lines a message box lists before "... and N more".
inline constexpr std::size_t kProblemLinesShown = 12;

/// The translated headline, then one translated line per problem (at most
/// kProblemLinesShown, then how many more).
[[nodiscard]] QString BlockProblemsMessage(const char* headline, const std::vector<BlockProblem>& problems);

/// "The box does not hold the scene that was sent." and what differs (by the labels of
/// the window's Verify in language: 0 Chinese, 1 English), or that the block could not
/// be read back, translated.
[[nodiscard]] QString VerifyFailureMessage(const PcLoadDetails& details, int language);

}  // namespace velmora::ui
