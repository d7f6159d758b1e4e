/*
 * Keeps the controls of an equalizer graph in step with the channel records it is given.
 * SetResponseData supplies the records, SelectChannel picks one, and RepositionThumbs turns its
 * filter sections into thumb positions through m_layout, the scale object that is also handed to
 * the grid and curve layers. OnInitFinished has to find the child widgets before thumbs can be
 * shown or placed. Moves, resizes and parent changes, of the graph or of widgets between it and
 * its host, lead to Relayout, which renews the scale before it places anything.
 */
#include "ui/controls/SkEQ.h"

#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "effect/Conversions.h"
#include "effect/FilterResponse.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/controls/SkEqCurve.h"
#include "ui/controls/SkEqGrid.h"
#include "ui/controls/SkEqLegend.h"
#include "ui/toolkit/SLayout.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

namespace {

// Size of a thumb whose layout gives no fixed size and whose skin has no image.
constexpr int kDefaultThumbSize = 25;

// The stored Q (hundredths) of a drawn q, as the Q table is indexed.
std::uint16_t StoredQOfDrawn(double q) {
  // A drawn q of 0.5 becomes 150, a stored Q of 1.50. A q of 300 would give 90000 and stops at
  // 65535 instead of wrapping.
  const double stored = std::trunc(q * 100.0 * 3.0);
  // Written as a negated test so that NaN, like zero and negative values, ends as 0 and does not
  // reach the cast.
  if (!(stored > 0.0)) return 0;
  return static_cast<std::uint16_t>(std::min(stored, 65535.0));
}

// For width and height separately, a fixed extent wins over the skin's image size, and that over
// the default: a fixed width of 30 without a skin gives 30 by 25.
QSize ThumbSize(const SMoveThumb& thumb) {
  const SLayoutParams& p = thumb.LayoutParams();
  QSize natural(kDefaultThumbSize, kDefaultThumbSize);
  if (const ISkinObj* skin = thumb.GetSkin(); skin != nullptr && !skin->Size().isEmpty()) {
    natural = skin->Size();
  }
  const int w = p.width.mode == SExtent::Mode::kFixed ? p.width.value : natural.width();
  const int h = p.height.mode == SExtent::Mode::kFixed ? p.height.value : natural.height();
  return {w, h};
}

}  // namespace

// Lets m_layout take in its default attributes, in case none is set later.
SkEQ::SkEQ(QWidget* parent) : QWidget(parent), SWindow(this) { m_layout.ApplyAttributes(); }

SkEQ::~SkEQ() = default;

// Finds the layout field that belongs to the name, then parses into it in one place. Names are
// compared with their case, and unmatched ones go to SWindow. The thumbs stay where they are until
// RefreshThumbs, SelectChannel or Relayout runs.
bool SkEQ::SetAttribute(const QString& name, const QString& value) {
  int32_t* field = nullptr;
  if (name == QLatin1String("ldist")) {
    field = &m_layout.ldist;
  } else if (name == QLatin1String("tdist")) {
    field = &m_layout.tdist;
  } else if (name == QLatin1String("rdist")) {
    field = &m_layout.rdist;
  } else if (name == QLatin1String("bdist")) {
    field = &m_layout.bdist;
  } else if (name == QLatin1String("dbMax")) {
    field = &m_layout.dbMax;
  } else if (name == QLatin1String("dbMin")) {
    field = &m_layout.dbMin;
  } else if (name == QLatin1String("nKedu")) {
    field = &m_layout.nKedu;
  } else if (name == QLatin1String("dbKeduVal")) {
    field = &m_layout.dbKeduVal;
  } else if (name == QLatin1String("zeroXFreq")) {
    field = &m_layout.zeroXFreq;
  }
  if (field == nullptr) return SWindow::SetAttribute(name, value);
  if (!ParseIntAttribute(value, *field)) return false;
  // The main window changes the dB range at run time; the scales follow at once.
  m_layout.ApplyAttributes();
  UpdateLayout();
  if (m_grid != nullptr) m_grid->update();
  if (m_curve != nullptr) m_curve->update();
  return true;
}

