// Replays the committed corpus of a fuzz target as a test where libFuzzer is
// not at hand: the first argument names the target, the others are files,
// or directories whose files are run, once each. One program holds every
// target (fuzz/CMakeLists.txt gives each its own entry point and writes the
// table of them), so a build links one replay program, not one per target.
//
// ZEL_REPLAY_SHARE=K replays one input in K, those the collector stress
// seed (ZEL_GC_STRESS=SEED/N) picks: the test script's stress pass sets it,
// after a pass that replays every input without stress. Another seed picks
// another share, so every input comes under stress over a few runs, and a
// failure replays with the seed the script printed. Such a share starts
// the run-time afresh every SHARE_RUNS_PER_START inputs (fresh_runtime.h),
// so that what an input leaves behind is not moved again by the stress of
// every input after it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fresh_runtime.h"
#include "fuzz/replay_targets.h"

namespace {

using zel::fuzz::FuzzEntry;

struct Share {
    uint64_t one_in = 1;
    uint64_t seed = 0;
};

Share share_from_environment() {
    Share share;
    if (const char* text = std::getenv("ZEL_REPLAY_SHARE")) share.one_in = std::max<uint64_t>(1, std::strtoull(text, nullptr, 10));
    if (const char* text = std::getenv("ZEL_GC_STRESS")) share.seed = std::strtoull(text, nullptr, 10);
    return share;
}

// The input's name (a corpus file is named by its contents' hash) mixed
// with the seed: the same seed picks the same inputs on every machine.
bool picked(const Share& share, const std::filesystem::path& file) {
    if (share.one_in == 1) return true;
    uint64_t h = 14695981039346656037ull ^ share.seed;
    for (char c : file.filename().string()) h = (h ^ uint8_t(c)) * 1099511628211ull;
    h ^= h >> 29;
    return h % share.one_in == 0;
}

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
    const Share share = share_from_environment();
    if (share.one_in > 1) zel::fuzz::g_runs_per_start = zel::fuzz::SHARE_RUNS_PER_START;
    int files = 0;
    int skipped = 0;
    for (int i = 2; i < argc; i++) {
        std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (!entry.is_regular_file()) continue;
                if (picked(share, entry.path()))
                    files += replay(run, entry.path());
                else
                    skipped++;
            }
        } else {
            files += replay(run, path);  // a file named alone is always run
        }
    }
    if (skipped)
        std::printf("%d inputs replayed, %d left to other seeds (one in %llu)\n", files, skipped,
                    static_cast<unsigned long long>(share.one_in));
    else
        std::printf("%d inputs replayed\n", files);
    // A share that picked nothing still passes: the next seed picks others.
    return files > 0 || skipped > 0 ? 0 : 1;
}
