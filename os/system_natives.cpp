// The natives that reach the operating system: wait, now, size?, set-env,
// get-env, list-env, call, browse, compress and decompress. Each converts
// its arguments, checks them, and hands the work to a service of this layer,
// to the worker registered for it (workers.h) or to a codec.
//
// Relies on: the natives table, simple-io (file sizes), local paths,
// strings and binaries, posix_spawnp (browse), the codecs of compression/.
#include <fcntl.h>
#include <spawn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "compression/codec.h"
#include "compression/deflate.h"
#include "compression/zstd.h"
#include "foundation/collector.h"
#include "foundation/platform.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "interpreter/natives.h"
#include "os/child_process.h"
#include "os/simple_io.h"
#include "os/workers.h"
#include "scalars/date.h"
#include "scalars/float.h"
#include "scalars/integer.h"
#include "series/binary.h"
#include "series/file.h"
#include "series/string.h"
#include "series/unicode.h"
#include "words/symbol.h"
#include "words/word.h"

extern char** environ;

namespace zel::workers {

Caller g_call = nullptr;
EnvLister g_list_env = nullptr;
GuiTurn g_gui_turn = nullptr;

namespace {

using natives::arg;
using natives::Exit;
using natives::has;
using natives::refinement_arg;
using natives::result_cell;

// ---- wait -------------------------------------------------------------------------------------

// The sleep in milliseconds: the seconds x 1000 truncated, at least 1 (NaN
// and every duration below a millisecond included), at most 2^31 - 1.
int64_t sleep_ms(double seconds) {
    double ms = seconds * 1000.0;
    if (!(ms >= 1.0)) return 1;
    if (ms >= 2147483647.0) return 2147483647;
    return int64_t(ms);
}

// wait value /all: sleeps on the monotonic clock, resumed after signals.
Exit wait(bool, const int32_t*) {
    Cell* v = arg(slot::wait_::value);
    double seconds;
    switch (type_of(v)) {
        case TYPE_INTEGER: seconds = integer::get(v); break;
        case TYPE_FLOAT: case TYPE_TIME: seconds = cell::get_float(v); break;
        default: fire(ERR_script_invalid_arg, v);
    }
    // Ctrl-C at the console ends the wait: the halt comes at the next safe point.
    platform::sleep_for(sleep_ms(seconds));
    // A wait inside an actor keeps the GUI's input and timers going.
    if (g_gui_turn) g_gui_turn();
    *result_cell() = none::g_none;
    return Exit{};
}

// ---- now --------------------------------------------------------------------------------------

namespace now_slot = slot::now_;

// The date and time from the system clock: local, with the zone the system
// gives (tm_gmtoff), or UTC with /utc; whole seconds unless /precise (100 ns).
// One field refinement at most, /time with /precise excepted.
Exit now(bool, const int32_t* r) {
    int given = 0;
    for (int k = now_slot::year; k <= now_slot::precise; k++) given += has(r, k);
    if (given >= 2 && !(has(r, now_slot::time) && has(r, now_slot::precise))) fire(ERR_script_bad_refines);
    timespec clock;
    clock_gettime(CLOCK_REALTIME, &clock);
    struct tm parts;
    if (has(r, now_slot::utc))
        gmtime_r(&clock.tv_sec, &parts);
    else
        localtime_r(&clock.tv_sec, &parts);
    long offset = has(r, now_slot::utc) ? 0 : parts.tm_gmtoff;
    double seconds = parts.tm_hour * 3600.0 + parts.tm_min * 60.0 + parts.tm_sec;
    if (has(r, now_slot::precise)) seconds += double(clock.tv_nsec / 100) / 1e7;
    Cell* result = result_cell();
    int year = parts.tm_year + 1900, month = parts.tm_mon + 1, day = parts.tm_mday;
    if (has(r, now_slot::date)) {
        date::set_at(result, date::pack(year, month, day, 0, false), 0.0);
        return Exit{};
    }
    // Quarter hours, as a zone holds them.
    long quarters = offset / 900;
    date::make_at(result, year, month, day, seconds, int(quarters / 4), int(quarters % 4) * 15, true);
    const int fields[][2] = {{now_slot::year, date::FIELD_YEAR},   {now_slot::month, date::FIELD_MONTH}, {now_slot::day, date::FIELD_DAY},
                             {now_slot::zone, date::FIELD_ZONE},   {now_slot::time, date::FIELD_TIME},
                             {now_slot::weekday, date::FIELD_WEEKDAY}};
    for (const auto& f : fields)
        if (has(r, f[0])) {
            Cell d = *result;
            date::field_at(result, &d, f[1]);
            return Exit{};
        }
    if (has(r, now_slot::yearday)) integer::make_at(result, date::year_day(date::word_of(result)));
    return Exit{};
}

// ---- size? ------------------------------------------------------------------------------------

// A directory spelling gives none, so does a file that cannot be opened or
// a folder; sizes beyond 32 bits come as a float!.
Exit size_q(bool, const int32_t*) {
    Cell* file = arg(slot::size_q::file);
    if (simple_io::dir_q(file)) {
        *file = none::g_none;
        return Exit{};
    }
    std::string path = file::to_os_path(file);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    bool ok = fd >= 0 && fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    if (fd >= 0) ::close(fd);
    if (!ok) {
        *file = none::g_none;
    } else if (st.st_size <= INT32_MAX) {
        integer::make_at(file, int32_t(st.st_size));
    } else {
        float_::make_at(file, double(st.st_size));
    }
    return Exit{};
}

// ---- The environment --------------------------------------------------------------------------

// A variable's name as UTF-8: a word by its spelling, a string by its text;
// an empty name or one holding "=" raises script invalid-arg.
std::string env_name(Cell* var) {
    std::string name;
    if (word::any_word_type_q(type_of(var))) {
        int32_t length;
        const uint8_t* spelling = symbol::utf8(var->data2, length);
        name.assign(reinterpret_cast<const char*>(spelling), size_t(length));
    } else {
        int limit = -1;
        const char* utf8 = unicode::to_utf8(var, limit);
        name.assign(utf8, size_t(limit));
    }
    if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos)
        fire(ERR_script_invalid_arg, var);
    return name;
}

// set-env var value: none removes the variable. Answers the value.
Exit set_env(bool, const int32_t*) {
    std::string name = env_name(arg(slot::set_env::var));
    Cell* value = arg(slot::set_env::value);
    if (type_of(value) == TYPE_NONE) {
        unsetenv(name.c_str());
    } else {
        int limit = -1;
        const char* utf8 = unicode::to_utf8(value, limit);
        std::string text(utf8, size_t(limit));
        if (text.find('\0') != std::string::npos) fire(ERR_script_invalid_arg, value);
        setenv(name.c_str(), text.c_str(), 1);
    }
    *result_cell() = *value;
    return Exit{};
}

// An absent or empty variable gives none.
Exit get_env(bool, const int32_t*) {
    std::string name = env_name(arg(slot::get_env::var));
    const char* value = getenv(name.c_str());
    if (!value || !*value) {
        *result_cell() = none::g_none;
        return Exit{};
    }
    Cell text{};
    gc::root keep(&text);
    string::make_from_utf8(&text, reinterpret_cast<const uint8_t*>(value), int64_t(std::strlen(value)));
    *result_cell() = text;
    return Exit{};
}

Exit list_env(bool, const int32_t*) {
    if (!g_list_env) fire(ERR_internal_not_done);
    Cell result{};
    gc::root keep(&result);
    g_list_env(&result);
    stack::set_last_only(&result);
    return Exit{};
}

// ---- call and browse --------------------------------------------------------------------------

namespace call_slot = slot::call_;

// An empty command answers 0 at once; a file! goes in its local form.
Exit call(bool, const int32_t* r) {
    Cell* cmd = arg(slot::call_::cmd);
    if (string::length_q(cmd) == 0) {
        integer::make_at(cmd, 0);
        return Exit{};
    }
    if (!g_call) fire(ERR_internal_not_done);
    Cell command = *cmd, result{};
    gc::root keep_command(&command), keep_result(&result);
    if (type_of(&command) == TYPE_FILE) {
        file::to_local_path(&command, &command, false);
        cell::set_type(&command, TYPE_FILE);  // the worker runs a file as one path, unsplit
    }
    g_call(&command, has(r, call_slot::wait), has(r, call_slot::show), has(r, call_slot::console), has(r, call_slot::shell), refinement_arg(r, call_slot::input),
           refinement_arg(r, call_slot::output), refinement_arg(r, call_slot::error), &result);
    *result_cell() = result;
    return Exit{};
}

// The system's opener (xdg-open) with the URL or the file's local path as
// its one argument, no shell, not waited for.
Exit browse(bool, const int32_t*) {
    Cell* target = arg(slot::browse::url);
    Cell text = *target;
    gc::root keep(&text);
    if (type_of(&text) == TYPE_FILE) file::to_local_path(&text, &text, false);
    int limit = -1;
    std::string argument = unicode::to_utf8(&text, limit);
    char opener[] = "xdg-open";
    char* argv[] = {opener, argument.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) fire(ERR_access_cannot_open, target);
    child_process::reap_when_done(pid);
    stack::set_last_only(&unset::g_unset);
    return Exit{};
}

// ---- compress and decompress ------------------------------------------------------------------

using codec::DONE;
using codec::TOO_SMALL;

// Compression methods, in the order of their method words.
enum Method : int { ZLIB = 0, DEFLATE = 1, GZIP = 2, ZSTD = 3, METHODS = 4 };
const char* const METHOD_NAMES[METHODS] = {"zlib", "deflate", "gzip", "zstd"};

struct Codec {
    codec::Compressor compress;
    codec::Decompressor decompress;
    // Decoding in one pass where the output size is not known: used in
    // place of measuring first, when the codec has one.
    codec::GrowingDecompressor decompress_growing;
};
const Codec CODECS[METHODS] = {
    {deflate::zlib_compress, deflate::zlib_decompress, nullptr},
    {deflate::compress, deflate::decompress, nullptr},
    {deflate::gzip_compress, deflate::gzip_decompress, nullptr},
    {zstd::compress, zstd::decompress, zstd::decompress_growing},
};

// The method words' canonical symbols, made once at start-up.
uint32_t g_method_symbols[METHODS];

void init_method_words() {
    for (int m = 0; m < METHODS; m++) g_method_symbols[m] = symbol::resolve(symbol::make(METHOD_NAMES[m]));
}

// The method a word names (case-insensitive); another word raises script
// invalid-arg with it.
int method_of(const Cell* word) {
    uint32_t s = symbol::resolve(word->data2);
    for (int m = 0; m < METHODS; m++)
        if (g_method_symbols[m] == s) return m;
    fire(ERR_script_invalid_arg, word);
}

// Pages of a big output mapped ahead of the decoder on another thread: the
// kernel's work of giving a process fresh zeroed memory (a good part of
// decoding 100 MB) runs beside the decoding instead of inside it. Asking
// the kernel to map pages changes no byte in them, so it never races with
// the decoder's writes; it stops, and is waited for, before the buffer is
// given back or moved and before the native returns. Only for outputs a
// decoder fills whole: a compressor's bound is mostly left unused.
class Prefault {
public:
    void start(uint8_t* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
        constexpr uintptr_t PAGE = 4096;
        static constexpr uintptr_t STEP = uintptr_t(2) << 20;
        if (n < (size_t(16) << 20)) return;
        uintptr_t from = (uintptr_t(p) + PAGE - 1) & ~(PAGE - 1), to = (uintptr_t(p) + n) & ~(PAGE - 1);
        stop_ = false;
        // The thread takes no signal: they are the interpreter's.
        sigset_t all, saved;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved);
        try {
            thread_ = std::thread([this, from, to] {
                for (uintptr_t at = from; at < to && !stop_.load(std::memory_order_relaxed); at += STEP)
                    if (madvise(reinterpret_cast<void*>(at), std::min(STEP, to - at), MADV_POPULATE_WRITE) != 0)
                        return;
            });
        } catch (const std::system_error&) {
            // No thread to be had: the decoder's own faults map the pages.
        }
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
#else
        (void)p, (void)n;
#endif
    }
    void finish() {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
    }
    ~Prefault() { finish(); }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// Two attempts at most: the second with the size the first reported
// needed. Anything but done raises script invalid-data. `fills`: the step
// writes the whole destination when it succeeds (a decoder).
template <typename Step>
void two_attempts(int64_t size, Cell* result, bool fills, Step step) {
    for (int attempt = 0; attempt < 2; attempt++) {
        if (size < 0) fire(ERR_script_invalid_data);
        if (size > SERIES_MAX_BYTES) fire(ERR_internal_no_memory);
        binary::make_at(result, size);
        Prefault prefault;
        if (fills) prefault.start(binary::head(result), size_t(size));
        int64_t written = size;
        int code = step(binary::head(result), &written);
        prefault.finish();
        if (code == DONE) {
            memory::series_of(result->data2)->tail = memory::series_of(result->data2)->offset + uint32_t(written);
            return;
        }
        if (code != TOO_SMALL) break;
        size = written;
    }
    fire(ERR_script_invalid_data);
}

// compress data method /level lvl: the level is checked before the method.
Exit compress(bool, const int32_t* r) {
    Cell data = *arg(slot::compress::data), method_word = *arg(slot::compress::method), result{};
    gc::root keep_data(&data), keep_result(&result);
    int level = -1;
    if (const Cell* given = refinement_arg(r, slot::compress::level)) {
        bool zstd = symbol::resolve(method_word.data2) == g_method_symbols[ZSTD];
        level = integer::get(given);
        if (level < 1 || level > (zstd ? 19 : 9)) fire(ERR_script_out_of_range, given);
    }
    int method = method_of(&method_word);
    // A binary's bytes are read where they are (an allocation moves no
    // buffer); a string's UTF-8 is copied out of the scratch buffer the
    // conversion uses.
    std::string bytes;
    const uint8_t* src;
    int64_t n;
    if (type_of(&data) == TYPE_BINARY) {
        src = binary::head(&data);
        n = binary::length_q(&data);
    } else {
        int limit = -1;
        const char* utf8 = unicode::to_utf8(&data, limit);
        bytes.assign(utf8, size_t(limit));
        src = reinterpret_cast<const uint8_t*>(bytes.data());
        n = int64_t(bytes.size());
    }
    codec::Compressor codec = CODECS[method].compress;
    two_attempts((n >> 11) + n + 32, &result, false, [&](uint8_t* dst, int64_t* size) { return codec(dst, size, src, n, level); });
    stack::set_last_only(&result);
    return Exit{};
}

// The result binary, made at the first call and expanded at the others.
struct ResultGrower : codec::Grower {
    Cell* result;
    bool made = false;
    Prefault prefault;
};

uint8_t* grow_result(codec::Grower* self, int64_t used, int64_t capacity, int64_t* got) {
    auto* g = static_cast<ResultGrower*>(self);
    if (capacity > SERIES_MAX_BYTES) fire(ERR_internal_no_memory);
    g->prefault.finish();
    if (!g->made) {
        binary::make_at(g->result, capacity);
        g->made = true;
    } else {
        Series* s = memory::series_of(g->result->data2);
        s->tail = s->offset + uint32_t(used);
        memory::expand_series(s, capacity);
    }
    Series* s = memory::series_of(g->result->data2);
    *got = int64_t(s->capacity) - s->offset;
    g->prefault.start(s->head() + used, size_t(*got - used));
    return s->head();
}

// decompress data method /size sz: the output size is measured first
// (zlib and deflate unless a size above the input's length is given, gzip
// always, zstd without a positive size); a measure that fails is corrupt
// input. A codec that can decode into a binary that grows (zstd) does that
// instead of measuring. The input's bytes stay where they are meanwhile:
// an allocation moves no buffer.
Exit decompress(bool, const int32_t* r) {
    Cell data = *arg(slot::decompress::data), method_word = *arg(slot::decompress::method),
         result{};
    gc::root keep_data(&data), keep_result(&result);
    int method = method_of(&method_word);
    const Cell* given = refinement_arg(r, slot::decompress::size);
    int64_t size = given ? integer::get(given) : 0;
    codec::Decompressor codec = CODECS[method].decompress;
    const uint8_t* src = binary::head(&data);
    int64_t n = binary::length_q(&data);
    bool probe = method == GZIP || (method == ZSTD ? size < 1 : size <= n);
    if (probe && CODECS[method].decompress_growing) {
        ResultGrower grower{{grow_result, SERIES_MAX_BYTES}, &result, false, {}};
        int64_t written = 0;
        int code = CODECS[method].decompress_growing(&grower, &written, src, n);
        grower.prefault.finish();
        if (code != DONE) fire(ERR_script_invalid_data);
        Series* s = memory::series_of(result.data2);
        s->tail = s->offset + uint32_t(written);
        stack::set_last_only(&result);
        return Exit{};
    }
    if (probe) {
        size = 0;
        int code = codec(nullptr, &size, src, n);
        if (code != DONE && code != TOO_SMALL) fire(ERR_script_invalid_data);
    }
    two_attempts(size, &result, true, [&](uint8_t* dst, int64_t* out) { return codec(dst, out, src, n); });
    stack::set_last_only(&result);
    return Exit{};
}

}  // namespace

void register_system_natives() {
    using natives::Native;
    natives::set(Native::wait_, wait);
    natives::set(Native::now_, now);
    natives::set(Native::size_q, size_q);
    natives::set(Native::set_env, set_env);
    natives::set(Native::get_env, get_env);
    natives::set(Native::list_env, list_env);
    natives::set(Native::call_, call);
    natives::set(Native::browse, browse);
    natives::set(Native::compress, compress);
    natives::set(Native::decompress, decompress);
    init_method_words();
}

}  // namespace zel::workers
