// JSON's fast path: the decoder follows the grammar of load-json step by
// step, the encoder the walk of to-json (boot/library/json.zel).
//
// The decoder reads the text in its own unit width (one template instance
// per width) and keeps the grammar's three marks as it moves: `mark` (the
// end of the last value, key or line read), `last_lf` (just after the last
// line feed) and the line count. Those are set at the same steps as the
// grammar sets them, failed steps included, since the error value reports
// them. Values wait in a block on the argument stack until their array or
// object closes; each array, object and string is then made once, at its
// final size, so nothing but the values returned is left behind.
//
// The encoder writes straight into the output string, widening it only when
// a character needs it, and walks arrays and objects on the cycle stack as
// the reference does (the output string first), so that molding a value on
// the way sees the same stack.
#include "interpreter/json_codec.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/actions.h"
#include "foundation/collector.h"
#include "foundation/dtoa.h"
#include "foundation/memory.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "interpreter/codec_buffers.h"
#include "interpreter/dispatch.h"
#include "interpreter/error.h"
#include "scalars/float.h"
#include "scalars/float_scan.h"
#include "series/any_value.h"
#include "series/block.h"
#include "series/map.h"
#include "series/series.h"
#include "series/string.h"
#include "series/unicode.h"
#include "words/symbol.h"
#include "words/word.h"
#include "words/words.h"

namespace zel::json {

namespace {

using codec::HeldCells;
using codec::make_text;

// ---- Word keys ---------------------------------------------------------------------------

// A key becomes a word when it has a word's shape (a first character that
// is no delimiter, digit or apostrophe, then no delimiters) and `to word!`
// takes it.
bool delimiter(uint32_t c) {
    switch (c) {
        case '/': case '\\': case '^': case ',': case '[': case ']': case '(': case ')':
        case '{': case '}': case '"': case '#': case '%': case '$': case '@': case ':':
        case ';': case '\n': case 0xA0: case ' ': case '\t': case '\r': case '<': case '>':
            return true;
        default:
            return false;
    }
}

template <typename T>
bool word_shaped(const T* chars, int64_t n) {
    if (n == 0) return false;
    uint32_t first = chars[0];
    if (delimiter(first) || (first >= '0' && first <= '9') || first == '\'') return false;
    for (int64_t i = 1; i < n; i++)
        if (delimiter(chars[i])) return false;
    return true;
}

// The set-word keys of one decoding, by their text; none for a text that
// stays a string.
class WordKeys {
public:
    template <typename T>
    Cell lookup(const T* chars, int64_t n) {
        utf8_.clear();
        uint8_t bytes[4];
        for (int64_t i = 0; i < n; i++)
            utf8_.append(reinterpret_cast<char*>(bytes), size_t(unicode::cp_to_utf8(chars[i], bytes)));
        auto found = known_.find(utf8_);
        if (found != known_.end()) return found->second;
        Cell key = none::g_none;
        uint32_t symbol = word::text_symbol(reinterpret_cast<const uint8_t*>(utf8_.data()),
                                            int32_t(utf8_.size()), TYPE_WORD);
        if (symbol) {
            key.header = TYPE_WORD;
            word::make_at(symbol, &key);
            cell::set_type(&key, TYPE_SET_WORD);
            cell::clear_new_line(&key);
        }
        known_.emplace(utf8_, key);
        return key;
    }

private:
    std::string utf8_;
    std::unordered_map<std::string, Cell> known_;
};

// ---- The decoder ---------------------------------------------------------------------------

template <typename T>
class Decoder {
public:
    explicit Decoder(const Cell* text) : text_(text->data2) {
        end_ = text_.units();
        start_ = int64_t(text->data1);
        pos_ = start_ < end_ ? start_ : end_;
        mark_ = last_lf_ = start_;
    }

    // The value, or the error value; false where the loader would raise.
    bool run(Cell* result) {
        if (opens_too_deep()) {
            too_deep_ = true;
            return refused(result);
        }
        bool read = value();
        while (read && !stopped_ && !open_.empty()) read = open_.back().object ? member() : element();
        if (declined_) return false;
        if (stopped_ || !open_.empty() || pos_ != end_ || too_deep_ || pending_.size() != 1) return refused(result);
        *result = *pending_.at(0);
        return true;
    }

private:
    struct Open {
        bool object;
        int64_t base;  // where its values start among the pending ones
    };

