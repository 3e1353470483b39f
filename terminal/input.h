// The GUI's input parser: the bytes a terminal sends (keys, SGR mouse
// reports, answers to a cursor-position query) turned into what the event
// loop sends on, one turn of the loop at a time. It knows no terminal: the
// terminal layer (terminal/tty.h) appends what it reads, tests and the fuzz
// target append what they like.
//
// A turn parses every byte appended since the last one. What a turn cannot
// finish waits for the next: an ESC at the end of the bytes, a control
// sequence or string cut short, a character whose UTF-8 bytes are split.
// A turn to which no byte arrived ends the wait: a pending ESC is the
// Escape key, and an unfinished sequence or string is dropped with its
// introducer, so that the keys typed after Alt+] or Alt+P (which send the
// introducers of the OSC and DCS strings) are not taken into a string that
// never ends. What the parser holds between turns is a few bytes of state,
// however long a sequence runs.
//
// Keys: a character's code point; the control bytes as themselves, but
// backspace (0x08) as 0x7F and line feed as carriage return; the special
// keys by their negative codes (event.h's SPECIAL_KEYS) and back-tab as
// BACK_TAB. Arrows, Home and End come as ESC [ X or ESC O X, Home and End
// also as ESC [ 1 ~, 7 ~ and 4 ~, 8 ~; F1 to F4 as ESC O P to S, the other
// function and editing keys as ESC [ n ~. A sequence with modifier
// parameters, an unknown one, and ESC with any other byte (an Alt key)
// give nothing.
//
// CSI parameters saturate at PARAM_MAX; the fifth and further ones are
// counted and not kept, so a report with the wrong count is dropped.
//
// Relies on event.h's event types and flag bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel::input {

constexpr int32_t KEY_UP = -20, KEY_DOWN = -21, KEY_RIGHT = -22, KEY_LEFT = -23;
constexpr int32_t KEY_END = -24, KEY_HOME = -25, KEY_DELETE = -27;
constexpr int32_t KEY_PAGE_UP = -28, KEY_PAGE_DOWN = -29;
constexpr int32_t KEY_F1 = -31;  // F1 to F12: -31 down to -42
constexpr int32_t BACK_TAB = 10;  // a special code, not the line feed

constexpr int32_t PARAM_MAX = 0xFFFF;
constexpr int MAX_PARAMS = 4;

// Where the parsed input goes. Positions are in cells from the left column
// and from the origin row (the top row of an inline GUI).
struct Sink {
    virtual ~Sink() = default;
    // A character or control key (special false), or a special key's code.
    virtual void key(int32_t code, bool special) = 0;
    // A button pressed or released: EVT_DOWN, EVT_UP, EVT_MID_DOWN ...
    // EVT_ALT_UP; flags the modifier bits.
    virtual void button(uint32_t type, float x, float y, uint32_t flags) = 0;
    // The pointer moved; FLAG_DOWN among the flags while a button is held.
    virtual void move(float x, float y, uint32_t flags) = 0;
    // A wheel step: +1 away from the user, -1 towards.
    virtual void wheel(float x, float y, float steps, uint32_t flags) = 0;
    // The answer to a cursor-position query; the origin is set already.
    virtual void cursor_report(int32_t row, int32_t column) = 0;
};

class Parser {
  public:
    // Bytes as read from the terminal, for the next turn.
    void append(const uint8_t* bytes, size_t n) { buffer_.insert(buffer_.end(), bytes, bytes + n); }
    // One turn: everything appended since the last turn, to the sink.
    void parse(Sink& sink);
    // Forgets what is held: bytes not parsed and any sequence begun.
    void reset();
    // No button is held (the GUI left: the next report starts afresh).
    void forget_buttons() { released_ = true; }

    // A cursor-position query was written: a report answers it. Queries
    // are answered in turn, and only the answer to the last one tells where
    // the cursor is now (several prints in a row each ask). Reports that
    // come without one are dropped (xterm sends Shift+F3 as ESC [ 1 ; 2 R,
    // the very bytes of a report). `false` gives up every query asked.
    void expect_cursor_report(bool wanted = true) { reports_wanted_ = wanted ? reports_wanted_ + 1 : 0; }
    bool cursor_report_wanted() const { return reports_wanted_ > 0; }

    // Where the terminal's cursor was when it answered (from 0).
    int32_t origin_row = 0, origin_column = 0;

    // Bytes appended and not yet parsed.
    size_t pending() const { return buffer_.size(); }

  private:
    enum class State { ground, utf8, escape, csi, ss3, string, string_escape };
    void feed(uint8_t b, Sink& sink);
    void start(uint8_t b, Sink& sink);
    void finish_csi(uint8_t final, Sink& sink);
    void mouse(bool press, Sink& sink);
    void special(int32_t code, Sink& sink) { sink.key(code, true); }

    std::vector<uint8_t> buffer_;
    State state_ = State::ground;
    // A character being decoded.
    uint32_t code_ = 0, minimum_ = 0;
    int needed_ = 0;
    // A CSI sequence being read.
    int32_t params_[MAX_PARAMS] = {};
    int32_t current_ = 0;
    int count_ = 0;  // parameters ended by ";", counted past MAX_PARAMS
    bool any_ = false, marker_ = false, foreign_ = false;
    int32_t reports_wanted_ = 0;  // queries not answered yet
    // The last mouse button report was a release.
    bool released_ = true;
};

}  // namespace zel::input
