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

// The console on a pty with no emulator behind it: nothing answers the
// cursor query unless the test does. What the console writes is kept.
class Silent {
  public:
    Silent() {
        if (!mkdtemp(home_)) return;
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 24;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("HOME", home_, 1);
            if (chdir(home_) != 0) _exit(126);
            execl(ZEL_BINARY, ZEL_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Silent() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        std::filesystem::remove_all(home_);
    }
    bool started() const { return pid_ > 0; }

    // Takes what the console writes until `text` is in it after `from`
    // (10 s at most).
    bool read_until(const std::string& text, size_t from = 0) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (written.find(text, from) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[512];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            written.append(buffer, size_t(n));
        }
        return written.find(text, from) != std::string::npos;
    }
    void type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    // Types q and Enter: the exit status, -1 when it did not quit.
    int quit() {
        type("q" + ENTER);
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            read_until("\n\n", written.size());
        }
        return -1;
    }

    std::string written;

  private:
    char home_[32] = "/tmp/zel-pty-silent-XXXXXX";
    int master_ = -1;
    pid_t pid_ = -1;
};

const std::string QUERY = "\x1b[6n", LEFT = "\x1b[D";

// Asked once and never answered, the terminal gets plain lines from then
// on, with no other escape sequence, and is not asked again: Left is passed
// over.
TEST(PlainTerminalPty, ATerminalThatNeverAnswers) {
    Silent s;
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.read_until(QUERY + ">> ")) << s.written;
    size_t after_query = s.written.find(QUERY) + QUERY.size();
    s.type("1 + 3" + BACKSPACE + "2" + ENTER);
    EXPECT_TRUE(s.read_until("== 3\r\n>> ")) << s.written;
    s.type("12" + LEFT + "3" + ENTER);
    EXPECT_TRUE(s.read_until("== 123\r\n>> ")) << s.written;
    EXPECT_EQ(s.quit(), 0) << s.written;
    EXPECT_EQ(s.written.find('\x1b', after_query), std::string::npos) << s.written;
}

// An answer that comes after the prompt turns the read it comes in into an
// ordinary one (the line typed so far kept), and the reads after it too.
TEST(PlainTerminalPty, AnAnswerThatComesLate) {
    Silent s;
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.read_until(QUERY + ">> ")) << s.written;
    s.type("12");
    ASSERT_TRUE(s.read_until(">> 12")) << s.written;
    s.type("\x1b[5;1R");  // the prompt began on row 5, column 1
    s.type(LEFT + "3" + ENTER);
    EXPECT_TRUE(s.read_until("== 132")) << s.written;
    size_t next = s.written.find("== 132");
    ASSERT_TRUE(s.read_until(QUERY, next)) << s.written;
    s.type("\x1b[7;1R");
    s.type("45" + LEFT + "6" + ENTER);
    EXPECT_TRUE(s.read_until("== 465", next)) << s.written;
    EXPECT_EQ(s.quit(), 0) << s.written;
}

}  // namespace

}  // namespace test_plain_terminal_pty
