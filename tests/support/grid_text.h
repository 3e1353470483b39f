// The screen's grid as text, for the tests of what is drawn on it: a row a
// line, "." for a cell never drawn, a wide character once (its
// continuation cells skipped).
#pragma once

#include <string>

#include "foundation/utf8.h"
#include "terminal/screen.h"

namespace zel::test {

inline std::string grid_text() {
    const screen::State& s = screen::state();
    std::string all;
    for (int y = 0; y < s.height; y++) {
        for (int x = 0; x < s.width; x++) {
            const screen::ScreenCell& c = *screen::cell_at(x, y);
            if (c.attrs & screen::ATTR_CONTINUATION) continue;
            if (c.ch == 0) {
                all += '.';
            } else {
                uint8_t bytes[4];
                all.append(reinterpret_cast<const char*>(bytes), utf8::encode(c.ch, bytes));
            }
        }
        all += '\n';
    }
    return all;
}

}  // namespace zel::test
