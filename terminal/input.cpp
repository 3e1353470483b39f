// The input parser: a byte-at-a-time state machine whose state outlives the
// turn, so that a sequence split over reads parses as one and nothing but
// that state is kept between turns.
#include "terminal/input.h"

#include <algorithm>

#include "terminal/event.h"

namespace zel::input {

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t BEL = 0x07;
constexpr int32_t REPLACEMENT = 0xFFFD;

}  // namespace

void Parser::parse(Sink& sink) {
    const bool began_clear = state_ == State::ground;
    // This turn's bytes are taken out first: the sink may append (a key
    // that makes the program ask for the cursor position), or run turns of
    // its own (an actor's nested loop), which parse and empty the buffer.
    std::vector<uint8_t> bytes;
    bytes.swap(buffer_);
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; i++) feed(bytes[i], sink);
    if (buffer_.empty()) {
        // The storage serves the next turn.
        bytes.clear();
        buffer_.swap(bytes);
    }
    if (state_ == State::escape) {
        // An ESC that came alone is the Escape key; one at the end of
        // longer input may begin a sequence whose rest is on its way, and
        // is the key only when the next turn brings nothing.
        if (n == 0 || (n == 1 && began_clear)) {
            state_ = State::ground;
            sink.key(ESC, false);
        }
    } else if (n == 0 && state_ != State::ground && state_ != State::utf8) {
        // A sequence or string left unfinished for a whole turn is not
        // going to end: drop it, so that what is typed next is seen.
        state_ = State::ground;
    }
}

void Parser::reset() {
    buffer_.clear();
    state_ = State::ground;
}

// A byte with no sequence begun.
void Parser::start(uint8_t b, Sink& sink) {
    if (b == ESC) {
        state_ = State::escape;
        return;
    }
    if (b < 0x20 || b == 0x7F) {
        sink.key(b == 0x08 ? 0x7F : b == '\n' ? '\r' : b, false);
        return;
    }
    if (b < 0x80) {
        sink.key(b, false);
        return;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        needed_ = 1, code_ = b & 0x1Fu, minimum_ = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        needed_ = 2, code_ = b & 0x0Fu, minimum_ = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        needed_ = 3, code_ = b & 0x07u, minimum_ = 0x10000;
    } else {
        sink.key(REPLACEMENT, false);  // no character begins with this byte
        return;
    }
    state_ = State::utf8;
}

void Parser::feed(uint8_t b, Sink& sink) {
    switch (state_) {
        case State::ground:
            start(b, sink);
            return;

        case State::utf8:
            if ((b & 0xC0) != 0x80) {
                // Cut short: the byte that broke it begins afresh.
                state_ = State::ground;
                sink.key(REPLACEMENT, false);
                start(b, sink);
                return;
            }
            code_ = (code_ << 6) | (b & 0x3Fu);
            if (--needed_ > 0) return;
            state_ = State::ground;
            // Overlong forms and surrogate halves are no characters.
            if (code_ < minimum_ || code_ > 0x10FFFF || (code_ >= 0xD800 && code_ <= 0xDFFF))
                sink.key(REPLACEMENT, false);
            else
                sink.key(int32_t(code_), false);
            return;

        case State::escape:
            switch (b) {
                case '[':
                    state_ = State::csi;
                    current_ = count_ = 0;
                    any_ = marker_ = foreign_ = false;
                    return;
                case 'O':
                    state_ = State::ss3;
                    return;
                case 'P':  // DCS
                case ']':  // OSC
                    state_ = State::string;
                    return;
                case ESC:  // Escape twice: the first is a key of its own
                    sink.key(ESC, false);
                    return;
                default:
                    state_ = State::ground;
                    // Alt with a character beyond ASCII: the character.
                    // Alt with any other byte gives nothing.
                    if (b >= 0x80) start(b, sink);
                    return;
            }

        case State::csi:
            if (b >= '0' && b <= '9') {
                any_ = true;
                current_ = std::min<int32_t>(current_ * 10 + (b - '0'), PARAM_MAX);
            } else if (b == ';') {
                any_ = true;
                if (count_ < MAX_PARAMS) params_[count_] = current_;
                if (count_ <= MAX_PARAMS) count_++;
                current_ = 0;
            } else if (b == '<') {
                marker_ = true;
            } else if (b == ESC) {
                state_ = State::escape;  // the sequence is dropped
            } else if (b >= 0x40 && b <= 0x7E && b != '[') {
                state_ = State::ground;
                finish_csi(b, sink);
            } else {
                foreign_ = true;  // a private marker, an intermediate, a stray byte
            }
            return;

        case State::ss3: {
            state_ = b == ESC ? State::escape : State::ground;
            static constexpr struct {
                uint8_t final;
                int32_t key;
            } PAIRS[] = {
                {'A', KEY_UP},     {'B', KEY_DOWN},       {'C', KEY_RIGHT},      {'D', KEY_LEFT},
                {'H', KEY_HOME},   {'F', KEY_END},        {'P', KEY_F1},         {'Q', KEY_F1 - 1},
                {'R', KEY_F1 - 2}, {'S', KEY_F1 - 3},
            };
            for (const auto& p : PAIRS)
                if (p.final == b) special(p.key, sink);
            return;
        }

        case State::string:
            if (b == BEL) state_ = State::ground;
            else if (b == ESC) state_ = State::string_escape;
            return;

        case State::string_escape:
            if (b == '\\') {
                state_ = State::ground;
                return;
            }
            // ESC and anything but the terminator ends the string and
            // begins a sequence of its own.
            state_ = State::escape;
            if (b != ESC) feed(b, sink);
            return;
    }
}

