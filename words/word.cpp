// Words: making words from names and other values, reading and writing
// their values, and the handlers and registration of the six word types.
#include "words/word.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/compare.h"
#include "foundation/datatype.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "series/string.h"
#include "series/unicode.h"
#include "words/symbol.h"
#include "words/words.h"

namespace zel::word {


namespace {

// The datatype cell names the type being made, so the error reports both that type and the refused
// spec; fire raises, so control never returns.
[[noreturn]] void raise_bad_to(int type, const Cell* spec) {
    Cell target;
    cell::set(&target, TYPE_DATATYPE, uint32_t(type));
    fire(ERR_script_bad_to_arg, &target, spec);
}

bool digit(uint8_t b) { return b >= '0' && b <= '9'; }

// Characters that delimit values or begin other datatypes.
bool plain_char(uint8_t b) {
    // Control bytes, space and DEL always end a name.
    if (b <= 0x20 || b == 0x7F) return false;
    // Bytes from 0x80 up pass unchecked, so UTF-8 letters may appear in names; an ASCII byte
    // passes only when it is absent from the list, so "a:b" fails on its colon.
    return b >= 0x80 || std::strchr("[](){}\";/\\:'#$%@,^<>`", b) == nullptr;
}

bool plain_word(const uint8_t* p, int32_t n) {
    // A leading digit is refused so that text such as "12" stays a number.
    if (n <= 0 || digit(p[0])) return false;
    // A sign or dot before a digit also reads as a number ("-5", ".5"), but a lone "-" or "+" and
    // "-a" remain words.
    if ((p[0] == '+' || p[0] == '-' || p[0] == '.') && n > 1 && digit(p[1])) return false;
    return std::all_of(p, p + n, plain_char);
}

// Only these four bytes are trimmed from loaded text; any other blank stays and goes to the name
// check.
bool ascii_space(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

// The name of a word loaded from text: the text less its decoration.
std::string undecorated(int type, const std::string& text) {
    switch (type) {
        case TYPE_WORD: return text;
        // A set-word's text ends in its colon, so "abc:" gives "abc"; each other decorated type
        // carries one leading byte, so "'abc" and "#abc" both give "abc".
        case TYPE_SET_WORD: return text.substr(0, text.size() - 1);
        default: return text.substr(1);
    }
}

// True when a word of the type named `name` molds as text that loads back
// as that type: no refinement named "/" (its text is the word "//"), no
// name that begins with a byte order mark (text drops it there).
bool writes_back(int type, const std::string& name) {
    if (name.starts_with("\xEF\xBB\xBF")) return false;
    // The text a mold of this type writes, e.g. a set-word named "a" gives "a:".
    std::string text = type == TYPE_SET_WORD ? name + ":"
                       : type == TYPE_LIT_WORD ? "'" + name
                       : type == TYPE_GET_WORD ? ":" + name
                       : type == TYPE_REFINEMENT ? "/" + name
                       : type == TYPE_ISSUE ? "#" + name
                                              : name;
    // The name passes only when its text classifies as exactly the target type; under
    // plain_name_type "//" is refused because the second slash fails the plain check.
    return name_type(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())) == type;
}

// The name of the word the text loads as, when it is one value, a word
// of any of the six types, naming a word of the target type whose text
// loads back; false otherwise.
bool loaded_name(std::string text, int target, std::string& name) {
    // Leading and trailing ASCII blanks are skipped from both ends.
    auto first = std::find_if_not(text.begin(), text.end(), [](char c) { return ascii_space(uint8_t(c)); });
    auto last = std::find_if_not(text.rbegin(), text.rend(), [](char c) { return ascii_space(uint8_t(c)); });
    // For all-blank text the forward search reaches the end and the reverse one the start, so the
    // test fails and the text becomes empty, which name_type refuses.
    text = first < last.base() ? std::string(first, last.base()) : std::string();
    int type = name_type(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    // The source may be any of the six types: to set-word! of "'abc" keeps the name "abc", and
    // only the target type decides acceptance.
    if (!any_word_type_q(type)) return false;
    name = undecorated(type, text);
    return writes_back(target, name);
}

// The result of loading the text as the word loaded_name finds; the word is
// bound in the global context.
void load_word(std::string text, Cell* result, int target) {
    std::string name;
    // Refused text raises here, where text_symbol answers 0 instead.
    if (!loaded_name(std::move(text), target, name)) fire(ERR_script_invalid_chars);
    uint32_t id = symbol::make_from_buffer(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
    // The cell starts as a plain word! with no flag bits, since make_at keeps the bits above the
    // type; make later replaces the type.
    result->header = TYPE_WORD;
    make_at(id, result);
}

std::string text_of_string(Cell* str) {
    // The call replaces limit with the byte count of the UTF-8 text at p, which sizes the copy.
    int limit = -1;
    char* p = unicode::to_utf8(str, limit);
    return std::string(p, size_t(limit));
}

std::string text_of_char(const Cell* c) {
    uint8_t bytes[4];
    // One code point takes at most four UTF-8 bytes; n is how many were written.
    int n = unicode::cp_to_utf8(c->data2, bytes);
    return std::string(reinterpret_cast<char*>(bytes), size_t(n));
}

// The name appended through the string! form handler; answers the part
// budget less the name's length.
int form_name(uint32_t symbol, Cell* buffer, int part) {
    Cell name;
    // The symbol's name is wrapped as a string! so the string form handler can write it.
    cell::set(&name, TYPE_STRING, 0, symbol::name_string(symbol));
    // The length is taken before forming, so the answer is the budget left: part 10 with "abc"
    // answers 7, part 2 with "abcde" answers -3.
    int length = string::length_q(&name);
    // A negative budget reaches the handler as 0.
    string::form(&name, buffer, std::max(part, 0));
    return part - length;
}

// A decorated form: each decoration counts one character against the limit.
int mold_decorated(Cell* value, Cell* buffer, int part, const char* before, const char* after) {
    // Each decoration costs one from the budget: 'abc with part 10 answers 10 - 1 - 3 = 6.
    if (before) {
        string::append_c_string(buffer, before);
        part--;
    }
    part = form_name(value->data2, buffer, part);
    if (after) {
        string::append_c_string(buffer, after);
        part--;
    }
    return part;
}

Cell* stored_value(Node ctx, int32_t n) {
    // values_of answers null for a context without value storage.
    Cell* values = context::values_of(context::cell_of(ctx));
    if (!values) fire(ERR_script_not_defined, context::word_at(ctx, n));
    // n is not checked here; callers must pass an index inside the context.
    return values + n;
}

Cell* store_at(Node ctx, int32_t n, const Cell* value) {
    Cell* slot = stored_value(ctx, n);
    // Only object contexts record the write, marking field n as changed before the copy.
    if (context::kind_of(ctx) == context::KIND_OBJECT) context::mark_changed(ctx, n);
    return copy_cell(value, slot);
}

}  // namespace

uint32_t text_symbol(const uint8_t* text, int32_t length, int target) {
    // Runs the same acceptance as make, but answers 0 on refusal and only interns the symbol,
    // adding no global word.
    std::string name;
    if (!loaded_name(std::string(reinterpret_cast<const char*>(text), size_t(length)), target, name)) return 0;
    return symbol::make_from_buffer(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
}

// ---- The lexer's word check ----------------------------------------------------------

int plain_name_type(const uint8_t* p, int32_t n) {
    // Empty text is never a name.
    if (n <= 0) return 0;
    // A decoration needs a byte after it, so a lone "'", ":", "/" or "#" falls to the last check,
    // where its own byte is refused.
    if (n > 1) {
        switch (p[0]) {
            // Once a prefix matches the answer is final: ":a:" gives 0, since "a:" fails the plain
            // check, rather than a set-word.
            case '\'': return plain_word(p + 1, n - 1) ? TYPE_LIT_WORD : 0;
            case ':': return plain_word(p + 1, n - 1) ? TYPE_GET_WORD : 0;
            case '/': return plain_word(p + 1, n - 1) ? TYPE_REFINEMENT : 0;
            case '#': return plain_word(p + 1, n - 1) ? TYPE_ISSUE : 0;
            default: break;
        }
        // Reached only when the first byte is no prefix: "abc:" gives TYPE_SET_WORD, "abc::" gives
        // 0.
        if (p[n - 1] == ':') return plain_word(p, n - 1) ? TYPE_SET_WORD : 0;
    }
    return plain_word(p, n) ? TYPE_WORD : 0;
}

int name_type(const uint8_t* text, int32_t length) {
    // The lexer's check wins whenever it is set; plain_name_type answers only until then.
    return g_name_check ? g_name_check(text, length) : plain_name_type(text, length);
}

// ---- Making words --------------------------------------------------------------------

Cell load(const char* name) { return context::find_or_add_global(symbol::make(name), true, true); }

Cell* make_at(uint32_t symbol, Cell* target) {
    // ensure_symbol answers the word's index in the global context, adding the symbol when
    // missing.
    int32_t index = context::ensure_symbol(context::g_global, symbol);
    // set_type keeps the flag bits, so the caller decides them through the header it passes in.
    cell::set_type(target, TYPE_WORD);
    target->data1 = context::g_global;
    target->data2 = symbol;
    target->data3 = uint32_t(index);
    return target;
}

Cell* make_in(uint32_t symbol, Cell* block) {
    Cell w;
    // The header is set first so the kept flag bits are none; the built word is then copied into a
    // new tail cell of the block.
    w.header = TYPE_WORD;
    make_at(symbol, &w);
    return copy_cell(&w, cell::alloc_tail(block));
}

Cell* make_from_name_in(const char* name, Cell* block) { return make_in(symbol::make(name), block); }

Cell* push_global(uint32_t symbol) {
    Cell w;
    // Built as in make_in, but pushed instead of appended.
    w.header = TYPE_WORD;
    make_at(symbol, &w);
    return stack::push(&w);
}

Cell* make_type_name_at(int type, Cell* target) {
    // The type's name symbol is made on first use and cached in the table, so later calls only
    // bind it.
    datatype::TypeName& name = datatype::g_type_names[type];
    if (name.symbol == 0) name.symbol = words::make_type_name_symbol(name.name, name.length + 1);
    return make_at(name.symbol, target);
}

Cell in_context_or_global(Node ctx, uint32_t symbol) {
    // A negative answer means ctx has no such word; the global word is then found or added.
    int32_t found = context::find_word(ctx, symbol, false);
    if (found < 0) return context::add_global(symbol);
    // A found word is copied from the context's word list and then pointed at ctx.
    Cell word = *context::word_at(ctx, found);
    word.data1 = ctx;  // a shared table's words name no context
    return word;
}

Cell* push_name(const Cell* word) {
    // The pushed none reserves the stack cell, which is then overwritten with the string.
    Cell* c = stack::push(&none::g_none);
    Node name = symbol::name_string(word->data2);
    // A copy: the caller may change the string, never the symbol's own name.
    Node copy = memory::copy_series(memory::series_of(name));
    cell::set(c, TYPE_STRING, 0, copy);
    return c;
}

Cell* push_as(const Cell* word, int type) {
    // The copy is pushed before retyping, so the source word keeps its type.
    Cell* c = stack::push(word);
    cell::set_type(c, type);
    return c;
}

Cell* push_local_as(Node ctx, int32_t n, int type) { return push_as(local_at(ctx, n), type); }

// ---- Reading and writing values ------------------------------------------------------

Cell* get(const Cell* word) {
    // Unset is refused before the push, so nothing is pushed when this raises.
    Cell* value = context::get(word);
    if (type_of(value) == TYPE_UNSET) fire(ERR_script_no_value, word);
    return stack::push(value);
}

// Answers the value cell itself, so writes through it change the context.
Cell* get_in(Node ctx, int32_t n) { return stored_value(ctx, n); }

Cell* push_value_at(Node ctx, int32_t n) { return stack::push(stored_value(ctx, n)); }

Cell* set_checked() {
    // Argument 0 is the word, argument 1 the value; the check runs before any store, so a refused
    // set keeps the old value.
    Cell* args = stack::arguments();
    if (type_of(args + 1) == TYPE_UNSET) fire(ERR_script_need_value, args);
    context::set(args, args + 1);
    return stack::set_last(args + 1);
}

Cell* set_in(Node ctx, int32_t n) {
    Cell value = *stack::get_top();
    return store_at(ctx, n, &value);
}

Cell* set_in_push(Node ctx, int32_t n) {
    // The new value is read before the push, since after it the top cell is the old value.
    Cell value = *stack::get_top();
    // The old value is pushed before the store; the other order would push the new value.
    Cell* old = stack::push(stored_value(ctx, n));
    store_at(ctx, n, &value);
    return old;
}

// ---- Handlers ----------------------------------------------------------------------------

Cell* make(Cell* proto, Cell* spec, int type) {
    Cell result{};
    // Every accepted spec leaves a word in result; the header is replaced at the end.
    switch (type_of(spec)) {
        case TYPE_WORD: case TYPE_SET_WORD: case TYPE_GET_WORD: case TYPE_LIT_WORD:
            // The four plain word kinds are copied with their binding as it stands.
            result = *spec;
            break;
        case TYPE_ISSUE: case TYPE_REFINEMENT: {
            int32_t n = 0;
            // The name must itself classify as a word, set-word, lit-word or get-word (types 15 to
            // 18): "abc" passes, while issue "1x" is refused under plain_name_type for its leading
            // digit.
            const uint8_t* p = symbol::utf8(spec->data2, n);
            int loaded = name_type(p, n);
            if (loaded < TYPE_WORD || loaded > TYPE_GET_WORD) raise_bad_to(type, spec);
            result = *spec;
            // The copy is bound in the global context, since an issue's index is -1 and a
            // refinement may be unbound.
            context::bind_word(context::g_global, &result);
            break;
        }
        case TYPE_STRING:
            // Text is trimmed, classified and must write back as the target type: to set-word! of
            // "  abc " gives abc:.
            load_word(text_of_string(spec), &result, type);
            break;
        case TYPE_CHAR:
            load_word(text_of_char(spec), &result, type);
            break;
        case TYPE_DATATYPE:
            // Only registered datatypes pass; the result is the type's name word, such as
            // integer!.
            if (!datatype::registered(int(spec->data1))) raise_bad_to(type, spec);
            result.header = TYPE_WORD;
            make_type_name_at(int(spec->data1), &result);
            break;
        case TYPE_LOGIC:
            result.header = TYPE_WORD;
            // A logic value gives the word true or false.
            make_at(words::symbol(logic::get(spec) ? words::Sym::true_ : words::Sym::false_), &result);
            break;
        default:
            raise_bad_to(type, spec);
    }
    // The whole header is replaced, so no flag bits of the spec carry over.
    result.header = uint32_t(type);
    return copy_cell(&result, proto);
}

// The bare name is written, with no decoration, for every type that inherits this.
int form(Cell* value, Cell* buffer, int part) { return form_name(value->data2, buffer, part); }

// The only, all, flat and indent arguments are ignored; word! molds as its form.
int mold(Cell* value, Cell* buffer, bool, bool, bool, int part, int) { return form(value, buffer, part); }

// lit-word! writes 'abc, set-word! abc:, get-word! :abc, refinement! /abc and issue! #abc.
static int mold_lit_word(Cell* value, Cell* buffer, bool, bool, bool, int part, int) {
    return mold_decorated(value, buffer, part, "'", nullptr);
}
static int mold_set_word(Cell* value, Cell* buffer, bool, bool, bool, int part, int) {
    return mold_decorated(value, buffer, part, nullptr, ":");
}
static int mold_get_word(Cell* value, Cell* buffer, bool, bool, bool, int part, int) {
    return mold_decorated(value, buffer, part, ":", nullptr);
}
static int mold_refinement(Cell* value, Cell* buffer, bool, bool, bool, int part, int) {
    return mold_decorated(value, buffer, part, "/", nullptr);
}
static int mold_issue(Cell* value, Cell* buffer, bool, bool, bool, int part, int) {
    return mold_decorated(value, buffer, part, "#", nullptr);
}

int compare(Cell* value1, Cell* value2, int op) {
    int t1 = type_of(value1), t2 = type_of(value2);
    // -2 means not comparable: an issue on the right needs an issue on the left, and the right
    // must be a word type; an issue on the left is not refused here.
    if ((t2 == TYPE_ISSUE && t1 != TYPE_ISSUE) || !any_word_type_q(t2)) return -2;
    uint32_t s1 = value1->data2, s2 = value2->data2;
    // Equality compares symbols after symbol::resolve, while strict equality, sameness and word
    // equality use the raw ids.
    bool same_canonical = symbol::resolve(s1) == symbol::resolve(s2);
    // A word! and a lit-word! of one name are alike under the word equalities.
    bool word_pair = (t1 == TYPE_WORD && t2 == TYPE_LIT_WORD) || (t1 == TYPE_LIT_WORD && t2 == TYPE_WORD);
    switch (op) {
        case compare::COMP_EQUAL: case compare::COMP_NOT_EQUAL: case compare::COMP_FIND:
            // Plain equality ignores type and binding: the word a equals the set-word a:.
            return same_canonical ? 0 : 1;
        case compare::COMP_STRICT_EQUAL:
            return t1 == t2 && s1 == s2 ? 0 : 1;
        case compare::COMP_SAME:
            // Sameness also needs the same context node.
            return s1 == s2 && value1->data1 == value2->data1 && t1 == t2 ? 0 : 1;
        case compare::COMP_EQUAL_WORD:
            // Besides one type, a word and lit-word pair of one symbol also match.
            return (word_pair || t1 == t2) && s1 == s2 ? 0 : 1;
        case compare::COMP_EQUAL_WORD_CI:
            return (word_pair || t1 == t2) && same_canonical ? 0 : 1;
        default:
            // Ordering operations compare the names themselves.
            return symbol::compare_names(s1, s2, op);
    }
}

Cell* index_q() {
    Cell* value = stack::arguments();
    // data3 holds the 0-based index, or -1 when not known.
    int32_t index = int32_t(value->data3);
    // The argument cell is overwritten in place: -1 gives none, index 0 gives 1.
    if (index < 0) cell::set(value, TYPE_NONE);
    else cell::set(value, TYPE_INTEGER, 0, uint32_t(index + 1));
    return value;
}

void init() {
    // word! takes symbol! as parent; to shares make's handler.
    datatype::TypeRecord r(TYPE_WORD, TYPE_SYMBOL, "word!");
    r.set<ACT_MAKE>(make).set<ACT_TO>(make).set<ACT_FORM>(form).set<ACT_MOLD>(mold);
    r.set<ACT_COMPARE>(compare).set<ACT_INDEX_Q>(index_q);
    datatype::register_type(r);
}

// The word types with their own mold: make, to, form, compare and index?
// come from word!.
static void register_child(int type, const char* name, action::MoldFn mold_fn, bool index) {
    datatype::TypeRecord r(type, TYPE_WORD, name);
    // index? is inherited only when asked; refinement! passes false.
    r.inherit(ACT_MAKE).inherit(ACT_TO).inherit(ACT_FORM).inherit(ACT_COMPARE);
    if (index) r.inherit(ACT_INDEX_Q);
    r.set<ACT_MOLD>(mold_fn);
    datatype::register_type(r);
}

}  // namespace zel::word

namespace zel::lit_word {
void init() { word::register_child(TYPE_LIT_WORD, "lit-word!", word::mold_lit_word, true); }
}  // namespace zel::lit_word

namespace zel::set_word {
void init() { word::register_child(TYPE_SET_WORD, "set-word!", word::mold_set_word, true); }
}  // namespace zel::set_word

namespace zel::get_word {
// Unlike word::get, an unset value is pushed rather than raised.
Cell* get(const Cell* w) { return stack::push(context::get(w)); }
void init() { word::register_child(TYPE_GET_WORD, "get-word!", word::mold_get_word, true); }
}  // namespace zel::get_word

namespace zel::refinement {
Cell load(const char* name) {
    Cell r;
    cell::set(&r, TYPE_REFINEMENT, 0, symbol::make(name), uint32_t(-1));
    return r;
}
void init() { word::register_child(TYPE_REFINEMENT, "refinement!", word::mold_refinement, false); }
}  // namespace zel::refinement

namespace zel::issue {

Cell load(const char* name) {
    Cell c;
    // Built in a local cell and returned by value.
    return *make_at(&c, symbol::make(name));
}

Cell* make_at(Cell* target, uint32_t symbol) {
    // The issue points at the global context with index -1; no global word is added for its
    // symbol.
    cell::set(target, TYPE_ISSUE, context::g_global, symbol, uint32_t(-1));
    return target;
}

Cell* make(Cell* proto, Cell* spec, int type) {
    Cell result{};
    switch (type_of(spec)) {
        case TYPE_WORD: case TYPE_SET_WORD: case TYPE_LIT_WORD: case TYPE_GET_WORD:
        case TYPE_REFINEMENT: case TYPE_ISSUE:
            // All six word types are copied unchanged, binding included.
            result = *spec;
            break;
        case TYPE_STRING:
        case TYPE_CHAR: {
            // Any name the issue notation can write back: "1x" is one, an
            // empty name or one with a blank is not.
            std::string text = type_of(spec) == TYPE_CHAR ? word::text_of_char(spec) : word::text_of_string(spec);
            // The text is neither trimmed nor classified as a word first; it only has to write
            // back as an issue, otherwise this raises.
            if (!word::writes_back(TYPE_ISSUE, text)) fire(ERR_script_invalid_chars);
            make_at(&result, symbol::make_from_buffer(reinterpret_cast<const uint8_t*>(text.data()),
                                                      int32_t(text.size())));
            break;
        }
        default:
            // word::make raises on types it refuses; its word keeps data1 to data3 when retyped
            // below, so a datatype or logic spec gives an issue with a global index.
            word::make(&result, spec, type);
            break;
    }
    result.header = uint32_t(type);
    return copy_cell(&result, proto);
}

int compare(Cell* value1, Cell* value2, int op) {
    // Only an issue on the right is comparable; word::compare then decides.
    return type_of(value2) == TYPE_ISSUE ? word::compare(value1, value2, op) : -2;
}

void init() {
    datatype::TypeRecord r(TYPE_ISSUE, TYPE_WORD, "issue!");
    // issue! uses its make for to as well, inherits form and has no index?.
    r.set<ACT_MAKE>(make).set<ACT_TO>(make).inherit(ACT_FORM).set<ACT_MOLD>(word::mold_issue);
    r.set<ACT_COMPARE>(compare);
    datatype::register_type(r);
}

}  // namespace zel::issue
