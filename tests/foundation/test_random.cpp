// The random generator: its outputs against a fixture made by an independent
// program, the uniform draw's ranges and rejection, the secure source, and
// the seeding and draws of each datatype's random handler.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "foundation/random.h"
#include "scalars/float.h"
#include "scalars/integer.h"
#include "tests/support/numbers.h"
#include "tests/support/runtime_env.h"

using namespace zel;
using namespace zel::test;

namespace {

// The fixture: for each seed, the outputs after seeding, in order.
std::map<int32_t, std::vector<int32_t>> fixture() {
    std::filesystem::path file =
        std::filesystem::path(__FILE__).parent_path() / "random_fixture.txt";
    std::ifstream in(file);
    std::map<int32_t, std::vector<int32_t>> outputs;
    std::vector<int32_t>* current = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("seed ", 0) == 0) {
            current = &outputs[int32_t(std::stol(line.substr(5)))];
            continue;
        }
        if (current) current->push_back(int32_t(std::stol(line)));
    }
    return outputs;
}

std::vector<int32_t> outputs(int count) {
    std::vector<int32_t> out;
    for (int i = 0; i < count; i++) out.push_back(random::next());
    return out;
}

}  // namespace

// 2,000 outputs a seed, so the twist at output 625 and two after it are
// checked, for seeds of either sign and the start-up seed.
TEST(RandomStream, MatchesTheFixtureOutputForOutput) {
    auto expected = fixture();
    ASSERT_EQ(expected.size(), 5u);
    for (int32_t s : {0, 1, -1, random::INITIAL_SEED, INT32_MAX}) {
        const std::vector<int32_t>& want = expected[s];
        ASSERT_EQ(want.size(), 2000u) << s;
        random::seed(uint32_t(s));
        std::vector<int32_t> got = outputs(2000);
        int first_difference = -1;
        for (size_t i = 0; i < want.size() && first_difference < 0; i++)
            if (got[i] != want[i]) first_difference = int(i);
        EXPECT_EQ(first_difference, -1) << "seed " << s << ": output " << first_difference + 1;
    }
}

TEST(RandomStream, FirstOutputsAreTheTemperedSeededWords) {
    struct Case {
        int32_t seed;
        std::vector<int32_t> first;
    };
    const Case cases[] = {
        {0, {0, 4194449, 1288460453}},
        {random::INITIAL_SEED, {1573102752, 2054623780, 1026451266}},
    };
    for (const Case& c : cases) {
        random::seed(uint32_t(c.seed));
        EXPECT_EQ(outputs(3), c.first) << c.seed;
    }
    // random 2147483647 after a seed of 0: each output plus one.
    random::seed(0);
    EXPECT_EQ(random::int_(false, INT32_MAX), 1);
    EXPECT_EQ(random::int_(false, INT32_MAX), 4194450);
    EXPECT_EQ(random::int_(false, INT32_MAX), 1288460454);
}

TEST(RandomInt, StaysInRangeAndReachesEveryValueOfSmallBounds) {
    random::seed(12345);
    for (int32_t n : {1, 2, 3, 10, INT32_MAX}) {
        std::set<int32_t> positive, negative;
        for (int i = 0; i < 5000; i++) {
            int32_t r = random::int_(false, n);
            ASSERT_TRUE(r >= 1 && r <= n) << n << ": " << r;
            if (n <= 10) positive.insert(r);
            r = random::int_(i % 2 == 0, -n);
            ASSERT_TRUE(r >= -n && r <= -1) << -n << ": " << r;
            if (n <= 10) negative.insert(r);
        }
        if (n <= 10) {
            EXPECT_EQ(int(positive.size()), n) << n;
            EXPECT_EQ(int(negative.size()), n) << -n;
        }
    }
    EXPECT_EQ(random::int_(false, 0), 0);
    EXPECT_EQ(random::int_(true, 0), 0);
    for (int i = 0; i < 1000; i++) {
        EXPECT_LT(random::int_(false, INT32_MIN), 0);
        EXPECT_LT(random::int_(true, INT32_MIN), 0);
    }
}

namespace {
// A source that answers a list of draws, for the uniform draw's arithmetic.
std::vector<int32_t> g_draws;
size_t g_drawn = 0;
int32_t scripted() { return g_draws[g_drawn++]; }

int32_t uniform_of(int32_t n, std::vector<int32_t> draws, size_t* used = nullptr) {
    g_draws = std::move(draws);
    g_drawn = 0;
    int32_t r = random::uniform(n, scripted);
    if (used) *used = g_drawn;
    return r;
}
}  // namespace