    uint32_t at(int64_t i) { return text_[i]; }
    bool is(int64_t i, uint32_t c) { return i < end_ && at(i) == c; }
    bool digit_at(int64_t i) { return i < end_ && at(i) >= '0' && at(i) <= '9'; }

    // White space; a line feed moves the marks.
    void blanks() {
        while (pos_ < end_) {
            uint32_t c = at(pos_);
            if (c == ' ' || c == '\t' || c == '\r') {
                pos_++;
            } else if (c == '\n') {
                last_lf_ = mark_ = ++pos_;
                line_++;
            } else {
                break;
            }
        }
    }

    // ---- Values ----

    bool value() {
        blanks();
        if (pos_ >= end_) return false;
        uint32_t c = at(pos_);
        switch (c) {
            case 't': if (!literal("true")) return false; pending_.push(logic::g_true); break;
            case 'f': if (!literal("false")) return false; pending_.push(logic::g_false); break;
            case 'n': if (!literal("null")) return false; pending_.push(none::g_none); break;
            case '{':
            case '[':
                if (open_.size() >= size_t(NESTING_LIMIT)) {
                    too_deep_ = true;
                    return false;
                }
                open_.push_back({c == '{', pending_.size()});
                pos_++;
                break;
            case '"': {
                if (!string_body()) return false;
                pending_.push(body_text());
                break;
            }
            default:
                if (!number()) return false;
        }
        mark_ = pos_;
        blanks();
        return true;
    }

    bool literal(const char* word) {
        int64_t n = int64_t(std::strlen(word));
        if (end_ - pos_ < n) return false;
        for (int64_t i = 0; i < n; i++)
            if (at(pos_ + i) != uint32_t(uint8_t(word[i]))) return false;
        pos_ += n;
        return true;
    }

    // A step inside the innermost array or object: its closing bracket,
    // which closes it; else, past its first item, the comma before the
    // next one.
    enum class Step { closed, item, failed };
    Step step(uint32_t closing, bool object) {
        if (is(pos_, closing)) {
            pos_++;
            close(object);
            mark_ = pos_;
            blanks();
            return Step::closed;
        }
        if (pending_.size() > open_.back().base) {
            if (!is(pos_, ',')) return Step::failed;
            pos_++;
            blanks();
        }
        return Step::item;
    }

    // Inside an object: its end, or a member.
    bool member() {
        Step s = step('}', true);
        if (s != Step::item) return s == Step::closed;
        blanks();
        if (!is(pos_, '"') || !string_body()) return false;
        blanks();
        if (!is(pos_, ':')) return false;
        mark_ = ++pos_;
        pending_.push(key());
        return value();
    }

    // Inside an array: its end, or a value.
    bool element() {
        Step s = step(']', false);
        return s == Step::item ? value() : s == Step::closed;
    }

    // The innermost array or object is made of its values. The outermost
    // array is the block they wait in, so that a large one is not copied.
    void close(bool object) {
        int64_t n = pending_.size() - open_.back().base;
        open_.pop_back();
        Cell made;
        gc::root keep(&made);
        if (!object && open_.empty() && n == pending_.size()) {
            made = pending_.take_all();
            pending_.push(made);
            return;
        }
        made = pending_.block_of_last(n);
        if (object) map::make_at(&made, &made, 0);
        pending_.drop(n);
        pending_.push(made);
    }

    // ---- Strings ----

    // The string at the position, read to its closing quote; its
    // characters are left in body_ (or as the span of the text when it has
    // no escape). False when the text holds no string there, or (stopped_
    // set) when an escape is no character.
    bool string_body() {
        int64_t i = pos_ + 1;
        bool escaped = false;
        uint32_t widest = 0;
        for (;;) {
            if (i >= end_) return false;
            uint32_t c = at(i);
            if (c == '"') break;
            if (c == '\\') {
                if (i + 1 >= end_) return false;
                uint32_t e = at(i + 1);
                if (e == 'u') {
                    for (int k = 2; k < 6; k++)
                        if (i + k >= end_ || hex(at(i + k)) < 0) return false;
                    i += 6;
                } else if (e == '"' || e == 't' || e == '\\' || e == '/' || e == 'n' || e == 'r' || e == 'b' ||
                           e == 'f') {
                    i += 2;
                } else {
                    return false;
                }
                escaped = true;
                continue;
            }
            if (c < 0x20) return false;
            if (c > widest) widest = c;
            i++;
        }
        span_start_ = pos_ + 1;
        span_end_ = i;
        pos_ = i + 1;
        escaped_ = escaped;
        widest_ = widest;
        if (escaped && !unescape()) {
            stopped_ = true;
            return false;
        }
        return true;
    }

