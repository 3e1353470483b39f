// decode-url natively (see url_parse.h): the grammar matched over the text's
// characters with nothing allocated, noting where each capture of the PARSE
// rules would be made; then every value the answer needs is made (copies,
// decoded escapes, the path split) with nothing a script can see changed
// yet; then the capture fields are set and the component object made.
#include "interpreter/url_parse.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/collector.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "foundation/stamp.h"
#include "interpreter/dispatch.h"
#include "interpreter/function.h"
#include "interpreter/object.h"
#include "series/any_value.h"
#include "series/bitset.h"
#include "series/block.h"
#include "series/file.h"
#include "series/series.h"
#include "series/string.h"
#include "series/unicode.h"
#include "words/context.h"
#include "words/symbol.h"
#include "words/word.h"

namespace zel::url_parse {

namespace {

// ---- Character classes (ASCII only; nothing above 127 belongs to one) ----------------------------

struct Class {
    uint64_t low = 0, high = 0;
    constexpr Class(const char* members) {
        for (const char* c = members; *c; c++) add(uint8_t(*c));
    }
    constexpr void add(uint8_t c) { (c < 64 ? low : high) |= uint64_t(1) << (c & 63); }
    constexpr bool has(uint32_t c) const { return c < 128 && ((c < 64 ? low : high) >> (c & 63) & 1); }
    constexpr Class operator|(const Class& o) const {
        Class r("");
        r.low = low | o.low;
        r.high = high | o.high;
        return r;
    }
};

constexpr Class ALPHA("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
constexpr Class DIGIT("0123456789");
constexpr Class HEX = DIGIT | Class("abcdefABCDEF");
constexpr Class SUB_DELIMS("!$&'()*+,;=");
constexpr Class UNRESERVED_MORE("-._~");
constexpr Class UNRESERVED = ALPHA | DIGIT | UNRESERVED_MORE;
constexpr Class SCHEME_CHAR = ALPHA | DIGIT | Class("+-.");
constexpr Class HOST_CHAR = UNRESERVED | SUB_DELIMS;
constexpr Class USER_CHAR = HOST_CHAR | Class(":");
constexpr Class PCHAR = HOST_CHAR | Class(":@");
constexpr Class QUERY_CHAR = PCHAR | Class("/?");

// ---- Matching ------------------------------------------------------------------------------

// The text being matched; past its end every character is END.
constexpr uint32_t END = 0xFFFFFFFF;
struct Text {
    const uint8_t* base;
    int unit;
    int64_t total;
    uint32_t at(int64_t i) const { return i < total ? string::get_char(base + i * unit, unit) : END; }
};

struct Range {
    int64_t from = -1, to = -1;
    bool made() const { return from >= 0; }
};

// Where each capture is made, and whether the whole text matched.
struct Captures {
    bool matched = false;
    bool bracketed = false;  // the host is an IP literal (=IP-literal too)
    Range scheme, user_info, host, port, path, query, fragment;
};

// A run of the class's characters and of %-escapes of two hex digits.
int64_t run(const Text& t, int64_t i, const Class& c) {
    for (;;) {
        uint32_t ch = t.at(i);
        if (c.has(ch)) i++;
        else if (ch == '%' && HEX.has(t.at(i + 1)) && HEX.has(t.at(i + 2))) i += 3;
        else return i;
    }
}

// Any number of "/" and a segment.
int64_t segments(const Text& t, int64_t i) {
    while (t.at(i) == '/') i = run(t, i + 1, PCHAR);
    return i;
}

bool escape_of(const Text& t, int64_t i, uint32_t letter) {
    uint32_t c = t.at(i + 2);
    return t.at(i) == '%' && t.at(i + 1) == '5' && (c == letter || c == (letter | 0x20));
}

// "[" or "%5B" through the first "]" or "%5D": the end, or -1.
int64_t ip_literal(const Text& t, int64_t i) {
    if (t.at(i) == '[') i += 1;
    else if (escape_of(t, i, 'B')) i += 3;
    else return -1;
    for (; i < t.total; i++) {
        if (t.at(i) == ']') return i + 1;
        if (escape_of(t, i, 'D')) return i + 3;
    }
    return -1;
}

Captures match(const Text& t, int64_t p) {
    Captures c;
    if (!ALPHA.has(t.at(p))) return c;
    int64_t q = p + 1;
    while (SCHEME_CHAR.has(t.at(q))) q++;
    c.scheme = {p, q};
    if (t.at(q) != ':') return c;
    p = q + 1;
    if (t.at(p) == '/' && t.at(p + 1) == '/') {
        q = p + 2;
        int64_t r = run(t, q, USER_CHAR);
        if (t.at(r) == '@') {
            c.user_info = {q, r};
            q = r + 1;
        }
        int64_t e = ip_literal(t, q);
        c.bracketed = e >= 0;
        if (e < 0) e = run(t, q, HOST_CHAR);
        c.host = {q, e};
        q = e;
        if (t.at(q) == ':' && DIGIT.has(t.at(q + 1))) {
            int64_t d = q + 1;
            while (d < q + 6 && DIGIT.has(t.at(d))) d++;
            c.port = {q + 1, d};
            q = d;
        }
        c.path = {q, segments(t, q)};
        p = c.path.to;
    } else if (t.at(p) == '/') {
        int64_t e = run(t, p + 1, PCHAR);
        c.path = {p, e > p + 1 ? segments(t, e) : p + 1};
        p = c.path.to;
    } else if (int64_t e = run(t, p, PCHAR); e > p) {
        c.path = {p, segments(t, e)};
        p = c.path.to;
    }
    if (t.at(p) == '?') {
        c.query = {p + 1, run(t, p + 1, QUERY_CHAR)};
        p = c.query.to;
    }
    if (t.at(p) == '#') {
        c.fragment = {p + 1, run(t, p + 1, QUERY_CHAR)};
        p = c.fragment.to;
    }
    c.matched = p == t.total;
    return c;
}

// ---- The grammar as booted -------------------------------------------------------------------

// The capture fields, in the order of url-parser's `vars`.
constexpr const char* CAPTURES[] = {"=scheme", "=user-info", "=host", "=port", "=path", "=query", "=fragment"};
constexpr int CAPTURE_COUNT = 7;

struct Noted {
    bool usable = false;
    Cell parser{TYPE_NONE, 0, 0, 0};  // the url-parser object
    std::vector<Cell> fields;         // its values at start-up
    std::vector<int32_t> compared;    // the fields compared (all but the captures)
    std::vector<std::pair<Node, uint32_t>> blocks;  // every rule block reached, with its stamp
    std::vector<std::pair<Node, std::vector<uint8_t>>> bitsets;
    Cell words[CAPTURE_COUNT];  // the capture words, bound to url-parser
    Cell ip_literal{TYPE_NONE, 0, 0, 0};  // the global word =IP-literal
    Cell parts{TYPE_NONE, 0, 0, 0};       // the component object, every field none
};
Noted g_noted;

void mark_noted() {
    collector::mark_value(&g_noted.parser);
    collector::mark_value(&g_noted.parts);
    for (const Cell& c : g_noted.fields) collector::mark_value(&c);
}

std::vector<uint8_t> members_of(Node node) {
    Series* s = memory::series_of(node);
    std::vector<uint8_t> bytes(s->head(), s->head() + s->used());
    bytes.push_back(uint8_t((s->flags & SERIES_NEGATED) != 0));
    return bytes;
}

void note_value(const Cell* v) {
    int t = type_of(v);
    if (t == TYPE_BITSET) {
        g_noted.bitsets.emplace_back(v->data2, members_of(v->data2));
    } else if (t == TYPE_BLOCK || t == TYPE_PAREN) {
        Node node = v->data2;
        for (const auto& b : g_noted.blocks)
            if (b.first == node) return;
        g_noted.blocks.emplace_back(node, memory::stamp_of(node));
        Series* s = memory::series_of(node);
        for (size_t i = 0; i < s->used() / sizeof(Cell); i++) {
            Cell item = memory::series_of(node)->cells()[i];
            note_value(&item);
        }
    }
}

// The bitset field named, as a class of ASCII members (false when the field
// holds something else, or members above 127).
bool class_of_field(Node ctx, const char* name, Class* out) {
    Cell word = word::load(name);
    int32_t at = context::find_word(ctx, word.data2, false);
    if (at < 0) return false;
    const Cell* v = context::values_in(ctx) + at;
    if (type_of(v) != TYPE_BITSET || (memory::series_of(v->data2)->flags & SERIES_NEGATED)) return false;
    *out = Class("");
    Series* s = memory::series_of(v->data2);
    for (uint32_t c = 0; c < s->used() * 8; c++)
        if (bitset::has(v, c)) {
            if (c >= 128) return false;
            out->add(uint8_t(c));
        }
    return true;
}

bool same_class(const Class& a, const Class& b) { return a.low == b.low && a.high == b.high; }

bool same_members(Node node, const std::vector<uint8_t>& noted) {
    Series* s = memory::series_of(node);
    return s->used() + 1 == noted.size() && std::memcmp(s->head(), noted.data(), s->used()) == 0 &&
           noted.back() == uint8_t((s->flags & SERIES_NEGATED) != 0);
}

bool grammar_as_noted() {
    if (!g_noted.usable) return false;
    Node ctx = g_noted.parser.data1;
    if (context::word_count(ctx) != int32_t(g_noted.fields.size())) return false;
    const Cell* values = context::values_in(ctx);
    for (int32_t i : g_noted.compared)
        if (std::memcmp(values + i, &g_noted.fields[size_t(i)], sizeof(Cell)) != 0) return false;
    for (const auto& b : g_noted.blocks)
        if (memory::stamp_of(b.first) != b.second) return false;
    for (const auto& b : g_noted.bitsets)
        if (!same_members(b.first, b.second)) return false;
    return true;
}

// ---- The values of the answer ----------------------------------------------------------------

Cell datatype_cell(int type) {
    Cell c;
    cell::set(&c, TYPE_DATATYPE, uint32_t(type));
    return c;
}

// A copy of units [from, to) of the input, of its type, as PARSE's copy
// makes it (the input cell's new-line flag passed on).
Cell copy_of(const Cell& input, Range r) {
    Cell c;
    series::copy_part(&input, &c, r.from, r.to - r.from);
    return c;
}

// Scratch buffers kept from call to call: a call allocates in them only
// while they grow.
std::vector<uint32_t> g_chars, g_decoded;

// The characters of a text from its head, into g_chars.
const std::vector<uint32_t>& characters(const Cell& text) {
    Series* s = memory::series_of(text.data2);
    int unit = s->unit();
    int64_t total = int64_t(s->used()) / unit;
    g_chars.clear();
    for (int64_t i = std::clamp<int64_t>(int32_t(text.data1), 0, total); i < total; i++)
        g_chars.push_back(string::get_char(s->head() + i * unit, unit));
    return g_chars;
}

// Whether chars[from ..] spell the ASCII text.
bool spelled(const std::vector<uint32_t>& chars, size_t from, const char* text) {
    size_t n = std::strlen(text);
    if (chars.size() - from != n) return false;
    for (size_t i = 0; i < n; i++)
        if (chars[from + i] != uint8_t(text[i])) return false;
    return true;
}

// split-path of a file at its head: the directory and the target (none),
// into dir and target. False for a path without a slash but at its end,
// whose directory is split-path's own literal %./.
bool split_path(const Cell& file, Cell* dir, Cell* target) {
    const std::vector<uint32_t>& chars = characters(file);
    for (const char* whole : {"/", ".", "./", "..", "../"}) {
        if (!spelled(chars, 0, whole)) continue;
        *dir = file;
        cell::set(dir, TYPE_FILE, 0, memory::copy_series_part(file.data2, 0, int64_t(chars.size())));
        if (chars.back() != '/') string::append_char(memory::series_of(dir->data2), '/');
        *target = none::g_none;
        return true;
    }
    int64_t i = int64_t(chars.size()) - 1;
    while (i > 0 && chars[size_t(i - 1)] != '/') i--;
    if (i <= 0) return false;
    cell::set(dir, TYPE_FILE, 0, memory::copy_series_part(file.data2, 0, i));
    cell::set(target, TYPE_FILE, 0, memory::copy_series_part(file.data2, i, int64_t(chars.size()) - i));
    if (spelled(chars, size_t(i), ".") || spelled(chars, size_t(i), "..")) string::append_char(memory::series_of(target->data2), '/');
    return true;
}

// dehex into `out`: a new string! with the escapes decoded (text without a
// "%" copied as it is). False, with nothing made, where dehex raises an
// error (an escaped sequence of malformed UTF-8).
bool decoded(const Cell& text, Cell* out) {
    Series* s = memory::series_of(text.data2);
    int unit = s->unit();
    int64_t n = int64_t(s->used()) / unit;
    bool escapes = false;
    for (int64_t i = 0; i < n && !escapes; i++) escapes = string::get_char(s->head() + i * unit, unit) == '%';
    if (!escapes) {
        cell::set(out, TYPE_STRING, 0, memory::copy_series_part(text.data2, 0, n));
        return true;
    }
    Cell in = text;
    int limit = -1;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(unicode::to_utf8(&in, limit));
    g_decoded.clear();
    if (!url::decode_bytes(p, p + limit, g_decoded)) return false;
    string::make_at(out, int(g_decoded.size()) + 1);
    for (uint32_t cp : g_decoded) string::append_char(string::buffer_of(out), cp);
    return true;
}

// The cells a call makes, kept for the collector while it makes them.
struct Made {
    enum : int { SCHEME, USER_INFO, HOST, PORT, PATH, QUERY, FRAGMENT, WORD, USER_TEXT, HOST_TEXT, DIR,
                 TARGET, QUERY_TEXT, FRAGMENT_TEXT, COUNT };
    Cell cells[COUNT];
    gc::root keep{cells, COUNT};
    Made() {
        for (Cell& c : cells) c = none::g_none;
    }
};

}  // namespace

void note(const Cell* decode_url) {
    collector::add_mark_callback(mark_noted, "decode-url's grammar");
    g_noted = Noted{};
    const Cell* body = function::body_of(decode_url);
    if (type_of(body) != TYPE_BLOCK || block::length_q(body) < 1) return;
    const Cell* first = block::head(const_cast<Cell*>(body));
    Node ctx = first->data1;
    if (type_of(first) != TYPE_WORD || ctx == 0 || context::kind_of(ctx) != context::KIND_OBJECT) return;
    g_noted.parser = *context::owner_of(ctx);
    int32_t n = context::word_count(ctx);
    g_noted.fields.assign(context::values_in(ctx), context::values_in(ctx) + n);
    std::vector<bool> captured(size_t(n), false);
    for (int k = 0; k < CAPTURE_COUNT; k++) {
        Cell word = word::load(CAPTURES[k]);
        int32_t at = context::find_word(ctx, word.data2, false);
        if (at < 0) return;
        captured[size_t(at)] = true;
        g_noted.words[k] = context::get_word(ctx, at);
    }
    for (int32_t i = 0; i < n; i++)
        if (!captured[size_t(i)]) g_noted.compared.push_back(i);
    for (const Cell& v : g_noted.fields) note_value(&v);
    g_noted.ip_literal = word::load("=IP-literal");
    static const char* const FIELDS[] = {"scheme", "user-info", "host",     "port", "path",
                                         "target", "query",     "fragment", "ref"};
    Cell spec = none::g_none;
    gc::root keep_spec(&spec);
    block::make_at(&spec, 10);
    for (const char* name : FIELDS) {
        Cell w = word::load(name);
        cell::set_type(&w, TYPE_SET_WORD);
        block::append_cell(&spec, &w);
    }
    block::append_cell(&spec, &none::g_none);
    Cell* top = stack::g_top;
    g_noted.parts = *object::construct(&spec, nullptr, false);
    stack::g_top = top;
    Class alpha(""), digit(""), hex(""), sub(""), scheme("");
    bool classes = class_of_field(ctx, "alpha", &alpha) && class_of_field(ctx, "digit", &digit) &&
                   class_of_field(ctx, "hex-digit", &hex) && class_of_field(ctx, "sub-delims", &sub) &&
                   class_of_field(ctx, "scheme-char", &scheme);
    g_noted.usable = classes && same_class(alpha, ALPHA) && same_class(digit, DIGIT) && same_class(hex, HEX) &&
                     same_class(sub, SUB_DELIMS) && same_class(scheme, SCHEME_CHAR);
}

bool decode(Cell* a) {
    const Cell* url = a;
    int type = type_of(url);
    if ((type != TYPE_STRING && type != TYPE_URL) || !grammar_as_noted()) return false;
    Cell* top = stack::g_top;
    Made made;
    // A string is its own text; a url! is read as it is molded.
    Cell input = *url;
    gc::root keep_input(&input);
    if (type == TYPE_URL) {
        string::make_at(&input, 16);
        Cell copy = *url;
        any_value::mold(&copy, &input, false, false, false, INT32_MAX, 0);
    }
    Series* s = memory::series_of(input.data2);
    int64_t total = int64_t(s->used()) / s->unit();
    Text text{s->head(), s->unit(), total};
    Captures c = match(text, std::clamp<int64_t>(int32_t(input.data1), 0, total));
    int32_t port = 0;
    for (int64_t i = c.port.from; c.port.made() && i < c.port.to; i++) port = port * 10 + int32_t(text.at(i) - '0');

    Cell* cells = made.cells;
    const Range ranges[CAPTURE_COUNT] = {c.scheme, c.user_info, c.host, c.port, c.path, c.query, c.fragment};
    for (int k = 0; k < CAPTURE_COUNT; k++)
        if (ranges[k].made()) cells[k] = copy_of(input, ranges[k]);
    if (c.matched) {
        Cell word_type = datatype_cell(TYPE_WORD), file_type = datatype_cell(TYPE_FILE);
        Cell scheme = cells[Made::SCHEME];
        dispatch::to(&cells[Made::WORD], &word_type, &scheme);
        bool fine = (!c.user_info.made() || decoded(cells[Made::USER_INFO], &cells[Made::USER_TEXT])) &&
                    (!c.host.made() || decoded(cells[Made::HOST], &cells[Made::HOST_TEXT])) &&
                    (!c.query.made() || decoded(cells[Made::QUERY], &cells[Made::QUERY_TEXT])) &&
                    (!c.fragment.made() || decoded(cells[Made::FRAGMENT], &cells[Made::FRAGMENT_TEXT]));
        if (fine && c.path.made() && c.path.to > c.path.from) {
            Cell path_text = none::g_none, file = none::g_none;
            gc::root keep(&path_text), keep_file(&file);
            fine = decoded(cells[Made::PATH], &path_text);
            if (fine) dispatch::to(&file, &file_type, &path_text);
            fine = fine && split_path(file, &cells[Made::DIR], &cells[Made::TARGET]);
        }
        stack::g_top = top;
        if (!fine) return false;
    }
    stack::g_top = top;

    // What the rules set: each capture made, or none; a bracketed host is
    // the very string =IP-literal holds.
    for (int k = 0; k < CAPTURE_COUNT; k++) context::set(&g_noted.words[k], &cells[k]);
    if (c.bracketed) context::set(&g_noted.ip_literal, &cells[Made::HOST]);
    if (!c.matched) {
        a[0] = none::g_none;
        return true;
    }
    // A new object of its own class, as make object! of the spec makes it.
    Cell parts = none::g_none;
    gc::root keep_parts(&parts);
    object::copy(&g_noted.parts, &parts, nullptr, false, nullptr);
    object::set_class(&parts, object::next_class_id());
    stack::g_top = top;
    Cell port_cell;
    cell::set(&port_cell, TYPE_INTEGER, 0, uint32_t(port));
    auto put = [&](int field, const Cell& value) {
        Cell word = context::get_word(parts.data1, field);
        context::set(&word, &value);
    };
    put(0, cells[Made::WORD]);
    if (c.user_info.made()) put(1, cells[Made::USER_TEXT]);
    if (c.host.made()) put(2, cells[Made::HOST_TEXT]);
    if (c.port.made()) put(3, port_cell);
    put(4, cells[Made::DIR]);
    put(5, cells[Made::TARGET]);
    if (c.query.made()) put(6, cells[Made::QUERY_TEXT]);
    if (c.fragment.made()) put(7, cells[Made::FRAGMENT_TEXT]);
    put(8, *url);
    a[0] = parts;
    return true;
}

}  // namespace zel::url_parse
