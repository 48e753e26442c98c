#include "projects_release_progress.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "main_accessibility.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"

namespace orvane {
namespace {

QColor doneColour() { return activeTheme().progressDone; }
QColor inProgressColour() { return activeTheme().progressInProgress; }
QColor remainingColour() { return activeTheme().progressRemaining; }

using Colour = QColor (*)();

struct Span {
  // A string literal, so the pointer outlives the span.
  const char* name;
  Colour colour;
  int left;
  int width;
};

// The parts of a bar width pixels wide, each in proportion to its issues; with none at all the
// bar is one remaining part.
std::vector<Span> spans(const ReleaseCounts& counts, int width) {
  // Each part holds its share of the issues in place of its width until the widths are known.
  std::vector<Span> parts;
  if (counts.total == 0) {
    parts.push_back({"release-remaining", remainingColour, 0, 1});
  } else {
    if (counts.done > 0) parts.push_back({"release-done", doneColour, 0, counts.done});
    if (counts.inProgress > 0) parts.push_back({"release-in-progress", inProgressColour, 0, counts.inProgress});
    if (counts.remaining > 0) parts.push_back({"release-remaining", remainingColour, 0, counts.remaining});
  }
  int total = 0;
  for (const Span& part : parts) total += part.width;
  int done = 0;
  for (Span& part : parts) {
    const int left = total ? width * done / total : 0;
    done += part.width;
    const int right = total ? width * done / total : width;
    part.left = left;
    part.width = right - left;
  }
  return parts;
}

class ProgressBar : public QWidget {
 public:
  ProgressBar(const ReleaseCounts& counts, const QString& release, QWidget* parent) : QWidget(parent), counts_(counts) {
    setObjectName("releaseProgressBar");
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(releaseProgressLabel(counts));
    // The counts in words, as the bar's value: a screen reader says the value of a progress bar
    // where it says no percentage of its own.
    const QString counted = counts.total == 0 ? QStringLiteral("No issues assigned")
                                              : QStringLiteral("%1 done, %2 in progress, %3 remaining")
                                                    .arg(counts.done)
                                                    .arg(counts.inProgress)
                                                    .arg(counts.remaining);
    setAccessibleRole(this, QAccessible::ProgressBar);
    setAccessibleValue(this, counts.done, 0, counts.total, counted);
    // Jira names a version by its number alone ("2.4.0"); said alone, a number means nothing.
    const QString named = release.startsWith(QLatin1String("release"), Qt::CaseInsensitive)
                              ? release
                              : QStringLiteral("Release ") + release;
    setAccessibleDescription(release.isEmpty() ? counted : named + QStringLiteral(": ") + counted);
  }
  QSize sizeHint() const override { return {200, 8}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(rect()), 4, 4);
    // Each part fills its slice of the one rounded outline, cut at whole pixels. The colour is
    // looked up now, as the remaining part's depends on the theme.
    for (const Span& span : spans(counts_, width())) {
      // A small share can round to nothing: 1 issue of 1000 in 100 pixels has width 0.
      if (span.width <= 0) continue;
      painter.save();
      painter.setClipRect(QRect(span.left, 0, span.width, height()));
      painter.fillPath(bar, span.colour());
      painter.restore();
    }
  }

 private:
  ReleaseCounts counts_;
};

// A legend entry as one label: its colour square is painted in the left margin.
class LegendEntry : public QLabel {
 public:
  static constexpr int swatch = 8;
  static constexpr int gap = 6;
  LegendEntry(Colour colour, const QString& text) : QLabel(text), colour_(colour) {
    setTextFormat(Qt::PlainText);
    setProperty("muted", true);
    setProperty("small", true);
    setObjectName("legendText");
    // 8 + 6 = 14 pixels on the left keep the text clear of the square.
    setContentsMargins(swatch + gap, 0, 0, 0);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The label paints first and is done with its painter before another one opens on the same
    // widget. The square is centred: at height 20 it starts at 6.
    QLabel::paintEvent(event);
    QPainter(this).fillRect(QRect(0, (height() - swatch) / 2, swatch, swatch), colour_());
  }

 private:
  Colour colour_;
};

}  // namespace

ReleaseProgress::ReleaseProgress(int totalIssues, int done, int inProgress, const QString& release, QWidget* parent)
    : QWidget(parent), counts_(releaseCounts(totalIssues, done, inProgress)) {
  setObjectName("releaseProgress");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  bar_ = new ProgressBar(counts_, release, this);
  layout->addWidget(bar_);
  if (counts_.total == 0) {
    auto* none = makeLabel("No issues assigned", {"muted", "small"});
    none->setObjectName("legendText");
    layout->addWidget(none);
    return;
  }
  auto* legend = new QWidget;
  legend->setObjectName("releaseLegend");
  auto* flow = new FlowLayout(16, 6, legend);
  const QString total = QString::number(counts_.total);
  flow->addWidget(new LegendEntry(
      doneColour, QStringLiteral("%1 of %2 done · %3%").arg(counts_.done).arg(total, counts_.donePercent)));
  flow->addWidget(new LegendEntry(
      inProgressColour,
      QStringLiteral("%1 of %2 in progress · %3%").arg(counts_.inProgress).arg(total, counts_.inProgressPercent)));
  flow->addWidget(
      new LegendEntry(remainingColour, QStringLiteral("%1 of %2 remaining").arg(counts_.remaining).arg(total)));
  layout->addWidget(legend);
}

std::vector<ReleaseProgress::Segment> ReleaseProgress::segments() const {
  std::vector<Segment> result;
  for (const Span& span : spans(counts_, bar_->width()))
    result.push_back({QString::fromLatin1(span.name), span.left, span.width});
  return result;
}

}  // namespace orvane
