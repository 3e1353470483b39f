// CSV's fast path: the reader follows load-csv's grammar rule by rule, the
// writer to-csv's encoders (boot/library/csv.zel).
//
// The grammar runs under PARSE without /case, so its rules match as PARSE
// matches them there: the delimiter, the quote character and the pair of
// them as rules compare upper-cased characters, while the character sets
// (a plain value's characters, the characters inside quotes) hold exactly
// the characters they were made of. A quoted value's pairs of quotes then
// become one the way `replace/all` finds them, either case again. The
// writer doubles every character equal to the quote in either case, as
// `replace/all` of the quote does, and quotes a value holding one of them,
// a space, a line feed or a character of the delimiter.
//
// Records are made once, at their final size, when their line ends; until
// then their values wait on the argument stack.
#include "interpreter/csv_codec.h"

#include <climits>
#include <string>
#include <vector>

#include "foundation/actions.h"
#include "foundation/simple_types.h"
#include "interpreter/codec_buffers.h"
#include "interpreter/error.h"
#include "series/any_value.h"
#include "series/block.h"
#include "series/case_folding.h"
#include "series/map.h"
#include "series/series.h"
#include "series/string.h"
#include "words/words.h"

namespace zel::csv {

namespace {

using codec::HeldCells;
using codec::make_text;

uint32_t fold(uint32_t c) { return case_folding::upper_char(c); }

// The characters equal to one in either case (a char! rule of PARSE without
// /case, a char! found or replaced without /case), with the first 256 of
// them looked up in a table.
class EitherCase {
public:
    explicit EitherCase(uint32_t c) : folded_(fold(c)) {
        for (uint32_t k = 0; k < 256; k++) low_[k] = fold(k) == folded_;
    }
    bool operator()(uint32_t c) const { return c < 256 ? low_[c] : fold(c) == folded_; }

private:
    uint32_t folded_;
    bool low_[256];
};

// Characters of a set given as a list, with the first 256 in a table.
class CharSet {
public:
    explicit CharSet(const std::vector<uint32_t>& chars) : chars_(chars) {
        for (uint32_t c : chars)
            if (c < 256) low_[c] = true;
    }
    bool operator()(uint32_t c) const {
        if (c < 256) return low_[c];
        for (uint32_t d : chars_)
            if (c == d) return true;
        return false;
    }

private:
    std::vector<uint32_t> chars_;
    bool low_[256] = {};
};

// The characters of a char! or of a string! from its head.
std::vector<uint32_t> chars_of(const Cell* value) {
    if (type_of(value) == TYPE_CHAR) return {value->data2};
    std::vector<uint32_t> chars;
    for (int i = 0, n = string::length_q(value); i < n; i++)
        chars.push_back(string::abs_at(value, int32_t(value->data1) + i));
    return chars;
}

// An error value of the message.
void refusal(Cell* error, const Cell* message) {
    Cell* made = stack::push_new();
    error::make(made, const_cast<Cell*>(message), TYPE_ERROR);
    *error = *made;
}

// ---- Reading --------------------------------------------------------------------------------------

template <typename T>
class Reader {
public:
    Reader(const Cell* text, const ReadOptions& options, Cell* output, Cell* columns, Cell* error)
        : options_(options), text_(text->data2), output_(output), columns_(columns), error_(error) {
        end_ = text_.units();
        start_ = std::min<int64_t>(int64_t(text->data1), end_);
    }

