// The line editor's terminal-free parts: key decoding, layout, and the
// editing of one line over the hooks the terminal module gives.
//
// The editor keeps track of where the terminal's cursor stands (rows below
// the prompt's row, column) and moves it with relative sequences only, so
// that nothing depends on knowing the prompt's absolute row; that row is
// kept only to see when the text scrolls the screen. A redraw erases with
// ESC [ J and writes the prompt and the line in one write.
//
// Relies on: the Unicode display widths, the UTF-8 encoder.
#include "console/line_editor.h"

#include <algorithm>
#include <cstdio>

#include "foundation/utf8.h"
#include "series/unicode_width.h"

namespace zel::line_editor {

// ---- Key decoding -------------------------------------------------------------------------

void KeyDecoder::feed(uint8_t b, std::vector<int32_t>& keys) {
    // A case that breaks out of this switch is back in ground and leaves the byte b to the ground
    // handling below, so the byte that broke a sequence is decoded afresh as a key, an ESC or a
    // UTF-8 lead.
    switch (state_) {
        case State::ground:
            break;
        case State::utf8:
            if ((b & 0xC0) == 0x80) {
                // Each continuation byte adds six bits. Example: "é" is C3 A9; C3 set code_ to
                // 0x03 with one byte needed, and A9 gives (0x03 << 6) | 0x29 = 0xE9, which
                // completes the character.
                code_ = (code_ << 6) | (b & 0x3F);
                if (--needed_ > 0) return;
                state_ = State::ground;
                // Three kinds of value are rejected. The first is an overlong form, below the
                // smallest value its length may encode (E0 80 80 gives 0 < 0x800). The others are
                // a value past U+10FFFF and a UTF-16 surrogate.
                bool bad =
                    code_ < minimum_ || code_ > 0x10FFFF || (code_ >= 0xD800 && code_ <= 0xDFFF);
                keys.push_back(bad ? int32_t(REPLACEMENT) : int32_t(code_));
                return;
            }
            // The sequence is broken: the byte that broke it starts afresh.
            keys.push_back(int32_t(REPLACEMENT));
            state_ = State::ground;
            break;
        case State::escape:
            if (b == '[') {
                state_ = State::csi;
                params_.clear();
                return;
            }
            if (b == 'O') {
                state_ = State::ss3;
                return;
            }
            state_ = State::ground;
            if (b == 0x1B) {  // Escape pressed twice: the first is a key of its own
                keys.push_back(27);
                state_ = State::escape;
                return;
            }
            // Any byte after ESC other than "[", "O" or ESC makes a 0 key. An ASCII byte is
            // swallowed with it, while a byte from 0x80 up goes on to start a UTF-8 sequence.
            keys.push_back(0);  // an Alt key
            if (b < 0x80) return;
            break;
        case State::csi:
            // Parameter bytes (digits, ";", "?" and the like) gather until the final byte. Past 16
            // bytes params_ is reset to "?", which finish_csi counts as not plain, so the key is 0
            // however long the sequence runs.
            if (b >= 0x20 && b <= 0x3F) {
                if (params_.size() < 16)
                    params_ += char(b);
                else
                    params_ = "?";  // too long to be a key: decodes as 0
                return;
            }
            state_ = State::ground;
            // Only a byte in 0x40-0x7E ends the sequence; any other byte gives 0 and is then
            // decoded on its own.
            if (b >= 0x40 && b <= 0x7E) {
                finish_csi(b, keys);
                return;
            }
            keys.push_back(0);  // a broken sequence; the byte starts afresh
            break;
        case State::ss3:
            state_ = State::ground;
            // After ESC O the very next byte is taken as the final one and looked up like a CSI
            // final.
            if (b >= 0x40 && b <= 0x7E) {
                finish_csi(b, keys);
                return;
            }
            keys.push_back(0);
            break;
    }
    if (b == 0x1B) {
        state_ = State::escape;
        return;
    }
    if (b < 0x80) {
        keys.push_back(b == '\n' ? 13 : int32_t(b));
        return;
    }
    if (b >= 0xC2 && b <= 0xDF)
        needed_ = 1, code_ = b & 0x1F, minimum_ = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        needed_ = 2, code_ = b & 0x0F, minimum_ = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        needed_ = 3, code_ = b & 0x07, minimum_ = 0x10000;
    else {
        keys.push_back(int32_t(REPLACEMENT));
        return;
    }
    state_ = State::utf8;
}

void KeyDecoder::finish_csi(uint8_t final, std::vector<int32_t>& keys) {
    // Parameters: numbers separated by ";"; anything else (private markers,
    // intermediates) makes a sequence that is no key of ours.
    int numbers[2] = {0, 0};
    int count = 0;
    bool plain = true;
    // count is the number of ";"-separated fields, and only the first two are kept. Each is capped
    // at 100000, so no digit run overflows an int. Example: "1;5" before "A" (an arrow with a
    // modifier) gives numbers {1, 5} and count 2, and it is still KEY_UP. Empty parameters leave
    // count 0 and both numbers 0.
    if (!params_.empty()) {
        count = 1;
        for (char c : params_) {
            if (c == ';') {
                count++;
            } else if (c >= '0' && c <= '9') {
                if (count <= 2)
                    numbers[count - 1] = std::min(numbers[count - 1] * 10 + (c - '0'), 100000);
            } else {
                plain = false;
            }
        }
    }
    params_.clear();
    int32_t key = 0;
    if (plain) {
        switch (final) {
            case 'A':
                key = KEY_UP;
                break;
            case 'B':
                key = KEY_DOWN;
                break;
            case 'C':
                key = KEY_RIGHT;
                break;
            case 'D':
                key = KEY_LEFT;
                break;
            case 'H':
                key = KEY_HOME;
                break;
            case 'F':
                key = KEY_END;
                break;
            case 'R':
                // Only exactly two fields make a cursor report: "24;80" then "R" sets report_row
                // 24 and report_column 80. "R" with any other count gives key 0.
                if (count == 2) {
                    report_row = numbers[0];
                    report_column = numbers[1];
                    key = KEY_CURSOR_REPORT;
                }
                break;
            case '~':
                // The first number picks the key: "3;5~" is KEY_DELETE, while "~" with no
                // parameters reads 0 and gives key 0.
                switch (numbers[0]) {
                    case 1:
                    case 7:
                        key = KEY_HOME;
                        break;
                    case 4:
                    case 8:
                        key = KEY_END;
                        break;
                    case 2:
                        key = KEY_INSERT;
                        break;
                    case 3:
                        key = KEY_DELETE;
                        break;
                    case 5:
                        key = KEY_PAGE_UP;
                        break;
                    case 6:
                        key = KEY_PAGE_DOWN;
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
    }
    // Each finished sequence pushes exactly one code, 0 when it names no key, so the reader sees
    // one key per sequence.
    keys.push_back(key);
}

void KeyDecoder::timeout(std::vector<int32_t>& keys) {
    // Only a lone pending ESC becomes a key on timeout; a partial UTF-8 or CSI sequence keeps
    // waiting for its bytes.
    if (state_ != State::escape) return;
    state_ = State::ground;
    keys.push_back(27);
}

// ---- Layout -------------------------------------------------------------------------------

int char_columns(uint32_t cp) {
    if (cp == '\t') return 4;
    if (cp >= 0x1F300 && cp <= 0x1F5FF) return 2;
    return unicode::char_width(cp);
}

namespace {

void put_utf8(std::string* out, uint32_t cp) {
    // A null out lets lay_out measure text without writing it.
    if (!out) return;
    uint8_t bytes[4];
    int n = utf8::encode_shortest(cp, bytes);
    out->append(reinterpret_cast<const char*>(bytes), size_t(n));
}

// The end of the escape sequence at text[i] (ESC, then "[" or "("), or i
// when none starts there.
size_t sequence_end(const char32_t* text, size_t n, size_t i) {
    // Example: at "\x1b[31m" the digits 3 and 1 are skipped and the answer is just past "m", five
    // characters on. When the text ends before a final character, the answer is n.
    if (text[i] != 0x1B || i + 1 >= n || (text[i + 1] != '[' && text[i + 1] != '(')) return i;
    size_t j = i + 2;
    while (j < n && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) j++;
    return j < n ? j + 1 : j;
}

}  // namespace

int64_t lay_out(const char32_t* text, size_t n, int64_t at, int columns, bool masked,
                std::string* out) {
    // at counts cells from column 0 of the prompt's row. The answer is the offset after the last
    // character, so chained calls go on where the previous one stopped.
    for (size_t i = 0; i < n; i++) {
        uint32_t cp = text[i];
        // Masked text passes no escape sequence and no wide character: one "*" per character and
        // four for a tab, so the layout does not depend on what was typed.
        if (masked) {
            int w = cp == '\t' ? 4 : 1;
            if (out) out->append(size_t(w), '*');
            at += w;
            continue;
        }
        if (size_t end = sequence_end(text, n, i); end != i) {
            for (; i < end; i++) put_utf8(out, text[i]);
            // Stepping back one lets the loop's i++ land on the character after the sequence.
            i--;
            continue;
        }
        if (cp == '\t') {
            if (out) out->append(4, ' ');
            at += 4;
            continue;
        }
        // Other control characters would move the terminal's cursor where
        // the layout does not follow: they show as "?".
        if (cp < 0x20 || cp == 0x7F) cp = '?';
        int w = char_columns(cp);
        // Example with 80 columns: a wide character at offset 79 moves to 80 and ends at 82,
        // leaving cell 79 blank. With one column every offset would count as the last column,
        // hence the columns > 1 guard.
        if (w == 2 && columns > 1 && at % columns == columns - 1) at++;
        put_utf8(out, cp);
        at += w;
    }
    return at;
}

// ---- The editor ---------------------------------------------------------------------------

namespace {

void append_number(std::string& out, const char* before, int64_t n, char final) {
    char s[32];
    // Example: ("\x1b[", 3, 'A') appends "\x1b[3A", which moves the cursor up three rows.
    int k = std::snprintf(s, sizeof s, "%s%lld%c", before, static_cast<long long>(n), final);
    out.append(s, size_t(k));
}

}  // namespace

void Editor::place(int64_t row, int col) {
    // Rows above the screen's top cannot be reached: moves stop at row 0.
    int64_t from = std::max<int64_t>(0, start_row_ + row_);
    int64_t to = std::max<int64_t>(0, start_row_ + row);
    if (to < from)
        append_number(out_, "\x1b[", from - to, 'A');
    else if (to > from)
        append_number(out_, "\x1b[", to - from, 'B');
    // A carriage return followed by a forward move sets the column counted from 0; column 0 needs
    // no forward move.
    if (col != col_ || to != from) {
        out_ += '\r';
        if (col > 0) append_number(out_, "\x1b[", col, 'C');
    }
    row_ = row;
    col_ = col;
}

// Example with 80 columns: offset 165 is row 2, column 5.
void Editor::move_to(int64_t offset) { place(offset / columns_, int(offset % columns_)); }

namespace {

// After writing text that ended at `at`: a text that filled its last row
// leaves the cursor waiting at that row's end; a line end takes it to the
// next row (scrolling at the screen's bottom).
void settle(std::string& out, int64_t at, int64_t written_from, int columns, int64_t& row,
            int64_t& col) {
    // This applies only when text was written and ended exactly on a row boundary. "\r\n" then
    // takes the cursor to the next row, matching row = at / columns and col 0. Example: with 80
    // columns, text ending at 160 leaves the cursor at row 2, column 0.
    if (at > written_from && at % columns == 0) out += "\r\n";
    row = at / columns;
    col = at % columns;
}

}  // namespace

void Editor::refresh(bool redraw) {
    int64_t p;
    // Redraw goes back to the prompt's start, erases to the end of the screen and rewrites the
    // prompt and the line. The other path writes nothing and only recomputes p and end_ so the
    // cursor can be moved.
    if (redraw) {
        place(0, start_column_);
        out_ += "\x1b[J";
        p = lay_out(prompt_.data(), prompt_.size(), start_column_, columns_, false, &out_);
        int64_t c = lay_out(line_.data(), cursor_, p, columns_, hidden_, &out_);
        end_ = lay_out(line_.data() + cursor_, line_.size() - cursor_, c, columns_, hidden_, &out_);
        settle(out_, end_, start_column_, columns_, row_, col_);
        // The text ran past the bottom row and the screen scrolled, so the prompt's row rises to
        // keep start_row_ + row_ on the last row. Example: with 24 rows, start_row_ 23 and text
        // reaching row_ 2, start_row_ becomes 21. The value may go negative.
        if (start_row_ + row_ >= rows_) start_row_ = rows_ - 1 - row_;
    } else {
        p = lay_out(prompt_.data(), prompt_.size(), start_column_, columns_, false, nullptr);
        end_ = lay_out(line_.data(), line_.size(), p, columns_, hidden_, nullptr);
    }
    int64_t c = lay_out(line_.data(), cursor_, p, columns_, hidden_, nullptr);
    // A wide character that starts in the last column is drawn on the next
    // row: the cursor stands there, on it.
    if (cursor_ < line_.size() && !hidden_ && char_columns(line_[cursor_]) == 2 &&
        c % columns_ == columns_ - 1)
        c++;
    move_to(c);
    hooks_.write(out_);
    out_.clear();
}

void Editor::insert(uint32_t cp) {
    if (cursor_ < line_.size()) {
        line_.insert(cursor_, 1, char32_t(cp));
        cursor_++;
        refresh(true);
        return;
    }
    // At the end: the character alone is written, and the cursor follows.
    int64_t from = row_ * columns_ + col_;
    line_.push_back(char32_t(cp));
    cursor_++;
    end_ = lay_out(line_.data() + cursor_ - 1, 1, from, columns_, hidden_, &out_);
    settle(out_, end_, from, columns_, row_, col_);
    // As in refresh: writing past the bottom row scrolled the screen.
    if (start_row_ + row_ >= rows_) start_row_ = rows_ - 1 - row_;
    hooks_.write(out_);
    out_.clear();
}

void Editor::tab() {
    // With no hook, or nothing found, Tab goes into the line as an ordinary character four cells
    // wide.
    Completion found = hooks_.complete ? hooks_.complete(line_, cursor_) : Completion{};
    switch (found.kind) {
        case Completion::none:
            insert('\t');
            return;
        case Completion::line:
            saved_ = line_;
            saved_cursor_ = cursor_;
            line_ = found.text;
            cursor_ = std::min(found.cursor, line_.size());
            refresh(true);
            return;
        case Completion::several:
            // The read ends here. The candidates are shown as one space-separated line, such as
            // "print probe ". saved_ takes the completed text and its cursor, so the next read
            // starts with them. ended_ makes edit stop with Ending::candidates.
            saved_ = found.text;
            saved_cursor_ = std::min(found.cursor, saved_.size());
            line_.clear();
            for (const std::u32string& c : found.candidates) line_ += c + U" ";
            cursor_ = line_.size();
            refresh(true);
            ended_ = true;
            return;
    }
}

void Editor::resize(int columns, int rows) {
    // Sizes below 1 become 1, so the divisions and remainders by columns_ stay defined.
    columns_ = std::max(1, columns);
    rows_ = std::max(1, rows);
    col_ = std::min<int64_t>(col_, columns_ - 1);
    start_column_ = std::min(start_column_, columns_ - 1);
    if (start_row_ + row_ >= rows_) start_row_ = rows_ - 1 - row_;
    refresh(true);
}

Ending Editor::edit(const std::u32string& prompt, bool hidden, int columns, int rows, int column,
                    int row, std::u32string& line) {
    prompt_ = prompt;
    hidden_ = hidden;
    ended_ = false;
    columns_ = std::max(1, columns);
    rows_ = std::max(1, rows);
    start_column_ = std::clamp(column, 0, columns_ - 1);
    // Not known: taken as the bottom row, where a console usually reads.
    start_row_ = row >= 0 ? std::min(row, rows_ - 1) : rows_ - 1;
    row_ = 0;
    col_ = start_column_;
    hist_index_ = -1;
    // The read starts with the text carried over in saved_, if any.
    line_ = saved_;
    cursor_ = std::min(saved_cursor_, line_.size());
    refresh(true);

    Ending ending = Ending::enter;
    for (;;) {
        int32_t key = hooks_.read_key();
        // A -1 ends the read at once, and the line typed so far is returned.
        if (key == -1) {
            ending = Ending::end_of_input;
            break;
        }
        if (key == 9) {
            tab();
            if (ended_) {
                line_.clear();
                ending = Ending::candidates;
                break;
            }
            continue;
        }
        if (key == 13) {
            saved_.clear();
            saved_cursor_ = 0;
            break;
        }
        // Escape ends the read with ESC appended to the line, so the caller can tell it from
        // Enter; the carried text is dropped.
        if (key == 27) {
            saved_.clear();
            saved_cursor_ = 0;
            line_.push_back(0x1B);
            ending = Ending::escape;
            break;
        }
        // Ctrl-C, and Ctrl-D on an empty line, return "q" as a quit. Ctrl-D on a non-empty line
        // reaches the switch and deletes like Delete.
        if (key == 3) {
            line_ = U"q";
            ending = Ending::quit;
            break;
        }
        if (key == 4 && line_.empty()) {
            line_ = U"q";
            ending = Ending::quit;
            break;
        }
        switch (key) {
            case 8:
            case 127:
                if (cursor_ == 0) break;
                cursor_--;
                line_.erase(cursor_, 1);
                // At the line's end Backspace does no redraw: the cursor just moves back, and ESC
                // [ J erases the old character from there.
                if (cursor_ == line_.size()) {
                    refresh(false);
                    hooks_.write("\x1b[J");
                } else {
                    refresh(true);
                }
                break;
            case 2:
            case KEY_LEFT:
                if (cursor_ > 0) cursor_--, refresh(false);
                break;
            case 6:
            case KEY_RIGHT:
                if (cursor_ < line_.size()) cursor_++, refresh(false);
                break;
            case 16:
            case KEY_UP: {
                // Entries that are no text are passed over.
                int count = hooks_.history_count();
                // hist_index_ is the entry last loaded, -1 for none, and entry 0 is the newest; Up
                // goes one older. Example: with 3 entries and index 2, i becomes 3, the line is
                // emptied and hist_index_ stays 2.
                int i = hist_index_ + 1;
                std::u32string entry;
                while (i < count && !hooks_.history_entry(i, entry)) i++;
                if (i < count) {
                    hist_index_ = i;
                    line_ = entry;
                } else {
                    line_.clear();
                }
                cursor_ = line_.size();
                refresh(true);
                break;
            }
            case 14:
            case KEY_DOWN: {
                std::u32string entry;
                while (hist_index_ >= 0 && !hooks_.history_entry(hist_index_, entry)) hist_index_--;
                if (hist_index_ < 0) {
                    line_.clear();
                } else {
                    line_ = entry;
                    hist_index_--;
                }
                cursor_ = line_.size();
                refresh(true);
                break;
            }
            case 1:
            case KEY_HOME:
                cursor_ = 0, refresh(true);
                break;
            case 5:
            case KEY_END:
                cursor_ = line_.size(), refresh(true);
                break;
            case 4:
            case KEY_DELETE:
                if (cursor_ < line_.size()) line_.erase(cursor_, 1), refresh(true);
                break;
            case 11:
                // Ctrl-K erases from the cursor to the line's end.
                if (cursor_ < line_.size()) line_.erase(cursor_), refresh(true);
                break;
            default:
                // Code points from 32 up are inserted. Negative keys without a case here, 0, and
                // unlisted control codes do nothing.
                if (key >= 32) insert(uint32_t(key));
                break;
        }
    }
    // The line end goes after the line's last row, wherever the cursor was.
    if (end_ > start_column_ && end_ % columns_ == 0) {
        move_to(end_);
    } else {
        if (row_ != end_ / columns_) place(end_ / columns_, 0);
        out_ += "\r\n";
    }
    hooks_.write(out_);
    out_.clear();
    line = line_;
    return ending;
}

Ending Editor::edit_plain(const std::u32string& prompt, bool hidden, std::u32string& line) {
    prompt_ = prompt;
    hidden_ = hidden;
    line_ = saved_;
    cursor_ = line_.size();
    constexpr int UNBOUNDED = 1 << 30;  // no row ends: the terminal wraps as it will
    std::string out;
    // Offsets start at 0 here because only cell counts matter. With such a width no row end or
    // wide-character shift is met.
    lay_out(prompt_.data(), prompt_.size(), 0, UNBOUNDED, false, &out);
    lay_out(line_.data(), line_.size(), 0, UNBOUNDED, hidden_, &out);
    hooks_.write(out);
    // The cells a character took, erased with backspaces.
    auto erase_last = [&](std::string& to) {
        char32_t c = line_.back();
        line_.pop_back();
        // The width is what lay_out gives for one character: 4 for a tab, 2 for a wide one, 1 for
        // a control shown as "?". Masked, it is 1 or 4, like the stars written.
        int w = hidden_ ? (c == '\t' ? 4 : 1) : int(lay_out(&c, 1, 0, UNBOUNDED, false, nullptr));
        for (int i = 0; i < w; i++) to += "\b \b";
    };
    Ending ending = Ending::enter;
    for (;;) {
        int32_t key = hooks_.read_key();
        out.clear();
        if (key == -1) {
            ending = Ending::end_of_input;
            break;
        }
        // The line stays in saved_ with its cursor at the end, so a following edit starts with it;
        // no line end is written.
        if (key == KEY_CURSOR_REPORT) {
            saved_ = line_;
            saved_cursor_ = line_.size();
            line = line_;
            return Ending::answered;
        }
        if (key == 13) break;
        if (key == 27) {
            line_.push_back(0x1B);
            ending = Ending::escape;
            break;
        }
        if (key == 3 || (key == 4 && line_.empty())) {
            line_ = U"q";
            ending = Ending::quit;
            break;
        }
        if (key == 8 || key == 127) {
            if (!line_.empty()) erase_last(out);
        } else if (key == 21) {
            while (!line_.empty()) erase_last(out);
        } else if (key >= 32 || key == 9) {
            line_.push_back(char32_t(key));
            lay_out(line_.data() + line_.size() - 1, 1, 0, UNBOUNDED, hidden_, &out);
        }
        hooks_.write(out);
    }
    // Quit and end of input leave the carried text as it was.
    if (ending == Ending::enter || ending == Ending::escape) {
        saved_.clear();
        saved_cursor_ = 0;
    }
    hooks_.write("\r\n");
    line = line_;
    return ending;
}

}  // namespace zel::line_editor
