#pragma once
// What the fuzz targets share: a Qt application object for the parts of Qt that want one, and a
// check that stops the run with a message libFuzzer reports as a finding.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace orvane::fuzz {

// Qt's image plugins and event loop need an application object; one for the whole run.
inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "orvane_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

// A property every input must keep; its failure is a finding, so it aborts (libFuzzer saves the input).
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

}  // namespace orvane::fuzz
