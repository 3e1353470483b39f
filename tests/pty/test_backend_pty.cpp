// The back-end object on a terminal: the screen face start-up makes has the
// terminal's size, and GUI scripts see it as system/view/screens/1/size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/pty/pty_session.h"

namespace test_backend_pty {

using zel::pty::Session;
using namespace std::chrono_literals;

TEST(BackendPty, TheScreenFaceHasTheTerminalsSize) {
    const std::filesystem::path script =
        std::filesystem::temp_directory_path() / ("zel-screen-size-" + std::to_string(getpid()) + ".zel");
    std::ofstream(script) << "Zel [] print [\"screen\" system/view/screens/1/size]\n";
    struct Case {
        int columns, rows;
        const char* shown;
    };
    for (const Case& c : {Case{100, 30, "screen 100x30"}, Case{57, 19, "screen 57x19"}}) {
        Session s({ZEL_BINARY, script.string()}, c.columns, c.rows, nullptr, 120s);
        EXPECT_TRUE(s.wait_for(c.shown)) << s.screen();
        EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    }
    std::filesystem::remove(script);
}

}  // namespace test_backend_pty
