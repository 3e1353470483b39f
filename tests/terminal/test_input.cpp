// The GUI's input parser: bytes per turn of the event loop in, keys, mouse
// reports and cursor reports out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "terminal/event.h"
#include "terminal/input.h"

using namespace zel;

namespace {

// Writes what the parser delivers as text: "key 97", "special -20",
// "down 9,1 shift", "move 3,3 down", "wheel +1 0,0", "report 3,6".
struct Log : input::Sink {
    std::string text;

    // Puts " | " only between entries, so a case that delivers nothing leaves the text empty and
    // matches an expected "".
    void add(const std::string& s) { text += (text.empty() ? "" : " | ") + s; }
    // Formats the point with %g, so whole coordinates print without decimals (9.0 gives "9"), then
    // appends one word for each set flag bit.
    static std::string at(float x, float y, uint32_t flags) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g,%g", double(x), double(y));
        std::string s = buffer;
        static const struct {
            uint32_t bit;
            const char* word;
        } FLAGS[] = {{event::FLAG_DOWN, "down"}, {event::FLAG_CONTROL, "control"},
                     {event::FLAG_SHIFT, "shift"}, {event::FLAG_ALT, "alt"}};
        // The table's order fixes the word order, which is why the expectations read "control
        // shift alt" whatever bits arrive.
        for (const auto& f : FLAGS)
            if (flags & f.bit) s += std::string(" ") + f.word;
        return s;
    }

    void key(int32_t code, bool special) override {
        add((special ? "special " : "key ") + std::to_string(code));
    }
    // Indexes TYPE_WORDS with type minus one, so type 1 names the first word; the cases expect
    // words such as "down", "mid-up" and "alt-down".
    void button(uint32_t type, float x, float y, uint32_t flags) override {
        add(std::string(event::TYPE_WORDS[type - 1]) + " " + at(x, y, flags));
    }
    void move(float x, float y, uint32_t flags) override { add("move " + at(x, y, flags)); }
    // A positive step count gets an explicit "+" and the count is truncated to an int, giving
    // "wheel +1" or "wheel -1".
    void wheel(float x, float y, float steps, uint32_t flags) override {
        add(std::string("wheel ") + (steps > 0 ? "+" : "") + std::to_string(int(steps)) + " " +
            at(x, y, flags));
    }
    void cursor_report(int32_t row, int32_t column) override {
        add("report " + std::to_string(row) + "," + std::to_string(column));
    }
};

// Each string is one turn: its bytes are appended, then parse runs once. A sequence split across
// strings therefore checks that the parser holds partial input between parses. An empty string is
// a turn that read nothing, which the cases use to turn a held lone ESC into Escape and to drop an
// unfinished sequence.
void run_turns(input::Parser& parser, Log& log, const std::vector<std::string>& turns) {
    for (const std::string& turn : turns) {
        parser.append(reinterpret_cast<const uint8_t*>(turn.data()), turn.size());
        parser.parse(log);
    }
}

// Thirty nines overflow any integer parameter. The cases expect 65534, the saturated value once
// made zero-based like every other coordinate.
const std::string NINES(30, '9');

struct Case {
    const char* name;
    std::vector<std::string> turns;  // what each turn's read brought ("" none)
    // Expected log text in delivery order, as Log writes it; an empty string means no events at
    // all.
    const char* events;
    // Subtracted from mouse rows after the one-based row is made zero-based. With origin 3, a
    // report at row 5 and column 10 gives "down 9,1".
    int32_t origin_row = 0;
    bool query = false;  // a cursor-position query is outstanding
};

