// Widgets: the terminal back-end's record of every face the View engine
// shows. A widget holds the face's rectangle in cells, its state flags, its
// kind's three hooks (update, draw, event) and some data of its kind; the
// face's `state` block holds the widget's handle.
//
// Handles: a widget lives in a slot of one table; its handle is the slot
// (low HANDLE_SLOT_BITS bits, from 1) and the slot's generation (the bits
// above). A slot gets a new generation each time its widget is destroyed,
// and is retired when its generations run out, so the handle of a destroyed
// widget never names another: it resolves to no widget. Handle 0 is the
// null handle. Native code holds widgets by handle across any call into
// Zel (builders, senders, `awake`), which may destroy them.
//
// Faces are read by field name, never by position. A face whose `state` is
// not a block starting with a live handle has no widget; the operations
// that need one do nothing for it.
//
// Back-end state shared with the event loop: the open windows (the active
// one is the screen's), the current window, the focused, hovered and
// captured widgets, the pressed list, the loop level and the colour mode of
// image cells. Destroying a widget removes it from all of them, and the
// event loop's timers drop it (LoopHooks::remove_timer).
//
// The events the widgets send (`change`, `select`, `click`, `focus` and
// `unfocus`) go through the event loop's senders (LoopHooks), which call
// the widget's event hook and `system/view/awake`.
//
// Relies on: the screen (grid, primitives, measurements, window records),
// event! (the record a hook receives), faces read through contexts and
// symbols, the image back-end (image cells), the run-time's call helper
// (builders, requesters), the collector (one mark callback for the faces
// and ui strings of live widgets).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/cell.h"
#include "terminal/event.h"
#include "terminal/screen.h"

namespace zel::gui {

// ---- The record ------------------------------------------------------------------------

// Flag bits of a widget.
constexpr uint32_t W_INTEGER_SIZE = 0x00010000;  // the face's size was a pair
constexpr uint32_t W_HIDDEN = 0x00020000;        // not drawn, not hit
constexpr uint32_t W_DISABLED = 0x00040000;      // receives no events
constexpr uint32_t W_ALL_OVER = 0x00100000;      // `over` on every move
constexpr uint32_t W_CARET = 0x00200000;         // shows the terminal's cursor while focused
constexpr uint32_t W_FOCUSABLE = 0x00400000;     // a click focuses it
constexpr uint32_t W_AWAY = 0x01000000;          // the pointer left it while a button was held
constexpr uint32_t W_FOCUSED = 0x02000000;
constexpr uint32_t W_PASSWORD = 0x10000000;      // text cells drawn as "*"
constexpr uint32_t W_FULLSCREEN = 0x40000000;
constexpr uint32_t W_CARET_HOST = 0x80000000;    // a base showing another widget's caret

// Draw flags of the generic draw, beside the text attributes.
constexpr uint32_t DRAW_EMBEDDED = screen::TEXT_EMBEDDED_SGR;   // 0x1000
constexpr uint32_t DRAW_PASSWORD = screen::ATTR_PASSWORD;       // 0x0800
constexpr uint32_t DRAW_REVERSE = screen::ATTR_REVERSE;         // 0x0008
constexpr uint32_t DRAW_DIM = screen::ATTR_DIM;                 // 0x0004
constexpr uint32_t DRAW_NO_FACE_TEXT = screen::TEXT_NO_FACE_TEXT;  // 0x2000

enum class Kind : uint8_t {
    window, field, button, base, progress, group_box, check, radio, text_list, rich_text,
    other,  // any other type: a base without its caret option
};

// A field's caret: characters before it, cells before it, cells of the
// whole text.
struct Caret {
    int32_t index = 0, column = 0, width = 0;
};

struct Widget;
struct KindHooks {
    // Rebuilds the ui text after a change (may call Zel).
    void (*update)(Widget* w);
    // Draws at an absolute cell position, within `outer` (the parent's
    // visible area, or the grid).
    void (*draw)(Widget* w, int64_t x, int64_t y, const screen::Rect& outer);
    // The widget's own reaction to an event (may call Zel).
    void (*event)(Widget* w, uint32_t type, const event::GuiEvent& record, uint32_t flags);
};

struct Widget {
    Kind kind = Kind::other;
    uint32_t flags = 0;
    float left = 0, top = 0, right = 0, bottom = 0;  // relative to the parent
    uint32_t handle = 0;  // its own
    uint32_t parent = 0;  // the parent's handle, as given when made
    // The widgets made under this one, newest first, linked by handle: what
    // a face's pane no longer names (a change not yet shown) is still found
    // from its parent's widget.
    uint32_t first_child = 0, next_sibling = 0, previous_sibling = 0;
    std::vector<screen::ScreenCell> image_cells;  // image_width a row
    int64_t image_width = 0;
    Cell face{};  // the face object
    Cell ui{};    // none, or the string the builders set
    // Data by kind.
    screen::Window* window = nullptr;  // window: its record (owned)
    Caret caret;                       // field
    int32_t scroll_top = 0;            // text-list: the first visible item (from 0)
    std::vector<screen::ScreenCell> runs;  // rich-text: its style runs
    uint32_t caret_host = 0;  // the base showing this widget's caret
    uint32_t caret_of = 0;    // caret host: the widget whose caret it shows
    const KindHooks* hooks = nullptr;
    uint32_t visit = 0;  // the last tree walk that reached it
    // Where its face was last seen in the `parent` block of its font (0)
    // and of its para (1): a hint, checked before it is used.
    int32_t user_place[2] = {-1, -1};

