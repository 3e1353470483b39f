// zel in a limited address space (RLIMIT_AS): it starts, its depth limit
// reports the overflow of endless recursion without taking much memory,
// plain recursion 100,000 calls deep gives its value, and
// memory the system refuses is the catchable internal no-memory error,
// reported as any other when nothing catches it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/support/child_process.h"

namespace zel::test {
namespace {

constexpr rlim_t MB = rlim_t(1) << 20;

struct LimitCase {
    const char* name;
    rlim_t limit;
    const char* script;  // after the header
    int status;
    const char* output;  // the whole of standard output
    const char* error;   // the whole of standard error
};

TEST(MemoryLimits, RecursionAndRefusedMemoryInALimitedAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit here";
#endif
    const LimitCase cases[] = {
        {"the first overflows of each kind, in 1 GB", 1024 * MB,
         "print \"started\"\n"
         "f: func [] [f]\n"
         "g: func [] [reduce [g]]\n"
         "h: func [x] [sort/compare [2 1] func [a b] [h 1 a < b]]\n"
         "k: func [] [load-csv \"a,b\" k]\n"
         "c: func [] [compose [(c)]]\n"
         "foreach code [[f] [g] [h 1] [k] [c] [trace [f]] [f]] [e: try code print e/id]\n"
         "r: func [n] [either n = 0 [0] [1 + r n - 1]]\n"
         "print r 100000\n"
         "print \"alive\"\n",
         0, "started\nstack-overflow\nstack-overflow\nstack-overflow\nstack-overflow\nstack-overflow\n"
            "stack-overflow\nstack-overflow\n100000\nalive\n",
         ""},
        {"refused memory is caught", 800 * MB,
         "e: try [make binary! 700000000] print [e/type e/id]\n"
         "b: append/dup make binary! 100000000 #{00} 100000000\n"
         "e: try [to binary! reduce [b b b b b]] print [e/type e/id]\n"
         "print \"still alive\"\n",
         0, "internal no-memory\ninternal no-memory\nstill alive\n", ""},
        {"refused memory not caught", 800 * MB,
         "print 1\n"
         "b: make binary! 700000000\n"
         "print 2\n",
         254, "1\n",
         "*** Internal Error: not enough memory\n*** Where: make\n"
         "*** Near : b: make binary! 700000000 print 2\n"},
        {"refused by a container of the library, not caught", 800 * MB,
         "b: append/dup make binary! 100000000 #{00} 100000000\n"
         "x: to binary! reduce [b b b b b]\n"
         "print 2\n",
         254, "",
         "*** Internal Error: not enough memory\n*** Where: to\n"
         "*** Near : x: to binary! reduce [b b b b b] print 2\n"},
    };
    for (const LimitCase& c : cases) {
        std::string path = script_file("zel-memory-limits.zel", std::string("Zel []\n") + c.script);
        ChildResult r = run_zel({path}, "", c.limit);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
        EXPECT_EQ(r.out, c.output) << c.name;
        EXPECT_EQ(r.err, c.error) << c.name;
        unlink(path.c_str());
    }
}

}  // namespace
}  // namespace zel::test