void SkEQ::OnInitFinished() {
  // Starting from nothing lets this run again after the children changed, with no pointers to
  // former ones left behind.
  m_bands.fill(nullptr);
  m_highPass = m_lowPass = m_qLeft = m_qRight = nullptr;
  m_grid = nullptr;
  m_curve = nullptr;
  m_legend = nullptr;

  // The children that are not thumbs (the grid and curve layers, the watermark, the
  // channel caption) are placed by the toolkit's layout from their "pos"; the layers
  // have none and so cover the whole graph.
  SLayout* layout = SLayout::Ensure(this);
  SMoveThumb* qLeft = nullptr;
  SMoveThumb* qRight = nullptr;
  // This is Qt's live child list and not a copy: raising or reparenting a child inside the loop
  // would change the list during the walk.
  const QObjectList& kids = children();
  for (QObject* object : kids) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child == nullptr) continue;
    if (auto* thumb = qobject_cast<SMoveThumb*>(child)) {
      // Thumbs are placed from frequency and gain, so the layout must let go of them. Band and
      // crossover thumbs stay hidden until SelectChannel shows them.
      if (layout != nullptr) layout->removeWidget(thumb);
      thumb->hide();
      thumb->resize(ThumbSize(*thumb));
      const qint64 data = thumb->GetUserData();
      // The user data decides the role. Among thumbs with the same number the last one wins, and a
      // thumb with a number not listed here stays hidden and unused.
      if (data >= 0 && data < kMaxBandThumbs) {
        m_bands[static_cast<size_t>(data)] = thumb;
      } else if (data == kHighPassData) {
        m_highPass = thumb;
      } else if (data == kLowPassData) {
        m_lowPass = thumb;
      } else if (data == kLeftQHandleData) {
        qLeft = thumb;
      } else if (data == kRightQHandleData) {
        qRight = thumb;
      }
      continue;
    }
    if (auto* legend = qobject_cast<SkEqLegend*>(child)) {
      // Placed by the graph at the plot's corner, sized by its rows.
      if (layout != nullptr) layout->removeWidget(legend);
      m_legend = legend;
      continue;
    }
    if (auto* grid = qobject_cast<SkEqGrid*>(child)) {
      m_grid = grid;
      grid->SetLayout(&m_layout);
    } else if (auto* curve = qobject_cast<SkEqCurve*>(child)) {
      m_curve = curve;
      // The curve gets the address of the current index, so a later SelectChannel needs no further
      // call to pass it on. The records are handed over too, because SetResponseData may have run
      // before the curve was found.
      curve->SetLayout(&m_layout, &m_layout.current);
      curve->SetRecords(m_records, m_layout.count);
    }
    // A child the layout already holds must not be added a second time.
    if (layout != nullptr && layout->indexOf(child) < 0) layout->addWidget(child);
  }
  // The handles work as a pair or not at all.
  if (qLeft != nullptr && qRight != nullptr) {
    // With one handle missing both members stay null, which makes PositionQHandles and
    // HideQHandles return at once.
    m_qLeft = qLeft;
    m_qRight = qRight;
  }
  m_layout.ApplyAttributes();
  WatchAncestors();
  UpdateLayout();
}

void SkEQ::WatchAncestors() {
  for (const QPointer<QWidget>& w : m_watched) {
    // A widget destroyed in the meantime has cleared its QPointer and is skipped.
    if (w != nullptr) w->removeEventFilter(this);
  }
  m_watched.clear();
  QWidget* host = EqHostOf(this);
  // The graph gets no event of its own when a widget further up moves, although its place in the
  // host changes. The widgets in between are therefore watched, the host itself excluded; if no
  // host is met, the walk ends at the top-level widget.
  for (QWidget* w = parentWidget(); w != nullptr && w != host; w = w->parentWidget()) {
    w->installEventFilter(this);
    m_watched.emplace_back(w);
  }
}

bool SkEQ::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
      Relayout();
      break;
    case QEvent::ParentChange:
      // The chain of ancestors is a different one now, so the filters are renewed before the
      // layout is measured again.
      WatchAncestors();
      Relayout();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void SkEQ::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ParentChange) {
    WatchAncestors();
    Relayout();
  }
}

