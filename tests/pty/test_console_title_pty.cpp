// The console's title on a real (pseudo-)terminal: set at start by the OSC 2
// sequence, unless the terminal is a dumb one. (Output into a pipe gets no
// title: tests/boot/test_start.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pty/pty_session.h"

namespace {

using zel::pty::Session;

const std::string TITLE = "\x1b]2;Zel Console\a";

struct TitleCase {
    std::vector<std::string> argv;
    bool titled;
};

TEST(ConsoleTitle, SetOnATerminalUnlessItIsDumb) {
    const TitleCase cases[] = {
        {{ZEL_BINARY}, true},
        {{"/usr/bin/env", "TERM=dumb", ZEL_BINARY}, false},
    };
    for (const TitleCase& c : cases) {
        Session s(c.argv, 80, 24);
        ASSERT_TRUE(s.started());
        EXPECT_TRUE(s.wait_for(">>")) << s.screen();
        const std::string& out = s.written();
        EXPECT_EQ(out.find(TITLE) != std::string::npos, c.titled) << c.argv[0] << "\n" << out;
        // The title comes before the banner, and only once.
        if (c.titled) {
            EXPECT_LT(out.find(TITLE), out.find("--== Zel"));
            EXPECT_EQ(out.find(TITLE, out.find(TITLE) + 1), std::string::npos);
        } else {
            EXPECT_EQ(out.find("\x1b]2;"), std::string::npos) << out;
        }
        s.type("q\r");
        EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    }
}

}  // namespace
