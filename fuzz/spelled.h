// What the fuzz targets of the GUI's dialects share: Zel source spelled by
// the input's bytes from a table of tokens, and checks that name what they
// found broken before aborting, so that a found input says what it broke.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/collector.h"
#include "foundation/simple_types.h"
#include "tests/support/boot_env.h"

namespace zel::fuzz {

inline void check_at(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

// A block's source: each byte picks a token, a "]" with nothing open is
// left out, and the brackets left open are closed.
template <size_t N>
std::string spelled_block(const char* const (&tokens)[N], const uint8_t* data, size_t size) {
    std::string text = "[";
    int open = 0;
    for (size_t i = 0; i < size; i++) {
        const std::string token = tokens[data[i] % N];
        if (token == "]" && open == 0) continue;
        open += token == "[" ? 1 : token == "]" ? -1 : 0;
        text += token + " ";
    }
    text.append(size_t(open) + 1, ']');
    return text;
}

// Whatever a hostile input left, a well-formed one still gives what it gave
// at the start: `same` is Zel code answering whether it does. That work is
// the same after every input and not stressed: the hostile input is.
inline void check_unchanged(const char* same) {
#ifdef ZEL_GC_STRESS
    collector::PauseStress calm;
#endif
    const Cell answer = test::eval_value(same);
    check_at(type_of(&answer) == TYPE_LOGIC && logic::get(&answer), same);
}

}  // namespace zel::fuzz

#define ZEL_FUZZ_CHECK(ok) ::zel::fuzz::check_at(ok, #ok)
