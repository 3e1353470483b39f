// The console on a terminal that moves no cursor: TERM=dumb or no TERM at
// all, and a terminal that never answers where its cursor is. The line
// editor then reads plain lines: what it writes holds no escape sequence,
// the prompt comes without waiting for an answer that never comes, and
// Backspace and Ctrl-U still edit the line.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/pty/pty_session.h"

namespace test_plain_terminal_pty {

namespace {

using zel::pty::Session;
using namespace std::chrono_literals;

const std::string ENTER = "\r", BACKSPACE = "\x7f", CTRL_U = "\x15", UP = "\x1b[A";

bool prompt_on_cursor_row(Session& s) {
    return s.wait_until([&] { return s.row(s.cursor_row()) == ">>"; });
}

// Lines typed with the keys that need no cursor motion; each gives its
// result, and the terminal never gets an escape sequence.
void edit_plainly(Session& s) {
    ASSERT_TRUE(prompt_on_cursor_row(s)) << s.screen();
    s.type("1 + 3" + BACKSPACE + "2" + ENTER);
    EXPECT_TRUE(s.wait_for("== 3")) << s.screen();
    ASSERT_TRUE(prompt_on_cursor_row(s)) << s.screen();
    s.type("print \"lost\"" + CTRL_U + "print \"kept\"" + ENTER);
    EXPECT_TRUE(s.wait_for("kept")) << s.screen();
    EXPECT_EQ(s.screen().find("lost"), std::string::npos) << s.screen();
    ASSERT_TRUE(prompt_on_cursor_row(s)) << s.screen();
    // A key that would move the cursor is passed over.
    s.type(UP + "10 * 10" + ENTER);
    EXPECT_TRUE(s.wait_for("== 100")) << s.screen();
    ASSERT_TRUE(prompt_on_cursor_row(s)) << s.screen();
    s.type("q" + ENTER);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
    EXPECT_EQ(s.written().find('\x1b'), std::string::npos) << s.written();
}

TEST(PlainTerminalPty, DumbTerminal) {
    Session s({ZEL_BINARY}, 80, 24, nullptr, 60s, {"TERM=dumb"});
    edit_plainly(s);
}

TEST(PlainTerminalPty, NoTermAtAll) {
    Session s({ZEL_BINARY}, 80, 24, nullptr, 60s, {"TERM"});  // a name alone: taken out
    edit_plainly(s);
}

// A terminal that never answers the cursor query (no emulator behind the
// pty here): asked once, it gets plain lines from then on, with no other
// escape sequence, and is not asked again.
TEST(PlainTerminalPty, ATerminalThatNeverAnswers) {
    char home[] = "/tmp/zel-pty-silent-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    int master = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("HOME", home, 1);
        if (chdir(home) != 0) _exit(126);
        execl(ZEL_BINARY, ZEL_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string written;
    // Takes what the console writes until `text` is in it (10 s at most).
    auto read_until = [&](const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (written.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[512];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            written.append(buffer, size_t(n));
        }
        return written.find(text) != std::string::npos;
    };
    auto type = [&](const std::string& keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size())); };
    const std::string query = "\x1b[6n";
    ASSERT_TRUE(read_until(query + ">> ")) << written;
    size_t after_query = written.find(query) + query.size();
    type("1 + 3" + BACKSPACE + "2" + ENTER);
    EXPECT_TRUE(read_until("== 3")) << written;
    EXPECT_TRUE(read_until("== 3\r\n>> ")) << written;
    type("q" + ENTER);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) read_until("\n\n");
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the console did not quit\n" << written;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << written;
    EXPECT_EQ(written.find('\x1b', after_query), std::string::npos) << written;
    close(master);
    std::filesystem::remove_all(home);
}

}  // namespace

}  // namespace test_plain_terminal_pty
