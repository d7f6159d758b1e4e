#include "ui/measure/MeasureProblemText.h"

#include "ui/measure/MeasureTexts.h"

namespace velmora::ui {

namespace {

QString Sentence(const MeasureProblem& problem) {
  const QString who = QString::fromStdString(problem.who);
  const QString detail = QString::fromStdString(problem.detail);
  const auto number = [](double value, int decimals) { return QString::number(value, 'f', decimals); };
  switch (problem.reason) {
    case MeasureReason::None:
    case MeasureReason::Other:
      return detail.isEmpty() ? MeasureTr("the sound system gave no reason")
                              : MeasureTr("the sound system reported: %1").arg(detail);
    case MeasureReason::Stopped: return MeasureTr("it was stopped");
    case MeasureReason::NoChannel: return MeasureTr("no channel was chosen to measure");
    case MeasureReason::TweeterUnprotected:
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
      return MeasureTr("%1 is only %2 dB above the noise (at least %3 dB is needed): raise the level or quiet the car")
          .arg(who, number(problem.value, 1), number(problem.limit, 0));
    case MeasureReason::DeviceBusy:
      return MeasureTr("%1 is busy: another program is using it; close that program, or choose the device through "
                       "PipeWire or PulseAudio")
          .arg(who);
    case MeasureReason::DeviceGone:
      return who.isEmpty() ? MeasureTr("there is no output device to play the measurement through")
                           : MeasureTr("%1 is not there any more: was it unplugged?").arg(who);
    case MeasureReason::DeviceRate:
      return MeasureTr("%1 does not take %2 Hz, the rate the measurement runs at").arg(who, number(problem.value, 0));
    case MeasureReason::DeviceChannels: return MeasureTr("%1 does not take the number of channels asked for").arg(who);
    case MeasureReason::DeviceStopped:
      return MeasureTr("the sound of %1 stopped after %2 s of %3 s: the device was unplugged, another program took "
                       "it, or its sound server stopped")
          .arg(who, number(problem.value, 1), number(problem.limit, 1));
    case MeasureReason::DeviceRefused:
      return detail.isEmpty() ? MeasureTr("the sound system refused %1").arg(who)
                              : MeasureTr("the sound system refused %1: %2").arg(who, detail);
  }
  return detail;
}

}  // namespace

QString MeasureProblemText(const MeasureProblem& problem) {
  QString text = Sentence(problem);
  // The tweeter's reason is the sentence Start is refused with, full stop and all.
  while (text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x3002))) text.chop(1);
  return text;
}

}  // namespace velmora::ui