    static int hex(uint32_t c) {
        if (c >= '0' && c <= '9') return int(c - '0');
        if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
        return -1;
    }
    uint32_t hex4(int64_t i) {
        uint32_t n = 0;
        for (int k = 0; k < 4; k++) n = n * 16 + uint32_t(hex(at(i + k)));
        return n;
    }

    // The span's escapes read, as the unescaper reads them: a high
    // surrogate needs a low one right after it; a lone low one stays.
    bool unescape() {
        body_.clear();
        widest_ = 0;
        for (int64_t i = span_start_; i < span_end_;) {
            uint32_t c = at(i++);
            if (c == '\\') {
                uint32_t e = at(i++);
                switch (e) {
                    case 'b': c = 8; break;
                    case 'f': c = 12; break;
                    case 'n': c = 10; break;
                    case 'r': c = 13; break;
                    case 't': c = 9; break;
                    case 'u': {
                        c = hex4(i);
                        i += 4;
                        if (c >= 0xD800 && c <= 0xDBFF) {
                            if (span_end_ - i < 6 || at(i) != '\\' || at(i + 1) != 'u') return false;
                            uint32_t low = hex4(i + 2);
                            i += 6;
                            if (low < 0xDC00 || low > 0xDFFF) return false;
                            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                        }
                        break;
                    }
                    default: c = e; break;
                }
            }
            if (c > widest_) widest_ = c;
            body_.push_back(c);
        }
        return true;
    }

    Cell body_text() {
        if (escaped_) return make_text(body_.data(), int64_t(body_.size()), widest_);
        return text_.text(span_start_, span_end_ - span_start_, widest_);
    }

    // The key just read: a set-word when its text is shaped like a word
    // that `to word!` takes, else a string.
    Cell key() {
        Cell word;
        if (escaped_) {
            word = word_shaped(body_.data(), int64_t(body_.size()))
                       ? keys_.lookup(body_.data(), int64_t(body_.size()))
                       : none::g_none;
        } else {
            const T* chars = text_.at(span_start_);
            int64_t n = span_end_ - span_start_;
            word = word_shaped(chars, n) ? keys_.lookup(chars, n) : none::g_none;
        }
        return type_of(&word) == TYPE_SET_WORD ? word : body_text();
    }

    // ---- Numbers ----

    // A number as the grammar reads it: an optional minus, 0 or digits
    // not starting with 0, an optional fraction, an optional exponent; then
    // the value `load` makes of that text.
    bool number() {
        int64_t i = pos_;
        if (is(i, '-')) i++;
        if (i < end_ && at(i) >= '1' && at(i) <= '9') {
            while (digit_at(++i)) {}
        } else if (is(i, '0')) {
            i++;
        } else {
            return false;
        }
        bool whole = true;
        if (is(i, '.') && digit_at(i + 1)) {
            i++;
            while (digit_at(++i)) {}
            whole = false;
        }
        if (is(i, 'e') || is(i, 'E')) {
            int64_t j = i + 1;
            if (is(j, '+') || is(j, '-')) j++;
            if (digit_at(j)) {
                while (digit_at(++j)) {}
                i = j;
                whole = false;
            }
        }
        Cell made;
        if (!number_value(pos_, i, whole, made)) {
            declined_ = true;
            return false;
        }
        pending_.push(made);
        pos_ = i;
        return true;
    }

    // Up to 10 digits within 32 bits make an integer!, any other number a
    // float!; a text longer than the float scanner takes is left to `load`,
    // which refuses it.
    bool number_value(int64_t from, int64_t to, bool whole, Cell& made) {
        int64_t n = to - from;
        if (whole) {
            bool negative = at(from) == '-';
            int64_t digits = n - (negative ? 1 : 0);
            if (digits <= 10) {
                int64_t v = 0;
                for (int64_t k = to - digits; k < to; k++) v = v * 10 + int64_t(at(k) - '0');
                if (negative) v = -v;
                if (v >= INT32_MIN && v <= INT32_MAX) {
                    cell::set(&made, TYPE_INTEGER, 0, uint32_t(int32_t(v)));
                    return true;
                }
            }
        }
        if (n > int64_t(float_scan::FLOAT_TEXT_MAX)) return false;
        char text[float_scan::FLOAT_TEXT_MAX];
        for (int64_t k = 0; k < n; k++) text[k] = char(at(from + k));
        if (!float_scan::float_text_q(reinterpret_cast<const uint8_t*>(text), size_t(n))) return false;
        int unconsumed = 0;
        double d = dtoa::string_to_float(text, text + n, 0, unconsumed);
        if (unconsumed != 0) return false;
        float_::make_at(&made, d);
        return true;
    }

