// The release offer and archives and the apt repository served from the state folder: nothing
// outside it, nothing reached through a link.
#include <fstream>
#include <string>
#include <vector>

#include "server_fixture.h"

namespace orvane::server::testing {
namespace {

// The server is already running when a test writes its files. A request is answered from what the
// state folder holds at that moment, which lets one test rebuild the folder between two requests.
class ServerDownloadsTest : public ServerFixture {
 protected:
  // The stream is a temporary, flushed and closed at the end of its statement, so a request that
  // follows finds the complete text on disk.
  void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A request that got no answer at all gives -1, which no HTTP status equals, so a dropped
  // connection cannot pass for an expected 404.
  int status(const std::string& path) {
    auto res = client()->Get(path);
    return res ? res->status : -1;
  }
  // The version stands in the path twice, as the folder and inside the file name: "1.0.0" gives
  // /downloads/windows/1.0.0/Orvane-Lumetra-1.0.0-windows-x64.zip.
  static std::string archive(const std::string& version) {
    return "/downloads/windows/" + version + "/Orvane-Lumetra-" + version + "-windows-x64.zip";
  }
};

TEST_F(ServerDownloadsTest, LinkedFilesAndFoldersAreNotFollowed) {
  auto windows = dir / "downloads" / "windows";
  auto outside = dir / "outside";
  write(windows / "1.0.0" / "Orvane-Lumetra-1.0.0-windows-x64.zip", "zip");
  write(outside / "Orvane-Lumetra-2.0.0-windows-x64.zip", "zip");
  write(outside / "Orvane-Lumetra-3.0.0-windows-x64.zip", "zip");
  // Here the version folder is the link and the archive in it is a regular file with the right
  // name, so only the link can be the reason for the 404. Version 3.0.0 is the reverse: a real
  // folder holding a linked file.
  std::filesystem::create_directory_symlink(outside, windows / "2.0.0");
  std::filesystem::create_directories(windows / "3.0.0");
  std::filesystem::create_symlink(outside / "Orvane-Lumetra-3.0.0-windows-x64.zip",
                                  windows / "3.0.0" / "Orvane-Lumetra-3.0.0-windows-x64.zip");
  EXPECT_EQ(status(archive("1.0.0")), 200);
  EXPECT_EQ(status(archive("2.0.0")), 404);  // a linked version folder
  EXPECT_EQ(status(archive("3.0.0")), 404);  // a linked archive

  // A linked downloads folder, with an offer in it.
  write(outside / "windows" / "latest.json", "{}");
  // remove_all does not follow links, so the files in `outside` survive and the new link has
  // windows/latest.json to lead to.
  std::filesystem::remove_all(dir / "downloads");
  std::filesystem::create_directory_symlink(outside, dir / "downloads");
  EXPECT_EQ(status("/downloads/windows/latest.json"), 404);
  // This removes the link and not its target. It has to go before the next write, which would
  // otherwise pass through it and put the offer in `outside`.
  std::filesystem::remove(dir / "downloads");
  write(windows / "latest.json", "{}");
  EXPECT_EQ(status("/downloads/windows/latest.json"), 200);
}

TEST_F(ServerDownloadsTest, AptRepositoryServesItsFilesAndNothingBeside) {
  auto apt = dir / "downloads" / "linux" / "apt";
  write(apt / "dists" / "stable" / "InRelease", "signed release");
  write(apt / "dists" / "stable" / "Release.gpg", "signature");
  write(apt / "dists" / "stable" / "main" / "binary-amd64" / "Packages.gz", "index");
  write(apt / "pool" / "main" / "o" / "orvane-lumetra" / "orvane-lumetra_2.0.36_amd64.deb", "package");
  write(apt / "orvane-lumetra.asc", "public key");
  write(apt / "orvane-lumetra.sources", "sources");
  write(apt / ".orvane-lumetra.sources.new", "half written");
  write(apt / "notes.txt", "not a repository file");
  // Files of kinds the repository serves, outside it: only a way out of the folder reaches them.
  write(dir / "downloads" / "linux" / "Release", "outside");
  // This file is also the target of the dists/InRelease link made below.
  write(dir / "InRelease", "outside");
  write(dir / "outside" / "Packages", "outside");
  std::filesystem::create_directory_symlink(dir / "outside", apt / "linked");
  std::filesystem::create_symlink(dir / "InRelease", apt / "dists" / "InRelease");

  // `type` and `body` are compared only for cases that expect 200.
  struct Case {
    std::string path;
    int status;
    std::string type;
    std::string body;
  };
  const std::string base = "/downloads/linux/apt/";
  // The paths with one or two steps up are built to land on a file that exists: from apt,
  // "../Release" is downloads/linux/Release, and "dists/%2e%2e/%2e%2e/Release" leads to the same
  // file once decoded. A 404 there means the way out was refused. The plain Packages index is
  // simply absent, as only Packages.gz was written.
  const std::vector<Case> cases{
      {base + "dists/stable/InRelease", 200, "text/plain; charset=utf-8", "signed release"},
      {base + "dists/stable/Release.gpg", 200, "application/pgp-signature", "signature"},
      {base + "dists/stable/main/binary-amd64/Packages.gz", 200, "application/gzip", "index"},
      {base + "pool/main/o/orvane-lumetra/orvane-lumetra_2.0.36_amd64.deb", 200,
       "application/vnd.debian.binary-package", "package"},
      {base + "orvane-lumetra.asc", 200, "application/pgp-keys", "public key"},
      {base + "orvane-lumetra.sources", 200, "text/plain; charset=utf-8", "sources"},
      {base + ".orvane-lumetra.sources.new", 404, "", ""},  // hidden: a file being written
      {base + "notes.txt", 404, "", ""},                    // no repository file
      {base + "dists/stable", 404, "", ""},                 // a folder
      {base + "dists/stable/main/binary-amd64/Packages", 404, "", ""},
      {base + "../Release", 404, "", ""},
      {base + "%2e%2e/Release", 404, "", ""},
      {base + "dists/%2e%2e/%2e%2e/Release", 404, "", ""},
      {base + "dists%2f..%2f..%2fRelease", 404, "", ""},
      {base + "..%2f..%2f..%2f..%2fInRelease", 404, "", ""},
      {base + "dists//stable/InRelease", 404, "", ""},
      {base + "linked/Packages", 404, "", ""},  // a linked folder
      {base + "dists/InRelease", 404, "", ""},  // a linked file
      {base + "a/b/c/d/e/f/g/h/InRelease", 404, "", ""},
      {base + std::string(200, 'a') + ".deb", 404, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = client()->Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    if (c.status != 200) continue;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    EXPECT_EQ(res->body, c.body);
  }

  // A client resuming a partial file gets the whole file, never a piece of it under 200.
  for (const char* range : {"bytes=7-", "bytes=0-3", "bytes=0-1,4-5", "bytes=100-"}) {
    // The file has 14 bytes, so "bytes=7-" would select "release" and "bytes=100-" starts past the
    // end. Even that one is answered with the whole file and not with a 416.
    SCOPED_TRACE(range);
    auto res = client()->Get(base + "dists/stable/InRelease",
                             {{"Range", range}, {"If-Range", "Sun, 03 Jan 2027 01:00:00 GMT"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "signed release");
    EXPECT_FALSE(res->has_header("Content-Range"));
  }
}

}  // namespace
}  // namespace orvane::server::testing
