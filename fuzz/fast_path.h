// The differential check of a library function's fast path: the same Zel
// code run with the fast path switched off (the function's Zel body alone)
// and on must give the same outcome. An outcome is the molded value the
// code answers (an error value answered included, whole), or, for an error
// raised, its code, category, id and arguments: where it was raised is the
// place in the code that raised it, which the two ways do not share.
//
// The switch is the field `fast?` of the library context named when the
// check runs. A difference prints both outcomes and aborts, so that
// libFuzzer keeps the input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fresh_runtime.h"
#include "series/string.h"
#include "tests/support/boot_env.h"

namespace zel::fuzz {

inline const char* const FAST_PATH_HARNESS =
    "outcome: func [code /local r raised m] ["
    "    raised: true"
    "    set/any 'r try [set/any 'r do code raised: false get/any 'r]"
    "    set/any 'm try ["
    "        either raised [mold/all/flat copy/part body-of r 12] [mold/all/flat get/any 'r]"
    "    ]"
    "    either error? get/any 'm [rejoin [\"unmoldable \" m/id]] [m]"
    "]"
    "both-ways: func [ctx code /local a b] ["
    "    ctx/fast?: false a: outcome code"
    "    ctx/fast?: true b: outcome code"
    "    either a == b [none] [reduce [a b]]"
    "]"
    // Loaded values shaped for what loading cannot make: inside blocks, a
    // block opening with the word `obj` becomes an object of its set-words
    // (`construct`; a field holding the word `no-value` is unset), the word
    // `self-ref` becomes the block holding it, `no-value` an unset value,
    // and a map's `self-ref` values the map itself.
    "shape: func [v /local i item o] ["
    "    if map? :v ["
    "        foreach k words-of v ["
    "            item: select/case v k"
    "            either 'self-ref = :item [put/case v k v] [if block? :item [put/case v k shape "
    "item]]"
    "        ]"
    "        return v"
    "    ]"
    "    unless block? :v [return :v]"
    "    i: 1"
    "    while [i <= length? v] ["
    "        set/any 'item pick v i"
    "        case ["
    "            any [block? :item map? :item] [poke v i shape item]"
    "            'self-ref = :item [poke v i v]"
    "            'no-value = :item [poke v i ()]"
    "        ]"
    "        i: i + 1"
    "    ]"
    "    if all ['obj = first v o: attempt [construct next v]] ["
    "        foreach w words-of o [if 'no-value = get/any in o w [unset in o w]]"
    "        return o"
    "    ]"
    "    v"
    "]";

// The boot environment, with the harness's words.
inline void start_fast_path_harness() {
    test::boot_environment();
    test::run(test::load_text(FAST_PATH_HARNESS));
}

// The start of a run: the harness started (again every RUNS_PER_START
// runs), the stacks empty.
inline void begin_run() {
    fresh_runtime(start_fast_path_harness);
    test::empty_both_stacks();
}

// The bytes as a string! in the global word `input`, its buffer widened to
// `unit` bytes a character and its head `skipped` characters in (at most
// its length); false for bytes that are not UTF-8.
inline bool set_text_input(const uint8_t* data, size_t size, int unit, int skipped) {
    Cell input{TYPE_NONE, 0, 0, 0};
    gc::root keep(&input);
    try {
        string::make_from_utf8(&input, data, int64_t(size));
    } catch (const ErrorThrow&) {
        test::empty_both_stacks();
        return false;
    }
    Series* s = string::buffer_of(&input);
    if (unit > s->unit()) string::widen_to(s, unit);
    input.data1 = uint32_t(std::min(skipped, string::length_q(&input)));
    test::set_global("input", input);
    return true;
}

// The bytes loaded as Zel source, not evaluated, and shaped (`shape`
// above) into the global word `data`: the whole block, or its first value;
// false for source that does not load.
inline bool set_shaped_data(const uint8_t* data, size_t size, bool first) {
    try {
        Cell source = test::load_text(std::string(reinterpret_cast<const char*>(data), size));
        test::set_global("source", source);
        test::run(test::load_text(first ? "data: shape first source" : "data: shape source"));
    } catch (const ErrorThrow&) {
        test::empty_both_stacks();
        return false;
    }
    return true;
}

// Runs `code` (Zel source) both ways with the switch of the context that
// `context` (Zel source) answers; aborts on a difference. An error raised
// by the check itself (the code's outcome cannot be made) ends it quietly.
inline void check_both_ways(const std::string& context, const std::string& code) {
    try {
        Cell answer = test::run(test::load_text("both-ways (" + context + ") [" + code + "]"));
        if (type_of(&answer) != TYPE_NONE) {
            std::fprintf(stderr, "the fast path differs:\n%s\n", test::mold_of(answer).c_str());
            std::abort();
        }
    } catch (const ErrorThrow&) {
    }
    test::empty_both_stacks();
}

// One run of an encoder's target: the first byte is the choice of the
// call, the rest the shaped data (`set_shaped_data`), its first value when
// the choice has a bit of `first_bits`; `call_of` makes the call (Zel
// source) from the choice, checked both ways with the switch of `context`.
template <class CallOf>
int check_encoder(const uint8_t* data, size_t size, unsigned first_bits, const std::string& context,
                  CallOf call_of) {
    if (size == 0) return 0;
    begin_run();
    const unsigned choice = data[0];
    if (set_shaped_data(data + 1, size - 1, choice & first_bits))
        check_both_ways(context, call_of(choice));
    return 0;
}

}  // namespace zel::fuzz
