/*
 * Turns a refused block's problems, or a failed check after a write, into one multi-line message
 * text. Both functions put a translated headline first, add one line per entry up to
 * kProblemLinesShown and close with a count of what was left out. Patterns are looked up before
 * arg() fills them in, because the lookup goes by the pattern and not by the finished line.
 */
#include "ui/dialogs/BlockProblemText.h"

#include "effect/UserParamLabels.h"
#include "ui/toolkit/Application.h"

namespace velmora::ui {
namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Tr(const QString& source) {
  SApplication* app = SApplication::Instance();
  return app ? app->Tr(source) : source;
}
QString Tr(const char* source) { return Tr(QString::fromUtf8(source)); }

QString MoreLine(std::size_t more) {
  return Tr("... and %1 more").arg(static_cast<qulonglong>(more));
}

}  // namespace

QString BlockProblemsMessage(const char* headline, const std::vector<BlockProblem>& problems) {
  QString text = Tr(headline);
  for (std::size_t i = 0; i < problems.size() && i < kProblemLinesShown; ++i) {
    const BlockProblem& p = problems[i];
    // Names stay as they are; value and range words ("type 3", "or off") are looked up.
    text += QLatin1Char('\n') +
            Tr(kBlockProblemPattern).arg(FromUtf8(p.name), Tr(FromUtf8(p.value)), Tr(FromUtf8(p.range)));
  }
  // With 15 problems the loop lists 12 and this adds "... and 3 more"; with exactly 12 nothing is
  // added. The test also keeps the unsigned subtraction from wrapping.
  if (problems.size() > kProblemLinesShown) text += QLatin1Char('\n') + MoreLine(problems.size() - kProblemLinesShown);
  return text;
}

QString VerifyFailureMessage(const PcLoadDetails& details, int language) {
  QString text = Tr(PresetMessage(PresetResult::PcVerifyFailed));
  if (details.readBack != BoxReadResult::Ok) {
    return text + QLatin1Char('\n') + Tr("The box's block could not be read back to check it.");
  }
  // The settings by the names the window's Verify shows, in the interface language.
  const LabelLanguage labels = language == 0 ? LabelLanguage::Chinese : LabelLanguage::English;
  std::vector<UserDifference> rows;
  // One difference can yield several rows, so the limit below counts rows, not differences.
  for (const ParamDifference& d : details.differences) {
    for (UserDifference& row : DescribeDifference(d, labels)) rows.push_back(std::move(row));
  }
  for (std::size_t i = 0; i < rows.size() && i < kProblemLinesShown; ++i) {
    const UserDifference& d = rows[i];
    // textB is the box's side and textA the scene's, hence the order of the arguments.
    text += QLatin1Char('\n') + Tr("%1: the box holds %2, the scene %3")
                                    .arg(FromUtf8(d.label), FromUtf8(d.textB), FromUtf8(d.textA));
  }
  if (rows.size() > kProblemLinesShown) text += QLatin1Char('\n') + MoreLine(rows.size() - kProblemLinesShown);
  return text;
}

}  // namespace velmora::ui
