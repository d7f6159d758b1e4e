/*
 * Turns three kinds of result records into one translated sentence each. A switch on the record's
 * reason picks an English pattern, MeasureTr translates it, and only then do the record's names
 * and figures fill the %1, %2 places, so the lookup key stays the constant pattern and a
 * translation may reorder the places. The switches have no default on purpose of nothing but their
 * fallback: a value that returns from no case drops to the text the record itself carries, which
 * is not translated. What value and limit mean depends on the reason they come with.
 */
#include "ui/measure/MeasureProblemText.h"

#include "ui/measure/MeasureTexts.h"

namespace velmora::ui {

namespace {

// MeasureTr runs only in the branch taken, so one call records one source text for
// MeasureTextsAsked. Where several places are filled, one arg call takes all the strings at once:
// it replaces in a single pass, so a device name that happens to hold "%2" is printed as it is
// instead of swallowing the next figure.
QString Sentence(const MeasureProblem& problem) {
  const QString who = QString::fromStdString(problem.who);
  const QString detail = QString::fromStdString(problem.detail);
  // Fixed notation, rounded to the decimals asked for: 79.6 with 0 decimals gives "80".
  // QString::number writes a decimal point whatever the interface language.
  const auto number = [](double value, int decimals) { return QString::number(value, 'f', decimals); };
  switch (problem.reason) {
    // None shares the case of Other, so a failure that arrives without a reason still gets a
    // sentence, even when detail is empty.
    case MeasureReason::None:
    case MeasureReason::Other:
      return detail.isEmpty() ? MeasureTr("the sound system gave no reason")
                              : MeasureTr("the sound system reported: %1").arg(detail);
    case MeasureReason::Stopped: return MeasureTr("it was stopped");
    case MeasureReason::NoChannel: return MeasureTr("no channel was chosen to measure");
    case MeasureReason::TweeterUnprotected:
      // A value of 0 or less is read as "no high-pass" and gets a pattern without a current
      // frequency. With limit 2000, value 0 names only the 2000 Hz needed, while value 1500 gives
      // "its high-pass is at 1500 Hz" and then the 2000 Hz.
      if (problem.value <= 0.0) {
        return MeasureTr("%1 is a tweeter and its high-pass is off: a tweeter is measured only behind a high-pass at "
                         "or above %2 Hz.")
            .arg(who, number(problem.limit, 0));
      }
      return MeasureTr("%1 is a tweeter and its high-pass is at %2 Hz: a tweeter is measured only behind a high-pass "
                       "at or above %3 Hz.")
          .arg(who, number(problem.value, 0), number(problem.limit, 0));
    case MeasureReason::BoxUnplugged: return MeasureTr("the box was unplugged");
    case MeasureReason::BoxRefusedBlock: return MeasureTr("the box did not take the settings to measure with");
    case MeasureReason::BoxRefusedMute: return MeasureTr("the box did not take the change of mutes");
    case MeasureReason::BoxReadFailed: return MeasureTr("the box's settings could not be read");
    case MeasureReason::RestoreUnplugged: return MeasureTr("the box was unplugged before its settings could be put back");
    case MeasureReason::RestoreRefused: return MeasureTr("the box did not take back its original settings");
    case MeasureReason::RestoreUnchecked:
      return MeasureTr("the box's settings could not be checked after putting them back");
    case MeasureReason::FirstCaptureClipped:
      return MeasureTr("the first, quietest capture (%1 dBFS) clipped at %2 dBFS: lower the microphone's gain")
          .arg(number(problem.value, 0), number(problem.limit, 0));
    case MeasureReason::NothingHeard:
      return MeasureTr("no sound from %1 reached the microphone: check the microphone, the output to the box and the "
                       "volume")
          .arg(who);
    case MeasureReason::TooNoisy:
      // The measured figure keeps one decimal so that a near miss can be told from the limit:
      // value 9.6 with limit 10 reads "only 9.6 dB ... at least 10 dB", where whole numbers would
      // read 10 against 10.
      return MeasureTr("%1 is only %2 dB above the noise (at least %3 dB is needed): raise the level or quiet the car")
          .arg(who, number(problem.value, 1), number(problem.limit, 0));
    case MeasureReason::DeviceBusy:
      return MeasureTr("%1 is busy: another program is using it; close that program, or choose the device through "
                       "PipeWire or PulseAudio")
          .arg(who);
    case MeasureReason::DeviceGone:
      // An empty who means there is no device to name, so the pattern without a place is used; the
      // other one would begin with a blank.
      return who.isEmpty() ? MeasureTr("there is no output device to play the measurement through")
                           : MeasureTr("%1 is not there any more: was it unplugged?").arg(who);
    case MeasureReason::DeviceRate:
      return MeasureTr("%1 does not take %2 Hz, the rate the measurement runs at").arg(who, number(problem.value, 0));
    case MeasureReason::DeviceChannels: return MeasureTr("%1 does not take the number of channels asked for").arg(who);
    case MeasureReason::DeviceStopped:
      // Both figures are seconds with one decimal: value 3.2 and limit 10 read "after 3.2 s of
      // 10.0 s".
      return MeasureTr("the sound of %1 stopped after %2 s of %3 s: the device was unplugged, another program took "
                       "it, or its sound server stopped")
          .arg(who, number(problem.value, 1), number(problem.limit, 1));
    case MeasureReason::DeviceRefused:
      // detail is the sound system's own wording and is added untranslated; when it is empty the
      // pattern without the colon avoids a sentence that ends in ": ".
      return detail.isEmpty() ? MeasureTr("the sound system refused %1").arg(who)
                              : MeasureTr("the sound system refused %1: %2").arg(who, detail);
  }
  // Reached only by a reason that has no case above. The result may then be empty.
  return detail;
}

}  // namespace

// The stops are cut after translation, because a translated pattern may end in its own mark:
// 0x3002 is the ideographic full stop. The loop removes a whole run, so "failed..." becomes
// "failed", and text from the sound system is trimmed the same way. A space after the last stop
// ends the loop at once.
QString MeasureProblemText(const MeasureProblem& problem) {
  QString text = Sentence(problem);
  // The tweeter's reason is the sentence Start is refused with, full stop and all.
  while (text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x3002))) text.chop(1);
  return text;
}

