// The run-time init, in the order the modules rely on one another, and its
// release.
#include "boot/runtime.h"

#include "boot/environment.h"
#include "boot/predicates.h"
#include "boot/routines.h"
#include "console/launch.h"
#include "console/terminal.h"
#include "foundation/collector.h"
#include "foundation/datatype.h"
#include "foundation/ext_res.h"
#include "foundation/frames.h"
#include "foundation/hooks.h"
#include "foundation/memory.h"
#include "foundation/platform.h"
#include "foundation/random.h"
#include "foundation/root.h"
#include "foundation/simple_types.h"
#include "foundation/slot_store.h"
#include "foundation/stack.h"
#include "interpreter/dispatch.h"
#include "interpreter/error.h"
#include "interpreter/eval.h"
#include "interpreter/exits.h"
#include "interpreter/function.h"
#include "interpreter/native.h"
#include "interpreter/natives.h"
#include "interpreter/object.h"
#include "interpreter/parse.h"
#include "interpreter/port.h"
#include "interpreter/routine.h"
#include "interpreter/system_object.h"
#include "interpreter/trace.h"
#include "lexer/lexer.h"
#include "os/checksum.h"
#include "os/child_process.h"
#include "os/clipboard.h"
#include "os/image.h"
#include "os/image_os.h"
#include "os/os_info.h"
#include "os/simple_io_routines.h"
#include "os/workers.h"
#include "scalars/char.h"
#include "scalars/datatype_value.h"
#include "scalars/date.h"
#include "scalars/float.h"
#include "scalars/handle.h"
#include "scalars/integer.h"
#include "scalars/money.h"
#include "scalars/pair.h"
#include "scalars/percent.h"
#include "scalars/point.h"
#include "scalars/simple_datatypes.h"
#include "scalars/time.h"
#include "scalars/triple.h"
#include "scalars/tuple.h"
#include "scalars/typeset.h"
#include "series/binary.h"
#include "series/bitset.h"
#include "series/block.h"
#include "series/file.h"
#include "series/hash.h"
#include "series/map.h"
#include "series/ownership.h"
#include "series/path.h"
#include "series/series.h"
#include "series/string.h"
#include "series/text_types.h"
#include "series/vector.h"
#include "terminal/routines.h"
#include "terminal/screen.h"
#include "words/context.h"
#include "words/symbol.h"
#include "words/word.h"
#include "words/words.h"

namespace zel::runtime {

namespace {
// Set only as the last step of init and cleared by shutdown: a second init returns at once, and
// shutdown before init does nothing. If a step of init raises, it stays false and the next init
// starts again from the first step.
bool g_ready = false;

// Datatype inits in registration order: a parent always before its children.
// event! is not among them: the boot environment registers it.
void (*const g_type_inits[])() = {
    datatype_value::init,
    unset::init,
    none::init,
    logic::init,
    series::init,
    block::init,
    string::init,
    binary::init,
    integer::init,
    symbol::init,
    context::init,
    word::init,
    lit_word::init,
    set_word::init,
    get_word::init,
    refinement::init,
    char_::init,
    native::init,
    action::init,
    op::init,
    path::init,
    path::init_lit_path,
    path::init_set_path,
    path::init_get_path,
    function::init,
    routine::init,
    bitset::init,
    paren::init,
    issue::init,
    url::init,
    file::init,
    text_types::init,
    object::init,
    triple::init,
    float_::init,
    typeset::init,
    error::init,
    port::init,
    vector::init,
    map::init,
    hash::init,
    pair::init,
    percent::init,
    tuple::init,
    time::init,
    handle::init,
    date::init,
    money::init,
    point2d::init,
    point3d::init,
    image::init,
};
}  // namespace

// Builds the run-time in a fixed order. The platform, FPU mode, random source, memory and external
// resources come first. Then the datatypes and dispatch are registered. Only then are the first
// node and series frames made, followed by the root and stacks, symbols, the global context and
// the system object. The words, natives, parser and every registration of routines follow, and the
// trace, interpreter, slot store and collector come last.
void init() {
    if (g_ready) return;
    root::g_word_collect = true;
    platform::init_output_hooks();
    platform::init_os();
    float_::set_fpu_mode();
    random::init();
    memory::init();
    ext_res::init();
    datatype::reset();
    // A new datatype goes into g_type_inits, after its parent, rather than into this list of
    // calls.
    for (auto type_init : g_type_inits) type_init();
    dispatch::init();
    // The first node frame and series frame must exist before root::make, the first step here that
    // builds series.
    memory::new_node_frame(memory::NODE_FRAME_SLOTS);
    memory::new_series_frame();
    // The stacks start as soon as their series exist: the inits below push.
    root::make(stack::RESERVED_CELLS, stack::reserved_frame_bytes(), symbol::TABLE_CAPACITY);
    // The stacks live in the root's argument and frame slots, so they can only start after
    // root::make.
    stack::init(root::node_at(root::SLOT_ARGUMENTS), root::node_at(root::SLOT_FRAMES));
    exits::init_exits();
    // The symbol table is placed in the root's symbol slot, sized by TABLE_CAPACITY in the
    // root::make call above.
    symbol::init_table(root::node_at(root::SLOT_SYMBOLS));
    context::init_global();
    system_object::init();
    // The datatype names get their symbols only now that the symbol table and the global context
    // exist.
    datatype::init_name_symbols(words::make_type_name_symbol);
    words::init();
    words::init_refinements();
    words::init_ooo();
    // Uses the symbols words::init has just made, so it must stay after it.
    frames::set_frame_names(words::symbol(words::Word::body), words::symbol(words::Word::anon),
                           words::symbol(words::Sym::self));
    frames::set_global_context(context::g_global);
    natives::init();
    parser::init();
    // The routine tables are filled only after the natives and the parser have been set up.
    boot::routines::register_all();
    boot::predicates::register_all();
    simple_io::register_routines();
    checksum::init();
    image_os::init();
    workers::register_system_natives();
    child_process::init();
    os_info::init();
    clipboard::init();
    terminal::register_routines();
    screen::init();
    backend::register_routines();
    console::register_routines();
    ownership::init();
    error::init_prototype();
    lexer::init();
    interpreter::init_trace();
    interpreter::init();
    slot_store::init();
    collector::init();
    // Every module above has handed its hooks down by now.
    hooks::check();
    // Set last, so that initialized() answers true only once every step has returned.
    g_ready = true;
}

bool initialized() { return g_ready; }

// Tears down in reverse of the build order: the collector first, then external resources, node and
// series frames and the heap. It then resets root::g_block, the system object, the error catalog
// and the boot environment. It clears g_ready, so a later init runs all its steps again.
void shutdown() {
    if (!g_ready) return;
    collector::shutdown();
    ext_res::release_all();
    memory::free_all_frames();
    memory::heap_free_all();
    // Memory is freed by now, so the root block is set back to none rather than left naming a
    // series of the freed heap.
    root::g_block = none::g_none;
    system_object::reset();
    error::forget_catalog();
    boot::forget_environment();
    g_ready = false;
}

}  // namespace zel::runtime
