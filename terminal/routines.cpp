// The routines of system/view/platform (routines.h): the View engine's
// contract with the native back-end, argument checks and answers included.
#include "terminal/routines.h"

#include "foundation/collector.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "interpreter/routine.h"
#include "os/image.h"
#include "scalars/handle.h"
#include "scalars/pair.h"
#include "series/block.h"
#include "series/edit.h"
#include "series/ownership.h"
#include "terminal/draw.h"
#include "terminal/event_loop.h"
#include "terminal/face_fields.h"
#include "terminal/gui_ops.h"
#include "terminal/widgets.h"

namespace zel::backend {

namespace {

using routine::MachineValue;

const Cell NONE{TYPE_NONE, 0, 0, 0};
constexpr MachineValue KEEP{.cell = nullptr};  // the result cell as the code left it

Cell* result() { return stack::arguments(); }

MachineValue answer_none() {
    *result() = NONE;
    return KEEP;
}

// The first argument stays the answer.
MachineValue no_result() { return KEEP; }

[[noreturn]] void invalid_type(const Cell* value) {
    Cell type = raise::datatype_arg(type_of(value));
    fire(ERR_script_invalid_type, &type);
}

gui::Widget* widget_of_handle(const Cell* h) {
    return type_of(h) == TYPE_HANDLE ? gui::widget_of(uint32_t(handle::get(h))) : nullptr;
}

bool is_screen(const Cell* face) {
    const Cell type = gui::fields::read(face, gui::fields::TYPE);
    return gui::fields::is(&type, gui::fields::SCREEN);
}

// ---- Routines -------------------------------------------------------------------------------

// The native half of the object's init, given the object while its body
// is still being built (system/view/platform does not hold it yet).
MachineValue native_init_r(const MachineValue* a) {
    Cell platform = *a[0].cell;
    gc::root keep(&platform);
    gui::init_backend(&platform);
    return answer_none();
}

MachineValue make_null_handle_r(const MachineValue*) {
    handle::make_at(result(), 0, handle::CLASS_NONE);
    return KEEP;
}

MachineValue size_text_r(const MachineValue* a) {
    Cell face = *a[0].cell, value = *a[1].cell;
    Cell text;
    if (type_of(&value) == TYPE_STRING) text = value;
    else if (type_of(&value) == TYPE_NONE) text = gui::fields::read(&face, gui::fields::TEXT);
    else invalid_type(&value);
    if (type_of(&text) != TYPE_STRING) return answer_none();
    gui::text_size(&text, result());
    return KEEP;
}

MachineValue on_change_facet_r(const MachineValue* a) {
    Cell face = *a[0].cell, word = *a[1].cell, value = *a[2].cell, action = *a[3].cell;
    gc::root keep(&face), keep_value(&value);
    gui::update_facet(&face, &word, &value, &action, cell::get_int(a[5].cell), cell::get_int(a[6].cell));
    return no_result();
}

MachineValue detach_image_r(const MachineValue* a) {
    ownership::unbind(a[0].cell);
    return answer_none();
}

// A block is checked whole before any face is updated: an error leaves
// every face as it was.
MachineValue update_view_r(const MachineValue* a) {
    Cell face = *a[0].cell;
    gc::root keep(&face);
    if (type_of(&face) == TYPE_OBJECT) {
        if (!is_screen(&face)) gui::update_view(&face);
        return answer_none();
    }
    if (type_of(&face) != TYPE_BLOCK) invalid_type(&face);
    const int32_t n = block::length_q(&face);
    for (int32_t i = 0; i < n; i++) {
        const Cell* item = block::head(&face) + i;
        if (type_of(item) != TYPE_OBJECT) invalid_type(item);
    }
    // An update may run Zel code that changes the block: each face is read
    // again by its place, and the walk ends where the block now ends.
    for (int32_t i = 0; i < n && i < block::length_q(&face); i++) {
        Cell item = block::head(&face)[i];
        if (type_of(&item) != TYPE_OBJECT) continue;
        gc::root keep_item(&item);
        const Cell* state = gui::fields::get(&item, gui::fields::STATE);
        if (state && type_of(state) == TYPE_BLOCK) gui::update_view(&item);
    }
    return answer_none();
}

MachineValue refresh_window_r(const MachineValue* a) {
    gui::redraw(widget_of_handle(a[0].cell));
    return no_result();
}

MachineValue redraw_r(const MachineValue* a) {
    if (gui::Widget* w = gui::widget_of_face(a[0].cell)) gui::redraw(w);
    return no_result();
}

MachineValue make_view_r(const MachineValue* a) {
    Cell face = *a[0].cell;
    gc::root keep(&face);
    gui::Widget* w = gui::make_view(&face, widget_of_handle(a[1].cell));
    if (w) handle::make_at(result(), int32_t(w->handle), handle::CLASS_WINDOW);
    else handle::make_at(result(), 0, handle::CLASS_NONE);
    return KEEP;
}

MachineValue draw_image_r(const MachineValue* a) {
    Cell image = *a[0].cell, commands = *a[1].cell;
    if (image::width_of(&image) == 0 || image::height_of(&image) == 0) return no_result();
    gc::root keep(&image), keep_commands(&commands);
    draw::draw_image(&image, &commands);
    // A face showing the image hears of it as a poke of the whole image.
    series::Edit::changed(&image, ownership::POKE, &image, -1, -1);
    return no_result();
}

MachineValue draw_face_r(const MachineValue* a) {
    Cell face = *a[0].cell;
    const Cell flags = gui::fields::read(&face, gui::fields::FLAGS);
    gui::face_flags(&flags);  // a flag word the back-end does not know raises its error here
    // Drawing reaches the screen through the face's draw facet when its
    // widget is drawn; there is nothing to do at once.
    return no_result();
}

MachineValue do_event_loop_r(const MachineValue* a) {
    // The loop runs any Zel code: the result cell is found after it.
    const bool answer = gui::loop::do_events(logic::get(a[0].cell));
    logic::set(result(), answer);
    return KEEP;
}

MachineValue exit_event_loop_r(const MachineValue*) {
    gui::loop::post_quit();
    return answer_none();
}

MachineValue request_font_r(const MachineValue*) { return no_result(); }

MachineValue text_box_metrics_r(const MachineValue* a) {
    Cell box = *a[0].cell, value = *a[1].cell;
    const Cell type = gui::fields::read(&box, gui::fields::TYPE);
    if (!gui::fields::is(&type, gui::fields::RICH_TEXT)) fire(ERR_script_face_type, &type);
    gc::root keep(&box), keep_value(&value);
    gui::text_box_metrics(&box, &value, cell::get_int(a[2].cell), result());
    return KEEP;
}

// Nothing to do on a terminal: no screen list, no alternative texts, no
// scrollers of the system's own, no dark mode, no GPU.
MachineValue nothing_answer_none(const MachineValue*) { return answer_none(); }
MachineValue nothing_no_result(const MachineValue*) { return no_result(); }
MachineValue support_dark_mode_r(const MachineValue*) { return MachineValue{.integer = 0}; }

}  // namespace

void set_screen_size(int32_t columns, int32_t rows) {
    Cell* screens = gui::fields::view_field(gui::fields::SCREENS);
    if (!screens || type_of(screens) != TYPE_BLOCK) return;
    Cell list = *screens;
    if (block::length_q(&list) == 0) return;
    Cell screen = *block::head(&list), size;
    pair::make_at(&size, columns, rows);
    gui::fields::put(&screen, gui::fields::SIZE, &size);
}

void register_routines() {
    static const routine::Entry ENTRIES[] = {
        {"platform-native-init", native_init_r, routine::RESULT_OWN, true},
        {"platform-make-null-handle", make_null_handle_r, routine::RESULT_OWN, true},
        {"platform-fetch-all-screens", nothing_answer_none, routine::RESULT_OWN, true},
        {"platform-get-screen-size", gui::screen_size_r, routine::RESULT_OWN, true},
        {"platform-size-text", size_text_r, routine::RESULT_OWN, true},
        {"platform-on-change-facet", on_change_facet_r, routine::RESULT_OWN, true},
        {"platform-update-text", nothing_answer_none, routine::RESULT_OWN, true},
        {"platform-update-font", gui::update_font_r, routine::RESULT_OWN, true},
        {"platform-update-para", gui::update_para_r, routine::RESULT_OWN, true},
        {"platform-destroy-view", gui::destroy_view_r, routine::RESULT_OWN, true},
        {"platform-detach-image", detach_image_r, routine::RESULT_OWN, true},
        {"platform-update-view", update_view_r, routine::RESULT_OWN, true},
        {"platform-refresh-window", refresh_window_r, routine::RESULT_OWN, true},
        {"platform-redraw", redraw_r, routine::RESULT_OWN, true},
        {"platform-show-window", gui::show_window_r, routine::RESULT_OWN, true},
        {"platform-make-view", make_view_r, routine::RESULT_OWN, true},
        {"platform-draw-image", draw_image_r, routine::RESULT_OWN, true},
        {"platform-draw-face", draw_face_r, routine::RESULT_OWN, true},
        {"platform-do-event-loop", do_event_loop_r, routine::RESULT_OWN, true},
        {"platform-exit-event-loop", exit_event_loop_r, routine::RESULT_OWN, true},
        {"platform-request-font", request_font_r, routine::RESULT_OWN, true},
        {"platform-request-file", gui::request_file_r, routine::RESULT_OWN, true},
        {"platform-request-dir", gui::request_dir_r, routine::RESULT_OWN, true},
        {"platform-text-box-metrics", text_box_metrics_r, routine::RESULT_OWN, true},
        {"platform-update-scroller", nothing_answer_none, routine::RESULT_OWN, true},
        {"platform-set-dark-mode", nothing_no_result, routine::RESULT_OWN, true},
        {"platform-support-dark-mode?", support_dark_mode_r, routine::RESULT_LOGIC, true},
        {"platform-toggle-GPU", nothing_answer_none, routine::RESULT_OWN, true},
    };
    for (const routine::Entry& e : ENTRIES) routine::register_code(e.key, e.code, e.result, e.cells);
    gui::loop::g_screen_size = set_screen_size;
}

}  // namespace zel::backend
