// The differential fuzz targets' shared part: Zel code made from the
// fuzzer's bytes runs twice in the boot environment, with the library's
// native fast paths on and off, and the two outcomes (the result molded
// with /all, or the error value with every field) must be the same text.
// A byte reader and the pieces of Zel source most targets build from it
// (texts with escapes, binaries) are here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fresh_runtime.h"
#include "interpreter/fast_path.h"
#include "tests/support/boot_env.h"

namespace zel::fuzz {

// The fuzzer's bytes, read one at a time; 0 once they run out.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    unsigned next() { return p_ < end_ ? *p_++ : 0; }
    bool empty() const { return p_ >= end_; }
    // One of the n strings of a table.
    template <size_t N>
    const char* pick(const char* const (&table)[N]) { return table[next() % N]; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// A character as it stands in a string literal: letters, digits and a few
// signs as they are, everything else as a ^(hex) escape.
inline std::string escaped(uint32_t cp) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == ',' ||
        cp == ';' || cp == '-' || cp == '.' || cp == ' ' || cp == '/' || cp == ':' || cp == '?' || cp == '#' ||
        cp == '@' || cp == '=' || cp == '&' || cp == '%' || cp == '_' || cp == '~' || cp == '+')
        return std::string(1, char(cp));
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "^(%X)", cp);
    return buffer;
}

// A string literal of up to `longest` characters, each drawn from the
// alphabet by one byte.
template <size_t N>
std::string text_literal(Bytes& in, const uint32_t (&alphabet)[N], unsigned longest) {
    std::string out = "\"";
    for (unsigned n = in.next() % (longest + 1); n > 0; n--) out += escaped(alphabet[in.next() % N]);
    return out + "\"";
}

inline std::string binary_literal(Bytes& in, unsigned longest) {
    std::string out = "#{";
    for (unsigned n = in.next() % (longest + 1); n > 0; n--) {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%02X", in.next() % 5 == 0 ? in.next() : in.next() % 4);
        out += buffer;
    }
    return out + "}";
}

// The start of a run: the boot environment ready (now and then afresh),
// the fuzzer's first byte read into `first`. False for no bytes at all.
inline bool begin(Bytes& in, unsigned& first) {
    if (in.empty()) return false;
    fresh_runtime(test::boot_environment);
    test::empty_both_stacks();
    first = in.next();
    return true;
}

// The code's outcome with the fast paths on or off.
inline std::string outcome(const std::string& code, bool fast) {
    struct Restore {
        ~Restore() { fast_path::g_enabled = true; }
    } restore;
    fast_path::g_enabled = fast;
    try {
        Cell text = test::eval_value("mold/all try [\n" + code + "\n]");
        gc::root keep(&text);
        return test::utf8_of(text);
    } catch (const ErrorThrow&) {
        test::empty_both_stacks();
        return "(an error escaped try)";
    }
}

// Stops the process when the two outcomes differ (each first put through
// `normal`, when given, for what may differ from run to run).
inline void same_outcomes(const std::string& code, std::string (*normal)(const std::string&) = nullptr) {
    std::string fast = outcome(code, true), reference = outcome(code, false);
    if (normal) {
        fast = normal(fast);
        reference = normal(reference);
    }
    if (fast == reference) return;
    std::fprintf(stderr, "code:\n%s\nfast path:\n%s\nZel body:\n%s\n", code.c_str(), fast.c_str(), reference.c_str());
    std::abort();
}

}  // namespace zel::fuzz
