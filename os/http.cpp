// simple-io's HTTP requests over libcurl (see http.h).
//
// Relies on: libcurl (opened with dlopen), strings, binaries, blocks, maps, words, integers, the
// file module's text conversions, url!'s character classes (escaping what a
// URL cannot hold as it is).
#include "os/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/collector.h"
#include "foundation/memory.h"
#include "foundation/raise.h"
#include "os/dynamic_library.h"
#include "os/simple_io.h"
#include "scalars/integer.h"
#include "series/any_value.h"
#include "series/binary.h"
#include "series/block.h"
#include "series/file.h"
#include "series/map.h"
#include "series/string.h"
#include "series/unicode.h"
#include "words/symbol.h"
#include "words/word.h"
#include "words/words.h"

namespace zel::simple_io {

namespace {

constexpr long CONNECT_TIMEOUT_S = 60;
constexpr long LOW_SPEED_TIME_S = 30;
constexpr long MAX_REDIRECTS = 50;

// The longest a whole transfer may take, connecting included.
long g_transfer_limit_ms = TRANSFER_LIMIT_S * 1000;

// Sent when a request brings no header block of its own, and only then.
constexpr const char* DEFAULT_HEADERS[] = {
    "Content-Type: application/x-www-form-urlencoded",
    "Accept-Charset: UTF-8",
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64)",
};

// The functions of libcurl used here, found when it is first opened.
struct Curl {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* curl);
    CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
    void (*easy_cleanup)(CURL* curl);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
};

using dynamic_library::find;

bool fill_curl(void* library, Curl& curl) {
    return find(library, "curl_global_init", curl.global_init) && find(library, "curl_easy_init", curl.easy_init) &&
           find(library, "curl_easy_setopt", curl.easy_setopt) &&
           find(library, "curl_easy_perform", curl.easy_perform) &&
           find(library, "curl_easy_getinfo", curl.easy_getinfo) &&
           find(library, "curl_easy_cleanup", curl.easy_cleanup) &&
           find(library, "curl_slist_append", curl.slist_append) &&
           find(library, "curl_slist_free_all", curl.slist_free_all);
}

bool init_curl(Curl& curl) { return curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }

// libcurl, opened and initialised at the first call; null, then and ever
// after, when it cannot be.
const Curl* curl_library() { return dynamic_library::open_once<Curl>(ZEL_CURL_SONAME, fill_curl, init_curl); }

// A header name or value: a word's spelling, a string as it is, any other
// value formed.
std::string header_text(Cell* value) {
    int type = type_of(value);
    if (type == TYPE_WORD || type == TYPE_SET_WORD || type == TYPE_LIT_WORD || type == TYPE_GET_WORD) {
        int32_t length;
        const uint8_t* name = symbol::utf8(value->data2, length);
        return std::string(reinterpret_cast<const char*>(name), size_t(length));
    }
    if (type == TYPE_STRING) return unicode::to_utf8_string(value);
    Cell text{};
    gc::root keep(&text);
    string::make_at(&text, 16);
    any_value::form(value, &text, INT32_MAX);
    return unicode::to_utf8_string(&text);
}

// The URL's text with the bytes a URL cannot hold as they are (blanks,
// quotes, characters beyond ASCII) escaped; "%" is taken as an escape
// already made, the brackets as those of an IPv6 host.
std::string url_text(Cell* url) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : unicode::to_utf8_string(url)) {
        if (b < 128 && (url::kept_q(b) || b == '%' || b == '[' || b == ']')) {
            text += char(b);
        } else {
            text += '%';
            text += HEX[b >> 4];
            text += HEX[b & 15];
        }
    }
    return text;
}