    // ---- Refusal ----

    // Text that opens more than the limit before anything else: blanks,
    // then the limit's count of "[" or "{" with a key and colon, then one
    // more. The marks then stand at that last opening.
    bool opens_too_deep() {
        int64_t i = pos_;
        auto skip_blanks = [&] {
            while (i < end_) {
                uint32_t c = at(i);
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
                i++;
            }
        };
        skip_blanks();
        for (int n = 0; n < NESTING_LIMIT; n++) {
            if (is(i, '[')) {
                i++;
            } else if (is(i, '{')) {
                i++;
                skip_blanks();
                if (!is(i, '"')) return false;
                i++;
                for (;;) {
                    if (i >= end_) return false;
                    uint32_t c = at(i);
                    if (c == '"') break;
                    if (c == '\\') {
                        if (i + 1 >= end_) return false;
                        i += 2;
                    } else if (c < 0x20) {
                        return false;
                    } else {
                        i++;
                    }
                }
                i++;
                skip_blanks();
                if (!is(i, ':')) return false;
                i++;
            } else {
                return false;
            }
            skip_blanks();
        }
        if (!is(i, '[') && !is(i, '{')) return false;
        mark_ = last_lf_ = pos_;
        line_ = 1;
        for (int64_t k = pos_; k < i; k++) {
            if (at(k) == '\n') {
                line_++;
                last_lf_ = k + 1;
            }
        }
        mark_ = i;
        return true;
    }

    // The error value: what stopped the text and where the marks stand.
    bool refused(Cell* result) {
        Cell* text = stack::push_new();
        string::make_at(text, 128);
        string::append_c_string(text, too_deep_ ? "Invalid JSON string: nested too deep." : "Invalid JSON string.");
        std::string where = " Line: " + std::to_string(line_) + " Index: " + std::to_string(mark_ + 1) +
                            " Column: " + std::to_string(mark_ - last_lf_) + " Near: ";
        string::append_c_string(text, where.c_str());
        if (mark_ >= end_) {
            string::append_c_string(text, "<end of input>");
        } else {
            Cell* near = stack::push_new();
            cell::set(near, TYPE_STRING, 0, memory::copy_series_part(text_.node(), mark_, 40), 0);
            string::mold(near, text, false, false, false, INT_MAX, 0);
        }
        Cell* made = stack::push_new();
        error::make(made, text, TYPE_ERROR);
        *result = *made;
        return true;
    }

    codec::TextIn<T> text_;
    int64_t start_, end_, pos_;
    int64_t mark_, last_lf_, line_ = 1;
    bool too_deep_ = false, stopped_ = false, declined_ = false;
    std::vector<Open> open_;
    HeldCells pending_;
    // The last string read: its span in the text, and its characters when
    // it had escapes.
    int64_t span_start_ = 0, span_end_ = 0;
    bool escaped_ = false;
    uint32_t widest_ = 0;
    std::vector<uint32_t> body_;
    WordKeys keys_;
};

// ---- The encoder ----------------------------------------------------------------------------

class Encoder {
public:
    Encoder(Cell* output, const Cell* indent, bool ascii)
        : out_(output), text_(output), indent_(type_of(indent) == TYPE_STRING ? indent : nullptr), ascii_(ascii) {
        scratch_ = stack::push_new();
        string::make_at(scratch_, 64);
    }

    bool run(const Cell* value) {
        cell::CycleScope scope;
        if (!enter(cell::cycle_node(out_))) return false;
        Cell v = *value;
        write(&v);
        return !declined_;
    }

private:
    bool plain(uint32_t c) const {
        if (c < 0x20 || c == '"' || c == '\\') return false;
        return !ascii_ || c <= 0x7F;
    }

    void put_hex4(uint32_t n) {
        static const char digits[] = "0123456789ABCDEF";
        char text[6] = {'\\', 'u', digits[(n >> 12) & 15], digits[(n >> 8) & 15], digits[(n >> 4) & 15],
                        digits[n & 15]};
        text_.put_ascii(text, 6);
    }