namespace {

// A figure of a file as the file wrote it: no trailing zeros, no exponent for the sizes
// the reader takes.
QString FileNumber(double value) { return QString::number(value, 'g', 12); }

// The line number is made a string once, for the calls that fill several places in one pass.
// Chained arg calls are used only after this number, which is digits alone and so cannot bring in
// a new %n place.
QString FileReason(const ResponseTextResult& r) {
  const QString line = QString::number(r.line);
  switch (r.reason) {
    case ResponseTextReason::None: break;
    case ResponseTextReason::FileTooLarge:
      // Whole MiB: an integer limit of 4194304 bytes reads as 4, and a remainder would be dropped.
      return MeasureTr("the file is larger than %1 MiB").arg(kMaxResponseFileBytes / (1024u * 1024u));
    case ResponseTextReason::Utf16:
      return MeasureTr("the file is UTF-16 text; save it as plain text (UTF-8 or ASCII)");
    case ResponseTextReason::NoFile: return MeasureTr("the file does not exist");
    case ResponseTextReason::IsFolder: return MeasureTr("it is a folder, not a file");
    case ResponseTextReason::Unreadable: return MeasureTr("the file cannot be read");
    case ResponseTextReason::TooManyLines:
      return MeasureTr("the file has more than %1 lines").arg(kMaxResponseLines);
    case ResponseTextReason::LineTooLong:
      return MeasureTr("line %1: the line is longer than %2 characters").arg(line).arg(kMaxResponseLineBytes);
    case ResponseTextReason::NulByte:
      return MeasureTr("line %1: the line holds a NUL byte; this is not a text file").arg(line);
    case ResponseTextReason::SensFactorEmpty: return MeasureTr("line %1: the Sens Factor has no value").arg(line);
    case ResponseTextReason::SensFactorBad:
      return MeasureTr("line %1: the Sens Factor is not a number of dB").arg(line);
    case ResponseTextReason::TooManyValues:
      return MeasureTr("line %1: more than three values (frequency, dB and phase are expected; a decimal comma is "
                       "read as a separator)")
          .arg(line);
    case ResponseTextReason::NotNumbers:
      // limit serves here as the number of values a line may hold: from 3 up the sentence lists
      // the phase as well, below that only frequency and dB.
      return r.limit >= 3.0 ? MeasureTr("line %1: not a line of numbers (frequency, dB, phase)").arg(line)
                            : MeasureTr("line %1: not a line of numbers (frequency, dB)").arg(line);
    case ResponseTextReason::TooManyHeaderLines:
      return MeasureTr("line %1: more than %2 text lines before the first line of numbers").arg(line).arg(kMaxHeaderLines);
    case ResponseTextReason::NoDbValue: return MeasureTr("line %1: a frequency without a dB value").arg(line);
    case ResponseTextReason::TargetPhase:
      return MeasureTr("line %1: three values; a target has frequency and dB only").arg(line);
    case ResponseTextReason::PhaseAdded:
      return MeasureTr("line %1: a phase where the lines before have none").arg(line);
    case ResponseTextReason::PhaseMissing:
      return MeasureTr("line %1: no phase where the lines before have one").arg(line);
    case ResponseTextReason::NotFinite: return MeasureTr("line %1: a value that is not a finite number").arg(line);
    case ResponseTextReason::FrequencyRange:
      // FileNumber keeps the figure as precise as it was written, so 20000.5 is not rounded to a
      // value that looks allowed.
      return MeasureTr("line %1: the frequency %2 Hz is outside 0 .. %3 Hz")
          .arg(line, FileNumber(r.value), FileNumber(r.limit));
    case ResponseTextReason::LevelRange:
      // %3 stands twice in the pattern and one argument fills both: limit 200 reads "-200 .. 200
      // dB".
      return MeasureTr("line %1: the level %2 dB is outside -%3 .. %3 dB")
          .arg(line, FileNumber(r.value), FileNumber(r.limit));
    case ResponseTextReason::PhaseRange:
      return MeasureTr("line %1: the phase %2 degrees is out of range").arg(line, FileNumber(r.value));
    case ResponseTextReason::FrequencyNotRising:
      // limit is the frequency that had to be exceeded. Equal values are refused too, so "100 Hz
      // does not rise above 100 Hz" is a possible sentence.
      return MeasureTr("line %1: the frequency %2 Hz does not rise above %3 Hz")
          .arg(line, FileNumber(r.value), FileNumber(r.limit));
    case ResponseTextReason::TooManyPoints:
      return MeasureTr("line %1: more than %2 points").arg(line).arg(kMaxResponsePoints);
    case ResponseTextReason::TooFewPoints:
      // With a limit of 1 a single point is enough, so too few can only mean none at all; a higher
      // limit gets the sentence about two points.
      return r.limit <= 1.0 ? MeasureTr("no point (frequency, dB) in the file")
                            : MeasureTr("fewer than two points (frequency, dB) in the file");
  }
  // Reached for None, which breaks out of the switch, and for a reason without a case.
  return QString::fromStdString(r.error);
}

// Works as FileReason does, with the channel's name in place of the line number. The reasons that
// concern no single channel leave the name out.
QString FitReason(const CarTuneResult& r) {
  const QString channel = QString::fromStdString(r.channel);
  switch (r.reason) {
    case AutoEqReason::None: break;
    case AutoEqReason::NothingMeasured: return MeasureTr("nothing was measured");
    case AutoEqReason::NoSuchChannel: return MeasureTr("%1 is not a channel of the box").arg(channel);
    case AutoEqReason::TargetUnusable:
      return MeasureTr("the target has values that are not finite or points that do not rise in frequency");
    case AutoEqReason::NoMeasurement: return MeasureTr("there is no measurement of %1").arg(channel);
    case AutoEqReason::MeasurementUnusable:
      // The measurement's number is printed as the fit stored it, with no offset added here.
      return MeasureTr("measurement %1 of %2 has fewer than two points or points that do not rise in frequency")
          .arg(QString::number(r.measurement), channel);
    case AutoEqReason::NoCommonRange:
      return MeasureTr("the measurements of %1 have less than a third of an octave in common").arg(channel);
    case AutoEqReason::RangeTooNarrow:
      return MeasureTr("the range to fit %1 (its passband within what was measured) is narrower than a third of an "
                       "octave")
          .arg(channel);
    case AutoEqReason::AllInDips:
      return MeasureTr("every point of the range to fit %1 lies in a narrow dip").arg(channel);
  }
  return QString::fromStdString(r.error);
}

}  // namespace

// Unlike MeasureProblemText, this does not cut a final full stop: the patterns in FileReason and
// their translations have to end without one to fit into the caller's sentence.
QString ResponseTextProblemText(const ResponseTextResult& result) { return FileReason(result); }

// The same holds here: FitReason's text is passed on untrimmed.
QString FitProblemText(const CarTuneResult& result) { return FitReason(result); }

}  // namespace velmora::ui
