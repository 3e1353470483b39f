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

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fresh_runtime.h"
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
    "            either 'self-ref = :item [put/case v k v] [if block? :item [put/case v k shape item]]"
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

// Runs `code` (Zel source) both ways with the switch of the context that
// `context` (Zel source) answers; aborts on a difference.
inline void check_both_ways(const std::string& context, const std::string& code) {
    Cell answer = test::run(test::load_text("both-ways (" + context + ") [" + code + "]"));
    if (std::getenv("ZEL_FUZZ_SHOW")) std::fprintf(stderr, "%s => %s\n", code.c_str(), test::mold_of(answer).c_str());
    if (type_of(&answer) == TYPE_NONE) return;
    std::fprintf(stderr, "the fast path differs:\n%s\n", test::mold_of(answer).c_str());
    std::abort();
}

}  // namespace zel::fuzz
