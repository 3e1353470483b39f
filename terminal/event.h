// event!: how the GUI back-end hands a key, a mouse report or a timer tick
// to the View engine, and how a script makes one of its own.
//
// Cell: {header (type 54, FLAG_EVENT_BLOCK on a made event), event type
// number, record, flags word}.
//   data1  the event type, 1 to 38 (TYPE_WORDS); 0 for a made event given
//          no type
//   data2  made event: the node of its four-cell block [face window offset
//          picked], or 0 when it was given none of them. Back-end event:
//          the record's slot in the dispatcher's table (low 8 bits) and the
//          generation the slot had when the cell was made (the 24 above);
//          the record answers only while that generation is live
//   data3  the modifier and button bits (FLAG_*); a back-end key event
//          sets FLAG_SPECIAL_KEY when its code is a special key; a made
//          event keeps its key's code point in the low 21 bits
//
// A back-end event is made only by a Dispatch, which puts its record into
// the dispatcher's table for as long as it lives: a cell kept past its
// dispatch (a script storing `event` in a word) still answers `type` and
// the flag fields, and none for the fields of the record.
//
// Registration: event! (no parent) with make, form, mold, eval-path
// (read and write), compare and pick; every other action unsupported.
//
// Relies on: blocks, words and symbols, objects (the face a made event
// holds), the routine table, the widgets module (through WidgetHooks).
#pragma once

#include <cstdint>

#include "foundation/cell.h"

namespace zel::gui {
struct Widget;  // the widget record, the widgets module's own
}

namespace zel::event {

// ---- Numbers -------------------------------------------------------------------------------

// Event types by number: TYPE_WORDS[n - 1] names type n.
constexpr int TYPE_COUNT = 38;
enum Type : uint32_t {
    EVT_DOWN = 1, EVT_UP, EVT_MID_DOWN, EVT_MID_UP, EVT_ALT_DOWN, EVT_ALT_UP, EVT_AUX_DOWN,
    EVT_AUX_UP, EVT_CLICK, EVT_DBL_CLICK, EVT_WHEEL, EVT_OVER, EVT_KEY, EVT_KEY_DOWN, EVT_KEY_UP,
    EVT_IME, EVT_FOCUS, EVT_UNFOCUS, EVT_ENTER, EVT_ZOOM, EVT_PAN, EVT_ROTATE, EVT_TWO_TAP,
    EVT_PRESS_TAP, EVT_SELECT, EVT_CHANGE, EVT_MENU, EVT_CLOSE, EVT_MOVE, EVT_RESIZE, EVT_MOVING,
    EVT_RESIZING, EVT_TIME, EVT_DRAWING, EVT_SCROLL, EVT_MINIMIZE, EVT_MAXIMIZE, EVT_RESTORE,
};
extern const char* const TYPE_WORDS[TYPE_COUNT];

// Bits of the flags word.
constexpr uint32_t FLAG_CONTROL = 0x10000000;
constexpr uint32_t FLAG_SHIFT = 0x20000000;
constexpr uint32_t FLAG_ALT = 0x40000000;
constexpr uint32_t FLAG_COMMAND = 0x80000000;
constexpr uint32_t FLAG_AWAY = 0x04000000;
constexpr uint32_t FLAG_DOWN = 0x02000000;
constexpr uint32_t FLAG_MID_DOWN = 0x01000000;
constexpr uint32_t FLAG_ALT_DOWN = 0x00800000;
constexpr uint32_t FLAG_AUX_DOWN = 0x00400000;
constexpr uint32_t FLAG_SPECIAL_KEY = 0x00000001;  // back-end key events
constexpr uint32_t KEY_MASK = 0x001FFFFF;          // made events: the key's code point

// The special keys' codes, as a back-end key event carries them.
struct SpecialKey {
    int32_t code;
    const char* word;
};
constexpr int SPECIAL_KEY_COUNT = 22;
extern const SpecialKey SPECIAL_KEYS[SPECIAL_KEY_COUNT];

// ---- Back-end events -----------------------------------------------------------------------

// What the event loop fills for one event.
struct GuiEvent {
    gui::Widget* widget = nullptr;  // the widget addressed; its face is the event's face
    float x = 0, y = 0;             // pointer position in cells, relative to the widget
    int32_t code = 0;               // key code, item index (select, change), or detail
    float delta = 0;                // wheel distance
};

// One dispatch of a back-end event: its record sits in the dispatcher's
// table from construction to destruction (dispatches nest, as a handler
// may run the event loop again). More nested dispatches than the table
// holds raise internal limit-hit.
class Dispatch {
public:
    Dispatch(uint32_t type, uint32_t flags, const GuiEvent& record);
    ~Dispatch();
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

    // The event cell of this dispatch, written into `out`.
    Cell* make_at(Cell* out) const;

private:
    uint32_t type_, flags_, slot_, generation_;
};

// ---- What the widgets module provides ------------------------------------------------------

// Until the widgets module installs its own, a widget has no face, no face
// has the focus, every widget's data is 0 and a ui is stored nowhere.
struct WidgetHooks {
    void (*face_of)(const gui::Widget* widget, Cell* out);  // none when it has none
    bool (*has_focus)(const Cell* face);
    int32_t (*data_of)(const Cell* face);
    void (*set_ui)(const Cell* face, const Cell* ui);
};
extern WidgetHooks g_widgets;
extern const WidgetHooks NO_WIDGETS;

// ---- Values --------------------------------------------------------------------------------

// Field n (1 to 15) of the event, into `out`.
Cell* field_at(Cell* out, const Cell* event, int n);
// Whether a flag facet (a word, or a block of words and lit-words) names
// the flag word.
bool find_flag(const Cell* facet, const Cell* flag);

// Registers event! and the routines of the back-end's script half.
void init();

}  // namespace zel::event
