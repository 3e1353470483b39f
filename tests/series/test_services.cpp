// The hooks by which the lower layers reach up (foundation/hooks.h): each
// one used before its module registered it ends the process with status 98
// and a report naming it, instead of calling through a null pointer, and so
// does the start-up check while any is unset. No run-time is started here,
// so nothing is registered.
#include <gtest/gtest.h>

#include "foundation/hooks.h"
#include "series/file.h"
#include "series/ownership.h"
#include "series/path.h"
#include "series/sorting.h"

namespace zel::test {
namespace {

struct Unregistered {
    const char* service;
    void (*use)();
};

const Unregistered UNREGISTERED[] = {
    {"the text loader", [] { Cell c{}; services::g_loader.load_value(&c, &c); }},
    {"the text loader", [] { Cell c{}; services::g_loader.load_block(&c, &c); }},
    {"the /compare function runner", [] { Cell c{}; sorting::g_comparator.run(&c, &c, &c); }},
    {"the path store-back", [] { Cell c{}; path::g_store_back.store(&c, &c, &c, &c, 2); }},
    {"the owner's change notification", [] { Cell c{}; ownership::g_notifier.tell(&c, &c, &c, &c, &c, 0, 1); }},
    {"file reading", [] { Cell c{}; file::g_file_io.read(&c, nullptr, nullptr, false, false, &c); }},
    {"file writing", [] { Cell c{}; file::g_file_io.write(&c, &c, nullptr, nullptr, false, false, false); }},
    {"file deleting", [] { Cell c{}; file::g_file_io.remove(&c); }},
    {"file renaming", [] { Cell c{}; file::g_file_io.rename(&c, &c); }},
    {"file dates", [] { Cell c{}; file::g_file_io.query(&c, &c); }},
    {"HTTP requests", [] { Cell c{}; file::g_file_io.request(0, &c, &c, &c, false, false, false, &c); }},
    {"port reading", [] { Cell c{}; url::g_ports.read(&c, nullptr, nullptr); }},
    {"port writing", [] { Cell c{}; url::g_ports.write(&c, &c, nullptr, nullptr); }},
    {"port opening", [] { Cell c{}; url::g_ports.open(&c, false, true, false, false, nullptr); }},
    // Two hooks of one function type, each with a stand-in of its own.
    {"the bytes of an image", [] { Cell c{}; binary::g_image_bytes(&c, &c); }},
    {"the system object's reader", [] { system_object::g_reader({0}); }},
    {"the object change notification", [] { Cell c{}; context::g_on_change(&c, &c, &c, &c); }},
    {"the function test of the call list", [] { frames::g_function_test(0, 0); }},
    // The start-up check names the first hook still unset.
    {"the system object's reader", [] { hooks::check(); }},
};

TEST(HooksDeathTest, AnUnregisteredHookIsAFatalReportNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Unregistered& u : UNREGISTERED) {
        SCOPED_TRACE(u.service);
        EXPECT_EXIT(u.use(), ::testing::ExitedWithCode(98),
                    std::string("Start-up Error: ") + u.service + " used before its module registered it");
    }
}

}  // namespace
}  // namespace zel::test