std::string method_text(uint32_t method) {
    uint32_t m = symbol::resolve(method);
    if (m == symbol::resolve(words::symbol(words::Sym::get))) return "GET";
    if (m == symbol::resolve(words::symbol(words::Sym::head))) return "HEAD";
    if (m == symbol::resolve(words::symbol(words::Sym::post))) return "POST";
    int32_t length;
    const uint8_t* name = symbol::utf8(method, length);
    std::string text(reinterpret_cast<const char*>(name), size_t(length));
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The lines of the request's headers: the block's name/value pairs (a last
// name without a value ignored), or else the defaults. curl's own
// Content-Type for a body and its Expect are turned off, so that what goes
// out is what the script asked for.
std::vector<std::string> header_lines(Cell* headers) {
    std::vector<std::string> lines;
    if (!headers) {
        lines.assign(std::begin(DEFAULT_HEADERS), std::end(DEFAULT_HEADERS));
    } else {
        Cell list = *headers;
        gc::root keep(&list);
        int n = block::length_q(&list);
        bool content_type = false;
        for (int i = 0; i + 1 < n; i += 2) {
            Cell name = *block::abs_at(&list, int32_t(list.data1) + i);
            Cell value = *block::abs_at(&list, int32_t(list.data1) + i + 1);
            gc::root keep_name(&name), keep_value(&value);
            std::string key = header_text(&name);
            content_type = content_type || same_name(key, "Content-Type");
            lines.push_back(key + ": " + header_text(&value));
        }
        if (!content_type) lines.push_back("Content-Type:");
    }
    lines.push_back("Expect:");
    return lines;
}

// The request body: a binary's bytes, a string's UTF-8; anything else sends
// none.
bool body_of(Cell* data, std::string& body) {
    if (!data) return false;
    if (type_of(data) == TYPE_BINARY) {
        const uint8_t* bytes = binary::head(data);
        body.assign(reinterpret_cast<const char*>(bytes), size_t(binary::length_q(data)));
        return true;
    }
    if (type_of(data) == TYPE_STRING) {
        body = unicode::to_utf8_string(data);
        return true;
    }
    return false;
}

struct Response {
    std::string headers;
    std::string body;
    // The body passed the series size limit, or the memory for it was
    // refused: the transfer was stopped there.
    bool too_big = false;
};

// libcurl's call-backs are called from its C frames, through which no C++
// exception may pass: each catches everything and answers with the count
// that makes libcurl stop the transfer.
size_t on_body(char* bytes, size_t size, size_t count, void* user) {
    auto* response = static_cast<Response*>(user);
    size_t n = size * count;
    if (int64_t(response->body.size()) + int64_t(n) > SERIES_MAX_BYTES) {
        response->too_big = true;
        return 0;
    }
    try {
        response->body.append(bytes, n);
    } catch (...) {
        response->too_big = true;
        return 0;
    }
    return n;
}

// A status line starts a new response (after a redirect, or a 100
// Continue): only the last one's headers are kept.
size_t on_header(char* bytes, size_t size, size_t count, void* user) {
    auto* response = static_cast<Response*>(user);
    std::string_view line(bytes, size * count);
    try {
        if (line.substr(0, 5) == "HTTP/") response->headers.clear();
        response->headers.append(line);
    } catch (...) {
        response->too_big = true;
        return 0;
    }
    return line.size();
}

// What a failed transfer is reported as: the error (no-connect while the
// server was not reached or did not answer in time, cannot-open when what
// came back could not be taken) and the reason it gives.
struct Failure {
    ErrorId id;
    std::string reason;
};

std::string lower_first(std::string text) {
    if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// `connected`: the connection to the server was made.
Failure failure_of(CURLcode code, bool connected, long os_error, const char* detail) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return {ERR_access_no_connect, "timeout"};
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return {ERR_access_no_connect, "host not found"};
        case CURLE_COULDNT_CONNECT:
            return {ERR_access_no_connect, os_error ? lower_first(std::strerror(int(os_error))) : "connection failed"};
        case CURLE_SSL_CONNECT_ERROR: return {ERR_access_no_connect, "TLS handshake failed"};
        case CURLE_PEER_FAILED_VERIFICATION: return {ERR_access_no_connect, "certificate not trusted"};
        default: break;
    }
    if (!connected) {
        if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL)
            return {ERR_access_no_connect, "invalid URL"};
        return {ERR_access_no_connect, *detail ? lower_first(detail) : "connection failed"};
    }
    switch (code) {
        case CURLE_GOT_NOTHING: return {ERR_access_cannot_open, "empty reply"};
        // Not HTTP (taken for the HTTP/0.9 that is refused), or HTTP that
        // makes no sense.
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY: return {ERR_access_cannot_open, "invalid response"};
        case CURLE_PARTIAL_FILE: return {ERR_access_cannot_open, "body cut short"};
        case CURLE_TOO_MANY_REDIRECTS: return {ERR_access_cannot_open, "too many redirects"};
        case CURLE_BAD_CONTENT_ENCODING: return {ERR_access_cannot_open, "bad content encoding"};
        default:
            // libcurl's own words (a malformed chunk, a connection reset
            // while receiving ...).
            return {ERR_access_cannot_open, *detail ? lower_first(detail) : "transfer failed"};
    }
}

// A failure's error id, with its reason put in `result` as a string!.
uint32_t failed(const Failure& failure, Cell* result) {
    string::make_from_utf8(result, reinterpret_cast<const uint8_t*>(failure.reason.data()),
                           int64_t(failure.reason.size()));
    return failure.id;
}

// One easy handle and its header list, released however the request ends.
struct Request {
    const Curl& lib;
    CURL* curl = lib.easy_init();
    curl_slist* headers = nullptr;
    ~Request() {
        lib.slist_free_all(headers);
        if (curl) lib.easy_cleanup(curl);
    }
};

