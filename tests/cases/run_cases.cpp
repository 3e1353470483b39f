// Runs one case file (tests/cases/<subject>.cases, format in README.md of
// this directory): turns it into one Zel program, runs PROGRAM on it once,
// and compares what each case gave with what the file expects.
//
//   zel-cases PROGRAM CASES TRACING WORKDIR [K/N]
//
// TRACING: untraced runs each case's code with `do`; recorded runs it with
// do/trace under a call-back that only records the events (each run must be
// traced whole, from its init event to its end event); hostile runs it under
// a call-back that at every event grows the running block, so that its
// buffer may be replaced, and makes a new global word, so that the global
// context grows. Every way must give what the file says: the tracing and the
// moves it causes change no result. The hostile call-back keeps what it
// appends to the case's own block from its enter event on (the block ends at
// the tail it had when it began) and cuts every other block (a body, a
// branch, a paren, which may run again) back to the length it had.
//
// K/N runs the K-th of N shares of the cases that way: the cases whose
// place in the file (counting each round of a --- for group) is K modulo N.
// The others still run, in their places, untraced and unchecked, so that
// what they set is there for the cases after them; a long file's traced
// way can so be spread over several processes, one test each.
//
// The program is written to WORKDIR/<subject>.<TRACING>.zel (with .K-of-N
// before .zel for a share) and left there to be run by hand. The runner stands alone (it links nothing of the
// run-time), so that it is built once and a change to the run-time or to a
// case file links nothing again.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A case as the file states it.
struct Case {
    int line = 0;               // where it begins in the file
    std::string code;
    std::string kind = "result";  // result or prints
    std::string expected;
    std::string setup;          // the set-up that runs before it
    int group = -1;             // the --- for group it belongs to, if any
};

// A --- for group: its cases run once per type, the types in their order.
struct Group {
    std::vector<std::string> types;
    size_t first = 0;  // its cases, by index
    size_t end = 0;
};

// One run of a case in the program: the case, and the type it is given
// (empty outside a group).
struct Run {
    size_t index;
    std::string type;
    std::string code;      // the code, placeholders put in
    std::string typed;     // the words of the code's typed values and their texts
    std::vector<std::string> expected;  // text, and value numbers between
};

// A failure of the file itself (its format), reported before anything runs.
[[noreturn]] void refuse(const std::string& message) {
    std::cerr << message << "\n";
    std::exit(1);
}

