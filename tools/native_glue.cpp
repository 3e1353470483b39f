// zel-native-glue: the C++ glue of the natives and actions, written at build
// time from the Zel files that declare them (boot/base/natives.zel and
// actions.zel), so that those files are the one place their numbers,
// arguments and refinements are stated.
//
//     zel-native-glue NATIVES.zel ACTIONS.zel GLUE.h ACTION_IDS.h
//
// GLUE.h (the interpreter's) holds:
// - ZEL_NATIVES(X): X(cpp_name, "word", number) for each native, in file order,
//   and native::DECLARED, their count;
// - per native and action, namespace zel::slot::NAME with its fixed
//   arguments' positions (for natives::arg) and its refinements' slots (for
//   natives::has and natives::refinement_arg), counted from 0 in spec order:
//   slot::compose::value is 0, slot::compose::deep is 0, slot::compose::into 2;
//   and in slot::NAME::in_spec, where each word stands among the spec's words
//   (refinements' arguments and return: too), for raise::expect_arg.
// ACTION_IDS.h (the foundation's) holds every action id, those with a word
// and the few the run-time calls by id alone (eval-path, set-path, compare:
// the `Unbound: [word id ...]` line of the actions file's header):
// - enum ActionId: ACT_NAME = id, and ACTION_COUNT;
// - ZEL_ACTIONS(X): X(ACT_NAME, "word", id) in id order.
//
// The build stops (this program exits 1, naming the file and the fault) when a
// number is used twice, the action ids leave a gap, a declaration cannot be
// read, or a name would stand for two slots. Each output is rewritten only
// when it changes, so a change to a native's doc string rebuilds nothing.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Declaration {
    std::string word;
    std::string cpp;  // the C++ name
    int number = 0;
    int line = 0;
    std::vector<std::string> arguments;    // fixed arguments, in order
    std::vector<std::string> refinements;  // in order
    std::vector<std::string> spec_words;   // every word of the spec before /local, in order
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& what) {
    std::cerr << file << ":" << line << ": " << what << "\n";
    std::exit(1);
}

const std::set<std::string> KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "class", "compl", "concept", "const", "consteval", "constexpr", "constinit", "const_cast",
    "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete", "do", "double",
    "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr",
    "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires",
    "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
    "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq"};

// Natives whose plain C++ name would meet a C++ keyword or another name the
// natives' code uses (a function of the standard library, a namespace of
// the run-time): their entries carry a trailing underscore.
const std::set<std::string> TAKEN = {"any", "all", "loop",  "function", "get",  "set",  "print",
                                     "reduce", "bind", "in", "max", "min", "exp", "exit", "wait",
                                     "unset", "now", "as", "call", "apply"};

// The C++ spelling of a Zel word: lower case, "-" as "_", "?" as "_q", "~" as
// "_t", "!" as "_x"; a keyword takes a trailing underscore.
std::string cpp_name(const std::string& word) {
    std::string out;
    for (char c : word) {
        if (c == '-') out += '_';
        else if (c == '?') out += "_q";
        else if (c == '~') out += "_t";
        else if (c == '!') out += "_x";
        else out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (KEYWORDS.count(out)) out += '_';
    return out;
}

// Drops strings ("..." and {...}, nested braces counted) and blocks ([...]).
std::string strip(const std::string& text) {
    std::string out;
    int braces = 0, brackets = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (quoted) {
            if (c == '^') i++;
            else if (c == '"') quoted = false;
            continue;
        }
        if (braces) {
            if (c == '^') i++;
            else if (c == '{') braces++;
            else if (c == '}') braces--;
            continue;
        }
        if (c == '"' && !brackets) quoted = true;
        else if (c == '{' && !brackets) braces = 1;
        else if (c == '[') brackets++;
        else if (c == ']') brackets--;
        else if (!brackets) out += c;
        if (c == '[' || c == ']') out += ' ';
    }
    return out;
}

