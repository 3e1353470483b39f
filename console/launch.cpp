// The console's start: `cli-console-ctx/launch` evaluated on empty stacks
// under a barrier frame, as every evaluation of the console runs; and the
// console's own routines that are not the terminal's.
//
// Relies on: the lexer (the call's text), the evaluator, the stacks, the
// platform layer (standard error), the routine table.
#include "console/launch.h"

#include "foundation/frames.h"
#include "foundation/memory.h"
#include "foundation/platform.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "interpreter/eval.h"
#include "interpreter/exits.h"
#include "interpreter/routine.h"
#include "lexer/lexer.h"
#include "words/words.h"

namespace zel::console {

namespace {

// _write-error text: a diagnostic line on standard error.
routine::MachineValue write_error(const routine::MachineValue* a) {
    platform::print_string_diagnostic(a[0].cell);
    cell::set(stack::arguments(), TYPE_UNSET);
    return routine::MachineValue{.cell = nullptr};
}

// _interrupt-halts: from now on Ctrl-C halts the command being evaluated
// instead of ending the program (platform.h).
routine::MachineValue interrupt_halts(const routine::MachineValue*) {
    platform::halt_on_interrupt(true);
    cell::set(stack::arguments(), TYPE_UNSET);
    return routine::MachineValue{.cell = nullptr};
}

}  // namespace

void register_routines() {
    routine::register_code("_write-error", write_error, routine::RESULT_OWN, true);
    routine::register_code("_interrupt-halts", interrupt_halts, routine::RESULT_OWN, true);
}

int launch() {
    static const char text[] = "cli-console-ctx/launch";
    Cell code;
    lexer::scan(&code, reinterpret_cast<const uint8_t*>(text), int64_t(sizeof text - 1), 0);
    // The run-time's own code, as the library's is: an error the console
    // raises itself is near the console's code, not this call.
    memory::series_of(code.data2)->flags |= SERIES_LIBRARY;
    stack::push(&code);
    Cell* block = stack::arguments();
    frames::mark_try_all(&words::word(words::Word::body));
    try {
        (void)interpreter::eval_block(block, true);
    } catch (const ErrorThrow& e) {
        exits::report_uncaught(&e.value);
    }
    return 0;
}

}  // namespace zel::console
