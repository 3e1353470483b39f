// Fuzz target: random text, binary and loaded-block input through PARSE,
// in the boot environment, against a fixed set of rule blocks that search
// (to, thru), collect and keep, change the input as they go (change,
// insert, remove) and descend into nested blocks. The first byte chooses
// the rules, the input's class and the refinement (none, /case, /part);
// the rest is the input. Any language error is a fine answer; a crash, or
// a parse that leaves cells on the engine's stacks, is not.
//
// A first byte from MEDDLING_FIRST on traces the parse with a callback
// that meddles: the second byte tells how many of the bytes after it drive
// the callback, one byte per event, and the input follows them. Each byte
// does nothing, or writes into the rule stack (moves, adds, drops or
// replaces cells), changes the input or the rules under the engine, runs a
// nested parse (traced by the same callback), keeps the stack for a paren
// it puts into the rules, stops the parse or raises an error. Rules changed
// so may loop for ever (a `while` over an emptied block): the callback
// stops every parse after a fixed number of events.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/fresh_runtime.h"
#include "interpreter/parse.h"
#include "series/binary.h"
#include "tests/support/boot_env.h"

namespace {

using namespace zel;

const char* const RULES[] = {
    "[any [to #\"a\" thru \"b\" | skip]]",
    "[any [thru [\"x\" | \"y\"] | to end]]",
    "[collect [any [keep to #\",\" skip | keep copy x some digit | skip]]]",
    "[collect [any [keep pick 2 skip | keep skip | collect [keep skip]]]]",
    "[collect into out [any [keep pick 2 skip | keep (n: n + 1) skip]]]",
    "[collect after out [any [keep 1 3 skip | skip]]]",
    "[collect set c [any [keep copy x [skip skip] | skip]] to end]",
    // Each alternative consumes what it leaves behind: a rule that inserts
    // and then fails would be run again over its own insertion forever.
    "[any [change \"ab\" \"xyz\" | remove \"c\" | \"d\" insert \"-\" | change only \"e\" (n: n + 1) | skip]]",
    "[any [p: 2 skip change p \"Q\" | remove digit | skip]]",
    "[any [into [any [to word! skip | integer! | into [some skip] | skip]] | skip]]",
    "[any [integer! | word! | string! | block! | skip]]",
    "[any [p: skip :p skip | ahead skip not end skip | set v skip]]",
    "[while [to [\",\" | end] skip] | some [1 3 \"ab\" | 2 skip | none skip]]",
    "[any [case yes [\"A\" | #\"b\"] | opt \"a\" skip | break]]",
};
constexpr unsigned RULE_COUNT = sizeof RULES / sizeof RULES[0];
constexpr unsigned MEDDLING_FIRST = RULE_COUNT * 3 * 3;

// The callback of the meddling mode; `ops` holds its bytes. The low four
// bits of a byte choose what it does, the high four where.
const char* const MEDDLE =
    "kept: none events: 0 "
    "at-n: func [series n] [at series 1 + (n % max 1 length? series)] "
    "cells: [#(none) 1x1 [x] x -1x0 -7x0 -12x0 -4x0] "
    "meddle: func [event match? rule input stack /local b n] ["
    "    if 5000 < events: events + 1 [return false]"
    "    if tail? ops [return true]"
    "    b: first ops ops: next ops n: shift b 4"
    "    switch b and 15 ["
    "        5 [change at-n stack n copy/part at-n stack n * 7 + 3 1]"
    "        6 [append stack copy/part at-n stack n 1]"
    "        7 [remove at-n stack n]"
    "        8 [insert/only at-n stack n pick cells 1 + (n % 8)]"
    "        9 [unless tail? at-n stack n [change/only at-n stack n pick cells 1 + (n % 8)]]"
    "        10 [either odd? n [reverse stack] [clear at-n stack n]]"
    "        11 [switch n % 4 ["
    "            0 [clear at-n input n]"
    "            1 [remove at-n input n]"
    "            2 [insert at-n input n either any-block? input [[z 1]] [either binary? input [#{7A}] [\"z\"]]]"
    "            3 [change at-n input n either any-block? input [[y]] [either binary? input [#{79}] [\"y\"]]]"
    "        ]]"
    "        12 [switch n % 3 ["
    "            0 [clear at-n rule n]"
    "            1 [remove at-n rule n]"
    "            2 [insert/only at-n rule n pick [skip \"a\" [skip] end (all [block? kept remove kept]) some | (kept: none)] 1 + (n % 8)]"
    "        ]]"
    "        13 [either odd? n [parse/trace \"xy\" [some [skip]] :meddle] [parse [x [y]] [skip into [skip]]]]"
    "        14 [return false]"
    "        15 [either n = 0 [1 / 0] [kept: stack]]"
    "    ]"
    "    true"
    "] ";

void check(bool ok) {
    if (!ok) std::abort();
}

// The input of the chosen class, into `input`; false when the bytes make
// none (text that is not UTF-8, source that does not load).
bool make_input(unsigned kind, const uint8_t* data, size_t size, Cell* input) {
    try {
        if (kind == 0) {
            string::make_from_utf8(input, data, int64_t(size));
        } else if (kind == 1) {
            binary::make_at(input, int64_t(size));
            Series* s = memory::series_of(input->data2);
            if (size) std::memcpy(s->head(), data, size);
            s->tail = s->offset + uint32_t(size);
        } else {
            lexer::scan(input, data, int64_t(size), 0);
        }
    } catch (const ErrorThrow&) {
        test::empty_both_stacks();
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::fresh_runtime(test::boot_environment);
    test::empty_both_stacks();
    const unsigned choice = data[0];
    const unsigned rules = choice % RULE_COUNT;
    const unsigned kind = (choice / RULE_COUNT) % 3;
    const unsigned refinement = (choice / RULE_COUNT / 3) % 3;
    const bool meddling = choice >= MEDDLING_FIRST;
    data++;
    size--;
    Cell input{TYPE_NONE, 0, 0, 0}, ops{TYPE_NONE, 0, 0, 0};
    gc::root keep(&input);
    gc::root keep_ops(&ops);
    if (meddling) {
        size_t count = size == 0 ? 0 : std::min<size_t>(data[0], size - 1);
        binary::make_at(&ops, int64_t(count));
        Series* s = memory::series_of(ops.data2);
        if (count) std::memcpy(s->head(), data + 1, count);
        s->tail = s->offset + uint32_t(count);
        test::set_global("ops", ops);
        size_t used = size == 0 ? 0 : count + 1;
        data += used;
        size -= used;
    }
    if (!make_input(kind, data, size, &input)) return 0;
    test::set_global("input", input);
    std::string code = kind == 2 ? "out: copy [] " : "out: copy \"\" ";
    code += "n: 0 yes: true digit: make bitset! \"0123456789\" ";
    if (meddling) code += MEDDLE;
    code += "parse";
    code += refinement == 1 ? "/case" : refinement == 2 ? "/part" : "";
    if (meddling) code += "/trace";
    code += " input ";
    code += RULES[rules];
    if (refinement == 2) code += " 3";
    if (meddling) code += " :meddle";
    try {
        test::run(test::load_text(code));
    } catch (const ErrorThrow&) {
    }
    check(parser::input_stack_cells() == 0 && parser::rule_stack_cells() == 0);
    test::empty_both_stacks();
    return 0;
}
