// The back-end's keywords and the fields of objects read by name.
#include "terminal/face_fields.h"

#include "interpreter/object.h"
#include "interpreter/system_object.h"
#include "series/block.h"
#include "words/context.h"
#include "words/symbol.h"
#include "words/word.h"

namespace zel::gui::fields {

namespace {

// Built from the same X-macro list as the Word enum, so entry i is the spelling of Word i, and a
// word added to ZEL_FACE_WORDS lands in both at once.
constexpr const char* NAMES[WORD_COUNT] = {
#define ZEL_FACE_WORD_NAME(name, text) text,
    ZEL_FACE_WORDS(ZEL_FACE_WORD_NAME)
#undef ZEL_FACE_WORD_NAME
};

// Filled only by init: the symbol as spelled here, passed to field lookups and to `symbol`.
uint32_t g_symbols[WORD_COUNT];
// The resolved form of each symbol, which `is` compares against, so that a word matches the
// keyword in any case.
uint32_t g_canonical[WORD_COUNT];

}  // namespace

void init() {
    for (int i = 0; i < WORD_COUNT; i++) {
        g_symbols[i] = symbol::make(NAMES[i]);
        g_canonical[i] = symbol::resolve(g_symbols[i]);
    }
}

uint32_t symbol(Word w) { return g_symbols[w]; }

bool is(const Cell* value, Word w) {
    // Only word types qualify; the word's symbol sits in data2 and is resolved before the
    // comparison.
    return word::any_word_type_q(type_of(value)) && symbol::resolve(value->data2) == g_canonical[w];
}

Cell* get(const Cell* object, Word w) {
    if (type_of(object) != TYPE_OBJECT) return nullptr;
    int32_t i = context::find_word(object::context_of(object), g_symbols[w], true);
    return i < 0 ? nullptr : object::get_values(object) + i;
}

Cell read(const Cell* object, Word w) {
    const Cell* c = get(object, w);
    return c ? *c : Cell{TYPE_NONE, 0, 0, 0};
}

void put(const Cell* object, Word w, const Cell* value) {
    // Copying first keeps the value intact when the target field is the source itself.
    Cell v = *value;  // the value may lie in the object itself
    if (Cell* c = get(object, w)) *c = v;
}

const Cell* select(const Cell* block, Word w) {
    if (type_of(block) != TYPE_BLOCK) return nullptr;
    Cell b = *block;
    int n = block::length_q(&b);
    const Cell* cells = n > 0 ? block::head(&b) : nullptr;
    // The bound i + 1 < n means a keyword in the last cell has no value and is skipped; for [align
    // left], i = 0 matches `align` and the answer is the cell holding `left`.
    for (int i = 0; i + 1 < n; i++)
        if (is(cells + i, w)) return cells + i + 1;
    return nullptr;
}

Cell global(Word w) {
    const Cell* c = context::get_by_symbol(g_symbols[w], context::g_global);
    // An unset global is answered like a missing one, as none.
    if (!c || type_of(c) == TYPE_UNSET) return Cell{TYPE_NONE, 0, 0, 0};
    return *c;
}

Cell* view_field(Word w) {
    Cell* view = system_object::field({system_object::VIEW});
    return view ? get(view, w) : nullptr;
}

}  // namespace zel::gui::fields