// Reads every `WORD: make KIND! [[SPEC] NUMBER]` of the file. Each starts a
// line; its spec ends at a line `] NUMBER]`.
std::vector<Declaration> read_declarations(const std::string& file, const std::string& kind) {
    std::ifstream in(file);
    if (!in) fail(file, 0, "cannot be read");
    std::vector<Declaration> found;
    std::string line, head = ": make " + kind + "! [[";
    int n = 0;
    Declaration* open = nullptr;
    std::string spec;
    while (std::getline(in, line)) {
        n++;
        if (!open) {
            size_t at = line.find(head);
            if (at == std::string::npos || at == 0 || line[0] == ' ' || line[0] == ';') continue;
            found.push_back({});
            open = &found.back();
            open->word = line.substr(0, at);
            open->line = n;
            spec = line.substr(at + head.size()) + "\n";
            continue;
        }
        if (line.size() > 2 && line[0] == ']' && line[1] == ' ' && line.back() == ']') {
            std::string number = line.substr(2, line.size() - 3);
            char* end = nullptr;
            long v = std::strtol(number.c_str(), &end, 10);
            if (number.empty() || *end || v < 1) fail(file, n, "the number of " + open->word + " is not read");
            open->number = int(v);
            std::istringstream words(strip(spec));
            std::string w;
            bool in_refinements = false, locals = false;
            while (words >> w) {
                if (w == "/local") locals = true;
                if (!locals) {
                    std::string bare = w;
                    if (bare[0] == '/' || bare[0] == '\'' || bare[0] == ':') bare = bare.substr(1);
                    if (bare.back() == ':') bare.pop_back();
                    open->spec_words.push_back(bare);
                }
                if (w.back() == ':') continue;  // return: and the like
                if (w[0] == '/') {
                    in_refinements = true;
                    open->refinements.push_back(w.substr(1));
                    continue;
                }
                if (w[0] == '\'' || w[0] == ':') w = w.substr(1);
                if (!in_refinements) open->arguments.push_back(w);
            }
            open = nullptr;
            continue;
        }
        spec += line + "\n";
    }
    if (open) fail(file, open->line, open->word + ": its spec has no end");
    return found;
}

// The header's `Unbound: [word id ...]`: actions that have an id and a name
// but no word of their own.
std::vector<Declaration> read_unbound(const std::string& file) {
    std::ifstream in(file);
    std::string line, head = "Unbound: [";
    std::vector<Declaration> found;
    for (int n = 1; std::getline(in, line); n++) {
        size_t at = line.find(head);
        if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
        size_t end = line.find(']', at);
        if (end == std::string::npos) fail(file, n, "Unbound: its block ends on another line");
        std::istringstream words(line.substr(at + head.size(), end - at - head.size()));
        Declaration d;
        while (words >> d.word) {
            std::string number;
            char* stop = nullptr;
            if (!(words >> number) ||
                (d.number = int(std::strtol(number.c_str(), &stop, 10))) < 1 || *stop)
                fail(file, n, "Unbound: " + d.word + " has no id");
            d.line = n;
            found.push_back(d);
        }
        break;
    }
    return found;
}

// ACT_ and the word's C++ spelling in upper case, with no keyword's underscore.
std::string action_id(const std::string& word) {
    std::string id = "ACT_";
    for (char c : cpp_name(word + "!")) id += char(std::toupper(static_cast<unsigned char>(c)));
    id.resize(id.size() - 2);  // the "_x" of the "!"
    return id;
}

// Writes `text` to `file` unless the file holds it already.
void write_if_changed(const std::string& file, const std::string& text) {
    std::ifstream old(file, std::ios::binary);
    std::stringstream was;
    was << old.rdbuf();
    if (old && was.str() == text) return;
    old.close();
    std::ofstream write(file, std::ios::binary);
    write << text;
    if (!write) fail(file, 0, "cannot be written");
}

void check(const std::string& file, const std::vector<Declaration>& all, int highest) {
    std::map<int, const Declaration*> numbers;
    std::set<std::string> names;
    for (const Declaration& d : all) {
        if (d.number > highest) fail(file, d.line, d.word + ": number " + std::to_string(d.number) + " over " + std::to_string(highest));
        auto [at, fresh] = numbers.emplace(d.number, &d);
        if (!fresh) fail(file, d.line, d.word + ": number " + std::to_string(d.number) + " is " + at->second->word + "'s too");
        if (!names.insert(d.cpp).second) fail(file, d.line, d.word + ": its C++ name " + d.cpp + " is taken");
        std::set<std::string> slots;
        for (const auto* list : {&d.arguments, &d.refinements})
            for (const std::string& s : *list)
                if (!slots.insert(cpp_name(s)).second)
                    fail(file, d.line, d.word + ": " + s + " names two of its slots");
        std::set<std::string> spec_words;
        for (const std::string& s : d.spec_words)
            if (!spec_words.insert(cpp_name(s)).second)
                fail(file, d.line, d.word + ": " + s + " stands twice in its spec");
    }
}

