#include "downloads.h"

namespace orvane::server {

void registerDownloadRoutes(Router& router) {
  // No release is published yet; the client treats this as "nothing to offer".
  router.get("/downloads/windows/latest.json", [](Call&) {
    throw HttpError(404, "No release is published.");
  });
}

}  // namespace orvane::server
