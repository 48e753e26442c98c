#pragma once
// The logos a new workspace starts with, as file bytes. The PNGs are painted and encoded here
// rather than shipped as files, so the seed needs nothing beside the binary.
#include <string>

namespace orvane::server::seed_logos {

std::string northwindSvg();  // 200 x 100
std::string demoSvg();       // 120 x 120
std::string bluepeakPng();   // 256 x 128, transparent around the mark
std::string warehousePng();  // 96 x 96, a product mark two projects share
std::string lumenWidePng();  // 480 x 96
// Declared as a PNG by the project that carries it, but no image at all.
std::string notAnImage();

}  // namespace orvane::server::seed_logos
