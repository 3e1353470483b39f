// Fuzz target: random bytes as what a terminal sends the GUI, cut into
// random turns of the event loop. Each control byte gives the length of the
// next turn (0: a turn to which nothing arrived) and may mark a
// cursor-position query as outstanding. Every turn must consume all it was
// given and deliver only what the sink can take: characters (no surrogate
// halves), known special keys, button types of the three buttons, finite
// positions, wheel steps of one.
//
// The same bytes parsed in one turn and in turns of two bytes or more,
// with no quiet turn between, must give the same events: only a turn's
// end may end a wait, and those turns end nowhere else in the stream.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "terminal/event.h"
#include "terminal/input.h"

namespace {

namespace ev = zel::event;
namespace in = zel::input;

void check(bool ok) {
    if (!ok) std::abort();
}

void check_position(float x, float y) {
    check(std::isfinite(x) && std::isfinite(y));
    check(x >= -1 && x < float(in::PARAM_MAX) && y < float(in::PARAM_MAX));
}

struct Checked : in::Sink {
    std::string log;

    void key(int32_t code, bool special) override {
        if (special) {
            // up (-20) to F12 (-42); never insert (-26), -30 names no key
            check(code == in::BACK_TAB || (code <= in::KEY_UP && code >= in::KEY_F1 - 11 &&
                                           code != -26 && code != -30));
        } else {
            check(code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF));
        }
        log += (special ? "s" : "k") + std::to_string(code) + ";";
    }
    void button(uint32_t type, float x, float y, uint32_t flags) override {
        check(type >= ev::EVT_DOWN && type <= ev::EVT_ALT_UP);
        check((flags & ~(ev::FLAG_SHIFT | ev::FLAG_ALT | ev::FLAG_CONTROL)) == 0);
        check_position(x, y);
        log += "b" + std::to_string(type) + "@" + std::to_string(x) + "," + std::to_string(y) + ";";
    }
    void move(float x, float y, uint32_t flags) override {
        check_position(x, y);
        log += "m" + std::to_string(flags) + "@" + std::to_string(x) + "," + std::to_string(y) + ";";
    }
    void wheel(float x, float y, float steps, uint32_t) override {
        check_position(x, y);
        check(steps == 1.0f || steps == -1.0f);
        log += "w" + std::to_string(steps) + ";";
    }
    void cursor_report(int32_t row, int32_t column) override {
        check(row >= 0 && row < in::PARAM_MAX && column >= 0 && column < in::PARAM_MAX);
        log += "r" + std::to_string(row) + "," + std::to_string(column) + ";";
    }
};

void turn(in::Parser& parser, Checked& sink, const uint8_t* bytes, size_t n) {
    parser.append(bytes, n);
    parser.parse(sink);
    check(parser.pending() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Random turns: quiet ones, single bytes, queries.
    {
        in::Parser parser;
        Checked sink;
        size_t i = 0;
        while (i < size) {
            uint8_t control = data[i++];
            if (control & 0x80) parser.expect_cursor_report();
            size_t n = control % 17;
            if (n > size - i) n = size - i;
            turn(parser, sink, data + i, n);
            i += n;
        }
        turn(parser, sink, nullptr, 0);
        turn(parser, sink, nullptr, 0);
    }
    // One turn against turns of two bytes or more.
    if (size >= 1) {
        const size_t step = 2 + data[0] % 9;
        const uint8_t* bytes = data + 1;
        const size_t n = size - 1;
        in::Parser whole, pieces;
        whole.expect_cursor_report();
        pieces.expect_cursor_report();
        Checked at_once, in_pieces;
        turn(whole, at_once, bytes, n);
        size_t i = 0;
        while (i < n) {
            size_t k = n - i < 2 * step ? n - i : step;  // no piece shorter than two
            turn(pieces, in_pieces, bytes + i, k);
            i += k;
        }
        turn(whole, at_once, nullptr, 0);
        turn(pieces, in_pieces, nullptr, 0);
        check(at_once.log == in_pieces.log);
    }
    return 0;
}
