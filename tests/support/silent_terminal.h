// A fake terminal for tests and fuzz targets that draw: a fixed size, no
// input ever, output dropped, a clock that stands still, and standard output
// shared with it or not (whether printed lines cross the GUI's rows).
#pragma once

#include <cstddef>
#include <cstdint>

#include "terminal/tty.h"

namespace zel::test {

template <int32_t Columns, int32_t Rows, bool SharesOutput>
inline constexpr tty::Device SILENT_TERMINAL = {
    [] { return true; },
    [] { return true; },
    [] {},
    [](int32_t& c, int32_t& r) {
        c = Columns;
        r = Rows;
        return true;
    },
    [](const char*, size_t) {},
    [](uint8_t*, size_t) { return size_t(0); },
    [](int) {},
    [] { return int64_t(0); },
    [] { return SharesOutput; },
};

}  // namespace zel::test
