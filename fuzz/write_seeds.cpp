// kzd_fuzz_seeds DIR: writes the seed corpus of every fuzz target to DIR/<target>/<seed>.
// kzd_fuzz_seeds --list: prints the name of every fuzz target, one a line.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fuzz_targets.h"
#include "seed_corpus.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kzd_fuzz_seeds DIR | --list\n");
    return 2;
  }
  if (std::strcmp(argv[1], "--list") == 0) {
    for (const kzd::fuzz::Target& target : kzd::fuzz::kTargets) {
      std::printf("%s\n", target.name);
    }
    return 0;
  }
  for (const kzd::fuzz::Target& target : kzd::fuzz::kTargets) {
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / target.name;
    std::filesystem::create_directories(dir);
    for (const kzd::fuzz::Seed& seed : kzd::fuzz::SeedsFor(target.name)) {
      std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                static_cast<std::streamsize>(seed.bytes.size()));
      if (!out) {
        std::fprintf(stderr, "kzd_fuzz_seeds: cannot write %s\n", (dir / seed.name).c_str());
        return 1;
      }
    }
  }
  return 0;
}
