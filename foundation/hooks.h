// Every hook by which a lower layer reaches up: what a module needs from a
// layer above it, which the module above hands over from its init instead of
// being included (the layers test forbids the include).
//
// One policy for all of them:
// - Until its module sets it, a hook is a stand-in that reports the missing
//   registration and ends the process with status 98
//   (platform::missing_hook): a fault in the order of start-up, never
//   something a script can cause. Two hooks are used by start-up itself
//   before their module stands, and have a default instead, said below: the
//   name check and the error maker.
// - At the end of start-up, runtime::init calls hooks::check, which ends the
//   process the same way when any hook is still unset.
// A new hook goes into this header and into the list in hooks.cpp (which
// gives its stand-in and its check), and onto the architecture page.
//
// Relies on: the platform layer (the report on standard error).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "foundation/cell.h"

namespace zel {
enum ErrorId : uint32_t;  // raise.h
}

// ---- foundation --------------------------------------------------------------------------

namespace zel::raise {
// The error module's: the maker of a thrown error! (it must throw), and the
// words naming the running call and its argument number `position` for
// expect-arg. Default while unset: errors are thrown bare, without an error!
// value and without the words (raise.h).
struct Hooks {
    void (*fire)(ErrorId id, const Cell* arg1, const Cell* arg2, const Cell* arg3);
    void (*expect_arg_words)(int position, Cell* function, Cell* argument);
};
extern Hooks g_hooks;
}  // namespace zel::raise

namespace zel::system_object {
// The reader of the system object by the positions of its fields
// (foundation/system_object.h); set by the interpreter's system_object
// module.
using Reader = Cell* (*)(std::initializer_list<int> positions);
extern Reader g_reader;
}  // namespace zel::system_object

// ---- series/ -----------------------------------------------------------------------------

namespace zel::services {
// The lexer's: loading a string's text from its head (the conversions to
// block!, percent!, tuple!, pair!, time! and the points read text as source).
struct Loader {
    // The values the text loads, as a new block! in `result`; syntax errors
    // are raised.
    void (*load_block)(Cell* result, const Cell* text);
    // The one value the text holds into `result` (unset! when it holds
    // none, none! when more follows the first); answers `result`.
    Cell* (*load_value)(const Cell* text, Cell* result);
};
extern Loader g_loader;
}  // namespace zel::services

namespace zel::sorting {
// The evaluator's: running a sort's /compare function: `run` calls it with
// the two values under the <compare-callback> frame word and answers its
// result. A break, return or exit leaving the function travels on as an
// exception: a sort cannot hand an exit back.
struct ComparatorRunner {
    Cell (*run)(const Cell* function, const Cell* first, const Cell* second);
};
extern ComparatorRunner g_comparator;
}  // namespace zel::sorting

namespace zel::path {
// The evaluator's: a scalar (pair!, tuple! ...) a path reaches is a copy;
// when a set-path changes one of its components, its eval-path handler hands
// the changed value to `store`, which puts it back where the path found it
// (the path walk knows where: see interpreter::store_back, whose arguments
// these are).
struct StoreBack {
    void (*store)(const Cell* changed, const Cell* path, Cell* owner, Cell* owner_element, int index);
};
extern StoreBack g_store_back;
}  // namespace zel::path

namespace zel::ownership {
// object!'s: calling the owner's on-deep-change* (when it has one) with the
// owner, the field word, the series, the action word, the new value (null:
// none), the index and the part.
struct Notifier {
    void (*tell)(const Cell* owner, const Cell* word, const Cell* target, const Cell* action,
                 const Cell* value, int index, int part);
};
extern Notifier g_notifier;
}  // namespace zel::ownership

namespace zel::url {
// port!'s, which makes the port a layer above; each entry leaves its answer
// in the url cell:
//   read    open (with /seek), copy (with /part), close;
//   write   open/write (with /seek), insert, copy, close;
//   open    open with the refinements given (access: /allow's argument).
struct Ports {
    void (*read)(Cell* url, Cell* part, Cell* seek);
    void (*write)(Cell* url, Cell* data, Cell* part, Cell* seek);
    void (*open)(Cell* url, bool new_, bool read, bool write, bool seek, Cell* access);
};
extern Ports g_ports;
}  // namespace zel::url

namespace zel::file {
// The OS services' (os/simple_io.h and os/http.h):
//   read      a file! (part and seek integer! cells or null) into `result`,
//             as a binary!, a block of lines or a string!;
//   write     data to a file! (part and seek number! cells or null);
//   remove    a file, or an empty directory named in directory form;
//   rename    without ever replacing an existing target;
//   query     the last-write date (UTC, no zone) into `result`, or none;
//   request   an HTTP request: the method's symbol, the url!, the header
//             block and the data (null when absent), the response into
//             `result` and 0; on a failure the error id to raise with the
//             URL, the reason left in `result` as a string!.
struct FileIo {
    Cell* (*read)(Cell* file, Cell* part, Cell* seek, bool binary, bool lines, Cell* result);
    void (*write)(Cell* file, Cell* data, Cell* part, Cell* seek, bool binary, bool append, bool lines);
    bool (*remove)(Cell* file);
    bool (*rename)(Cell* from, Cell* to);
    Cell* (*query)(Cell* file, Cell* result);
    uint32_t (*request)(uint32_t method, Cell* url, Cell* headers, Cell* data, bool binary, bool lines, bool info,
                        Cell* result);
};
extern FileIo g_file_io;
}  // namespace zel::file

namespace zel::binary {
// image!'s: the bytes of an image for `to binary!` (its pixel words as
// stored).
extern Cell* (*g_image_bytes)(const Cell* image, Cell* result);
}  // namespace zel::binary

// ---- words/ ------------------------------------------------------------------------------

namespace zel::word {
// The lexer's: given UTF-8 text, the datatype of the single value it would
// load, or 0 when it is not exactly one value. Default while unset:
// word::plain_name_type, which start-up's own words are made with before the
// lexer stands.
using NameCheck = int (*)(const uint8_t* text, int32_t length);
extern NameCheck g_name_check;
}  // namespace zel::word

namespace zel::context {
// object!'s: change notification, called with the owner, the word, a copy of
// the old value and the new value when an object with a change-handler record
// has a field set.
using ChangeHook = void (*)(Cell* owner, const Cell* word, Cell* old_value, const Cell* new_value);
extern ChangeHook g_on_change;
}  // namespace zel::context

namespace zel::frames {
// The words layer's: whether the word {context, symbol} holds a function! in
// that context. The call list asks it at depth 1 (frames::list_calls); the
// words layer sets it when it makes the global context.
using FunctionTest = bool (*)(uint32_t context, uint32_t symbol);
extern FunctionTest g_function_test;
}  // namespace zel::frames

// ---- The collector -----------------------------------------------------------------------

namespace zel::collector {
// The series module's: marks a hash table's record, arrays and keys, called
// for each table the marking reaches (after its node is marked). Set by the
// series init, before any table is made; kept across shutdown.
extern void (*g_table_mark)(uint32_t table_node);
// image!'s: marks an image's external resource, called for each image! node
// reached (after the node is marked).
extern void (*g_image_mark)(uint32_t image_node);
}  // namespace zel::collector

namespace zel::hooks {

// Ends the process with status 98, naming the first hook still unset.
void check();

}  // namespace zel::hooks
