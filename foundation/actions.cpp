// Action names in id order, from the ids' own table.
#include "foundation/actions.h"

namespace zel {

// clang-format off
const char* const ACTION_NAMES[ACTION_COUNT + 1] = {
    nullptr,
#define ZEL_ACTION_NAME(id, word, number) word,
    ZEL_ACTIONS(ZEL_ACTION_NAME)
#undef ZEL_ACTION_NAME
};
// clang-format on

}  // namespace zel