// A null array counts as no channels, whatever count says. The pointer is kept, so the array must
// stay alive until another call replaces it. No channel is selected and no thumb moved here; that
// is left to SelectChannel.
void SkEQ::SetResponseData(int count, ChannelResponse* records) {
  const int n = records != nullptr ? std::max(count, 0) : 0;
  m_layout.count = n;
  if (m_curve != nullptr) m_curve->SetRecords(records, n);
  // The same array passed again updates the count without recomputing its channels.
  if (records != m_records) {
    m_records = records;
    m_layout.data = records;
    for (int i = 0; i < n; ++i) RecomputeChannel(records[i], m_layout.zeroXFreq);
  }
}

const ChannelResponse* SkEQ::CurrentRecord() const {
  const int current = m_layout.current;
  // An index of -1, or one beyond a count that has shrunk, gives null, which the callers treat as
  // no channel.
  if (m_records == nullptr || current < 0 || current >= m_layout.count) return nullptr;
  return &m_records[current];
}

SMoveThumb* SkEQ::BandThumb(int band) const {
  if (band < 0 || band >= kMaxBandThumbs) return nullptr;
  return m_bands[static_cast<size_t>(band)];
}

void SkEQ::SelectChannel(int index) {
  // Stored unchecked, because CurrentRecord turns an index out of range into no channel; the band
  // count is then 0 and the thumbs are hidden.
  m_layout.current = index;
  UpdateLayout();
  const ChannelResponse* record = CurrentRecord();
  const int bandCount = record != nullptr ? record->bandCount : 0;
  for (int i = 0; i < kMaxBandThumbs; ++i) {
    SMoveThumb* thumb = m_bands[static_cast<size_t>(i)];
    // Band thumbs need numbers from 0 without gaps, since the first empty slot ends the loop. With
    // 10 bands, thumbs 0 to 9 show and the later ones hide.
    if (thumb == nullptr) break;
    thumb->setVisible(i < bandCount);
  }
  if (m_highPass != nullptr) m_highPass->setVisible(record != nullptr && record->highPassIndex >= 0);
  if (m_lowPass != nullptr) m_lowPass->setVisible(record != nullptr && record->lowPassIndex >= 0);
  RepositionThumbs();
  if (m_curve != nullptr) m_curve->update();
}

void SkEQ::ShowQHandles(bool enable) {
  // Remembered even if no handle can be shown now: RepositionThumbs reads it when a band is
  // selected.
  m_qHandlesEnabled = enable;
  const ChannelResponse* record = CurrentRecord();
  const int selected = record != nullptr ? record->selected : -1;
  if (enable && selected >= 0 && selected < record->bandCount &&
      selected < static_cast<int>(record->sections.size())) {
    const FilterSection& band = record->sections[static_cast<size_t>(selected)];
    PositionQHandles(selected, m_layout.XAtFrequencyTruncated(band.frequency),
                     m_layout.YAtGainTruncated(band.gain), band.q);
  } else {
    HideQHandles();
  }
}

void SkEQ::RefreshThumbs() {
  RepositionThumbs();
  if (m_curve != nullptr) m_curve->update();
}

void SkEQ::RepositionThumbs() {
  const ChannelResponse* record = CurrentRecord();
  if (record == nullptr) {
    HideQHandles();
    return;
  }
  const int sectionCount = static_cast<int>(record->sections.size());
  // The smallest of the three bounds keeps both array accesses in range: 31 bands with 12 sections
  // place 12 thumbs.
  const int bands = std::min({record->bandCount, sectionCount, static_cast<int>(kMaxBandThumbs)});
  for (int i = 0; i < bands; ++i) {
    SMoveThumb* thumb = m_bands[static_cast<size_t>(i)];
    if (thumb == nullptr) continue;
    const FilterSection& band = record->sections[static_cast<size_t>(i)];
    const int x = m_layout.XAtFrequency(band.frequency);
    const int y = m_layout.YAtGain(band.gain);
    thumb->SetCenter(x, y);
    if (i == record->selected) {
      // Thumbs close together overlap: the one being edited is drawn over the others.
      thumb->raise();
      if (m_qHandlesEnabled) PositionQHandles(i, x, y, band.q);
    }
  }
  if (record->selected < 0 || record->selected >= record->bandCount) HideQHandles();

  // Crossover filters sit in the same section list under their own indexes. Their thumbs follow
  // the frequency alone and share one height.
  const int crossoverY = m_layout.CrossoverThumbY();
  if (m_highPass != nullptr && record->highPassIndex >= 0 && record->highPassIndex < sectionCount) {
    const FilterSection& hp = record->sections[static_cast<size_t>(record->highPassIndex)];
    m_highPass->SetCenter(m_layout.XAtFrequency(hp.frequency), crossoverY);
  }
  if (m_lowPass != nullptr && record->lowPassIndex >= 0 && record->lowPassIndex < sectionCount) {
    const FilterSection& lp = record->sections[static_cast<size_t>(record->lowPassIndex)];
    m_lowPass->SetCenter(m_layout.XAtFrequency(lp.frequency), crossoverY);
  }
}