// A case that ends partway through a sequence has a final empty turn, so that the check that
// nothing is pending can hold.
const Case CASES[] = {
    // Keys.
    {"a lone ESC is Escape", {"\x1b"}, "key 27"},
    {"ESC [ A in one read is up", {"\x1b[A"}, "special -20"},
    {"an ESC ending a longer read waits for the next turn", {"a\x1b", "[A"}, "key 97 | special -20"},
    {"... and is Escape when that turn brings nothing", {"a\x1b", ""}, "key 97 | key 27"},
    {"Escape twice, then a sequence", {"\x1b\x1b[B"}, "key 27 | special -21"},
    {"a character split over turns comes once", {"\xC3", "\xA9", "\xF0\x9F", "\x8D", "\x8E"},
     "key 233 | key 127822"},
    {"control bytes; backspace and line feed translated", {"\x08\x0A\x09\x0D\x03\x7F"},
     "key 127 | key 13 | key 9 | key 13 | key 3 | key 127"},
    {"bytes that are no character", {"\xFF\xC3(\xE0\x80\x80\xED\xA0\x80"},
     "key 65533 | key 65533 | key 40 | key 65533 | key 65533"},
    {"modifier forms and insert give nothing", {"\x1b[1;5A\x1b[2~\x1b[3;2~\x1b[1A"}, ""},
    {"arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, "special -20 | special -21 | special -22 | special -23"},
    {"home and end in all their forms",
     {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH\x1bOF"},
     "special -25 | special -24 | special -25 | special -24 | special -25 | special -24 | "
     "special -25 | special -24"},
    {"application-mode arrows", {"\x1bOA\x1bOB\x1bOC\x1bOD"},
     "special -20 | special -21 | special -22 | special -23"},
    {"F1 to F4", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, "special -31 | special -32 | special -33 | special -34"},
    {"F5 to F12", {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
     "special -35 | special -36 | special -37 | special -38 | special -39 | special -40 | "
     "special -41 | special -42"},
    {"delete, page up, page down", {"\x1b[3~\x1b[5~\x1b[6~"}, "special -27 | special -28 | special -29"},
    {"back-tab", {"\x1b[Z"}, "special 10"},
    {"unknown sequences give nothing", {"\x1b[?1;2c\x1b[22~\x1b[ q\x1b[[A\x1bOx"}, ""},
    {"Alt and a letter gives nothing; the next key comes", {"\x1b" "ab", "\x1b" "\xC3\xA9"},
     "key 98 | key 233"},
    {"an ESC inside a sequence drops it and begins the next", {"\x1b[1\x1b[A\x1bO\x1bOP"},
     "special -20 | special -31"},

    // Strings: skipped whole, with either terminator.
    {"OSC and DCS, ended by BEL or ESC \\",
     {"\x1b]0;title\x07" "a\x1bP1$r0m\x1b\\b\x1b]11;rgb:0/0/0\x1b\\c\x1bPx\x07" "d"},
     "key 97 | key 98 | key 99 | key 100"},
    {"a string split over turns", {"\x1b]0;ti", "tle\x1b", "\\a"}, "key 97"},
    {"ESC and another byte in a string ends it", {"\x1b]0;x\x1b[A"}, "special -20"},
    {"Alt+] then a key in a later turn", {"\x1b]", "", "a"}, "key 97"},
    {"Alt+P then a key in a later turn", {"\x1bP", "", "b"}, "key 98"},
    {"an unfinished sequence is dropped after a quiet turn", {"\x1b[<0;1", "", "a\x1bO", "", "b"},
     "key 97 | key 98"},

    // Mouse reports.
    {"press and release, inline GUI at row 3", {"\x1b[<0;10;5M\x1b[<0;10;5m"}, "down 9,1 | up 9,1", 3},
    {"a report split over turns", {"\x1b[<0;10", ";5M", "\x1b[<0;10;5", "m"}, "down 9,4 | up 9,4"},
    {"middle and right buttons", {"\x1b[<1;1;1M\x1b[<1;1;1m\x1b[<2;2;2M\x1b[<2;2;2m"},
     "mid-down 0,0 | mid-up 0,0 | alt-down 1,1 | alt-up 1,1"},
    {"a drag repeats the press: a move with down",
     {"\x1b[<0;3;4M\x1b[<32;4;4M\x1b[<0;5;4m"}, "down 2,3 | move 3,3 down | up 4,3"},
    {"Cb 35 is a move", {"\x1b[<35;7;2M"}, "move 6,1"},
    {"wheel", {"\x1b[<64;1;1M\x1b[<65;2;1M"}, "wheel +1 0,0 | wheel -1 1,0"},
    {"modifier bits", {"\x1b[<39;1;1M\x1b[<43;1;1M\x1b[<51;1;1M\x1b[<63;1;1M\x1b[<68;1;1M"},
     "move 0,0 shift | move 0,0 alt | move 0,0 control | move 0,0 control shift alt | "
     "wheel +1 0,0 shift"},
    {"buttons 6 and 7, and 8 and above, are ignored", {"\x1b[<66;1;1M\x1b[<67;1;1M\x1b[<128;1;1M"},
     ""},
    {"the wrong count is dropped", {"\x1b[<0;1M\x1b[<0;1;2;3M\x1b[<0;1;2;3;4;5M\x1b[<;M"}, ""},
    {"a thirty-digit parameter saturates", {"\x1b[<0;" + NINES + ";5M\x1b[" + NINES + "~"},
     "down 65534,4"},

    // Cursor reports.
    {"a report answers the query", {"\x1b[4;7R\x1b[1;2R"}, "report 3,6", 0, true},
    {"a report without a query is no key (Shift+F3)", {"\x1b[1;2R"}, "", 0, false},
    {"a report with six parameters is dropped", {"\x1b[1;2;3;4;5;6R\x1b[" + NINES + ";0R"},
     "report 65534,0", 0, true},
};

}  // namespace

// Each case gets a fresh parser and log, so no held bytes or outstanding query leak between cases.
// pending() being 0 shows that the final turn left nothing buffered.
TEST(InputParser, TurnsOfBytesGiveTheirEvents) {
    for (const Case& c : CASES) {
        input::Parser parser;
        parser.origin_row = c.origin_row;
        if (c.query) parser.expect_cursor_report();
        Log log;
        run_turns(parser, log, c.turns);
        EXPECT_EQ(log.text, c.events) << c.name;
        EXPECT_EQ(parser.pending(), 0u) << c.name;
    }
}

TEST(InputParser, ACursorReportMovesTheOriginOnlyWhenAsked) {
    input::Parser parser;
    Log log;
    parser.origin_row = 7;
    parser.origin_column = 2;
    // With no query outstanding, a cursor report is swallowed: it logs nothing and the origin
    // keeps its 7,2.
    run_turns(parser, log, {"\x1b[1;2R"});
    EXPECT_EQ(parser.origin_row, 7);
    EXPECT_EQ(parser.origin_column, 2);
    parser.expect_cursor_report();
    EXPECT_TRUE(parser.cursor_report_wanted());
    // The report is split across two turns and is still answered once. Row 12 and column 40 become
    // the zero-based origin 11,39.
    run_turns(parser, log, {"\x1b[12;", "40R"});
    EXPECT_EQ(parser.origin_row, 11);
    EXPECT_EQ(parser.origin_column, 39);
    EXPECT_FALSE(parser.cursor_report_wanted());
    // Mouse rows count from the new origin.
    run_turns(parser, log, {"\x1b[<0;1;12M"});
    EXPECT_EQ(log.text, "report 11,39 | down 0,0");
}

// Several queries in a row (a print each): the answers come in turn, and
// the last one places the origin; giving up forgets every query.
TEST(InputParser, OfSeveralQueriesTheLastAnswerMovesTheOrigin) {
    input::Parser parser;
    Log log;
    // Three queries are outstanding. The first two answers are consumed without logging or moving
    // the origin, and only the third, "4;1", sets the origin row to 3 and is logged.
    for (int i = 0; i < 3; i++) parser.expect_cursor_report();
    run_turns(parser, log, {"\x1b[2;1R\x1b[3;1R"});
    EXPECT_EQ(parser.origin_row, 0);
    EXPECT_TRUE(parser.cursor_report_wanted());
    run_turns(parser, log, {"\x1b[4;1R"});
    EXPECT_EQ(parser.origin_row, 3);
    EXPECT_FALSE(parser.cursor_report_wanted());
    EXPECT_EQ(log.text, "report 3,0");
    parser.expect_cursor_report();
    parser.expect_cursor_report();
    parser.expect_cursor_report(false);
    // Once the false call has cleared every query, this answer neither logs nor moves the origin
    // from 3.
    run_turns(parser, log, {"\x1b[9;1R"});
    EXPECT_EQ(parser.origin_row, 3);
    EXPECT_FALSE(parser.cursor_report_wanted());
}

TEST(InputParser, ResetForgetsWhatIsHeld) {
    input::Parser parser;
    Log log;
    // The "x" is delivered and the mouse-report prefix is held, waiting for more bytes.
    run_turns(parser, log, {"x\x1b[<0;1"});
    const std::string rest = ";1M\xC3";
    parser.append(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
    // reset drops both the held prefix and the bytes appended after it without a parse, including
    // the lead byte \xC3. The later \xA9 is therefore a lone continuation byte and gives 65533
    // instead of completing the character.
    parser.reset();
    EXPECT_EQ(parser.pending(), 0u);
    run_turns(parser, log, {"\xA9y"});
    EXPECT_EQ(log.text, "key 120 | key 65533 | key 121");
}

// A key whose handler runs a nested loop on the same parser (an actor that
// opens a window with view): the nested turns read what came in meanwhile,
// the outer turn goes on with the rest of its own bytes, and nothing is
// read twice or lost.
TEST(Input, ASinkMayRunNestedTurnsOfTheSameParser) {
    // The sink re-enters the parser from inside key, the way a handler that runs its own event
    // loop would.
    struct Nesting : Log {
        input::Parser* parser = nullptr;
        int depth = 0;
        void key(int32_t code, bool special) override {
            Log::key(code, special);
            // Only the first space at the outer level nests. The nested turns deliver no space,
            // and the depth check keeps any later space from recursing.
            if (code != ' ' || depth > 0) return;
            depth++;
            parser->append(reinterpret_cast<const uint8_t*>("x\x1b["), 3);
            parser->parse(*this);  // "x", and a sequence begun
            // Without the reset, the held "\x1b[" would swallow the "y" as part of a sequence.
            parser->reset();       // the nested loop leaves
            parser->append(reinterpret_cast<const uint8_t*>("y"), 1);
            parser->parse(*this);
            depth--;
        }
    };
    input::Parser parser;
    Nesting log;
    log.parser = &parser;
    // The outer turn delivers "a" and the space. The nested turns then give "x" and "y", after
    // which the outer turn resumes with "b" and the next turn brings "c".
    run_turns(parser, log, {"a b", "c"});
    EXPECT_EQ(log.text, "key 97 | key 32 | key 120 | key 121 | key 98 | key 99");
    EXPECT_EQ(parser.pending(), 0u);
}