TEST(RandomInt, RejectsDrawsAboveTheLastWholeMultiple) {
    struct Case {
        int32_t n;
        std::vector<int32_t> draws;
        int32_t result;
        size_t used;
    };
    const Case cases[] = {
        // 2147483640 is the largest multiple of 10 below 2^31 - 1: it and
        // everything above it are drawn again.
        {10, {2147483640, 2147483647, 2147483639}, 10, 3},
        {10, {0}, 1, 1},
        {-10, {2147483645, 13}, -4, 2},
        {3, {2147483646, 5}, 3, 2},
        {INT32_MAX, {INT32_MAX, 0}, 1, 2},
        {INT32_MAX, {INT32_MAX - 1}, INT32_MAX, 1},
        // One draw, never rejected, covers the whole negative range.
        {INT32_MIN, {INT32_MAX}, INT32_MIN, 1},
        {INT32_MIN, {0}, -1, 1},
        {-1, {2147483646, 7}, -1, 1},
    };
    for (const Case& c : cases) {
        size_t used = 0;
        EXPECT_EQ(uniform_of(c.n, c.draws, &used), c.result) << c.n;
        EXPECT_EQ(used, c.used) << c.n;
    }
}

TEST(RandomSecure, NeverNegative) {
    for (int i = 0; i < 2000; i++) ASSERT_GE(random::secure_next(), 0);
}

// Each handler seeds the stream with what its datatype's table says; seeding
// through it twice gives the same draws.
TEST(RandomHandlers, SeedWithTheirValueAndReproduceTheSequence) {
    struct Case {
        Cell value;
        uint32_t seed;
    };
    const double d = 2.5;
    uint64_t bits = std::bit_cast<uint64_t>(d);
    const Case cases[] = {
        {int_cell(-7), uint32_t(-7)},
        {int_cell('a', TYPE_CHAR), 'a'},
        {float_cell(d), uint32_t(bits) ^ uint32_t(bits >> 32)},
        {percent_cell(d), uint32_t(bits) ^ uint32_t(bits >> 32)},
        {value_of(TYPE_LOGIC, 1), 1},
        {value_of(TYPE_TUPLE | 12 << 19, 0x04030201, 0x08070605, 0xFF0B0A09),
         0x04030201u ^ 0x08070605u ^ 0xFF0B0A09u},
    };
    for (const Case& c : cases) {
        auto random_ = datatype::handler<ACT_RANDOM>(type_of(&c.value));
        Cell v = c.value;
        EXPECT_EQ(type_of(random_(&v, true, false, false)), TYPE_UNSET) << typed_mold(c.value);
        std::vector<int32_t> through_handler = outputs(10);
        v = c.value;
        random_(&v, true, false, false);
        EXPECT_EQ(outputs(10), through_handler) << typed_mold(c.value);
        random::seed(c.seed);
        EXPECT_EQ(outputs(10), through_handler) << typed_mold(c.value);
    }
}

TEST(RandomHandlers, DrawAsTheirTypesSay) {
    auto integer_random = datatype::handler<ACT_RANDOM>(TYPE_INTEGER);
    auto char_random = datatype::handler<ACT_RANDOM>(TYPE_CHAR);
    auto float_random = datatype::handler<ACT_RANDOM>(TYPE_FLOAT);
    for (int32_t s : {0, 99}) {
        // integer! and char!: the uniform draw of the value, 0 staying 0.
        random::seed(uint32_t(s));
        int32_t a = random::int_(false, 1000), b = random::int_(false, -1000);
        random::seed(uint32_t(s));
        Cell n = int_cell(1000), m = int_cell(-1000), zero = int_cell(0);
        EXPECT_EQ(integer::get(integer_random(&n, false, false, false)), a);
        EXPECT_EQ(integer::get(integer_random(&m, false, false, false)), b);
        EXPECT_EQ(integer::get(integer_random(&zero, false, false, false)), 0);

        random::seed(uint32_t(s));
        int32_t c = random::int_(false, 'z');
        random::seed(uint32_t(s));
        Cell ch = int_cell('z', TYPE_CHAR);
        EXPECT_EQ(integer::get(char_random(&ch, false, false, false)), c);

        // float! and percent!: r / 2147483647.0 x value, the type kept.
        random::seed(uint32_t(s));
        double r1 = random::next(), r2 = random::next();
        random::seed(uint32_t(s));
        Cell f = float_cell(-3.0), p = percent_cell(0.5);
        EXPECT_EQ(float_::get(float_random(&f, false, false, false)), r1 / 2147483647.0 * -3.0);
        Cell* drawn = float_random(&p, false, false, false);
        EXPECT_EQ(type_of(drawn), TYPE_PERCENT);
        EXPECT_EQ(float_::get(drawn), r2 / 2147483647.0 * 0.5);
    }
    // The secure float is a fraction of the value, within 0 .. value.
    for (int i = 0; i < 500; i++) {
        Cell f = float_cell(-8.0);
        double x = float_::get(float_random(&f, false, true, false));
        ASSERT_TRUE(x <= 0.0 && x >= -8.0) << x;
    }
}
