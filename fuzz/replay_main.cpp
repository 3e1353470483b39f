// Replays the committed corpus of a fuzz target as a test where libFuzzer is
// not at hand: the first argument names the target, the others are files,
// or directories whose files are run, once each. One program holds every
// target (fuzz/CMakeLists.txt gives each its own entry point and writes the
// table of them), so a build links one replay program, not one per target.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/replay_targets.h"

namespace {

using zel::fuzz::FuzzEntry;

int replay(FuzzEntry run, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    run(bytes.data(), bytes.size());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    FuzzEntry run = nullptr;
    if (argc > 1)
        for (const auto& target : zel::fuzz::REPLAY_TARGETS)
            if (std::strcmp(target.name, argv[1]) == 0) run = target.run;
    if (!run) {
        std::fprintf(stderr, "usage: %s TARGET FILE-OR-DIRECTORY...; the targets:", argv[0]);
        for (const auto& target : zel::fuzz::REPLAY_TARGETS) std::fprintf(stderr, " %s", target.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    int files = 0;
    for (int i = 2; i < argc; i++) {
        std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file()) files += replay(run, entry.path());
        } else {
            files += replay(run, path);
        }
    }
    std::printf("%d inputs replayed\n", files);
    return files > 0 ? 0 : 1;
}