    Outcome run() {
        if (delimiter_.empty()) return DECLINED;  // a rule matching nothing; the grammar's to follow
        int64_t i = start_;
        if (options_.header) {
            i = record_values(i);
            int64_t n = newline_at(i);
            if (n <= 0 || i + n >= end_) return DECLINED;  // the grammar raises
            i += n;
            for (int64_t k = 0; k < record_.size(); k++) names_.push(*record_.at(k));
            record_.drop(record_.size());
        } else {
            for (int64_t k = 0, n = block::length_q(columns_); k < n; k++)
                names_.push(*block::abs_at(columns_, int(columns_->data1 + k)));
        }
        int64_t line_start = i;
        bool lines = false, failed = false;
        for (;;) {
            if (i == end_) break;
            int64_t j = record_values(i);
            int64_t n = newline_at(j);
            if (n < 0 && j == end_) n = 0;
            if (n < 0) {
                failed = true;
                break;
            }
            line_start = j + n;
            Outcome added = add_record();
            if (added != DONE) return added;
            lines = true;
            i = line_start;
        }
        if (failed) {
            if (!lines) i = record_values(i);
            for (int64_t n; (n = newline_at(i)) > 0;) i += n;
            if (i != end_) return invalid(line_start);
        }
        // The column names as the grammar leaves them: the header's, named
        // on for records longer than them.
        block::cut_at(columns_, 0);
        for (int64_t k = 0; k < names_.size(); k++) block::append_cell(columns_, names_.at(k));
        return DONE;
    }

private:
    uint32_t at(int64_t i) { return text_[i]; }

    // ---- The rules ----

    // CR LF, LF or CR: its length, or -1.
    int64_t newline_at(int64_t i) {
        if (i >= end_) return -1;
        uint32_t c = at(i);
        if (c == '\r') return i + 1 < end_ && at(i + 1) == '\n' ? 2 : 1;
        return c == '\n' ? 1 : -1;
    }

    // The delimiter as a rule: its length, or -1.
    int64_t delimiter_at(int64_t i) {
        int64_t n = int64_t(delimiter_.size());
        if (i + n > end_ || !first_delimiter_(at(i))) return -1;
        for (int64_t k = 1; k < n; k++)
            if (fold(at(i + k)) != fold(delimiter_[size_t(k)])) return -1;
        return n;
    }

    bool plain(uint32_t c) const { return c != '\n' && c != '\r' && !in_delimiter_(c); }

    // A value, then any number of delimiters each followed by a value.
    int64_t record_values(int64_t i) {
        i = value(i);
        for (int64_t n; (n = delimiter_at(i)) >= 0;) i = value(i + n);
        return i;
    }

    // One value (quoted, else plain, maybe empty) into the record.
    int64_t value(int64_t i) {
        int64_t after;
        Cell text;
        if (!quoted(i, after, text)) {
            int64_t j = i;
            uint32_t widest = 0;
            if (j < end_ && plain(at(j)) && at(j) != quote_) {
                do {
                    if (at(j) > widest) widest = at(j);
                    j++;
                } while (j < end_ && plain(at(j)));
            }
            text = text_.text(i, j - i, widest);
            after = j;
        }
        if (options_.trim) text = trimmed(text);
        record_.push(text);
        return after;
    }

    // A quoted value: the quote, any characters other than it or pairs of
    // quotes, the quote; its text with each pair made one.
    bool quoted(int64_t i, int64_t& after, Cell& text) {
        if (i >= end_ || !is_quote_(at(i))) return false;
        int64_t j = i + 1;
        for (;;) {
            while (j < end_ && at(j) != quote_) j++;
            if (j + 1 < end_ && is_quote_(at(j + 1))) {
                j += 2;
                continue;
            }
            break;
        }
        if (j >= end_) return false;
        chars_buffer_.clear();
        uint32_t widest = 0;
        for (int64_t k = i + 1; k < j;) {
            uint32_t c = at(k);
            if (k + 1 < j && is_quote_(c) && is_quote_(at(k + 1))) {
                c = quote_;
                k += 2;
            } else {
                k++;
            }
            if (c > widest) widest = c;
            chars_buffer_.push_back(c);
        }
        text = make_text(chars_buffer_.data(), int64_t(chars_buffer_.size()), widest);
        after = j + 1;
        return true;
    }

    // White space off both ends; then a value between two quote characters
    // loses them.
    Cell trimmed(Cell text) {
        gc::root keep(&text);
        any_value::handler<ACT_TRIM>(&text)(&text, false, false, false, false, false, nullptr);
        int n = string::length_q(&text);
        int32_t head = int32_t(text.data1);
        if (n > 1 && string::abs_at(&text, head) == quote_ && string::abs_at(&text, head + n - 1) == quote_) {
            Cell inner;
            cell::set(&inner, TYPE_STRING, 0, memory::copy_series_part(text.data2, head + 1, n - 2), 0);
            return inner;
        }
        return text;
    }

