#pragma once
// Looking host names up, for rules that must know where a name leads when it is saved.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::server {

// The addresses of a name as text (dotted IPv4, IPv6); none when the lookup failed or took
// longer than the timeout (the lookup then ends on its own, its answer unused).
using HostResolver = std::function<std::optional<std::vector<std::string>>(const std::string& name)>;
std::optional<std::vector<std::string>> resolveHost(const std::string& name,
                                                    std::chrono::milliseconds timeout = std::chrono::seconds(2));

}  // namespace orvane::server
