// The actions a change notification names (series/ownership.h), before and
// after forms in pairs, and their words' spellings. Both the owners' notices
// and the predefined words (words/words.h) read them, so they sit below both.
#pragma once

namespace zel::ownership {

enum Action : int {
    CHANGE, CHANGED, CLEAR, CLEARED, APPEND, APPENDED, INSERT, INSERTED, POKE, POKED,
    PUT, PUT_ED, REMOVE, REMOVED, RANDOM, RANDOMIZED, REVERSE, REVERSED, SORT, SORTED,
    SWAP, SWAPED, TAKE, TAKEN, MOVE, MOVED, TRIM, TRIMMED,
    SET_PATH, UPPERCASE, LOWERCASE,
    ACTION_COUNT
};

inline constexpr const char* ACTION_NAMES[ACTION_COUNT] = {
    "change", "changed", "clear", "cleared", "append", "appended", "insert", "inserted",
    "poke", "poked", "put", "put-ed", "remove", "removed", "random", "randomized",
    "reverse", "reversed", "sort", "sorted", "swap", "swaped", "take", "taken",
    "move", "moved", "trim", "trimmed", "set-path", "uppercase", "lowercase",
};

// The past form told after the change (CHANGE gives CHANGED ...); the
// actions from SET_PATH on are told once and have none.
constexpr Action past(Action action) { return action < SET_PATH ? Action(action | 1) : action; }
static_assert(past(CHANGE) == CHANGED && past(TRIM) == TRIMMED && past(TRIMMED) == TRIMMED);

// The action word's name, as the notification passes it.
constexpr const char* action_name(Action action) { return ACTION_NAMES[action]; }

}  // namespace zel::ownership
