// Differential fuzz target: the profiler's accumulator (the run-time's
// own, fed by the trace's events) against the Zel body of `profiler`. The
// bytes choose the types of calls to count and a program of calls of every
// kind (recursion, mutual recursion, loops, unnamed functions, paths,
// calls left by an error, a return, a throw or a break), which runs traced
// by the profiler; both ways must leave the same records: names, counts and
// the type of each time, in the same order.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <map>
#include <string>

#include "fuzz/differential.h"

namespace {

using namespace zel;

const char* const SET_UP =
    "tools: system/tools\n"
    "fib: func [n] [either n < 2 [n] [(fib n - 1) + fib n - 2]]\n"
    "ping: func [n] [either n > 0 [pong n - 1] [0]]\n"
    "pong: func [n] [either n > 0 [ping n - 1] [1]]\n"
    "o: make object! [m: func [x] [x + 1] deep: func [n] [if n > 0 [m n deep n - 1]]]\n"
    "early: func [] [loop 5 [return 3]]\n"
    "fails: func [] [fib 2 1 / 0]\n"
    "thrower: func [] [throw 7]\n";

const char* const TYPES[] = {
    "make typeset! [function!]", "make typeset! [native!]", "make typeset! [function! action! native! op!]",
    "make typeset! [action! op!]", "none"};

const char* const STEPS[] = {
    "fib 0", "fib 1", "fib 4", "ping 3", "pong 2", "o/m 1", "o/deep 2", "early",
    "loop 2 [fib 1]", "foreach v [1 2] [fib v]", "do reduce [func [] [1]]", "f: func [] [fib 1] f",
    "catch [loop 3 [throw 1]]", "catch [thrower]", "loop 3 [break]", "while [true] [fib 1 break]",
    "attempt [1 / 0]", "attempt [fails]", "try [o/deep 1 fails]", "append [] 1", "length? \"abc\"",
    "x: 1 + 2", "reduce [fib 2 early]", "do [fib 2]", "catch/name [loop 2 [early throw/name 1 'a]] 'a",
    "if true [o/m early]", "either false [0] [ping 1]", "1 / 0",
};

// Unnamed calls are tagged <anon1>, <anon2> ... by one counter that goes on
// from run to run: each outcome's tags are numbered afresh in the order met.
std::string renumbered(const std::string& text) {
    std::map<std::string, int> seen;
    std::string out;
    size_t at = 0;
    for (size_t open; (open = text.find("<anon", at)) != std::string::npos;) {
        size_t close = text.find('>', open);
        if (close == std::string::npos) break;
        std::string tag = text.substr(open, close + 1 - open);
        auto [it, added] = seen.emplace(tag, int(seen.size()) + 1);
        out += text.substr(at, open - at) + "<anon#" + std::to_string(it->second) + ">";
        at = close + 1;
    }
    return out + text.substr(at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Bytes in(data, size);
    unsigned first;
    if (!fuzz::begin(in, first)) return 0;
    std::string program;
    for (unsigned n = 1 + first % 8; n > 0 && !in.empty(); n--) program += std::string(in.pick(STEPS)) + "\n";
    const std::string code = std::string(SET_UP) + "saved: tools/options/profile/types\n" +
                             "tools/options/profile/types: " + in.pick(TYPES) + "\n" +
                             "try [do/trace [\n" + program + "] :tools/profiler]\n" +
                             "tools/profiler 'end none 0 none none 0x0\n" +
                             "tools/options/profile/types: saved\n" +
                             "collect [foreach [name count time] tools/profiling [\n"
                             "    keep/only reduce [:name count type? :time]\n"
                             "]]";
    fuzz::same_outcomes(code, renumbered);
    return 0;
}