    // ---- Records ----

    Outcome add_record() {
        int64_t n = record_.size();
        if (length_ < 0) length_ = n;
        else if (n != length_) return refused(options_.non_aligned);
        if (options_.as_records) {
            if (!name_columns(n)) return DECLINED;
            Cell* record = stack::push_new();
            Cell size;
            cell::set(&size, TYPE_INTEGER, 0, uint32_t(int32_t(n)));
            map::make(record, &size, TYPE_MAP);
            for (int64_t k = 0; k < n; k++) {
                Cell key = *names_.at(k);
                Cell value = *record_.at(k);
                any_value::handler<ACT_PUT>(record)(record, &key, &value, false);
            }
            block::append_cell(output_, record);
            stack::pop(1);
        } else if (options_.flat) {
            for (int64_t k = 0; k < n; k++) block::append_cell(output_, record_.at(k));
        } else {
            Cell made = record_.block_of_last(n);
            gc::root keep(&made);
            block::append_cell(output_, &made);
        }
        record_.drop(n);
        return DONE;
    }

    // Column names made on from the last one for a record longer than them
    // (A, B ... Z, AA ...: the last character counted up, Z carrying over);
    // false where counting up a character would overflow (the grammar's
    // error to raise).
    bool name_columns(int64_t n) {
        while (names_.size() < n) {
            std::vector<uint32_t> name = chars_of(names_.at(names_.size() - 1));
            uint32_t widest = 0;
            for (int64_t k = int64_t(name.size()); k > 0; k--) {
                uint32_t c = name[size_t(k - 1)];
                if (c == 'Z') {
                    name[size_t(k - 1)] = 'A';
                    if (k == 1) name.insert(name.begin(), 'A');
                    continue;
                }
                if (c >= 0x10FFFF) return false;
                name[size_t(k - 1)] = c + 1;
                break;
            }
            for (uint32_t c : name) widest = std::max(widest, c);
            names_.push(make_text(name.data(), int64_t(name.size()), widest));
        }
        return true;
    }

    Outcome refused(const Cell* message) {
        refusal(error_, message);
        return REFUSED;
    }

    // The text could not be read to its end: the line the record that
    // could not be read starts on.
    Outcome invalid(int64_t line_start) {
        int64_t line = 1;
        for (int64_t i = start_; i < line_start;) {
            int64_t n = newline_at(i);
            if (n > 0) {
                line++;
                i += n;
            } else {
                i++;
            }
        }
        Cell* message = stack::push_new();
        string::make_at(message, 48);
        string::append_c_string(message, ("Invalid CSV data at line: " + std::to_string(line)).c_str());
        return refused(message);
    }

    const ReadOptions& options_;
    codec::TextIn<T> text_;
    Cell* output_;
    Cell* columns_;
    Cell* error_;
    int64_t start_, end_;
    std::vector<uint32_t> delimiter_ = chars_of(options_.delimiter);
    CharSet in_delimiter_{delimiter_};
    EitherCase first_delimiter_{delimiter_.empty() ? 0 : delimiter_[0]};
    uint32_t quote_ = options_.quote;
    EitherCase is_quote_{quote_};
    int64_t length_ = -1;
    HeldCells record_;
    HeldCells names_;  // the column names
    std::vector<uint32_t> chars_buffer_;
};

// ---- Writing --------------------------------------------------------------------------------------

class Writer {
public:
    Writer(const WriteOptions& options, Cell* result)
        : options_(options), result_(result), text_(result) {
        string::make_at(result_, 1000);
        scratch_ = stack::push_new();
        string::make_at(scratch_, 64);
    }

    Outcome run(const Cell* data_in) {
        Cell* data = stack::push(data_in);
        int type = type_of(data);
        if (type == TYPE_MAP || type == TYPE_OBJECT) return columns_of(data);
        if (options_.size) return flat(data, cell::get_int(options_.size));
        if (block::length_q(data) <= 0) return records(wrapped(data));
        Cell first = *block::head(data);
        int first_type = type_of(&first);
        if (first_type == TYPE_UNSET) return DECLINED;
        if (first_type != TYPE_BLOCK && first_type != TYPE_MAP && first_type != TYPE_OBJECT) return records(wrapped(data));
        if (first_type == TYPE_BLOCK) return records(data);
        for (int64_t i = 0, n = block::length_q(data); i < n; i++)
            if (type_of(block::abs_at(data, int(data->data1 + i))) != first_type) return records(data);
        return items(data);
    }

private:
    // The block as the one record of a new block.
    Cell* wrapped(const Cell* data) {
        Cell* outer = stack::push_new();
        block::make_at(outer, 1);
        block::append_cell(outer, data);
        return outer;
    }

