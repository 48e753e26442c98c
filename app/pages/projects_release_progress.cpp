#include "projects_release_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <vector>

#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"

namespace orvane {
namespace {

QColor doneColour() { return QColor(0x24, 0x83, 0x4B); }
QColor inProgressColour() { return QColor(0x28, 0x78, 0xC8); }
QColor remainingColour() { return activeTheme().dark() ? QColor(0x45, 0x4B, 0x60) : QColor(0xE2, 0xE5, 0xEB); }

using Colour = QColor (*)();

// One part of the bar; it draws its share of the bar's rounded outline. The colour is looked up
// when painted, as the remaining part's depends on the theme.
class BarSegment : public QWidget {
 public:
  BarSegment(const char* name, Colour colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setObjectName(name);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(-x(), 0, parentWidget()->width(), height()), 4, 4);
    painter.fillPath(bar, colour_());
  }

 private:
  Colour colour_;
};

// The colour square of a legend entry.
class Swatch : public QWidget {
 public:
  explicit Swatch(Colour colour) : colour_(colour) { setFixedSize(8, 8); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_()); }

 private:
  Colour colour_;
};

class ProgressBar : public QWidget {
 public:
  ProgressBar(const ReleaseCounts& counts, QWidget* parent) : QWidget(parent) {
    setObjectName("releaseProgressBar");
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(releaseProgressLabel(counts));
    if (counts.total == 0) {
      parts_.push_back({new BarSegment("release-remaining", remainingColour, this), 1});
      return;
    }
    if (counts.done > 0) parts_.push_back({new BarSegment("release-done", doneColour, this), counts.done});
    if (counts.inProgress > 0)
      parts_.push_back({new BarSegment("release-in-progress", inProgressColour, this), counts.inProgress});
    if (counts.remaining > 0)
      parts_.push_back({new BarSegment("release-remaining", remainingColour, this), counts.remaining});
  }
  QSize sizeHint() const override { return {200, 8}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    int total = 0;
    for (const Part& part : parts_) total += part.share;
    int done = 0;
    for (const Part& part : parts_) {
      const int left = total ? width() * done / total : 0;
      done += part.share;
      const int right = total ? width() * done / total : width();
      part.segment->setGeometry(left, 0, right - left, height());
    }
  }

 private:
  struct Part {
    QWidget* segment;
    int share;
  };
  std::vector<Part> parts_;
};

QWidget* legendEntry(Colour colour, const QString& label) {
  auto* entry = new QWidget;
  auto* layout = new QHBoxLayout(entry);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(new Swatch(colour));
  auto* text = makeLabel(label, {"muted", "small"});
  text->setObjectName("legendText");
  layout->addWidget(text);
  return entry;
}

}  // namespace

ReleaseProgress::ReleaseProgress(int totalIssues, int done, int inProgress, QWidget* parent)
    : QWidget(parent), counts_(releaseCounts(totalIssues, done, inProgress)) {
  setObjectName("releaseProgress");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(new ProgressBar(counts_, this));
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
  flow->addWidget(
      legendEntry(doneColour, QStringLiteral("%1 of %2 done · %3%").arg(counts_.done).arg(total, counts_.donePercent)));
  flow->addWidget(legendEntry(
      inProgressColour,
      QStringLiteral("%1 of %2 in progress · %3%").arg(counts_.inProgress).arg(total, counts_.inProgressPercent)));
  flow->addWidget(legendEntry(remainingColour, QStringLiteral("%1 of %2 remaining").arg(counts_.remaining).arg(total)));
  layout->addWidget(legend);
}

}  // namespace orvane