    float width() const { return right - left; }
    float height() const { return bottom - top; }
};

constexpr int HANDLE_SLOT_BITS = 20;
constexpr uint32_t HANDLE_SLOT_MASK = (1u << HANDLE_SLOT_BITS) - 1;
constexpr uint32_t HANDLE_GENERATIONS = 1u << (32 - HANDLE_SLOT_BITS);

// The live widget of a handle, or null.
Widget* widget_of(uint32_t handle);
// The live widget whose handle the face's `state` starts with, or null.
Widget* widget_of_face(const Cell* face);
extern std::vector<Widget*> g_slots;  // by slot; null where none lives
int32_t live_widgets();
// Whether the record is a live widget's (for an address held across a call
// into Zel, such as an event's record).
bool live(const Widget* w);

// ---- Shared state ----------------------------------------------------------------------

struct Backend {
    std::vector<screen::Window*> windows;  // open windows, oldest first
    Widget* current_window = nullptr;     // the window made last
    Widget* focused = nullptr;            // the widget holding the focus
    Widget* hovered = nullptr;            // the deepest widget under the pointer
    Widget* captured = nullptr;           // the hovered widget at the last press
    std::vector<Widget*> pressed;         // the widgets that got the last `down`
    int32_t loop_level = 0;               // event loops running
    int32_t colour_mode = 2;              // image cells: 4 true colour, else 256 colours
};
Backend& backend();

// What the event loop supplies (terminal/event_loop.h, installed by init;
// NO_LOOP after reset): nothing is sent and no timer runs without it.
struct LoopHooks {
    // The widget's event hook, then `awake`; true when `awake` answered done.
    bool (*send)(uint32_t type, Widget* w, uint32_t flags);
    // Only `awake`, with the value as the record's code (`picked`).
    bool (*send_value)(uint32_t type, Widget* w, int32_t value);
    // A timer from the face's `rate` (its errors raised); removing one.
    void (*set_timer)(Widget* w);
    void (*remove_timer)(Widget* w);
};
extern LoopHooks g_loop;
extern const LoopHooks NO_LOOP;

// ---- Operations ------------------------------------------------------------------------

// The face flags of a `flags` facet (a word or a block of words): all-over
// 0x1, focusable 0x2 ... no-border 0x80000000. Another word raises
// invalid-arg with the facet; another value gives 0.
constexpr uint32_t FACE_ALL_OVER = 0x1, FACE_FOCUSABLE = 0x2, FACE_PASSWORD = 0x80000,
                   FACE_FULLSCREEN = 0x200000;
uint32_t face_flags(const Cell* facet);

// A widget for the face under the parent (null: none, as for a window).
Widget* make_view(const Cell* face, Widget* parent);
// Applies the changes the face's state marks, in order, then its update
// hook; the marks are cleared.
void update_view(const Cell* face);
// A change in place of a series facet: a list's scrolling follows removals
// of its data, then the face is updated.
void update_facet(const Cell* face, const Cell* word, const Cell* value, const Cell* action, int32_t index,
                  int32_t part);
// The widget tree of the face, children first. A window destroyed with
// `empty?` true (its blocking loop runs for it) ends that loop.
void destroy_view(const Cell* face, bool empty);
void show_window(Widget* window);
void redraw(Widget* w);  // a redraw when it is in the active window

// The focus moves to the widget: the old one gets `unfocus`, the new one
// `focus`.
void focus(Widget* w);
// The window record a widget is in, or null.
screen::Window* window_of(Widget* w);
// The face's rectangle again, and its window's extent.
void place(Widget* w);
// The image cells from the face's `image`.
void make_image_cells(Widget* w);
// Runs the update hook with system/view/auto-sync? off.
void run_update(Widget* w);
// A text list's scroll top; 0 for the other kinds and for no widget.
int32_t widget_data(const Widget* w);
// The display text the builders made: a string, or none for anything else.
void set_widget_ui(Widget* w, const Cell* ui);

// The generic draw of a widget at x, y with the draw flags, `rows` tall
// when not negative (else its own height).
void generic_draw(Widget* w, int64_t x, int64_t y, const screen::Rect& outer, uint32_t flags,
                  int64_t rows = -1);
// The widget's rectangle at x, y cut to `outer` and the grid.
screen::Rect clip_of(const Widget* w, int64_t x, int64_t y, const screen::Rect& outer, int64_t rows = -1);
// The face's colours and paragraph flags with the draw flags.
screen::TextStyle style_of(const Widget* w, uint32_t flags);
// The child of the widget's pane under the point (relative to the
// widget): the last child first, hidden children skipped; a child is hit
// when left <= x < right and top <= y < bottom. Null when none is.
Widget* hit_child(const Widget* w, float x, float y);
// Draws a window's widget tree (the screen's draw hook).
void draw_window(screen::Window& window);
// Draws a widget and its children at x, y.
void draw_tree(Widget* w, int64_t x, int64_t y, const screen::Rect& outer);

// Start-up: the keywords, the hooks of event! and the screen, the routines,
// the collector's callback.
void init();
// Forgets every widget and window (tests, and the end of a run).
void reset();

// ---- Kinds (widget_kinds.cpp) --------------------------------------------------------------

// The hooks and setup of a kind.
const KindHooks* hooks_of(Kind kind);
void setup(Widget* w);
// A field's caret from its text: `at_end` puts it after the characters that
// fit, otherwise it is kept within the text.
void set_caret(Widget* w, bool at_end);

// ---- Routines (gui_ops.cpp) -----------------------------------------------------------------

void register_routines();

// A routine's flag argument: a logic value, or any value but none.
bool logic_arg(const Cell* c);

}  // namespace zel::gui