    void put_escaped(uint32_t c) {
        switch (c) {
            case '"': text_.put_ascii("\\\"", 2); return;
            case '\\': text_.put_ascii("\\\\", 2); return;
            case 8: text_.put_ascii("\\b", 2); return;
            case 12: text_.put_ascii("\\f", 2); return;
            case 10: text_.put_ascii("\\n", 2); return;
            case 13: text_.put_ascii("\\r", 2); return;
            case 9: text_.put_ascii("\\t", 2); return;
            default: break;
        }
        if (c <= 0xFFFF) {
            put_hex4(c);
        } else {
            put_hex4(((c - 0x10000) >> 10) + 0xD800);
            put_hex4(((c - 0x10000) & 0x3FF) + 0xDC00);
        }
    }

    // A JSON string of the text from its head: runs of plain characters
    // copied at once, the others escaped.
    template <typename T>
    void put_quoted_units(Node node, int64_t from, int64_t total) {
        text_.put('"');
        int64_t i = from;
        while (i < total) {
            const T* chars = reinterpret_cast<const T*>(memory::series_of(node)->head());
            int64_t run = i;
            uint32_t widest = 0;
            while (run < total && plain(chars[run])) {
                if (chars[run] > widest) widest = chars[run];
                run++;
            }
            if (run > i) text_.put_chars<T>(node, i, run, widest);
            if (run < total) put_escaped(reinterpret_cast<const T*>(memory::series_of(node)->head())[run]);
            i = run + 1;
        }
        text_.put('"');
    }
    void put_quoted(const Cell* text) {
        Series* s = string::buffer_of(text);
        int unit = s->unit();
        int64_t total = int64_t(s->used()) / unit;
        int64_t from = std::min<int64_t>(int64_t(text->data1), total);
        switch (unit) {
            case 1: put_quoted_units<uint8_t>(text->data2, from, total); break;
            case 2: put_quoted_units<uint16_t>(text->data2, from, total); break;
            default: put_quoted_units<uint32_t>(text->data2, from, total); break;
        }
    }

    // The value's formed or molded text, as a JSON string.
    void put_quoted_text_of(Cell* value, bool mold) {
        string::reset(scratch_);
        if (mold) any_value::mold(value, scratch_, false, false, false, INT_MAX, 0);
        else any_value::form(value, scratch_, INT_MAX);
        put_quoted(scratch_);
    }
    // The value's molded text as it is.
    void put_molded(Cell* value) {
        string::reset(scratch_);
        any_value::mold(value, scratch_, false, false, false, INT_MAX, 0);
        text_.put_text(scratch_);
    }

    void line_break() {
        text_.put('\n');
        for (int i = 0; i < level_; i++) text_.put_text(indent_);
    }

    // ---- The walk ----

    // Entering a series or object on the cycle stack: a node it is already
    // inside, or one level past the stack, is the reference's error to raise.
    bool enter(uint32_t node) {
        if (cell::cycle_find(node) || cell::cycle_depth() + 1 >= cell::CYCLE_DEPTH) {
            declined_ = true;
            return false;
        }
        cell::cycle_push(node);
        return true;
    }

    void write(Cell* value) {
        if (declined_) return;
        switch (type_of(value)) {
            case TYPE_NONE: text_.put_ascii("null", 4); return;
            case TYPE_LOGIC:
                if (logic::get(value)) text_.put_ascii("true", 4);
                else text_.put_ascii("false", 5);
                return;
            case TYPE_INTEGER: {
                char text[16];
                auto r = std::to_chars(text, text + sizeof text, cell::get_int(value));
                text_.put_ascii(text, r.ptr - text);
                return;
            }
            case TYPE_FLOAT:
                if (!std::isfinite(cell::get_float(value))) {
                    declined_ = true;
                    return;
                }
                put_molded(value);
                return;
            case TYPE_PERCENT: {
                Cell number;
                float_::make_at(&number, cell::get_float(value));
                put_molded(&number);
                return;
            }
            case TYPE_STRING: put_quoted(value); return;
            case TYPE_BLOCK: write_block(value); return;
            case TYPE_MAP: write_map(value); return;
            case TYPE_OBJECT: write_object(value); return;
            default: break;
        }
        int type = type_of(value);
        if (series::any_block(type)) {
            // Entered as itself, then as the block it converts to.
            if (!enter(cell::cycle_node(value))) return;
            Cell* converted = stack::push_new();
            Cell type_word;
            cell::set(&type_word, TYPE_DATATYPE, TYPE_BLOCK);
            dispatch::to(converted, &type_word, value);
            Cell block = *converted;
            write_block(&block);
            stack::pop(1);
            if (!declined_) cell::cycle_pop();
        } else {
            put_quoted_text_of(value, !series::any_string(type));
        }
    }

