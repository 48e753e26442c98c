// Renders the self-update's screens in light and dark to PNG files: the update dialog in both of
// its steps, and a failure's sentence in the message line. windows_update_screenshots OUTDIR
#include "screenshot_fixture.h"
#include "windows_update_dialog.h"
#include "windows_update_messages.h"

using namespace orvane;
using namespace orvane::test;

namespace {

struct Shooter : ScreenshotFixture {
  void shoot() {
    for (int width : {1280, 480}) {
      const QString size = QString::number(width);
      start(width, 720);
      waitFor([&] { return !session().restoring(); });
      auto* dialog = new UpdateDialog(&ws());
      dialog->setStatus("Verifying signed release and installing in your account…");
      dialog->open();
      save(dialog, "update-dialog-installing-" + size);
      dialog->setStatus("Installed. Restarting Orvane Lumetra…");
      save(dialog, "update-dialog-restarting-" + size);
      dialog->finish();
      session().notice(updateMessages::helperNotReady);
      save(&app(), "update-failed-" + size);
      close();
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  return runScreenshots<Shooter>(argc, argv, "windows_update_screenshots", [](Shooter& s) { s.shoot(); });
}
