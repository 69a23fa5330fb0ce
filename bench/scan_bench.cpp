// vellumo-scan-bench: runs the recursive folder scan once on the given folder and prints
// how many files it returned, so that the benchmark can time it against `find`.

#include <cstdio>
#include <exception>

#include "base/folder_scan.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vellumo-scan-bench FOLDER\n");
    return 2;
  }
  try {
    const auto files = vellumo::_collect_from_folder(argv[1], true);
    std::printf("%zu\n", files.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vellumo-scan-bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
