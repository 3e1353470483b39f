// The month names the text of a date! takes from system/locale/months, for
// tests that run without the boot environment: a reader of the system
// object (foundation/system_object.h) that answers the twelve English names,
// as start-up makes them, for that field and nothing for the others.
// Including it sets them up for the tests of the including file, once the
// run-time stands (runtime_env.h, included first, starts it).
#pragma once

#include <algorithm>

#include "tests/support/runtime_env.h"  // first: its set-up runs before this file's

#include "foundation/collector.h"
#include "foundation/system_object.h"
#include "series/block.h"
#include "tests/support/file_env.h"
#include "tests/support/text.h"
#include "tests/support/values.h"

namespace zel::test {

// The block of names, marked by the collector; made again after a restart.
inline Cell g_locale_months = {TYPE_NONE, 0, 0, 0};

inline Cell* read_locale_months(std::initializer_list<int> positions) {
    const int wanted[] = {system_object::LOCALE, system_object::LOCALE_MONTHS};
    if (positions.size() != 2 || !std::equal(positions.begin(), positions.end(), wanted)) return nullptr;
    return &g_locale_months;
}

inline void install_locale_months() {
    static const char* const NAMES[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
    // Registrations end with the run-time, so each one registers again.
    collector::add_mark_callback([] { collector::mark_value(&g_locale_months); }, "the tests' month names");
    g_locale_months = block_of({});
    for (const char* name : NAMES) {
        Cell s = text(name);
        block::append_cell(&g_locale_months, &s);
    }
    system_object::g_reader = read_locale_months;
}

[[maybe_unused]] static ::testing::Environment* const g_locale_months_env =
    ZEL_FILE_ENVIRONMENT(install_locale_months);

}  // namespace zel::test