// The response body as the file module turns file bytes into values.
void body_value(const std::string& body, bool binary, bool lines, Cell* result) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(body.data());
    int64_t count = int64_t(body.size());
    if (binary) {
        binary::make_at(result, count);
        binary::append_bytes(result, bytes, count);
    } else if (lines) {
        lines_to_block(bytes, count, result);
    } else if (count == 0) {
        string::make_at(result, 1);
    } else {
        load_text(bytes, count, result);
    }
}

std::string trimmed(std::string_view text) {
    size_t start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t')) start++;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) end--;
    return std::string(text.substr(start, end - start));
}

}  // namespace

long set_transfer_limit_ms(long ms) { return std::exchange(g_transfer_limit_ms, ms); }

uint32_t request_http(uint32_t method, Cell* url, Cell* headers, Cell* data, bool binary, bool lines, bool info,
                      Cell* result) {
    const Curl* lib = curl_library();
    if (!lib) return failed({ERR_access_no_connect, "libcurl not available"}, result);
    Request request{*lib};
    CURL* curl = request.curl;
    if (!curl) return failed({ERR_access_no_connect, "libcurl not available"}, result);
    std::string target = url_text(url);
    std::string verb = method_text(method);
    std::string body;
    bool has_body = verb != "GET" && verb != "HEAD" && body_of(data, body);
    for (const std::string& line : header_lines(headers)) {
        curl_slist* more = lib->slist_append(request.headers, line.c_str());
        if (!more) fire(ERR_internal_no_memory);
        request.headers = more;
    }
    Response response;
    char detail[CURL_ERROR_SIZE] = "";
    lib->easy_setopt(curl, CURLOPT_URL, target.c_str());
    lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib->easy_setopt(curl, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, CONNECT_TIMEOUT_S);
    lib->easy_setopt(curl, CURLOPT_TIMEOUT_MS, g_transfer_limit_ms);
    lib->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, LOW_SPEED_TIME_S);
    lib->easy_setopt(curl, CURLOPT_HTTPHEADER, request.headers);
    lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    lib->easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    lib->easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    lib->easy_setopt(curl, CURLOPT_HEADERDATA, &response);
    if (verb == "HEAD") {
        lib->easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (verb == "POST" || has_body) {
        lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        lib->easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        if (verb != "POST") lib->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
    } else if (verb != "GET") {
        lib->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }
    CURLcode code = lib->easy_perform(curl);
    if (response.too_big) fire(ERR_internal_no_memory);
    if (code != CURLE_OK) {
        long os_error = 0;
        curl_off_t connect_time = 0;
        lib->easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_error);
        lib->easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connect_time);
        return failed(failure_of(code, connect_time > 0, os_error, detail), result);
    }
    long status = 0;
    lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);

    if (!info) {
        body_value(response.body, binary, lines, result);
        return 0;
    }
    Cell answer{}, part{};
    gc::root keep_answer(&answer), keep_part(&part);
    block::make_at(&answer, 4);
    integer::make_in(&answer, int32_t(status));
    headers_to_map(response.headers, &part);
    block::append_cell(&answer, &part);
    body_value(response.body, binary, lines, &part);
    block::append_cell(&answer, &part);
    *result = answer;
    return 0;
}

Cell* headers_to_map(std::string_view text, Cell* result) {
    // Grouped first, in the order the names come: a map entry is made once,
    // as a string or as the block of all its values.
    std::vector<std::pair<std::string, std::vector<std::string>>> fields;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;
        std::string name = trimmed(line.substr(0, colon));
        std::string value = trimmed(line.substr(colon + 1));
        auto found =
            std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return same_name(field.first, name); });
        if (found == fields.end())
            fields.push_back({name, {value}});
        else
            found->second.push_back(value);
    }
    Cell map{}, key{}, value{}, item{};
    gc::root keep_map(&map), keep_key(&key), keep_value(&value), keep_item(&item);
    map::make_at(&map, nullptr, 20);
    for (const auto& [name, values] : fields) {
        word::make_at(symbol::make_from_buffer(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size())),
                      &key);
        auto text_at = [](Cell* cell, const std::string& s) {
            string::make_from_utf8(cell, reinterpret_cast<const uint8_t*>(s.data()), int64_t(s.size()));
        };
        if (values.size() == 1) {
            text_at(&value, values[0]);
        } else {
            block::make_at(&value, std::max<int>(4, int(values.size())));
            for (const std::string& v : values) {
                text_at(&item, v);
                block::append_cell(&value, &item);
            }
        }
        map::put(&map, &key, &value, false);
    }
    *result = map;
    return result;
}

}  // namespace zel::simple_io
