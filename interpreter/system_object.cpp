// The `system` object read by position.
#include "interpreter/system_object.h"

#include "interpreter/object.h"
#include "words/context.h"
#include "words/word.h"

namespace zel::system_object {

namespace {
// The global word `system`, bound, once start-up has made the object.
Cell g_word = {TYPE_NONE, 0, 0, 0};

// Declared ahead so that init can install it as the reader.
Cell* read(std::initializer_list<int> positions);
}  // namespace

// The reader finds nothing until install, since g_word stays none until then.
void init() { g_reader = read; }

void install() { g_word = word::load("system"); }

void reset() { g_word = Cell{TYPE_NONE, 0, 0, 0}; }

// The answer is null until install, and null whenever `system` no longer holds an object of the
// system class.
const Cell* get() {
    if (type_of(&g_word) != TYPE_WORD) return nullptr;
    const Cell* value = context::get(&g_word);
    return type_of(value) == TYPE_OBJECT && int32_t(value->data2) == CLASS ? value : nullptr;
}

namespace {
// Each position indexes the fields of the current object, and every field stepped through must
// itself be an object. For example, {2, 0} reads field 0 of the object in field 2. A position out
// of range, or a non-object met on the way, gives null.
Cell* read(std::initializer_list<int> positions) {
    const Cell* at = get();
    if (!at) return nullptr;
    Cell* value = nullptr;
    for (int position : positions) {
        if (value) {
            if (type_of(value) != TYPE_OBJECT) return nullptr;
            at = value;
        }
        if (position < 0 || position >= object::count_words(at)) return nullptr;
        value = object::get_values(at) + position;
    }
    return value;
}
}  // namespace

}  // namespace zel::system_object
