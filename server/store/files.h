#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace orvane::server {

// Writes through a temporary file and a rename, so readers never see half a file; the file
// has `mode` from the start (0600 for keys and credentials).
void writeFileAtomically(const std::filesystem::path& path, const std::string& content, mode_t mode);

// Throws when the file cannot be read.
std::string readFile(const std::filesystem::path& path);

}  // namespace orvane::server