    void open(char bracket) {
        text_.put(uint32_t(bracket));
        if (indent_) {
            level_++;
            line_break();
        }
    }
    void next_item() {
        text_.put(',');
        if (indent_) line_break();
    }
    void close(char bracket) {
        if (indent_) {
            level_--;
            line_break();
        }
        text_.put(uint32_t(bracket));
    }

    void write_block(Cell* block) {
        int64_t count = block::length_q(block);
        if (count <= 0) {
            text_.put_ascii("[]", 2);
            return;
        }
        if (!enter(block->data2)) return;
        open('[');
        int64_t head = int64_t(block->data1);
        for (int64_t i = 0; i < count && !declined_; i++) {
            if (i > 0) next_item();
            Cell item = memory::series_of(block->data2)->cells()[head + i];
            write(&item);
        }
        if (declined_) return;
        close(']');
        cell::cycle_pop();
    }

    // A member: the key as a JSON string (a word's name, a string as it
    // is, any other key molded), the separator, the value.
    void write_member(Cell* key, Cell* value) {
        if (type_of(value) == TYPE_UNSET) {
            declined_ = true;
            return;
        }
        int type = type_of(key);
        if (type >= TYPE_WORD && type <= TYPE_GET_WORD) {
            Cell name;
            cell::set(&name, TYPE_STRING, 0, symbol::name_string(key->data2), 0);
            put_quoted(&name);
        } else if (type == TYPE_STRING) {
            put_quoted(key);
        } else {
            put_quoted_text_of(key, true);
        }
        if (indent_) text_.put_ascii(": ", 2);
        else text_.put(':');
        write(value);
    }

    void write_map(Cell* map) {
        if (map::entry_count(map) == 0) {
            text_.put_ascii("{}", 2);
            return;
        }
        if (!enter(map->data2)) return;
        open('{');
        int32_t cells = int32_t(memory::series_of(map->data2)->used() / sizeof(Cell));
        bool first = true;
        for (int32_t p = 0; p + 1 < cells && !declined_; p += 2) {
            Cell* pair = memory::series_of(map->data2)->cells() + p;
            if (pair[1].header == 0) continue;  // a removed key
            Cell key = pair[0], value = pair[1];
            cell::clear_new_line(&key);
            if (type_of(&key) == TYPE_SET_WORD) cell::set_type(&key, TYPE_WORD);
            // Words and strings find their own pair; select/case answers
            // for keys whose equality is less plain (a NaN is no match).
            int type = type_of(&key);
            if (type != TYPE_WORD && type != TYPE_STRING) value = codec::select_of(map, &key, true);
            if (!first) next_item();
            first = false;
            write_member(&key, &value);
        }
        if (declined_) return;
        close('}');
        cell::cycle_pop();
    }

    void write_object(Cell* object) {
        Cell* words = codec::push_words_of(object);
        int64_t count = type_of(words) == TYPE_BLOCK ? block::length_q(words) : 0;
        if (count <= 0) {
            text_.put_ascii("{}", 2);
            stack::pop(1);
            return;
        }
        if (enter(cell::cycle_node(object))) {
            open('{');
            for (int64_t i = 0; i < count && !declined_; i++) {
                Cell key = *block::abs_at(words, int(words->data1 + i));
                Cell value = codec::select_of(object, &key, true);
                if (i > 0) next_item();
                write_member(&key, &value);
            }
            if (!declined_) {
                close('}');
                cell::cycle_pop();
            }
        }
        stack::pop(1);
    }

    Cell* out_;
    codec::TextOut text_;
    Cell* scratch_;
    const Cell* indent_;
    bool ascii_;
    int level_ = 0;
    bool declined_ = false;
};

}  // namespace

bool decode(const Cell* text, Cell* result) {
    stack::TopScope scope;
    switch (string::buffer_of(text)->unit()) {
        case 1: return Decoder<uint8_t>(text).run(result);
        case 2: return Decoder<uint16_t>(text).run(result);
        default: return Decoder<uint32_t>(text).run(result);
    }
}

bool encode(Cell* output, const Cell* value, const Cell* indent, bool ascii) {
    stack::TopScope scope;
    if (Encoder(output, indent, ascii).run(value)) return true;
    string::reset(output);
    return false;
}

}  // namespace zel::json