void write_slots(std::ostringstream& out, const Declaration& d) {
    out << "namespace " << d.cpp << " {  // " << d.word << "\n";
    for (size_t i = 0; i < d.arguments.size(); i++)
        out << "constexpr int " << cpp_name(d.arguments[i]) << " = " << i << ";  // argument\n";
    for (size_t i = 0; i < d.refinements.size(); i++)
        out << "constexpr int " << cpp_name(d.refinements[i]) << " = " << i << ";  // refinement\n";
    if (!d.refinements.empty()) out << "constexpr int REFINEMENTS = " << d.refinements.size() << ";\n";
    // Where each word stands in the spec (an error's argument word, as
    // raise::expect_arg takes it), refinements' arguments too.
    out << "namespace in_spec {";
    for (size_t i = 0; i < d.spec_words.size(); i++)
        out << (i ? " " : "\n") << "constexpr int " << cpp_name(d.spec_words[i]) << " = " << i
            << ";";
    out << (d.spec_words.empty() ? "" : "\n") << "}  // namespace in_spec\n";
    out << "}  // namespace " << d.cpp << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: zel-native-glue NATIVES.zel ACTIONS.zel GLUE.h ACTION_IDS.h\n";
        return 2;
    }
    std::vector<Declaration> natives = read_declarations(argv[1], "native");
    std::vector<Declaration> actions = read_declarations(argv[2], "action");
    for (Declaration& d : natives) {
        d.cpp = cpp_name(d.word);
        if (TAKEN.count(d.cpp)) d.cpp += '_';
    }
    for (Declaration& d : actions) d.cpp = cpp_name(d.word);
    if (natives.empty()) fail(argv[1], 0, "declares no native");
    if (actions.empty()) fail(argv[2], 0, "declares no action");
    check(argv[1], natives, 1 << 30);  // the table's size is the run-time's to check
    // The natives table's names are listed by number: the file keeps them in order.
    for (size_t i = 0; i < natives.size(); i++)
        if (natives[i].number != int(i) + 1)
            fail(argv[1], natives[i].line, natives[i].word + ": number " + std::to_string(natives[i].number) +
                                               " where " + std::to_string(i + 1) + " comes next");
    for (const Declaration& a : actions)
        for (const Declaration& n : natives)
            if (a.cpp == n.cpp) fail(argv[2], a.line, a.word + ": also a native's name");

    // Every action id, with a word or not, from 1 up with no gap: the
    // registry's tables are indexed by it.
    std::vector<Declaration> ids = actions;
    for (Declaration& d : read_unbound(argv[2])) {
        d.cpp = cpp_name(d.word);
        ids.push_back(d);
    }
    for (const Declaration& d : ids)
        if (d.number > int(ids.size()))
            fail(argv[2], d.line,
                 d.word + ": id " + std::to_string(d.number) + " leaves a gap (" +
                     std::to_string(ids.size()) + " actions, ids 1 to " +
                     std::to_string(ids.size()) + ")");
    check(argv[2], ids, int(ids.size()));
    std::vector<const Declaration*> by_id(ids.size() + 1, nullptr);
    for (const Declaration& d : ids) by_id[d.number] = &d;

    std::ostringstream out;
    out << "// Written by zel-native-glue from " << argv[1] << " and " << argv[2] << ": edit those.\n";
    out << "#pragma once\n\n";
    out << "// X(cpp_name, \"word\", number) for each native.\n#define ZEL_NATIVES(X)";
    for (const Declaration& d : natives)
        out << " \\\n    X(" << d.cpp << ", \"" << d.word << "\", " << d.number << ")";
    out << "\n\n// The natives declared, numbered 1 to this.\nnamespace zel::native {\nconstexpr int DECLARED = "
        << natives.size() << ";\n}\n";
    out << "\n// The slots of each native's and action's arguments and refinements.\nnamespace zel::slot {\n\n";
    for (const Declaration& d : natives) write_slots(out, d);
    for (const Declaration& d : actions) write_slots(out, d);
    out << "\n}  // namespace zel::slot\n";
    write_if_changed(argv[3], out.str());

    std::ostringstream ids_out;
    ids_out << "// Written by zel-native-glue from " << argv[2] << ": edit that.\n";
    ids_out << "#pragma once\n\nnamespace zel {\n\nenum ActionId : int {\n";
    for (size_t id = 1; id < by_id.size(); id++)
        ids_out << "    " << action_id(by_id[id]->word) << " = " << id << ",\n";
    ids_out << "};\nconstexpr int ACTION_COUNT = " << ids.size() << ";\n\n}  // namespace zel\n\n";
    ids_out << "// X(ACT_NAME, \"word\", id) for each action, in id order.\n#define ZEL_ACTIONS(X)";
    for (size_t id = 1; id < by_id.size(); id++)
        ids_out << " \\\n    X(" << action_id(by_id[id]->word) << ", \"" << by_id[id]->word
                << "\", " << id << ")";
    ids_out << "\n";
    write_if_changed(argv[4], ids_out.str());
    return 0;
}
