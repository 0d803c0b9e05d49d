// What the fuzz targets and their seed programs share: a finding's bytes made readable, and
// the seed programs' whole main.
#pragma once

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/scratch_folder.h"

namespace fuzzsupport {

// Text in Windows-1250 (the messages) or a file's bytes, readable on any terminal.
inline std::string Printable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown.push_back(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}

using Seeds = std::vector<std::pair<std::string, std::string>>;

// A seed program: writes each seed into the folder its one argument names, as NAME plus
// `suffix`; 1 with the reason when that cannot be done.
inline int WriteSeeds(int argc, char** argv, Seeds (*seedsOf)(), const std::string& suffix) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 1;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const Seeds seeds = seedsOf();
    for (const auto& [name, bytes] : seeds) testlog::WriteFile(folder / (name + suffix), bytes);
    std::printf("%zu seeds in %s\n", seeds.size(), folder.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}

}  // namespace fuzzsupport
