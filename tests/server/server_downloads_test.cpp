// The release offer and archives served from the state folder: nothing reached through a link.
#include <fstream>

#include "server_fixture.h"

namespace orvane::server::testing {
namespace {

class ServerDownloadsTest : public ServerFixture {
 protected:
  void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  int status(const std::string& path) {
    auto res = client()->Get(path);
    return res ? res->status : -1;
  }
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
  std::filesystem::create_directory_symlink(outside, windows / "2.0.0");
  std::filesystem::create_directories(windows / "3.0.0");
  std::filesystem::create_symlink(outside / "Orvane-Lumetra-3.0.0-windows-x64.zip",
                                  windows / "3.0.0" / "Orvane-Lumetra-3.0.0-windows-x64.zip");
  EXPECT_EQ(status(archive("1.0.0")), 200);
  EXPECT_EQ(status(archive("2.0.0")), 404);  // a linked version folder
  EXPECT_EQ(status(archive("3.0.0")), 404);  // a linked archive

  // A linked downloads folder, with an offer in it.
  write(outside / "windows" / "latest.json", "{}");
  std::filesystem::remove_all(dir / "downloads");
  std::filesystem::create_directory_symlink(outside, dir / "downloads");
  EXPECT_EQ(status("/downloads/windows/latest.json"), 404);
  std::filesystem::remove(dir / "downloads");
  write(windows / "latest.json", "{}");
  EXPECT_EQ(status("/downloads/windows/latest.json"), 200);
}

}  // namespace
}  // namespace orvane::server::testing
