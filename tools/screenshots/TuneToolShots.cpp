// Screenshots of the main window's own dialogs: Verify listing the differences between
// a tuned mirror and a box with the default settings, and the report of a filter import
// (twelve peaking filters, a shelf and a preamp into CH3), in English and in Chinese.

#include <QApplication>
#include <QTest>

#include "effect/BlockDiff.h"
#include "effect/EffectBlock.h"
#include "effect/FilterImport.h"
#include "effect/FilterText.h"
#include "effect/ParamTable.h"
#include "tools/screenshots/Shots.h"
#include "ui/mainwnd/MainWindowResources.h"
#include "ui/mainwnd/ReportDlg.h"
#include "ui/mainwnd/VerifyDlg.h"
#include "ui/toolkit/Application.h"

namespace velmora::screenshots {
namespace {

// Language 0 loads the Chinese texts, every other value the English ones. The app is shared by all
// the shots and keeps the choice, so a render function calls this before it builds a dialog or
// asks Tr for a text.
void UseLanguage(ui::SApplication& app, int language) {
  (void)ui::LoadMainWindowResources(app);
  (void)app.LoadTranslator(language == 0 ? QStringLiteral("cn") : QStringLiteral("en"), true);
}

QImage Grab(QDialog& dialog) {
  // show() returns at once, whereas exec() would block here until somebody closed the dialog.
  dialog.show();
  (void)QTest::qWaitForWindowExposed(&dialog);
  QApplication::processEvents();
  // The picture is taken while the dialog is still open and laid out; close() comes after it.
  QImage image = dialog.grab().toImage();
  dialog.close();
  return image;
}

// Writes a raw value where ParamTable places the parameter, as one byte or one word by its size
// kind. The index must have a table entry. A negative value keeps its two's complement bits: -300
// is stored as the word 0xFED4.
void SetParam(EffectBlock& block, int index, int value) {
  const ParamEntry* entry = ParamTable::At(index);
  if (entry->sizeKind == SizeKind::Byte) {
    (void)block.SetByte(entry->offset, static_cast<std::uint8_t>(value));
  } else {
    (void)block.SetWord(entry->offset, static_cast<std::uint16_t>(value));
  }
}

QImage RenderVerify(ui::SApplication& app, int language) {
  UseLanguage(app, language);
  // A copy, so that the default block stays unedited and can stand for the box in the comparison
  // below. No device is needed.
  EffectBlock mirror = kDefaultEffectBlock;
  // Channels are numbered in block order, which starts with CH5 and CH6, so index 2 is CH1 and the
  // 4 used further down is CH3.
  const int ch1 = 2;
  SetParam(mirror, param_index::EqGain(ch1, 6), 450);
  SetParam(mirror, param_index::EqFreq(ch1, 19), 2800);
  SetParam(mirror, param_index::EqGain(ch1, 19), 300);
  SetParam(mirror, param_index::HighPassFreq(ch1), 80);
  SetParam(mirror, param_index::EqGain(4, 8), -300);
  ui::CVerifyDlg dialog(nullptr, DiffBlocks(mirror, kDefaultEffectBlock));
  return Grab(dialog);
}

// Filter 13 has no Q and filter 14 is an empty slot, so the parser also meets lines unlike the
// twelve PK ones. The lines end in CRLF.
constexpr const char kSampleFile[] =
    "Filter Settings file\r\n\r\nRoom EQ V5.31\r\nDated: 22-Dec-2026 09:00:00\r\n\r\n"
    "Equaliser: Generic\r\n"
    "Filter  1: ON  PK       Fc    42.0 Hz  Gain  -6.20 dB  Q  5.100\r\n"
    "Filter  2: ON  PK       Fc    63.0 Hz  Gain  -3.50 dB  Q  4.320\r\n"
    "Filter  3: ON  PK       Fc    97.5 Hz  Gain  -4.80 dB  Q  6.000\r\n"
    "Filter  4: ON  PK       Fc   142.0 Hz  Gain   2.10 dB  Q  2.500\r\n"
    "Filter  5: ON  PK       Fc   230.0 Hz  Gain  -2.70 dB  Q  3.200\r\n"
    "Filter  6: ON  PK       Fc   410.0 Hz  Gain   1.50 dB  Q  1.800\r\n"
    "Filter  7: ON  PK       Fc   780.0 Hz  Gain  -1.90 dB  Q  2.900\r\n"
    "Filter  8: ON  PK       Fc  1250.0 Hz  Gain   2.40 dB  Q  1.400\r\n"
    "Filter  9: ON  PK       Fc  2300.0 Hz  Gain  -3.10 dB  Q  3.700\r\n"
    "Filter 10: ON  PK       Fc  4100.0 Hz  Gain   1.20 dB  Q  2.000\r\n"
    "Filter 11: ON  PK       Fc  7200.0 Hz  Gain  -2.20 dB  Q  4.000\r\n"
    "Filter 12: ON  PK       Fc 11800.0 Hz  Gain   3.00 dB  Q  1.200\r\n"
    "Filter 13: ON  LS       Fc    80.0 Hz  Gain   4.00 dB\r\n"
    "Filter 14: None\r\n";

QImage RenderReport(ui::SApplication& app, int language) {
  UseLanguage(app, language);
  FilterImportOptions options;
  options.channel = 4;  // CH3
  const FilterImportResult result = ImportFilters(ParseRewFilterText(kSampleFile), kDefaultEffectBlock, options);
  // The report takes the language number itself, while the heading and title go through the app's
  // translator. Both must follow the same value, or the dialog would mix languages.
  const QString report = QString::fromStdString(FormatImportReport(result, language));
  // The channel name is filled in after translation, so a translated text has to keep its %1.
  const QString heading = app.Tr(QStringLiteral("Filters imported into %1."), QStringLiteral("mainWindow"))
                              .arg(QStringLiteral("CH3"));
  ui::CReportDlg dialog(nullptr, app.Tr(QStringLiteral("Import filters"), QStringLiteral("mainWindow")), heading,
                        report);
  return Grab(dialog);
}

}  // namespace

// Only registers the shots; the lambdas run later, when main renders the list. Each name becomes a
// PNG file name, so a repeated one would overwrite an earlier picture. The last shot leaves the
// app in Chinese.
void AddTuneToolShots(std::vector<Shot>& shots) {
  shots.push_back({QStringLiteral("verify_dialog"), [](ui::SApplication& app) { return RenderVerify(app, 1); }});
  shots.push_back({QStringLiteral("verify_dialog_cn"), [](ui::SApplication& app) { return RenderVerify(app, 0); }});
  shots.push_back({QStringLiteral("import_report"), [](ui::SApplication& app) { return RenderReport(app, 1); }});
  shots.push_back({QStringLiteral("import_report_cn"), [](ui::SApplication& app) { return RenderReport(app, 0); }});
}

}  // namespace velmora::screenshots