std::string strip(const std::string& s) {
    const char* blanks = " \t\n\r\f\v";
    size_t from = s.find_first_not_of(blanks);
    if (from == std::string::npos) return "";
    size_t to = s.find_last_not_of(blanks);
    return s.substr(from, to - from + 1);
}

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) refuse(path + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- Reading the file ----

struct CaseFile {
    std::vector<Case> cases;
    std::vector<Group> groups;
};

CaseFile parse(const std::string& path) {
    std::string text = read_file(path);
    std::string clean;
    for (char c : text)
        if (c != '\r') clean += c;
    if (!clean.empty() && clean.back() == '\n') clean.pop_back();
    std::vector<std::string> lines;
    size_t from = 0;
    while (true) {
        size_t nl = clean.find('\n', from);
        lines.push_back(clean.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
        if (nl == std::string::npos) break;
        from = nl + 1;
    }

    // States: top (between cases), setup (a set-up section, whose code
    // runs before the next case), code (the code lines of a block case),
    // expected (the expected lines of a block case).
    CaseFile file;
    std::string state = "top";
    std::string setup;
    bool setup_pending = false;
    int group = -1;
    auto end_group = [&](int line) {
        if (group < 0) return;
        Group& g = file.groups[group];
        g.end = file.cases.size();
        if (g.end == g.first)
            refuse(path + ":" + std::to_string(line) + ": a \"--- for\" group with no cases");
        group = -1;
    };
    int number = 0;
    for (const std::string& line : lines) {
        ++number;
        std::string stripped = strip(line);
        if (state == "top") {
            if (stripped.empty() || stripped[0] == ';') continue;
            if (stripped == "--- set-up") {
                if (group >= 0)
                    refuse(path + ":" + std::to_string(number) +
                           ": a set-up inside a \"--- for\" group (the group ends at \"--- end\")");
                state = "setup";
                setup_pending = true;
                continue;
            }
            if (starts_with(stripped, "--- for ") || stripped == "--- for") {
                end_group(number);
                Group g;
                std::istringstream names(stripped.substr(7));
                std::string name;
                while (names >> name) {
                    if (name.size() < 2 || name.back() != '!')
                        refuse(path + ":" + std::to_string(number) + ": \"" + name +
                               "\" names no type (a \"--- for\" line lists types such as string! file!)");
                    g.types.push_back(name);
                }
                if (g.types.empty())
                    refuse(path + ":" + std::to_string(number) + ": \"--- for\" names no type");
                g.first = file.cases.size();
                file.groups.push_back(g);
                group = int(file.groups.size()) - 1;
                continue;
            }
            if (stripped == "--- end") {
                if (group < 0)
                    refuse(path + ":" + std::to_string(number) +
                           ": \"--- end\" between cases ends no \"--- for\" group");
                end_group(number);
                continue;
            }
            Case c;
            c.line = number;
            c.group = group;
            if (setup_pending) {
                c.setup = setup;
                setup.clear();
                setup_pending = false;
            }
            // A line "==> expected" is a case of empty code.
            std::string padded = " " + line;
            size_t arrow = padded.find(" ==> ");
            if (arrow != std::string::npos) {
                c.code = strip(padded.substr(0, arrow));
                c.expected = padded.substr(arrow + 5);
            } else {
                c.code = line;
                state = "code";
            }
            file.cases.push_back(c);
        } else if (state == "setup") {
            if (stripped == "--- cases")
                state = "top";
            else
                setup += line + "\n";
        } else if (state == "code") {
            Case& c = file.cases.back();
            if (stripped == "--- prints" || stripped == "--- result") {
                c.kind = stripped.substr(4);
                c.expected.clear();
                state = "expected";
            } else {
                c.code += "\n" + line;
            }
        } else {
            Case& c = file.cases.back();
            if (stripped == "--- end") {
                if (c.kind == "result" && !c.expected.empty() && c.expected.back() == '\n')
                    c.expected.pop_back();
                state = "top";
            } else {
                c.expected += line + "\n";
            }
        }
    }
    if (state != "top")
        refuse(path + ": ends inside a " + state +
               " section (a block case ends at \"--- end\", the set-up at \"--- cases\")");
    end_group(number);
    if (file.cases.empty()) refuse(path + ": no cases");
    if (setup_pending) refuse(path + ": a set-up section after the last case");
    return file;
}

// ---- The typed values of a --- for group ----
//
// In a group's cases, T! stands for the round's type (its name, as written
// on the --- for line) and T"text" for the value `to TYPE "text"` makes. In
// the code the value is put in place of the placeholder once the code is
// loaded, wherever it stands (in a block that is never evaluated too); in
// the expected text it stands for its mold, or its form in the lines of a
// --- prints case. A placeholder begins a line or follows a blank, "[" or
// "(".

bool opens_placeholder(const std::string& text, size_t i) {
    if (text[i] != 'T' || i + 1 >= text.size()) return false;
    return i == 0 || std::strchr(" \t\n[(", text[i - 1]) != nullptr;
}

bool ends_type_name(const std::string& text, size_t i) {
    return i >= text.size() || std::strchr(" \t\n])/", text[i]) != nullptr;
}

// The end of the string that opens at text[open] ("), past its closing
// quote; npos when the line ends first. "^" escapes the character after it.
size_t string_end(const std::string& text, size_t open) {
    size_t i = open + 1;
    while (i < text.size() && text[i] != '"' && text[i] != '\n') i += text[i] == '^' ? 2 : 1;
    if (i >= text.size() || text[i] != '"') return std::string::npos;
    return i + 1;
}

struct Placeholders {
    const std::string& path;
    int line;
    const std::string& type;

    // Calls on_value(literal) for each T"..." and answers the text with
    // each T! given the type's name and each T"..." what on_value gave.
    template <typename F>
    std::string fill(const std::string& text, F on_value) const {
        std::string out;
        size_t i = 0;
        while (i < text.size()) {
            if (opens_placeholder(text, i)) {
                if (text[i + 1] == '!' && ends_type_name(text, i + 2)) {
                    out += type;
                    i += 2;
                    continue;
                }
                if (text[i + 1] == '"') {
                    size_t end = string_end(text, i + 1);
                    if (end == std::string::npos)
                        refuse(path + ":" + std::to_string(line) + ": T\" has no closing quote");
                    out += on_value(text.substr(i + 1, end - i - 1));
                    i = end;
                    continue;
                }
            }
            out += text[i++];
        }
        return out;
    }
};

// ---- The program ----

const char* RUNNER_WORDS = R"zel(
zel-cases: make object! [
    log: copy []
    grown: 0
    grown-before: 0
    top: none
    code: none
    result: none
    recorder: func [event code offset value ref frame] [append log event]
    grower: func [event where offset value ref frame /local old-tail] [
        grown: grown + 1
        if event = 'init [top: where]
        if all [event <> 'init any [block? :where paren? :where]] [
            old-tail: tail where
            loop 20 [append where none]
            unless same? head where head top [clear old-tail]
        ]
        set to word! append copy "zel-cases-grown-" form grown grown
    ]
    begin: func [n] [
        clear log
        grown-before: grown
        code: none
        print ["<<zel-case" n ">>"]
    ]
    ; An error is named by its category and id, then its arguments molded
    ; in a block, none at their end left out; its other fields (where it
    ; was raised, the depth of the stack) say where it was raised.
    name-of: func [error [error!] /local args] [
        args: copy []
        foreach field [arg1 arg2 arg3] [append/only args select error field]
        while [all [not empty? args none? last args]] [remove back tail args]
        rejoin [form error/type "/" form error/id " " mold/flat args]
    ]
    ; Puts each typed value of a case in its code, in place of the word the
    ; runner wrote for it (PAIRS: each word and the value's text).
    typed: func [code type [datatype!] pairs [block!] /local item text] [
        repeat i length? code [
            item: pick code i
            case [
                all [word? :item  text: select/skip pairs item 2] [poke code i to type copy text]
                any [any-block? :item any-path? :item] [typed item type pairs]
            ]
        ]
        code
    ]
    ; A typed value of the expected texts: the mold (or form) of what
    ; `to type text` makes.
    value: func [n type [datatype!] text [string!] how [word!] /local made] [
        print ["<<zel-case-value" n ">>"]
        made: try/all [reduce [to type text]]
        print case [
            error? made [append copy "error " name-of made]
            how = 'form [form pick made 1]
            true [mold pick made 1]
        ]
    ]
    report: func [result [block! error!] tracing [word!]] [
        print "<<zel-case-result>>"
        print case [
            error? result [append copy "error " name-of result]
            error? pick result 1 [append copy "error! " name-of pick result 1]
            true [mold pick result 1]
        ]
        ; The checks of the tracing apply to a case whose code loaded.
        if all [tracing = 'recorded code [init end] <> reduce [pick log 1 pick back tail log 1]] [
            print ["the trace was not whole: its events began and ended" mold reduce [pick log 1 pick back tail log 1]]
        ]
        if all [tracing = 'hostile code grown <= grown-before] [
            print "the hostile call-back grew nothing"
        ]
        print "<<zel-case-done>>"
    ]
]
)zel";

// The text as the body of a {} string, where ^ escapes itself and the braces.
std::string braced(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '^' || c == '{' || c == '}') out += '^';
        out += c;
    }
    return out;
}

