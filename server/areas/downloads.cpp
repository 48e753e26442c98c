#include "downloads.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"

namespace orvane::server {

namespace {

// A regular file at `steps` below the state folder, or none. No link is followed on the way,
// folders included: a link could lead anywhere the server may read.
std::optional<std::filesystem::path> servedFile(const Call& call, const std::vector<std::string>& steps) {
  std::filesystem::path path = call.config().stateDir;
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

// Streamed from the file: a file of hundreds of megabytes is never held whole. Always the whole
// file, whatever Range the request asks for: httplib would cut the body to the range under the
// 200 status, and a client that resumes a partial file (apt does, after a failed update) would
// join the rest of a newer file to the start of an older one. The whole file is always right.
void sendFile(Call& call, const std::filesystem::path& path, const char* type) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  if (error || !*file) throw HttpError(404, "Not found.");
  // httplib parsed the ranges into the request it hands out as const; the object itself is not.
  const_cast<httplib::Request&>(call.request).ranges.clear();
  call.response.status = 200;
  call.response.set_content_provider(size, type, [file](size_t offset, size_t length, httplib::DataSink& sink) {
    std::vector<char> piece(std::min<size_t>(length, 1 << 20));
    file->clear();
    file->seekg(static_cast<std::streamoff>(offset));
    file->read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const std::streamsize read = file->gcount();
    return read > 0 && sink.write(piece.data(), static_cast<size_t>(read));
  });
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The kinds of file an apt repository holds, by name; anything else is not served.
const char* aptContentType(std::string_view name) {
  if (endsWith(name, ".deb")) return "application/vnd.debian.binary-package";
  if (endsWith(name, ".gz")) return "application/gzip";
  if (endsWith(name, ".xz")) return "application/x-xz";
  if (endsWith(name, ".gpg")) return "application/pgp-signature";
  if (endsWith(name, ".asc")) return "application/pgp-keys";
  if (name == "InRelease" || name == "Release" || name == "Packages" || endsWith(name, ".sources"))
    return "text/plain; charset=utf-8";
  return nullptr;
}

}  // namespace

void registerDownloadRoutes(Router& router) {
  // Without a published release the client finds nothing to offer.
  router.get("/downloads/windows/latest.json", [](Call& call) {
    const auto offer = servedFile(call, {"downloads", "windows", "latest.json"});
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
               const auto archive = servedFile(call, {"downloads", "windows", version, name});
               if (!archive) throw HttpError(404, "Not found.");
               sendFile(call, *archive, "application/zip");
             });
  // The repository's own layout (dists/, pool/, the key and sources file), a few folders deep.
  // Every step is a plain name that starts with a letter or digit, so none is "..", hidden or
  // empty, and the path (already decoded) cannot leave the folder.
  router.get(R"(/downloads/linux/apt/((?:[A-Za-z0-9][A-Za-z0-9._+~-]{0,127}/){0,7}[A-Za-z0-9][A-Za-z0-9._+~-]{0,127}))",
             [](Call& call) {
               const std::string path = call.param(1);
               std::vector<std::string> steps{"downloads", "linux", "apt"};
               size_t start = 0;
               for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
                 steps.push_back(path.substr(start, slash - start));
               steps.push_back(path.substr(start));
               const char* type = aptContentType(steps.back());
               if (!type) throw HttpError(404, "Not found.");
               const auto file = servedFile(call, steps);
               if (!file) throw HttpError(404, "Not found.");
               sendFile(call, *file, type);
             });
}

}  // namespace orvane::server
