// HTTP through zel itself, against two servers on the loopback that the
// tests start: python3's http.server over a folder of files, and the
// handler beside this file (http_handler.py: a POST echo, a duplicated
// header, redirects, a 404, and answers that go wrong: cut short, never
// ending, dripping, not HTTP). Nothing reaches beyond 127.0.0.1; every wait
// has a time limit, so a server that does not answer fails the test.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "os/http.h"
#include "tests/support/eval_env.h"

using namespace zel;

namespace test_http {

namespace {

constexpr int WAIT_MS = 30000;

// A child process with its standard output on a pipe.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

// A server's log (on its standard error) is let go. A positive
// `address_space` (bytes) limits the child's.
Child start(const std::vector<std::string>& argv, bool quiet = false, rlim_t address_space = 0) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        if (address_space > 0) {
            rlimit limit{address_space, address_space};
            setrlimit(RLIMIT_AS, &limit);
        }
        dup2(fds[1], 1);
        if (quiet) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
        }
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

// What the child writes, up to a line end (`line`) or to its end, or
// whatever came when the time ran out.
std::string read_output(int fd, bool line) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    for (;;) {
        int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) return text;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return text;
        text.append(buffer, size_t(n));
        if (line && text.find('\n') != std::string::npos) return text;
    }
}

void stop(Child& child) {
    if (child.pid > 0) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
    }
    if (child.out >= 0) close(child.out);
    child = {};
}

// A port nothing listens on: bound and never listened on, and kept bound
// for the whole suite, so that a connection to it is refused and no other
// program can take the port meanwhile (a port let go may be).
struct ClosedPort {
    int fd = -1;
    int port = 0;
    ClosedPort() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), size) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port = ntohs(a.sin_port);
    }
    ~ClosedPort() {
        if (fd >= 0) close(fd);
    }
};

int closed_port() {
    static ClosedPort closed;
    return closed.port;
}

