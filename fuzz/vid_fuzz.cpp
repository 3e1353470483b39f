// Fuzz target: `layout` over random VID blocks. After a first byte of
// choices, each byte picks a token (styles, layout keywords, face options,
// actor names, values of every type an option takes and of types none
// takes, names, words holding values, brackets); the text is loaded
// (its set-words bound apart) and laid out, now and then holding itself (a
// panel of its own block) or in silent mode. The first byte also picks the
// refinements: /tight, /only, /options, /flags, /styles. Any language
// error is a fine answer; a crash, a hang, or a layout that answers
// without a window (or, with /only, a block of faces) is not. Each layout
// is followed by a well-formed one, which must lay out as it always does
// whatever the hostile one left behind.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fresh_runtime.h"
#include "fuzz/spelled.h"
#include "tests/support/boot_env.h"

namespace {

using namespace zel;

#define check ZEL_FUZZ_CHECK

const char* const TOKENS[] = {
    // styles
    "window", "base", "button", "text", "field", "area", "rich-text", "toggle", "check", "radio",
    "progress", "slider", "scroller", "camera", "calendar", "text-list", "drop-list", "drop-down", "panel",
    "group-box", "tab-panel", "h1", "h5", "box", "image", "my-style",
    // layout keywords
    "across", "below", "space", "origin", "at", "pad", "do", "return", "react", "later", "style", "title",
    "size", "backdrop",
    // face options
    "left", "center", "right", "top", "middle", "bottom", "bold", "italic", "underline", "strike", "extra",
    "data", "draw", "font", "para", "wrap", "no-wrap", "focus", "font-name", "font-size", "font-color",
    "font-weight", "options", "loose", "all-over", "password", "tri-state", "scrollable", "no-border",
    "hidden", "disabled", "select", "rate", "now", "default", "hint", "cursor", "init", "with", "tight",
    // actors, as events and as actor names
    "on-click", "on-down", "on-time", "on-create", "on-created", "on-over", "on-key", "on-select",
    "on-change", "on-drag", "on-enter", "on-resize", "down", "click",
    // values
    "0x0", "3x2", "-5x7", "1x40", "100000x-3", "20", "(1.5, -2.5)", "(1e30, 0.5)", "0", "-1", "1", "3",
    "2147483647", "2.5", "1e300", "-0.0", "50%", "0%", "255.0.0", "0.0.255.128", "1.2.3.4.5", "#F80",
    "#12", "#zz", "red", "none", "true", "off", "\"ab\"", "\"\"", "\"a^/b^Mc\"", "\"\\u4E2D\\u4E2D\"",
    "#\"x\"", "now", "12:00", "1-Jan-2000", "name:", "f:", "'button", ":f", "%no-such-file.png",
    "img", "fnt", "no-value", "self-ref", "on-down:", "[", "]", "[", "]", "[", "]",
    // pieces of blocks the options read
    "\"Tab\"", "min:", "max:", "size:", "name:", "style:", "color:", "text:", "type:", "1x1", "bold",
    "[pen red box 0x0 2x2]", "[b \"x\" /b]", "[\"a\" \"b\"]", "[\"T\" [text \"t\"]]", "[face/text]",
    "[face/size: 0x0]", "[cause-error 'user 'message [\"x\"]]", "[face/parent/pane: none]",
};

// Made once a start of the run-time: the values the words of the tokens
// hold, and the well-formed layout that follows every hostile one.
const char* const PREPARE = R"ZEL(
img: make image! 3x2
fnt: make font! [size: 12]
f: func [face event] [face/text: "f"]
vid-names: object [name: min: max: size: style: color: text: type: on-down: f: none]
vid-names/f: :f
my-style: 'text
vid-check: func [/local w] [
    w: layout [style my: button 7x1 a: text "a" b: my "b" return panel [c: field "c"]]
    reduce [w/size w/pane/1/offset w/pane/2/offset w/pane/2/size w/pane/3/offset w/pane/3/size]
]
vid-expected: mold vid-check
)ZEL";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::guard_stack(size_t(1) << 20);
    if (fuzz::fresh_runtime(test::boot_environment)) test::eval_value(PREPARE);
    test::empty_both_stacks();
    const uint8_t choice = data[0];
    std::string code = "system/view/silent?: ";
    code += choice & 1 ? "true " : "false ";
    // Its set-words name faces in a context of their own: a face named
    // `max` must not take the global function's place for what follows.
    code += "b: bind load {" + fuzz::spelled_block(TOKENS, data + 1, size - 1) + "} make vid-names [] ";
    code += "self-ref: b ";
    if (choice & 2) code += "append/only b b ";
    code += "r: ";
    switch (choice >> 2 & 7) {
        case 0: code += "layout b "; break;
        case 1: code += "layout/tight b "; break;
        case 2: code += "layout/only b "; break;
        case 3: code += "layout/options b [size: 9x9 text: \"o\" color: 1.2.3] "; break;
        case 4: code += "layout/flags b [modal resize] "; break;
        case 5: code += "layout/styles b [my-style [template: [type: 'base size: 2x2]]] "; break;
        case 6: code += "layout/styles b copy [] "; break;
        default: code += "layout/tight/only b "; break;
    }
    const bool only = (choice >> 2 & 7) == 2 || (choice >> 2 & 7) == 7;
    // A `do` block runs bound to the window it lays out: it may change the
    // window's type as it may any other of its fields.
    code += only ? "all [block? r  (n: 0 foreach item r [if object? :item [n: n + 1]] n = length? r)]"
                 : "all [object? r  any [r/type = 'window find b 'do]  any [none? r/pane block? r/pane]]";
    try {
        Cell answer = test::run(test::load_text(code));
        check(type_of(&answer) == TYPE_LOGIC && logic::get(&answer));
    } catch (const ErrorThrow&) {
    }
    test::empty_both_stacks();
    // Whatever the hostile block left, a plain layout lays out as before.
    fuzz::check_unchanged("system/view/silent?: false  equal? vid-expected mold vid-check");
    test::empty_both_stacks();
    return 0;
}
