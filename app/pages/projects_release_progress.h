#pragma once
// A release's progress bar, shared by the dashboard's cards and the project page.
#include <QString>
#include <QWidget>
#include <vector>

#include "projects_records.h"

namespace orvane {

// A release's issues as one bar (done, in progress, remaining) with a legend below it. The bar
// and the legend's swatches are painted, not made of widgets: a dashboard shows many of these.
class ReleaseProgress : public QWidget {
  Q_OBJECT
 public:
  // release names the bar for assistive technology ("Release 2.1: 3 done, …"); may be empty.
  ReleaseProgress(int totalIssues, int done, int inProgress, const QString& release = {}, QWidget* parent = nullptr);
  const ReleaseCounts& counts() const { return counts_; }

  // A part of the bar as drawn at its current width, in the bar's pixels, left to right; parts
  // with no issues are left out. Named "release-done", "release-in-progress", "release-remaining".
  struct Segment {
    QString name;
    int left = 0;
    int width = 0;
  };
  std::vector<Segment> segments() const;

 private:
  ReleaseCounts counts_;
  QWidget* bar_ = nullptr;
};

}  // namespace orvane
