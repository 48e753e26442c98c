#pragma once
// What pages may ask of the desktop. The signed-in frame fills it from the platform and hands it
// down; a page passes it on to the pages it opens.
#include <functional>

#include "main_platform.h"

namespace orvane {

struct PageServices {
  FilePicker pickFile;
  // Puts text on the clipboard; false when it could not.
  std::function<bool(const QString&)> copyText;
};

}  // namespace orvane
