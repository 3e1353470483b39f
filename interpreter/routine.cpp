// routine!: the routine table, making routines, running their code, the
// boot-only intrinsic, and the handlers form, mold and compare.
#include "interpreter/routine.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/collector.h"
#include "foundation/datatype.h"
#include "foundation/frames.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "interpreter/eval.h"
#include "interpreter/function.h"
#include "lexer/lexer.h"
#include "scalars/typeset.h"
#include "series/block.h"
#include "series/cell_text.h"
#include "words/context.h"
#include "words/symbol.h"
#include "words/word.h"

namespace zel::routine {

namespace {

// Each routine stores its index into this table, and no entry is ever removed or moved, so an
// index stays valid. g_count is the number of slots in use, and entries 0 to g_count-1 are filled.
Entry g_table[TABLE_SLOTS];
int g_count = 0;

// The boot intrinsic is bound under this word. It is also the table key its code is registered
// under.
constexpr const char* INTRINSIC = "_boot-routine";
// The names of the intrinsics defined, for end_boot.
std::vector<const char*> g_intrinsics;

// A block cell at index 0 over a series node. It lets exec walk a routine's spec from data2.
Cell block_of(Node node) {
    Cell b;
    cell::set(&b, TYPE_BLOCK, 0, node);
    return b;
}

// Both helpers read from the series head and ignore the block's own index, so they suit only specs
// that start at their head, which push ensures.
int32_t total_of(const Cell* block) { return int32_t(memory::series_of(block->data2)->used() / sizeof(Cell)); }
Cell item_at(const Cell* block, int32_t i) { return memory::series_of(block->data2)->cells()[i]; }

// Only word! items count, wherever they stand. For example, [a [integer!] 'b c] gives 2. This
// becomes the arity kept in the header.
int count_words(const Cell* spec) {
    int n = 0;
    for (int32_t i = 0; i < total_of(spec); i++)
        if (type_of(memory::series_of(spec->data2)->cells() + i) == TYPE_WORD) n++;
    return n;
}

// The argument cell checked by the first word of its type block (none
// given: any type) and turned into a machine value.
MachineValue machine_value(Cell* argument, const Cell* types, const Cell* word) {
    // Only the first word of the type block is checked. An empty or absent block skips the check,
    // and so does a first word that symbol::any_type_q accepts.
    if (types && block::length_q(types) > 0) {
        Cell first = *block::head(const_cast<Cell*>(types));
        if (type_of(&first) != TYPE_WORD) fire(ERR_script_invalid_type_spec, &first);
        if (!symbol::any_type_q(&first)) {
            // The type word is read through its binding. A typeset is tested for membership, a
            // datatype must match the argument's type id, and any other value rejects the
            // argument.
            const Cell* kind = context::get(&first);
            bool ok = type_of(kind) == TYPE_TYPESET    ? typeset::has(kind, type_of(argument))
                      : type_of(kind) == TYPE_DATATYPE ? int(kind->data1) == type_of(argument)
                                                       : false;
            if (!ok) {
                // The error names the called word, the argument's datatype and the spec item. The
                // item is retyped to word! because it may be a lit-word or get-word.
                Cell name = frames::get_call_word();
                Cell type = raise::datatype_arg(type_of(argument));
                Cell arg = *word;
                cell::set_type(&arg, TYPE_WORD);
                fire(ERR_script_expect_arg, &name, &type, &arg);
            }
        }
    }
    MachineValue v;
    // Types other than logic!, integer! and float! pass a pointer to the argument cell itself, not
    // a copy.
    switch (type_of(argument)) {
        case TYPE_LOGIC: v.integer = logic::get(argument) ? 1 : 0; break;
        case TYPE_INTEGER: v.integer = cell::get_int(argument); break;
        case TYPE_FLOAT: v.number = cell::get_float(argument); break;
        default: v.cell = argument; break;
    }
    return v;
}

// `_boot-routine spec key`: a routine over the table entry named by the
// key block's first word.
MachineValue make_from_key(const MachineValue* arguments) {
    // The spec and key are copied into locals before push adds a cell to the stack.
    Cell spec = *arguments[0].cell, key = *arguments[1].cell;
    int index = -1;
    // An empty key, or a first item that names no table entry, raises invalid-arg on the key.
    if (block::length_q(&key) > 0) index = find(block::head(&key));
    if (index < 0) fire(ERR_script_invalid_arg, &key);
    // push leaves the new routine on top of the stack. It is copied out, popped, and written to
    // the call's result cell. The null answer makes exec's default case skip its copy, so that
    // write stands.
    Cell made = *push(&spec, &key, index);
    stack::pop(1);
    *stack::arguments() = made;
    return MachineValue{.cell = nullptr};
}

}  // namespace

// ---- The table -----------------------------------------------------------------------------

int register_code(const char* key, Code code, int result, bool cells) {
    // A key and code pointer already registered together give back their index, so registering
    // again adds no slot. Keys are matched here by exact text, unlike find.
    for (int i = 0; i < g_count; i++)
        if (g_table[i].code == code && std::string_view(g_table[i].key) == key) return i;
    if (g_count >= TABLE_SLOTS) fire(ERR_internal_limit_hit);
    // The table keeps the key pointer as given, so that text must outlive the table.
    g_table[g_count] = Entry{key, code, result, cells};
    return g_count++;
}

const Entry* entry(int index) { return index >= 0 && index < g_count ? g_table + index : nullptr; }

// Non-word values answer -1. Keys must match in length, and only ASCII A-Z is folded to lower
// case; other bytes must be equal. For example, `Foo` finds the key "foo".
int find(const Cell* word) {
    if (!word::any_word_type_q(type_of(word))) return -1;
    // The keys are compared as text, letters folded as symbols fold them:
    // interning every key on every search made the boot routines quadratic.
    int32_t length;
    const uint8_t* name = symbol::utf8(word->data2, length);
    auto fold = [](uint8_t b) { return b >= 'A' && b <= 'Z' ? uint8_t(b | 0x20) : b; };
    for (int i = 0; i < g_count; i++) {
        std::string_view key = g_table[i].key;
        if (key.size() != size_t(length)) continue;
        int32_t k = 0;
        while (k < length && fold(uint8_t(key[k])) == fold(name[k])) k++;
        if (k == length) return i;
    }
    return -1;
}

// ---- Making and running ----------------------------------------------------------------------

Cell* push(const Cell* spec_in, const Cell* body, int index) {
    const Entry* e = entry(index);
    // An index outside the table raises invalid-arg on the spec.
    if (!e) fire(ERR_script_invalid_arg, spec_in);
    Cell spec = *spec_in;
    gc::root keep_spec(&spec);
    // A spec not at its head is cloned from its index. Then its node begins at the first item,
    // which count_words and exec need because they read from the series head. clone pushes its
    // result, so the copy is taken and the push popped.
    if (int32_t(spec.data1) != 0) {
        spec = *block::clone(&spec, false, false);
        stack::pop(1);
    }
    Node more = function::alloc_more();
    Cell* r = stack::push_new();
    cell::set(r, TYPE_NONE);
    cell::set(r, TYPE_ROUTINE, 0, spec.data2, more);
    header::ROUTINE_CELLS.set(r, e->cells);
    header::ROUTINE_ARITY.put(r, uint32_t(count_words(&spec)));
    // data1, left 0 by the set above, now becomes the node of a function context made from the
    // spec.
    r->data1 = context::make_from_spec(&spec, true, false, context::KIND_FUNCTION);
    Cell* cells = function::more_of(r);
    // Only a block body is kept; anything else, including null, is stored as none.
    if (body && type_of(body) == TYPE_BLOCK) cells[function::MORE_BODY] = *body;
    else cells[function::MORE_BODY] = none::g_none;
    cell::set(cells + function::MORE_CODE, TYPE_INTEGER, 0, uint32_t(index));
    cell::set(cells + function::MORE_EXTRA, TYPE_INTEGER, 0, uint32_t(e->result));
    // The argument cache is built last, once the context and the more cells are in place.
    interpreter::build_arg_cache(r);
    return r;
}

// The spec is walked from its head until its first refinement. Words, lit-words and get-words each
// take the next argument cell, and other items are skipped. For example, [a [integer!] "doc" b
// [float!] /c d] passes a as arguments[0] and b as arguments[1], and d is never passed.
void exec(const Cell* routine) {
    const Cell* more = function::more_of(routine);
    const Entry* e = entry(cell::get_int(more + function::MORE_CODE));
    if (!e) fire(ERR_internal_not_done);
    int result_type = cell::get_int(more + function::MORE_EXTRA);
    Cell* first = stack::arguments();
    MachineValue arguments[MAX_ARITY + 1];
    Cell spec = block_of(routine->data2);
    int k = 0;
    for (int32_t i = 0; i < total_of(&spec); i++) {
        Cell item = item_at(&spec, i);
        int t = type_of(&item);
        if (t == TYPE_REFINEMENT) break;
        if (t != TYPE_WORD && t != TYPE_LIT_WORD && t != TYPE_GET_WORD) continue;
        Cell types;
        bool typed = i + 1 < total_of(&spec) && type_of(memory::series_of(spec.data2)->cells() + i + 1) == TYPE_BLOCK;
        if (typed) types = item_at(&spec, i + 1);
        // arguments holds MAX_ARITY+1 values, and this bound keeps k inside it.
        if (k > MAX_ARITY) fire(ERR_internal_limit_hit);
        if (takes_cells(routine)) arguments[k].cell = first + k;
        else arguments[k] = machine_value(first + k, typed ? &types : nullptr, &item);
        k++;
    }
    // The answer is read by the stored result type. A nonzero answer becomes true. An integer's
    // bits are stored as given. For RESULT_OWN, or any other result type, the answer is copied
    // only for cell-taking routines that return a cell; otherwise the code must already have
    // written the result.
    MachineValue answer = e->code(arguments);
    switch (result_type) {
        case RESULT_LOGIC: logic::set(stack::arguments(), answer.integer != 0); break;
        case RESULT_INTEGER: cell::set(stack::arguments(), TYPE_INTEGER, 0, uint32_t(answer.integer)); break;
        case RESULT_FLOAT:
            cell::set(stack::arguments(), TYPE_FLOAT);
            cell::put_float(stack::arguments(), answer.number);
            break;
        default:
            if (takes_cells(routine) && answer.cell) copy_cell(answer.cell, stack::arguments());
            break;
    }
}

// ---- Boot ---------------------------------------------------------------------------------------

void define_intrinsic(const char* name, const char* spec_text, Code code, int result) {
    // Both cells are rooted because scanning and push allocate.
    Cell spec{TYPE_NONE, 0, 0, 0}, made{TYPE_NONE, 0, 0, 0};
    gc::root keep_spec(&spec), keep_made(&made);
    lexer::scan(&spec, reinterpret_cast<const uint8_t*>(spec_text), int64_t(std::strlen(spec_text)), 0);
    // Intrinsics are always registered to take argument cells, not machine values.
    int index = register_code(name, code, result, true);
    made = *push(&spec, nullptr, index);
    // The routine is copied off the stack and popped, then bound to the global word of that name.
    stack::pop(1);
    Cell word = word::load(name);
    context::set(&word, &made);
    // The name is listed once, even when defined again, so end_boot unsets each word one time.
    for (const char* defined : g_intrinsics)
        if (std::string_view(defined) == name) return;
    g_intrinsics.push_back(name);
}

void define_boot_intrinsic() { define_intrinsic(INTRINSIC, "spec [block!] key [block!]", make_from_key, RESULT_OWN); }

// Only the words are unset. The table entries stay, so routines already made over them still run.
void end_boot() {
    for (const char* name : g_intrinsics) {
        Cell word = word::load(name);
        context::set(&word, &unset::g_unset);
    }
}

// ---- Handlers ------------------------------------------------------------------------------------

int form(Cell*, Cell* buffer, int part) { return cell_text::mold_literal(buffer, "?routine?", false, part); }

// The mold reads "routine ", then the spec, then the body. A non-block body, which is none, gets a
// space before it. The body is molded by the handler of its own type.
int mold(Cell* value, Cell* buffer, bool, bool all, bool flat, int part, int indent) {
    part = cell_text::mold_literal(buffer, "routine ", false, part);
    part = function::mold_spec(value, buffer, all, flat, part, indent);
    Cell body = function::more_of(value)[function::MORE_BODY];
    if (type_of(&body) != TYPE_BLOCK) part = cell_text::mold_literal(buffer, " ", false, part);
    return datatype::handler<ACT_MOLD>(type_of(&body))(&body, buffer, false, all, flat, part, indent);
}

// Comparison goes by the more block, as for function!.
int compare(Cell* value1, Cell* value2, int op) { return function::compare_more(value1, value2, op); }

// routine! is registered with function! as its parent. reflect is inherited, and form, mold and
// compare are its own.
void init() {
    datatype::TypeRecord r(TYPE_ROUTINE, TYPE_FUNCTION, "routine!");
    r.inherit(ACT_REFLECT).set<ACT_FORM>(form).set<ACT_MOLD>(mold).set<ACT_COMPARE>(compare);
    datatype::register_type(r);
}

}  // namespace zel::routine
