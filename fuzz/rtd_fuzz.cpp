// Fuzz target: `rtd-layout` over random rich-text blocks. After a first
// byte of choices, each byte picks a token (styles opened and closed as
// words, refinements and tags, font sizes and names, colours as tuples,
// issues and words, paths of styles, strings, characters, values the
// dialect does not take, brackets); the text is loaded and compiled, now
// and then holding itself, by rtd-layout/only, /with into a rich-text
// face, or plain (a face made through VID). An error is a fine answer; a
// crash, a hang, or runs that do not fit the text (every run a range
// inside the text, followed by its styles) are not. The runs are then
// painted on the text's cells as a rich-text widget paints them: no run
// may write past the cells. A well-formed block follows each hostile one
// and must compile as it always does, whatever the other left behind.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/collector.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/spelled.h"
#include "series/block.h"
#include "series/string.h"
#include "terminal/draw.h"
#include "terminal/screen.h"
#include "tests/support/boot_env.h"

namespace {

using namespace zel;

#define check ZEL_FUZZ_CHECK

const char* const TOKENS[] = {
    "b", "/b", "bold", "/bold", "<b>", "</b>", "i", "/i", "italic", "/italic", "<i>", "</i>", "u", "/u",
    "underline", "/underline", "<u>", "</u>", "s", "/s", "strike", "/strike", "<s>", "</s>", "f", "/f",
    "font", "/font", "<font>", "</font>", "bg", "/bg", "<bg>", "</bg>", "backdrop", "[12 \"Mono\"]",
    "[\"Mono\" 12]", "[12]", "12", "0", "-3", "\"Mono\"", "255.0.0", "0.128.0.50", "1.2.3.4.5", "#F80",
    "#102030", "#1234", "#zz", "green", "red-word", "not-colour", "none", "b/i", "i/u/s", "b/255.0.0",
    "s/green/u", "b/x", "u/b/b", "\"ab\"", "\"\"", "\"\\u4E2D\"", "\"\\U0001F600x\"", "\"a^/b\"", "#\"c\"",
    "#\"^@\"", "1x2", "3.5", "'b", "b:", "/x", "<x>", "%file", "(b)", "[", "]", "[", "]", "[", "]",
};

// Made once a start of the run-time: the words the tokens name, a check of
// the runs against the text (each a range pair of the text, then at least
// one style; answers the text when they fit), and the well-formed block
// that follows every hostile one.
const char* const PREPARE = R"ZEL(
green: 0.128.0  red-word: 'red  not-colour: "red"
rtd-face: make-face 'rich-text
rtd-fits: func [text runs /local n range styled] [
    unless all [string? :text block? :runs] [return none]
    n: length? text
    styled: true
    foreach v runs [
        either pair? :v [
            unless styled [return none]
            range: v
            if any [range/x < 1 range/y < 1 range/x + range/y - 1 > n] [return none]
            styled: false
        ][
            unless find [word! tuple! integer! string! block!] type?/word :v [return none]
            styled: true
        ]
    ]
    if all [not empty? runs not styled] [return none]
    text
]
rtd-expected: mold rtd-layout/only [b "ab" /b i ["c" 255.0.0 "d"] bg #F80 ["e"] f 12 "g" /f]
)ZEL";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::guard_stack(size_t(1) << 20);
    if (fuzz::fresh_runtime(test::boot_environment)) test::eval_value(PREPARE);
    test::empty_both_stacks();
    const uint8_t choice = data[0];
    std::string code = "b: load {" + fuzz::spelled_block(TOKENS, data + 1, size - 1) + "} ";
    if (choice & 1) code += "append/only b b ";
    switch (choice >> 1 & 3) {
        case 0: code += "r: rtd-layout b t: r/text d: r/data "; break;
        case 1: code += "rtd-layout/with b rtd-face t: rtd-face/text d: rtd-face/data "; break;
        default: code += "r: rtd-layout/only b t: r/1 d: r/2 "; break;
    }
    code += "reduce [rtd-fits t d d]";
    Cell answer{TYPE_NONE, 0, 0, 0};
    gc::root keep(&answer);
    bool compiled = false;
    try {
        answer = test::run(test::load_text(code));
        compiled = true;
    } catch (const ErrorThrow&) {
    }
    test::empty_both_stacks();
    if (compiled) {
        check(type_of(&answer) == TYPE_BLOCK && block::length_q(&answer) == 2);
        Cell text = *block::head(&answer);
        Cell runs = *(block::head(&answer) + 1);
        gc::root keep_text(&text), keep_runs(&runs);
        check(type_of(&text) == TYPE_STRING);  // none: the runs do not fit the text
        // Painted as the rich-text widget paints them, over cells one short
        // of the text and one past it.
        const int32_t length = string::length_q(&text);
        for (int32_t extra : {-1, 1}) {
            const size_t count = size_t(std::max(0, length + extra));
            std::vector<screen::ScreenCell> cells(count, screen::ScreenCell{'x', 0, 0, 0});
            try {
                draw::style_runs(cells, &runs, &text, false);
            } catch (const ErrorThrow&) {
            }
            test::empty_both_stacks();
            check(cells.size() == count);
        }
    }
    // Whatever the hostile block left, a plain one compiles as before.
    fuzz::check_unchanged(
        "equal? rtd-expected mold rtd-layout/only [b \"ab\" /b i [\"c\" 255.0.0 \"d\"] bg #F80 [\"e\"] f 12 \"g\" /f]");
    test::empty_both_stacks();
    return 0;
}
