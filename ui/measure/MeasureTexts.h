#pragma once
// The measurement dialog's texts: every text it shows is written in English in the code
// and translated through the translator's "measure" context (res/measure/translator).

#include <QString>
#include <QStringList>

namespace velmora::ui {

/// source in the interface language.
[[nodiscard]] QString MeasureTr(const char* source);

/// Every source text MeasureTr was asked for in this process, so that a test that walks
/// the dialog through its steps can check that each one has its translation.
[[nodiscard]] QStringList MeasureTextsAsked();

}  // namespace velmora::ui
