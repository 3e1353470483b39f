// Runs the test helper program (helper_main.cpp), or zel itself, as a child
// process, for behaviour only a whole process shows: exit statuses, the
// bytes that reach a redirected standard output and standard error, limits
// on its memory.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zel::test {

struct ChildResult {
    int status;  // exit status, or -signal
    std::string out;
    std::string err;  // standard error
};

namespace detail {
inline std::string file_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
}  // namespace detail

inline ChildResult run_helper(const char* mode) {
    char path[] = "/tmp/zel-helper-XXXXXX";
    char err_path[] = "/tmp/zel-helper-err-XXXXXX";
    int fd = mkstemp(path);
    int err_fd = mkstemp(err_path);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 1);
        dup2(err_fd, 2);
        setenv("ASAN_OPTIONS", "handle_segv=0:handle_sigfpe=0:handle_sigbus=0:handle_sigill=0", 1);
        execl(ZEL_FAULT_HELPER, ZEL_FAULT_HELPER, mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
    close(err_fd);
    ChildResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), detail::file_text(path),
                  detail::file_text(err_path)};
    unlink(path);
    unlink(err_path);
    return r;
}

// zel with the arguments, standard input from the text, in a fresh folder;
// its address space limited to so many bytes when `address_space` is given.
inline ChildResult run_zel(const std::vector<std::string>& args, const std::string& input = "",
                           rlim_t address_space = 0) {
    char dir[] = "/tmp/zel-start-XXXXXX";
    if (!mkdtemp(dir)) return {-1, "", ""};
    std::string in_path = std::string(dir) + "/stdin", out_path = std::string(dir) + "/stdout";
    std::string err_path = std::string(dir) + "/stderr";
    std::ofstream(in_path, std::ios::binary) << input;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir) != 0) _exit(126);
        setenv("HOME", dir, 1);
        if (!freopen(in_path.c_str(), "rb", stdin) || !freopen(out_path.c_str(), "wb", stdout) ||
            !freopen(err_path.c_str(), "wb", stderr))
            _exit(126);
        if (address_space) {
            struct rlimit limit{address_space, address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        std::vector<char*> argv{const_cast<char*>(ZEL_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(ZEL_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ChildResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), detail::file_text(out_path),
                  detail::file_text(err_path)};
    std::string command = std::string("rm -rf ") + dir;
    (void)std::system(command.c_str());
    return r;
}

// A script file in the temporary folder, named by its absolute path; the
// process id keeps test runs side by side (several builds) apart.
inline std::string script_file(const char* name, const std::string& text) {
    std::string path = "/tmp/" + std::to_string(getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace zel::test
