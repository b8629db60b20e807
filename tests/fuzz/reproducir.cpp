// Runs a fuzz target over saved inputs without the fuzzing engine, so the
// corpus is replayed by the ordinary test suite: every file named, or every
// file in every folder named.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *datos, std::size_t largo);

namespace {
void uno(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}
}  // namespace

int main(int argc, char **argv) {
  int n = 0;
  for (int i = 1; i < argc; i++) {
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto &e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) uno(e.path()), n++;
    } else {
      uno(p), n++;
    }
  }
  std::fprintf(stderr, "%d inputs replayed\n", n);
  return n > 0 ? 0 : 1;
}