    // ---- Lines ----

    static std::vector<uint32_t> quotable_chars(const WriteOptions& options) {
        std::vector<uint32_t> chars = chars_of(options.delimiter);
        chars.insert(chars.end(), {' ', '\n', options.quote});
        return chars;
    }

    // The value formed, its quotes doubled, quoted when it must be.
    void value(Cell* v) {
        Cell* text = v;
        if (type_of(v) != TYPE_STRING) {
            string::reset(scratch_);
            any_value::form(v, scratch_, INT_MAX);
            text = scratch_;
        }
        Series* s = string::buffer_of(text);
        switch (s->unit()) {
            case 1: escaped<uint8_t>(text); break;
            case 2: escaped<uint16_t>(text); break;
            default: escaped<uint32_t>(text); break;
        }
    }

    template <typename T>
    void escaped(const Cell* text) {
        Node node = text->data2;
        int64_t total = int64_t(memory::series_of(node)->used()) / int64_t(sizeof(T));
        int64_t from = std::min<int64_t>(int64_t(text->data1), total);
        const T* chars = reinterpret_cast<const T*>(memory::series_of(node)->head());
        bool quote = false, doubled = false;
        uint32_t widest = 0;
        for (int64_t i = from; i < total; i++) {
            uint32_t c = chars[i];
            if (is_quote_(c)) doubled = true;
            if (quotable_(c)) quote = true;
            if (c > widest) widest = c;
        }
        if (!quote && !doubled) {
            text_.put_chars<T>(node, from, total, widest);
            return;
        }
        text_.put(quote_);
        int64_t run = from;
        for (int64_t i = from; i < total; i++) {
            uint32_t c = reinterpret_cast<const T*>(memory::series_of(node)->head())[i];
            if (!is_quote_(c)) continue;
            text_.put_chars<T>(node, run, i, widest);
            text_.put(quote_);
            text_.put(quote_);
            run = i + 1;
        }
        text_.put_chars<T>(node, run, total, widest);
        text_.put(quote_);
    }

    // One line: the values with the delimiter between them, then a line
    // feed. False for a line holding an unset value, which the encoders
    // refuse (raising).
    bool line(const Cell* values) {
        for (int64_t i = 0, n = block::length_q(values); i < n; i++)
            if (type_of(block::abs_at(values, int(values->data1 + i))) == TYPE_UNSET) return false;
        for (int64_t i = 0, n = block::length_q(values); i < n; i++) {
            if (i > 0)
                for (uint32_t d : delimiter_) text_.put(d);
            Cell v = *block::abs_at(values, int(values->data1 + i));
            value(&v);
        }
        text_.put('\n');
        return true;
    }

    // ---- The encoders ----

    // A block of records, each a block of the first one's length.
    Outcome records(Cell* data) {
        int64_t n = block::length_q(data);
        int64_t length = -1;
        for (int64_t i = 0; i < n; i++) {
            Cell record = *block::abs_at(data, int(data->data1 + i));
            if (type_of(&record) != TYPE_BLOCK) return DECLINED;
            if (length < 0) length = block::length_q(&record);
            else if (block::length_q(&record) != length) return refused(options_.non_aligned);
            if (!line(&record)) return DECLINED;
        }
        return DONE;
    }

    // A flat block, each run of `size` values a record.
    Outcome flat(Cell* data, int32_t size) {
        if (size < 1) return DECLINED;
        int64_t n = std::max(block::length_q(data), 0);
        if (n % size != 0) return refused(options_.non_aligned);
        Cell* run = stack::push_new();
        for (int64_t i = 0; i < n; i += size) {
            block::make_at(run, size);
            for (int64_t k = 0; k < size; k++) block::append_cell(run, block::abs_at(data, int(data->data1 + i + k)));
            if (!line(run)) return DECLINED;
        }
        return DONE;
    }

