#include "downloads.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files.h"

namespace orvane::server {

namespace {

// A regular file at `parts` below the state folder's downloads/windows/, or none. No link is
// followed on the way, folders included: a link could lead anywhere the server may read.
std::optional<std::filesystem::path> servedFile(const Call& call, std::initializer_list<std::string> parts) {
  std::filesystem::path path = call.config().stateDir;
  std::vector<std::string> steps{"downloads", "windows"};
  steps.insert(steps.end(), parts);
  for (size_t i = 0; i < steps.size(); ++i) {
    path /= steps[i];
    std::error_code error;
    auto status = std::filesystem::symlink_status(path, error);
    bool last = i + 1 == steps.size();
    if (error || !(last ? std::filesystem::is_regular_file(status) : std::filesystem::is_directory(status)))
      return std::nullopt;
  }
  return path;
}

}  // namespace

void registerDownloadRoutes(Router& router) {
  // Without a published release the client finds nothing to offer.
  router.get("/downloads/windows/latest.json", [](Call& call) {
    const auto offer = servedFile(call, {"latest.json"});
    if (!offer) throw HttpError(404, "No release is published.");
    call.response.status = 200;
    call.response.set_content(readFile(*offer), "application/json");
  });
  // Only the one name an offer may point at; the version part keeps the path inside the folder.
  router.get(R"(/downloads/windows/([0-9]{1,9}\.[0-9]{1,9}\.[0-9]{1,9})/(Orvane-Lumetra-[0-9.]+-windows-x64\.zip))",
             [](Call& call) {
               const std::string version = call.param(1);
               const std::string name = call.param(2);
               if (name != "Orvane-Lumetra-" + version + "-windows-x64.zip") throw HttpError(404, "Not found.");
               const auto archive = servedFile(call, {version, name});
               if (!archive) throw HttpError(404, "Not found.");
               const auto size = std::filesystem::file_size(*archive);
               auto file = std::make_shared<std::ifstream>(*archive, std::ios::binary);
               if (!*file) throw HttpError(404, "Not found.");
               // Streamed from the file: an archive of hundreds of megabytes is never held whole.
               call.response.status = 200;
               call.response.set_content_provider(
                   size, "application/zip", [file](size_t offset, size_t length, httplib::DataSink& sink) {
                     std::vector<char> piece(std::min<size_t>(length, 1 << 20));
                     file->clear();
                     file->seekg(static_cast<std::streamoff>(offset));
                     file->read(piece.data(), static_cast<std::streamsize>(piece.size()));
                     const std::streamsize read = file->gcount();
                     return read > 0 && sink.write(piece.data(), static_cast<size_t>(read));
                   });
             });
}

}  // namespace orvane::server