class Http : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char name[] = "/tmp/zel-http-XXXXXX";
        folder_ = mkdtemp(name) ? name : "";
        std::ofstream(folder_ + "/hello.txt", std::ios::binary) << "hello\r\nworld\n";
        // "Serving HTTP on 127.0.0.1 port N (...)"
        files_ =
            start({ZEL_PYTHON3, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder_}, true);
        std::string first = read_output(files_.out, true);
        size_t at = first.find(" port ");
        files_port_ = at == std::string::npos ? 0 : std::atoi(first.c_str() + at + 6);
        site_ = start({ZEL_PYTHON3, "-u", ZEL_SOURCE_DIR "/tests/os/http_handler.py"}, true);
        site_port_ = std::atoi(read_output(site_.out, true).c_str());
    }
    static void TearDownTestSuite() {
        stop(files_);
        stop(site_);
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    void SetUp() override {
        if (files_port_ <= 0 || site_port_ <= 0) GTEST_SKIP() << "python3 cannot serve on the loopback";
    }

    // What zel prints for the code: its molded result, or "error
    // category/id". The words files and site name the two servers, closed a
    // port where nothing listens.
    static std::string run(const std::string& code, rlim_t address_space = 0) {
        std::string script = folder_ + "/case.zel";
        std::ofstream(script) << "Zel []\n"
                              << "files: http://127.0.0.1:" << files_port_ << "/\n"
                              << "site: http://127.0.0.1:" << site_port_ << "/\n"
                              << "closed: http://127.0.0.1:" << closed_port() << "/\n"
                              << "r: try [" << code << "]\n"
                              << "print either error? :r [rejoin [\"error \" r/type \"/\" r/id]] [mold/flat :r]\n";
        Child zel = start({ZEL_BINARY, script}, false, address_space);
        std::string out = read_output(zel.out, false);
        stop(zel);
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    static void expect(std::initializer_list<std::pair<const char*, const char*>> cases) {
        for (const auto& [code, expected] : cases) EXPECT_EQ(run(code), expected) << code;
    }

    static inline std::string folder_;
    static inline Child files_, site_;
    static inline int files_port_ = 0, site_port_ = 0;
};

TEST_F(Http, ReadGivesTheBodyAsTextBytesOrLines) {
    expect({
        {"read files/hello.txt", "\"hello^/world^/\""},
        {"read/binary files/hello.txt", "#{68656C6C6F0D0A776F726C640A}"},
        {"read/lines files/hello.txt", "[\"hello\" \"world\"]"},
        {"r: read/info files/hello.txt reduce [r/1 select r/2 'Content-Length r/3]", "[200 \"13\" \"hello^/world^/\"]"},
        {"r: read/info/binary files/hello.txt reduce [r/1 r/3]", "[200 #{68656C6C6F0D0A776F726C640A}]"},
        {"r: write/info files/hello.txt [head] reduce [r/1 select r/2 'Content-Length r/3]", "[200 \"13\" \"\"]"},
    });
}

// Only the final response's status and headers are kept; a name met twice
// gives a block; a value is kept whole when no blank follows the colon.
TEST_F(Http, RedirectsAndHeaders) {
    expect({
        {"r: read/info site/redirect reduce [r/1 select r/2 'X-Dup select r/2 'X-Tight r/3]",
         "[200 [\"one\" \"two\"] \"value\" \"dup\"]"},
        {"r: read/info site/redirect select r/2 'Location", "none"},
    });
}

// A 404 still answers its body.
TEST_F(Http, AnErrorStatusAnswersItsBody) {
    expect({
        {"read site/missing", "\"not here\""},
        {"r: read/info site/missing reduce [r/1 r/3]", "[404 \"not here\"]"},
        {"r: read/info files/missing.txt r/1", "404"},
    });
}

// A header block replaces the three default headers: none of them is sent
// (curl's Accept is the transport's own).
TEST_F(Http, WriteSendsTheMethodHeadersAndData) {
    expect({
        {"write site/echo [post [Content-Type: \"text/plain\"] \"x\"]",
         "{POST^/Accept: */*^/Content-Type: text/plain^/body: x}"},
        {"write site/echo \"a=1\"",
         "{POST^/Accept: */*^/Content-Type: application/x-www-form-urlencoded^/Accept-Charset: "
         "UTF-8^/"
         "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64)^/body: a=1}"},
        {"write site/echo [put [X-A 1 'X-B <b> Content-Type \"a/b\" X-Odd] #{414243}]",
         "{PUT^/Accept: */*^/X-A: 1^/X-B: <b>^/Content-Type: a/b^/body: ABC}"},
        {"write site/echo [post []]", "\"POST^/Accept: */*^/body: \""},
        {"write site/echo \"é\"",
         "{POST^/Accept: */*^/Content-Type: application/x-www-form-urlencoded^/"
         "Accept-Charset: UTF-8^/User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64)^/"
         "body: é}"},
        {"write site/echo []", "\"not here\""},
        {"r: write/info site/echo [post [] \"z\"] reduce [r/1 r/3]", "[200 \"POST^/Accept: */*^/body: z\"]"},
    });
}

TEST_F(Http, Failures) {
    expect({
        {"read closed", "error access/no-connect"},
        {"e: try [read closed] e/arg2", "\"connection refused\""},
        {"write closed \"x\"", "error access/no-connect"},
        {"e: try [read closed] e/arg1 = closed", "true"},
        {"write site/echo [1]", "error script/invalid-arg"},
        {"write site/echo [post 1]", "error script/invalid-arg"},
        {"write site/echo 42", "error script/invalid-arg"},
        {"write site/echo [post [] 42]", "error script/invalid-arg"},
        {"read/part site/dup 2", "error internal/not-done"},
        {"read/seek site/dup 2", "error internal/not-done"},
        {"write/seek site/echo \"x\" 1", "error internal/not-done"},
        // Other schemes go through ports; none is registered.
        {"read ftp://127.0.0.1/", "error access/unknown-scheme"},
    });
}

// A connection that was made and then went wrong is no failure to connect:
// the error says what happened.
TEST_F(Http, AnAnswerThatGoesWrongSaysWhat) {
    expect({
        {"e: try [read site/short] reduce [e/id e/arg1 = site/short e/arg2]", "[cannot-open true \"body cut short\"]"},
        {"e: try [read site/loop] reduce [e/id e/arg2]", "[cannot-open \"too many redirects\"]"},
        {"e: try [read site/badstatus] reduce [e/id e/arg2]", "[cannot-open \"invalid response\"]"},
        {"e: try [read site/badchunk] reduce [e/id to logic! find e/arg2 \"chunk\"]", "[cannot-open true]"},
        {"e: try [write site/short [get]] reduce [e/id e/arg2]", "[cannot-open \"body cut short\"]"},
    });
}

// A body that never ends stops at the memory the process may have, with an
// error a script catches (the process has an address space of what it
// takes at start and some 150 MB more). The sanitizers' shadow memory
// takes no such limit.
TEST_F(Http, ABodyThatNeverEndsIsCaughtWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit and the sanitizers' shadow memory do not go together";
#endif
    std::string size = run("parse read %/proc/self/status [thru \"VmSize:\" copy v to \"kB\"] to integer! trim v");
    ASSERT_GT(std::atoll(size.c_str()), 0) << size;
    rlim_t limit = rlim_t(std::atoll(size.c_str()) + 150000) * 1024;
    EXPECT_EQ(run("e: try [read/binary site/endless] reduce [e/id 1 + 1]", limit), "[no-memory 2]");
}

// A server that sends a little now and then keeps the transfer under the
// low-speed limit for ever: the time limit of the whole transfer ends it.
// The limit is shortened here, and the request made in this process.
TEST_F(Http, ATransferEndsAtItsTimeLimit) {
    long before = simple_io::set_transfer_limit_ms(1500);
    auto started = std::chrono::steady_clock::now();
    std::string got = test::eval("e: try [read http://127.0.0.1:" + std::to_string(site_port_) +
                                 "/drip] reduce [e/id e/arg2]");
    auto took = std::chrono::steady_clock::now() - started;
    simple_io::set_transfer_limit_ms(before);
    EXPECT_EQ(got, "[no-connect \"timeout\"]");
    EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace

}  // namespace test_http
