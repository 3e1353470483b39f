// Fuzz target: random bytes through the zstd decoder both ways the native
// uses it. The measuring protocol drives three passes: the measure
// (sizing, and counting where a declared size is not trusted or a frame
// declares none), then writing into exactly the size measured, then into
// one byte less. Decoding into a destination that grows must then give the
// same answer and the same bytes. A corrupt answer is fine; a crash, an
// access outside a buffer, a measure the writing pass disagrees with, a
// short destination not reported as too small, or a growing destination
// that ends otherwise than the measured one is not.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <cstdint>
#include <cstring>
#include <memory>

#include "compression/codec.h"
#include "compression/zstd.h"
#include "fuzz/zstd_fuzz.h"

namespace {

// The largest output worth allocating while fuzzing.
constexpr int64_t MOST_TRIED = int64_t(1) << 26;

struct TooBig {};

// A destination that grows, exactly to what it is asked, up to the most
// worth trying.
struct Growing : zel::codec::Grower {
    std::unique_ptr<uint8_t[]> bytes;
    int64_t capacity = 0;
    Growing() : zel::codec::Grower{grow, MOST_TRIED} {}
    static uint8_t* grow(zel::codec::Grower* self, int64_t used, int64_t capacity, int64_t* got) {
        auto* g = static_cast<Growing*>(self);
        zel::fuzz::require(used >= 0 && used <= g->capacity && capacity >= used);
        if (capacity > g->most) throw TooBig{};
        std::unique_ptr<uint8_t[]> fresh(new uint8_t[size_t(capacity) + 1]);
        if (used) std::memcpy(fresh.get(), g->bytes.get(), size_t(used));
        g->bytes = std::move(fresh);
        g->capacity = capacity;
        *got = capacity;
        return g->bytes.get();
    }
};

// The growing decoder's answer: done with these bytes, corrupt, or more
// than worth trying.
enum Grown { GREW, REFUSED, TOO_BIG };
Grown grow_decode(const uint8_t* input, int64_t n, Growing& g, int64_t* size) {
    try {
        int code = zel::zstd::decompress_growing(&g, size, input, n);
        zel::fuzz::require(code == zel::codec::DONE || code == zel::codec::CORRUPT);
        return code == zel::codec::DONE ? GREW : REFUSED;
    } catch (const TooBig&) {
        return TOO_BIG;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zel;
    std::unique_ptr<uint8_t[]> input = fuzz::owned_copy(data, size);
    const int64_t n = int64_t(size);
    Growing growing;
    int64_t grown = 0;
    Grown answer = grow_decode(input.get(), n, growing, &grown);
    int64_t need = 0;
    int probe = zstd::decompress(nullptr, &need, input.get(), n);
    // Past the most worth trying, the growing decoder stopped before it
    // could tell.
    const bool compare = answer != TOO_BIG;
    if (probe != codec::DONE && probe != codec::TOO_SMALL) {
        fuzz::require(!compare || answer == REFUSED);
        return 0;
    }
    fuzz::require(need >= 0 && need <= INT32_MAX && (probe == codec::TOO_SMALL) == (need > 0));
    if (need > MOST_TRIED) return 0;
    std::unique_ptr<uint8_t[]> full(new uint8_t[size_t(need) + 1]);
    int64_t written = need;
    // A declared size the measure trusted may still be refused by decoding.
    if (zstd::decompress(full.get(), &written, input.get(), n) != codec::DONE) {
        fuzz::require(!compare || answer == REFUSED);
        return 0;
    }
    fuzz::require(written == need);
    fuzz::require(!compare || (answer == GREW && grown == need &&
                               (need == 0 || std::memcmp(growing.bytes.get(), full.get(), size_t(need)) == 0)));
    if (need == 0) return 0;
    int64_t short_size = need - 1;
    std::unique_ptr<uint8_t[]> part(new uint8_t[size_t(short_size) + 1]);
    fuzz::require(zstd::decompress(part.get(), &short_size, input.get(), n) == codec::TOO_SMALL && short_size == need);
    return 0;
}
