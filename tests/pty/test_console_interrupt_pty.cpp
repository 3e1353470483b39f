// Ctrl-C on a real (pseudo-)terminal. At the console's prompt a command
// being evaluated is halted, as halt does, and the session goes on; at the
// prompt itself Ctrl-C quits, saving the history; a script run on its own
// ends with the status of an interrupted program, saving nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pty/pty_session.h"

namespace test_console_interrupt_pty {

namespace {

using zel::pty::Session;
using namespace std::chrono_literals;

const std::string ENTER = "\r", CTRL_C = "\x03";
const std::string SETTINGS = "/.zel/Zel-Console/console-cfg.zel";

bool at_prompt(Session& s) {
    return s.wait_until([&] { return s.row(s.cursor_row()) == ">>" && s.cursor_column() == 3; });
}

// Types a command that runs until interrupted, then Ctrl-C once the
// terminal is back in its own mode (the command runs): "(halted)" shows on
// the row before a fresh prompt.
// With `started`, Ctrl-C only once the command has shown that text: a
// slow build (the collector stress) may still be loading the command when
// the terminal leaves its own mode.
void halt(Session& s, const std::string& command, const std::string& started = "") {
    s.type(command + ENTER);
    ASSERT_TRUE(s.wait_until([&] { return !s.reading_keys(); })) << s.screen();
    if (!started.empty()) ASSERT_TRUE(s.wait_for(started)) << s.screen();
    s.type(CTRL_C, 200ms);
    EXPECT_TRUE(s.wait_until([&] {
        int r = s.cursor_row();
        return r > 0 && s.row(r) == ">>" && s.cursor_column() == 3 && s.row(r - 1).find("(halted)") != std::string::npos;
    })) << command << "\n"
            << s.screen();
}

std::string saved_settings(const Session& s) {
    std::ifstream in(s.home() + SETTINGS, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ConsoleInterruptPty, CtrlCHaltsTheCommandAndTheSessionGoesOn) {
    Session s({ZEL_BINARY}, 80, 24);
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    s.type("1 + 1" + ENTER);
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    // A loop, a wait that would last minutes, a loop inside a function,
    // recursion, a script run by do (halted there as halt would be, then
    // the command).
    halt(s, "forever []");
    halt(s, "wait 300");
    // (What it prints is not in the command's echo.)
    halt(s, "f: does [n: 0 while [true] [n: n + 1 if n = 1 [print [\"run\" \"ning\"]]]] f", "run ning");
    // Recursion that runs no loop: a body of two calls the evaluator
    // compiles, and one whose branch is a block.
    halt(s, "fib: func [n] [either n < 2 [n] [(fib n - 1) + (fib n - 2)]] print [\"re\" \"curring\"] fib 60",
         "re curring");
    halt(s, "g: func [n] [if n > 0 [g n - 1 g n - 1] 0] print [\"bi\" \"nary\"] g 60", "bi nary");
    // Values made before the halt are there; the console still evaluates.
    s.type("n > 0" + ENTER);
    EXPECT_TRUE(s.wait_for("== true")) << s.screen();
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    s.type("q" + ENTER);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
    std::string settings = saved_settings(s);
    for (const char* line : {"\"1 + 1\"", "\"forever []\"", "\"wait 300\"", "\"n > 0\""})
        EXPECT_NE(settings.find(line), std::string::npos) << line << "\n" << settings;
}

// After a halt, Ctrl-C at the prompt still quits, with the history saved.
TEST(ConsoleInterruptPty, CtrlCAtThePromptAfterAHaltQuits) {
    Session s({ZEL_BINARY}, 80, 24);
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    halt(s, "forever [1 + 1]");
    s.type(CTRL_C);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
    EXPECT_NE(saved_settings(s).find("\"forever [1 + 1]\""), std::string::npos) << saved_settings(s);
}

// A script ends with 130 and saves no settings, also with --catch while the
// script itself runs.
TEST(ConsoleInterruptPty, AnInterruptedScriptEndsWith130) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--catch"}}) {
        std::vector<std::string> argv{ZEL_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("endless.zel");
        Session s(argv, 80, 24, [](const std::string& home) {
            std::ofstream(home + "/endless.zel") << "Zel []\nprint \"running\"\nforever []\n";
        });
        ASSERT_TRUE(s.wait_for("running")) << s.screen();
        s.type(CTRL_C);
        EXPECT_EQ(s.wait_exit(), 130) << s.screen();
        EXPECT_TRUE(s.mode_restored());
        EXPECT_FALSE(std::filesystem::exists(s.home() + SETTINGS));
    }
}

}  // namespace

}  // namespace test_console_interrupt_pty