struct Program {
    std::string text;
    std::vector<Run> runs;
    size_t values = 0;  // the typed values of the expected texts
};

// A share of the runs: the K-th of N (K from 1), or every run.
struct Share {
    size_t k = 1, n = 1;
    bool holds(size_t run_index) const { return run_index % n == k - 1; }
    bool whole() const { return n == 1; }
};

Program make_program(const std::string& path, const std::string& subject, const CaseFile& file,
                     const std::string& tracing, const Share& share) {
    Program program;
    std::string values;
    auto add_run = [&](size_t index, const std::string& type) {
        const Case& c = file.cases[index];
        Run run{index, type, c.code, "", {""}};
        if (!type.empty()) {
            Placeholders fill{path, c.line, type};
            int words = 0;
            run.code = fill.fill(c.code, [&](const std::string& literal) {
                std::string word = "zel-cases-typed-" + std::to_string(++words);
                run.typed += " " + word + " " + literal;
                return word;
            });
            std::string how = c.kind == "prints" ? "form" : "mold";
            std::string text = fill.fill(c.expected, [&](const std::string& literal) {
                ++program.values;
                values += "zel-cases/value " + std::to_string(program.values) + " " + type + " " +
                          literal + " '" + how + "\n";
                // A value stands between two parts as its number, marked.
                return std::string("\x01") + std::to_string(program.values) + "\x01";
            });
            run.expected.clear();
            std::string part;
            for (char ch : text) {
                if (ch == '\x01') {
                    run.expected.push_back(part);
                    part.clear();
                } else {
                    part += ch;
                }
            }
            run.expected.push_back(part);
        } else {
            run.expected[0] = c.expected;
        }
        program.runs.push_back(run);
    };
    for (size_t i = 0; i < file.cases.size(); ++i) {
        int group = file.cases[i].group;
        if (group < 0) {
            add_run(i, "");
            continue;
        }
        const Group& g = file.groups[group];
        for (const std::string& type : g.types)
            for (size_t j = g.first; j < g.end; ++j) add_run(j, type);
        i = g.end - 1;
    }

    std::string& p = program.text;
    p = "Zel [title: \"cases of " + subject + ", " + tracing +
        (share.whole() ? "" : ", share " + std::to_string(share.k) + " of " + std::to_string(share.n)) +
        "\"]\n";
    p += RUNNER_WORDS;
    // The values the expected texts name are made first, before any set-up.
    p += values;
    p += "print \"<<zel-case-values-end>>\"\n";
    std::string prefix = tracing == "untraced" ? "do" : "do/trace";
    std::string suffix = tracing == "untraced"   ? ""
                         : tracing == "recorded" ? " :zel-cases/recorder"
                                                 : " :zel-cases/grower";
    size_t n = 0;
    for (const Run& run : program.runs) {
        ++n;
        const Case& c = file.cases[run.index];
        // A group's set-up is its first case's, run once, before the first round.
        if (!c.setup.empty() && (run.type.empty() || run.type == file.groups[c.group].types[0]))
            p += c.setup;
        std::string load = "transcode {" + braced(run.code) + "}";
        if (!run.type.empty()) load = "zel-cases/typed " + load + " " + run.type + " [" + run.typed + " ]";
        if (!share.holds(n - 1)) {
            p += "try/all [zel-cases/code: " + load + " reduce [do zel-cases/code]]\n";
            continue;
        }
        // The case runs outside every function of the runner's, so that the
        // calls an error lists are the case's own.
        p += "zel-cases/begin " + std::to_string(n) + "\n";
        p += "zel-cases/result: try/all [zel-cases/code: " + load + " reduce [" + prefix +
             " zel-cases/code" + suffix + "]]\n";
        p += "zel-cases/report zel-cases/result '" + tracing + "\n";
    }
    p += "print \"<<zel-cases-end>>\"\n";
    return program;
}