    // A map or object whose values are the columns: the keys, then a line
    // for each position.
    Outcome columns_of(Cell* data) {
        Cell* keys = codec::push_words_of(data);
        int64_t count = block::length_q(keys);
        if (count <= 0) return DONE;
        Cell* columns = stack::push_new();
        block::make_at(columns, int(count));
        int64_t length = -1;
        for (int64_t i = 0; i < count; i++) {
            Cell column = codec::select_of(data, block::abs_at(keys, int(keys->data1 + i)), false);
            if (type_of(&column) != TYPE_BLOCK) return DECLINED;
            if (length < 0) length = block::length_q(&column);
            else if (block::length_q(&column) != length) return refused(options_.non_aligned);
            block::append_cell(columns, &column);
        }
        if (!line(keys)) return DECLINED;
        Cell* row = stack::push_new();
        for (int64_t index = 0; index < length; index++) {
            block::make_at(row, int(count));
            for (int64_t i = 0; i < count; i++) {
                Cell* column = block::abs_at(columns, int(i));
                Cell v = *block::abs_at(column, int(column->data1 + index));
                block::append_cell(row, &v);
            }
            if (!line(row)) return DECLINED;
        }
        return DONE;
    }

    // A block of maps or of objects: the union of their keys in the order
    // first met, then a line for each, a missing value (none, false) empty.
    Outcome items(Cell* data) {
        Cell* columns = stack::push_new();
        block::make_at(columns, 8);
        int64_t n = block::length_q(data);
        for (int64_t i = 0; i < n; i++) {
            Cell* keys = codec::push_words_of(block::abs_at(data, int(data->data1 + i)));
            for (int64_t k = 0, m = block::length_q(keys); k < m; k++) {
                Cell key = *block::abs_at(keys, int(keys->data1 + k));
                Cell* where = stack::push(columns);
                Cell* wanted = stack::push(&key);
                bool known = type_of(any_value::handler<ACT_FIND>(where)(where, wanted, nullptr, true, true, false,
                                                                         false, nullptr, nullptr, false, false,
                                                                         false, false)) != TYPE_NONE;
                stack::pop(2);
                if (!known) block::append_cell(columns, &key);
            }
            stack::pop(1);
        }
        if (!line(columns)) return DECLINED;
        Cell* row = stack::push_new();
        int64_t count = block::length_q(columns);
        for (int64_t i = 0; i < n; i++) {
            block::make_at(row, int(count));
            for (int64_t k = 0; k < count; k++) {
                Cell v = codec::select_of(block::abs_at(data, int(data->data1 + i)), block::abs_at(columns, int(k)), false);
                if (type_of(&v) == TYPE_UNSET) return DECLINED;
                if (logic::is_false(&v)) string::make_at(&v, 1);
                gc::root keep(&v);
                block::append_cell(row, &v);
            }
            if (!line(row)) return DECLINED;
        }
        return DONE;
    }

    Outcome refused(const Cell* message) {
        refusal(result_, message);
        return REFUSED;
    }

    const WriteOptions& options_;
    Cell* result_;
    codec::TextOut text_;
    Cell* scratch_;
    std::vector<uint32_t> delimiter_ = chars_of(options_.delimiter);
    uint32_t quote_ = options_.quote;
    EitherCase is_quote_{quote_};
    CharSet quotable_{quotable_chars(options_)};
};

}  // namespace

Outcome read(const Cell* text, const ReadOptions& options, Cell* output, Cell* columns, Cell* error) {
    stack::TopScope scope;
    switch (string::buffer_of(text)->unit()) {
        case 1: return Reader<uint8_t>(text, options, output, columns, error).run();
        case 2: return Reader<uint16_t>(text, options, output, columns, error).run();
        default: return Reader<uint32_t>(text, options, output, columns, error).run();
    }
}

Outcome write(const Cell* data, const WriteOptions& options, Cell* result) {
    stack::TopScope scope;
    return Writer(options, result).run(data);
}

}  // namespace zel::csv
