// The words the terminal back-end's native code reads faces, fonts, paras
// and options by, interned once at start-up, and the reading and writing of
// an object's field by name.
//
// Writing a field here is what the back-end does to its own faces (a
// check box's `data`, a list's `selected`, a face's `state`): the value is
// stored without the object's on-change* handler, as the back-end keeps
// the face in step with itself rather than asking the View engine to.
//
// Relies on: symbols, contexts and objects.
#pragma once

#include <cstdint>

#include "foundation/cell.h"

namespace zel::gui::fields {

#define ZEL_FACE_WORDS(X)                                                                           \
    X(TYPE, "type") X(OFFSET, "offset") X(SIZE, "size") X(TEXT, "text") X(IMAGE, "image")             \
    X(COLOR, "color") X(DATA, "data") X(ENABLED, "enabled?") X(VISIBLE, "visible?")                   \
    X(SELECTED, "selected") X(FLAGS, "flags") X(OPTIONS, "options") X(PARENT, "parent")              \
    X(PANE, "pane") X(STATE, "state") X(RATE, "rate") X(PARA, "para") X(FONT, "font") X(DRAW, "draw") \
    X(ALIGN, "align") X(V_ALIGN, "v-align") X(WRAP, "wrap?") X(LEFT, "left") X(CENTER, "center")     \
    X(RIGHT, "right") X(TOP, "top") X(MIDDLE, "middle") X(BOTTOM, "bottom")                            \
    X(WINDOW, "window") X(FIELD, "field") X(BUTTON, "button") X(BASE, "base") X(PROGRESS, "progress") \
    X(GROUP_BOX, "group-box") X(CHECK, "check") X(RADIO, "radio") X(TEXT_LIST, "text-list")          \
    X(RICH_TEXT, "rich-text") X(AREA, "area") X(DROP_LIST, "drop-list") X(DROP_DOWN, "drop-down")    \
    X(SCREEN, "screen") X(BORDER_CORNERS, "border-corners") X(BORDER_COLOR, "border-color")          \
    X(ROUND, "round") X(HINT, "hint") X(CARET, "caret") X(REMOVE, "remove") X(TAKE, "take")           \
    X(CLEAR, "clear") X(MOVE, "move") X(AUTO_SYNC, "auto-sync?") X(PLATFORM, "platform")             \
    X(VERSION, "version") X(BUILD, "build") X(PRODUCT, "product") X(TUI_HELPERS, "TUI-helpers")       \
    X(CHECK_COLOR_SUPPORT, "check-color-support") X(MAKE_PROGRESS_UI, "make-progress-ui")             \
    X(MAKE_TEXT_LIST_UI, "make-text-list-ui") X(MAKE_CHECKBOX_UI, "make-checkbox-ui")                 \
    X(MAKE_RADIO_UI, "make-radio-ui") X(REQUEST_FILE, "request-file") X(REQUEST_DIR, "request-dir")   \
    X(FACE_Q, "face?") X(ALL_OVER, "all-over") X(FOCUSABLE, "focusable") X(TRI_STATE, "tri-state")       \
    X(SCROLLABLE, "scrollable") X(PASSWORD, "password") X(NO_SYNC, "no-sync") X(FULLSCREEN, "fullscreen") \
    X(POPUP, "popup") X(MODAL, "modal") X(RESIZE, "resize") X(NO_BUTTONS, "no-buttons")                   \
    X(NO_MAX, "no-max") X(NO_MIN, "no-min") X(NO_TITLE, "no-title") X(NO_BORDER, "no-border")   \
    X(SCREENS, "screens")

enum Word : int {
#define ZEL_FACE_WORD_ENUM(name, text) name,
    ZEL_FACE_WORDS(ZEL_FACE_WORD_ENUM)
#undef ZEL_FACE_WORD_ENUM
        WORD_COUNT
};

// Start-up: the symbols.
void init();
uint32_t symbol(Word w);
// A word (of any word type) spelling the keyword, in any case.
bool is(const Cell* value, Word w);

// The value cell of the object's field, or null when the value is no
// object or has no such field. Valid until the next allocation.
Cell* get(const Cell* object, Word w);
// A copy of the field's value; none when there is none.
Cell read(const Cell* object, Word w);
// Stores the value in the field, when there is one (no change handler).
void put(const Cell* object, Word w, const Cell* value);

// The value after the first word spelling the keyword in the block (from
// its head), or null when the block has none, or none after it.
const Cell* select(const Cell* block, Word w);

// A global word's value; none when it has none.
Cell global(Word w);
// The field of system/view, or null.
Cell* view_field(Word w);

}  // namespace zel::gui::fields
