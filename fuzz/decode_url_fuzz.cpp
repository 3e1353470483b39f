// Differential fuzz target: `decode-url` with its native path against its
// Zel body (url-parser's PARSE rules). The bytes build a URL text from
// pieces of URLs (schemes, authorities with user-info, hosts and IP
// literals, ports, paths, queries, fragments, escapes of every kind) and
// single characters, given as a string! (at its head or further on, or
// taken from a block) or a url!; sometimes with a rule or class of the
// grammar replaced for the call. The object answered, the class ids used,
// url-parser's capture fields and the global =IP-literal must be the same
// both ways, or the same error.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include "fuzz/differential.h"

namespace {

using namespace zel;

constexpr uint32_t ALPHABET[] = {'a', 'Z', '0', '9', ':', '/', '/', '?', '#', '@', '[', ']', '%', '.', '-',
                                 '_', '~', '!', '$', '&', '\'', '(', ')', '*', '+', ',', ';', '=', ' ', 0xE9,
                                 0x3A3, 0x1F600, '"', '\\', '^', '<', '>', '{', '`', '|'};

const char* const PIECES[] = {
    "http:", "ftp:", "a+b.c-d:", "1a:", "mailto:", "//", "//", "/", "user@", "u:p@", "%75@", "@", "host",
    "ex.com", "[::1]", "[v1.x]", "%5B::1%5D", "%5b1%5d", "[", "]", ":80", ":8080", ":123456", ":", ":x",
    "/a/b.txt", "/dir/", "/./", "/..", "/.", "a/b", ".", "..", "./", "../", "/%41", "%C3%A9", "%E9", "%FF",
    "%zz", "%4", "?q=1", "?", "?a/b?c", "#f", "#", "#a?b/c", "%20", "a%2Fb", "%00",
};

const char* const REPLACED[] = {
    "url-parser/digit: charset \"0123456789x\"",
    "url-parser/port: bind [copy =port [1 6 digit]] url-parser",
    "url-parser/scheme-part: bind [copy =scheme some alpha #\":\"] url-parser",
    "url-parser/pchar: bind [unreserved | sub-delims | #\":\"] url-parser",
};
const char* const REPLACED_FIELD[] = {"digit", "port", "scheme-part", "pchar"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Bytes in(data, size);
    unsigned first;
    if (!fuzz::begin(in, first)) return 0;
    std::string text;
    while (!in.empty() && text.size() < 200) {
        unsigned b = in.next();
        if (b < 200) {
            text += PIECES[b % std::size(PIECES)];
        } else {
            std::string one = fuzz::escaped(ALPHABET[in.next() % std::size(ALPHABET)]);
            text += one;
        }
    }
    // The pieces hold no quote or caret: the text is a string literal as it is.
    std::string literal = "\"";
    for (char c : text) literal += c == '"' ? std::string("^\"") : c == '^' ? std::string("^^") : std::string(1, c);
    literal += "\"";
    std::string url;
    switch (first % 5) {
        case 0: url = "to url! " + literal; break;
        case 1: url = "next " + literal; break;
        case 2: url = "first [\n" + literal + "]"; break;
        default: url = literal; break;
    }
    std::string code = "=IP-literal: none u: " + url + "\n";
    bool replaced = (first / 5) % 8 == 7;
    unsigned which = (first / 40) % std::size(REPLACED);
    if (replaced) code += std::string("saved: get in url-parser '") + REPLACED_FIELD[which] + " " + REPLACED[which] + "\n";
    code += "c: class-of make object! [] o: try [decode-url u]\n";
    if (replaced) code += std::string("set in url-parser '") + REPLACED_FIELD[which] + " :saved\n";
    code += "reduce [:o (class-of make object! []) - c url-parser/=scheme url-parser/=user-info url-parser/=host "
            "url-parser/=port url-parser/=path url-parser/=query url-parser/=fragment get/any '=IP-literal "
            "same? url-parser/=host get/any '=IP-literal]";
    fuzz::same_outcomes(code);
    return 0;
}