void SkEQ::PositionQHandles(int band, int x, int y, double q) {
  if (m_qLeft == nullptr || m_qRight == nullptr) return;
  if (band < 0) {
    HideQHandles();
    return;
  }
  const int distance = QHandleDistance(NearestQIndex(StoredQOfDrawn(q)));
  m_qLeft->SetBandIndex(band);
  m_qRight->SetBandIndex(band);
  // A band near either end of the plot keeps its handle inside the graph: the handles
  // change Q by how far they are dragged, not by where they stand.
  const int plotLeft = m_layout.rect.left + m_layout.ldist;
  const int plotRight = plotLeft + m_layout.plotWidth;
  // With the plot starting at 90, a handle 25 wide and the band at 110, a distance of 40 would ask
  // for 70; the limit 90 + 12 = 102 is used instead.
  const int leftX = std::max(x - distance, plotLeft + m_qLeft->width() / 2);
  // Adding 1 rounds the half width up, so a handle 25 wide keeps 13 pixels to its right: a plot
  // ending at 690 limits the centre to 677.
  const int rightX = std::min(x + distance, plotRight - (m_qRight->width() + 1) / 2);
  m_qLeft->SetCenter(leftX, y);
  m_qRight->SetCenter(rightX, y);
  m_qLeft->show();
  m_qRight->show();
  // Above the other thumbs, below the band's own (a handle kept inside the graph may
  // come to lie under it).
  m_qLeft->raise();
  m_qRight->raise();
  if (SMoveThumb* own = BandThumb(band)) own->raise();
}

void SkEQ::HideQHandles() {
  if (m_qLeft == nullptr || m_qRight == nullptr) return;
  // Band -1 marks the pair as belonging to no band while it is hidden.
  m_qLeft->SetBandIndex(-1);
  m_qRight->SetBandIndex(-1);
  m_qLeft->hide();
  m_qRight->hide();
}

void SkEQ::UpdateLayout() { m_layout.Update(EqHostRectOf(this)); }

void SkEQ::Relayout() {
  // Has to come first: the thumbs and the legend below are placed from the rectangle and plot size
  // it renews.
  UpdateLayout();
  const EqRect own = m_layout.rect;
  for (SMoveThumb* thumb : m_bands) {
    if (thumb != nullptr) thumb->OnRelayout(own);
  }
  for (SMoveThumb* thumb : {m_highPass, m_lowPass, m_qLeft, m_qRight}) {
    if (thumb != nullptr) thumb->OnRelayout(own);
  }
  RepositionThumbs();
  if (m_legend != nullptr) {
    // The legend is placed in the graph's own coordinates, so its rectangle starts at ldist
    // without the rect.left that PositionQHandles adds.
    m_legend->PlaceIn(QRect(m_layout.ldist, m_layout.tdist, m_layout.plotWidth, m_layout.plotHeight));
  }
}

void SkEQ::paintEvent(QPaintEvent* /*event*/) {
  // The graph's own panel (colorBkgnd, skin); the layers paint over it.
  QPainter painter(this);
  DrawBackground(painter, rect());
}

void SkEQ::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void SkEQ::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A move without a resize still changes the graph's place in its host, from which the layout is
  // measured.
  Relayout();
}

}  // namespace velmora::ui
