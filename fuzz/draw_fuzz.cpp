// Fuzz target: DRAW over random blocks. After a first byte of choices,
// each byte picks a token (commands and options in any case, points,
// numbers, colours, words holding values or none, lit-words, set-words,
// strings, brackets); the text is loaded and bound as a script's is, and
// the block drawn on a grid through a face, now and then holding itself.
// The first byte chooses print mode, a silent view, an image target or the
// style runs of a rich text instead, and the face's place. Any language
// error is a fine answer when raised; in print mode none may escape. A
// crash, a cell written outside the face's clip (or any cell for an image),
// or a cycle-detection stack left deeper than it was is not.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/simple_types.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/spelled.h"
#include "terminal/draw.h"
#include "terminal/screen.h"
#include "tests/support/boot_env.h"

namespace {

using namespace zel;

void check(bool ok) {
    if (!ok) std::abort();
}

const char* const TOKENS[] = {
    "pen", "fill-pen", "line-width", "line-join", "line-cap", "line-pattern", "box", "line", "triangle",
    "polygon", "circle", "ellipse", "anti-alias", "font", "text", "arc", "curve", "spline", "image",
    "shadow", "clip", "shape", "rotate", "scale", "translate", "skew", "transform", "push", "matrix",
    "reset-matrix", "invert-matrix", "off", "closed", "border", "crop", "inset", "intersect", "pattern",
    "bitmap", "linear", "radial", "diamond", "tile", "pad", "move", "hline", "curv", "qcurve", "qcurv",
    "close", "sweep", "large", "backdrop", "bold", "italic", "underline", "strike", "BOX", "Line",
    "0x0", "3x2", "-5x7", "1x40", "100000x-3", "(1.5, -2.5)", "(1e30, -1e30)", "2", "0", "-1", "7",
    "2.5", "1e300", "50%", "255.0.0", "0.0.255.128", "1.2.3.255", "red", "img", "fnt", "no-value",
    "'pen", "'fill-pen", "'foo", "p:", "\"ab\\nc\"", "\"\\u4E2D\"", "none", "#x", "[", "]", "[", "]",
};

constexpr int32_t W = 24, H = 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    fuzz::fresh_runtime(test::boot_environment);
    test::empty_both_stacks();
    const uint8_t choice = data[0];
    const bool print_mode = choice & 1, silent = choice & 2, self = choice & 4;
    const int kind = (choice >> 3) % 3;  // 0 a face, 1 an image, 2 style runs
    const int64_t x = int64_t(int8_t(data[1])) / 8, y = int64_t(int8_t(data[2])) / 16;
    std::string code = "img: make image! 2x2 fnt: make object! [color: 1.2.3] system/view: ";
    code += silent ? "make object! [silent?: true] " : "none ";
    code += "b: load {" + fuzz::spelled_block(TOKENS, data + 3, size - 3) + "} ";
    code += self ? "append/only b b b" : "b";
    Cell block{TYPE_NONE, 0, 0, 0};
    gc::root keep(&block);
    try {
        block = test::run(test::load_text(code));
    } catch (const ErrorThrow&) {
        test::empty_both_stacks();
        return 0;
    }
    test::empty_both_stacks();
    const int depth = cell::cycle_depth();
    screen::size_grid(W, H);
    screen::DrawContext face;
    face.origin_x = x;
    face.origin_y = y;
    face.clip = {x, y, x + 6 + (data[1] & 7) * 2, y + 3 + (data[2] & 7)};
    const bool image = kind == 1;
    try {
        if (kind == 2) {
            Cell text{TYPE_NONE, 0, 0, 0};
            gc::root keep_text(&text);
            text = test::eval_value("\"h\\u00E9llo \\U0001F600 w\\u00F6rld\"");
            std::vector<screen::ScreenCell> cells(14, screen::ScreenCell{'x', 0, 0, 0});
            draw::style_runs(cells, &block, &text, print_mode);
            check(cells.size() == 14);
            for (const screen::ScreenCell& c : cells) check(c.ch == 'x');
        } else if (image) {
            draw::draw_image(&none::g_none, &block);
        } else {
            draw::draw(face, &block, print_mode);
        }
    } catch (const ErrorThrow&) {
        check(!print_mode || image);
    }
    check(cell::cycle_depth() == depth);
    for (int64_t r = 0; r < H; r++)
        for (int64_t c = 0; c < W; c++) {
            const bool inside = !image && kind == 0 && c >= face.clip.left && c < face.clip.right &&
                                r >= face.clip.top && r < face.clip.bottom;
            if (!inside) check(*screen::cell_at(c, r) == screen::ScreenCell{});
        }
    test::empty_both_stacks();
    return 0;
}
