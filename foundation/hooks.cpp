// The hooks' stand-ins and the start-up check: one list names every hook
// with what it is called in a report, and gives each its stand-in.
#include "foundation/hooks.h"

#include <cstddef>
#include <type_traits>

#include "foundation/collector.h"
#include "foundation/platform.h"

namespace zel::hooks {

namespace {

// Every hook: the expression that holds it and its name in the report.
// Those with a default (null here) are listed by ZEL_DEFAULTED_HOOKS.
#define ZEL_HOOKS(X)                                                      \
    X(system_object::g_reader, "the system object's reader")              \
    X(services::g_loader.load_block, "the text loader")                   \
    X(services::g_loader.load_value, "the text loader")                   \
    X(sorting::g_comparator.run, "the /compare function runner")          \
    X(path::g_store_back.store, "the path store-back")                    \
    X(ownership::g_notifier.tell, "the owner's change notification")      \
    X(url::g_ports.read, "port reading")                                  \
    X(url::g_ports.write, "port writing")                                 \
    X(url::g_ports.open, "port opening")                                  \
    X(file::g_file_io.read, "file reading")                               \
    X(file::g_file_io.write, "file writing")                              \
    X(file::g_file_io.remove, "file deleting")                            \
    X(file::g_file_io.rename, "file renaming")                            \
    X(file::g_file_io.query, "file dates")                                \
    X(file::g_file_io.request, "HTTP requests")                           \
    X(binary::g_image_bytes, "the bytes of an image")                     \
    X(context::g_on_change, "the object change notification")             \
    X(frames::g_function_test, "the function test of the call list")      \
    X(collector::g_table_mark, "the hash tables' marker")                 \
    X(collector::g_image_mark, "the images' marker")
#define ZEL_DEFAULTED_HOOKS(X)                                            \
    X(raise::g_hooks.fire, "the error maker")                             \
    X(raise::g_hooks.expect_arg_words, "the error maker")                 \
    X(word::g_name_check, "the lexer's name check")

// A hook's name as a template argument, so that each hook has a stand-in
// of its own even where two share a function type.
template <size_t N>
struct Name {
    char text[N];
    constexpr Name(const char (&s)[N]) {
        for (size_t i = 0; i < N; i++) text[i] = s[i];
    }
};

// The stand-in of the hook of that name and function type: reports the name
// and ends the process.
template <Name N, typename Fn>
struct Missing;
template <Name N, typename R, typename... A>
struct Missing<N, R (*)(A...)> {
    [[noreturn]] static R call(A...) { platform::missing_hook(N.text); }
};

// The stand-ins are in place before anything runs: the tables are set up by
// this file's static initialisation, the hooks' definitions coming first.
bool put_stand_ins();

}  // namespace

}  // namespace zel::hooks

// ---- The hooks' definitions ------------------------------------------------------------------

namespace zel::raise {
Hooks g_hooks{};
}
namespace zel::system_object {
Reader g_reader = nullptr;
}
namespace zel::services {
Loader g_loader{};
}
namespace zel::sorting {
ComparatorRunner g_comparator{};
}
namespace zel::path {
StoreBack g_store_back{};
}
namespace zel::ownership {
Notifier g_notifier{};
}
namespace zel::url {
Ports g_ports{};
}
namespace zel::file {
FileIo g_file_io{};
}
namespace zel::binary {
Cell* (*g_image_bytes)(const Cell* image, Cell* result) = nullptr;
}
namespace zel::word {
NameCheck g_name_check = nullptr;
}
namespace zel::context {
ChangeHook g_on_change = nullptr;
}
namespace zel::frames {
FunctionTest g_function_test = nullptr;
}
namespace zel::collector {
void (*g_table_mark)(Node table) = nullptr;
void (*g_image_mark)(Node image) = nullptr;
}

namespace zel::hooks {

namespace {

bool put_stand_ins() {
#define ZEL_PUT(hook, name) hook = &Missing<name, std::remove_reference_t<decltype(hook)>>::call;
    ZEL_HOOKS(ZEL_PUT)
#undef ZEL_PUT
    return true;
}

const bool g_stand_ins_put = put_stand_ins();

}  // namespace

void check() {
#define ZEL_CHECK(hook, name) \
    if ((hook) == &Missing<name, std::remove_reference_t<decltype(hook)>>::call) platform::missing_hook(name);
    ZEL_HOOKS(ZEL_CHECK)
#undef ZEL_CHECK
#define ZEL_CHECK_DEFAULTED(hook, name) \
    if (!(hook)) platform::missing_hook(name);
    ZEL_DEFAULTED_HOOKS(ZEL_CHECK_DEFAULTED)
#undef ZEL_CHECK_DEFAULTED
}

}  // namespace zel::hooks
