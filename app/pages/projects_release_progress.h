#pragma once
// A release's progress bar, shared by the dashboard's cards and the project page.
#include <QWidget>

#include "projects_records.h"

namespace orvane {

// A release's issues as one bar (done, in progress, remaining) with a legend below it.
class ReleaseProgress : public QWidget {
  Q_OBJECT
 public:
  ReleaseProgress(int totalIssues, int done, int inProgress, QWidget* parent = nullptr);
  const ReleaseCounts& counts() const { return counts_; }

 private:
  ReleaseCounts counts_;
};

}  // namespace orvane