// ---- Running it ----

struct Outcome {
    std::string out, err;
    std::string status;  // "0" when it exited normally with status 0
};

Outcome run_program(const std::string& program, const std::string& script, const std::string& workdir) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) refuse(std::string("pipe: ") + std::strerror(errno));
    pid_t child = fork();
    if (child < 0) refuse(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0) _exit(126);
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (chdir(workdir.c_str()) != 0) _exit(126);
        execl(program.c_str(), program.c_str(), script.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    Outcome outcome;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open_pipes = 2;
    char buffer[65536];
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            refuse(std::string("poll: ") + std::strerror(errno));
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        outcome.status = std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        outcome.status = std::string(strsignal(WTERMSIG(status)));
    else
        outcome.status = "unknown";
    return outcome;
}

// ---- Comparing ----

// An expected "error CATEGORY/ID" (or "error! CATEGORY/ID") with no
// arguments after it compares with the name alone: the arguments the
// program reports after the name are left out of what it gave.
std::string compared(const std::string& got, const std::string& expected) {
    for (const char* head : {"error ", "error! "}) {
        if (!starts_with(expected, head) || !starts_with(got, head)) continue;
        size_t name_end = expected.find(' ', std::strlen(head));
        if (name_end != std::string::npos || expected.find('\n') != std::string::npos) return got;
        size_t args = got.find(" [", std::strlen(head));
        if (args == std::string::npos) return got;
        return got.substr(0, args);
    }
    return got;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) refuse("usage: zel-cases PROGRAM CASES untraced|recorded|hostile WORKDIR [K/N]");
    std::string program_path = argv[1], cases = argv[2], tracing = argv[3], workdir = argv[4];
    if (tracing != "untraced" && tracing != "recorded" && tracing != "hostile")
        refuse("TRACING is untraced, recorded or hostile, not " + tracing);
    Share share;
    if (argc == 6) {
        unsigned long k = 0, n = 0;
        char slash = 0, rest = 0;
        if (std::sscanf(argv[5], "%lu%c%lu%c", &k, &slash, &n, &rest) != 3 || slash != '/' || k < 1 || k > n)
            refuse(std::string("a share is K/N, K from 1 to N, not ") + argv[5]);
        share = {k, n};
    }
    std::string subject = cases.substr(cases.find_last_of('/') + 1);
    subject = subject.substr(0, subject.find('.'));

    CaseFile file = parse(cases);
    Program program = make_program(cases, subject, file, tracing, share);
    // The folder and those above it: a fresh build has none of them yet.
    for (size_t slash = workdir.find('/', 1);; slash = workdir.find('/', slash + 1)) {
        mkdir(workdir.substr(0, slash).c_str(), 0777);
        if (slash == std::string::npos) break;
    }
    std::string way = tracing;
    if (!share.whole()) way += "." + std::to_string(share.k) + "-of-" + std::to_string(share.n);
    std::string script = workdir + "/" + subject + "." + way + ".zel";
    {
        std::ofstream out(script, std::ios::binary);
        out << program.text;
        if (!out) refuse(script + ": cannot be written");
    }
    // zel runs in WORKDIR: the program and zel are named by their whole paths.
    auto whole_path = [](const std::string& path) {
        char* whole = realpath(path.c_str(), nullptr);
        std::string answer = whole ? whole : path;
        std::free(whole);
        return answer;
    };
    Outcome outcome = run_program(whole_path(program_path), whole_path(script), workdir);

    std::string failures;
    int failed = 0;
    size_t count = 0;
    const std::string& out = outcome.out;
    size_t at = 0;

    // The typed values the expected texts name, each after its marker.
    std::vector<std::string> values(program.values + 1);
    size_t values_end = out.find("<<zel-case-values-end>>\n");
    for (size_t v = 1; v <= program.values && values_end != std::string::npos; ++v) {
        std::string marker = "<<zel-case-value " + std::to_string(v) + " >>\n";
        size_t begin = out.find(marker, at);
        if (begin == std::string::npos || begin > values_end) break;
        begin += marker.size();
        size_t end = out.find("<<zel-case-value ", begin);
        if (end == std::string::npos || end > values_end) end = values_end;
        values[v] = out.substr(begin, end - begin);
        if (!values[v].empty() && values[v].back() == '\n') values[v].pop_back();
        at = end;
    }
    if (values_end != std::string::npos) at = values_end;

    // Takes the output up to MARKER: answers the text before it and moves
    // past it; when it is missing, counts a failure of the run (the program
    // ended WHEN it) and answers false.
    std::string where, before;
    auto take_through = [&](const std::string& marker, const char* when, const Run& run) {
        size_t found = out.find(marker, at);
        if (found == std::string::npos) {
            ++failed;
            failures += "\n" + where + ": the program ended " + when + " this case:\n  " +
                        file.cases[run.index].code + "\n";
            return false;
        }
        before = out.substr(at, found - at);
        at = found + marker.size();
        return true;
    };

    // Each case's output: what it printed, between "<<zel-case N >>" and
    // "<<zel-case-result>>", then the runner's report of its result, up to
    // "<<zel-case-done>>".
    for (size_t i = 0; i < program.runs.size(); ++i) {
        if (!share.holds(i)) continue;
        ++count;
        const Run& run = program.runs[i];
        const Case& c = file.cases[run.index];
        where = cases + ":" + std::to_string(c.line);
        if (!run.type.empty()) where += " (" + run.type + ")";
        if (!take_through("<<zel-case " + std::to_string(i + 1) + " >>\n", "before", run)) break;
        if (!take_through("<<zel-case-result>>\n", "inside", run)) break;
        std::string printed = before;
        if (!take_through("<<zel-case-done>>\n", "inside", run)) break;
        std::string result = before;
        if (!result.empty() && result.back() == '\n') result.pop_back();
        std::string expected;
        for (size_t part = 0; part < run.expected.size(); ++part)
            expected += part % 2 == 0 ? run.expected[part] : values[std::stoul(run.expected[part])];
        std::string got = c.kind == "prints" ? printed : compared(result, expected);
        if (got != expected) {
            failures += "\n" + where + ": " + way + "\n  code:     " + c.code + "\n" +
                        "  expected: " + expected + "\n  got:      " + got + "\n";
            ++failed;
        }
    }
    if (out.size() < 18 || out.compare(out.size() - 18, 18, "<<zel-cases-end>>\n") != 0) {
        failures += "\nthe program did not run to its end\n";
        ++failed;
    }
    if (outcome.status != "0") {
        failures += "\nexit status " + outcome.status + "\n";
        ++failed;
    }
    if (failed > 0) {
        std::cerr << cases << ", " << way << ": " << failed << " failures in " << count
                  << " cases (program " << script << "):" << failures << "\n--- standard error\n"
                  << outcome.err << "\n";
        return 1;
    }
    std::cout << count << " cases of " << subject << " (" << tracing;
    if (!share.whole()) std::cout << ", share " << share.k << " of " << share.n;
    std::cout << ")\n";
    return 0;
}