void Parser::finish_csi(uint8_t final, Sink& sink) {
    const int count = any_ ? count_ + 1 : 0;
    if (any_ && count_ < MAX_PARAMS) params_[count_] = current_;
    if (foreign_) return;
    if (final == 'M' || final == 'm') {
        if (count == 3) mouse(final == 'M', sink);
        return;
    }
    if (marker_) return;
    if (final == 'R') {
        if (count != 2 || reports_wanted_ == 0) return;
        if (--reports_wanted_ > 0) return;
        origin_row = std::max(params_[0], 1) - 1;
        origin_column = std::max(params_[1], 1) - 1;
        sink.cursor_report(origin_row, origin_column);
        return;
    }
    if (count == 0) {
        static constexpr struct {
            uint8_t final;
            int32_t key;
        } LETTERS[] = {
            {'A', KEY_UP},  {'B', KEY_DOWN}, {'C', KEY_RIGHT}, {'D', KEY_LEFT},
            {'F', KEY_END}, {'H', KEY_HOME}, {'Z', BACK_TAB},
        };
        for (const auto& l : LETTERS)
            if (l.final == final) special(l.key, sink);
        return;
    }
    if (count != 1 || final != '~') return;
    static constexpr struct {
        int32_t number, key;
    } TILDES[] = {
        {1, KEY_HOME},       {7, KEY_HOME},       {4, KEY_END},        {8, KEY_END},
        {3, KEY_DELETE},     {5, KEY_PAGE_UP},    {6, KEY_PAGE_DOWN},  {15, KEY_F1 - 4},
        {17, KEY_F1 - 5},    {18, KEY_F1 - 6},    {19, KEY_F1 - 7},    {20, KEY_F1 - 8},
        {21, KEY_F1 - 9},    {23, KEY_F1 - 10},   {24, KEY_F1 - 11},
    };
    for (const auto& t : TILDES)
        if (t.number == params_[0]) special(t.key, sink);
}

// An SGR mouse report: Cb ; column ; row, M for a press or a move, m for a
// release.
void Parser::mouse(bool press, Sink& sink) {
    const int32_t cb = params_[0];
    if (cb & 0x80) return;  // buttons 8 to 11: nothing of ours
    const int button = (cb & 3) + ((cb & 0x40) >> 4);
    uint32_t flags = 0;
    if (cb & 0x04) flags |= event::FLAG_SHIFT;
    if (cb & 0x08) flags |= event::FLAG_ALT;
    if (cb & 0x10) flags |= event::FLAG_CONTROL;
    const float x = float(params_[1] - 1);
    const float y = float(int64_t(params_[2]) - 1 - origin_row);
    switch (button) {
        case 0:
        case 1:
        case 2:
            if (press == released_) {
                released_ = !press;
                sink.button(uint32_t(2 * button + (press ? 0 : 1) + 1), x, y, flags);
            } else {
                // The same state again: a drag repeats the press.
                sink.move(x, y, flags | event::FLAG_DOWN);
            }
            return;
        case 3:
            sink.move(x, y, flags);
            return;
        case 4:
            sink.wheel(x, y, 1.0f, flags);
            return;
        case 5:
            sink.wheel(x, y, -1.0f, flags);
            return;
        default:
            return;  // 6 and 7: no such buttons here
    }
}

}  // namespace zel::input
