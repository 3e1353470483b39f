// simple-io's HTTP requests, through libcurl: one easy handle per request,
// made and released within the call; no socket code of our own. libcurl is
// opened, and initialised once, at the first request, so that start-up
// does not pay for loading it; a system without it fails every request.
//
// A request follows redirects (50 at most) and keeps only the final
// response's status and headers; an error status (a 404) still answers its
// body. It gives up on a connection that takes 60 s to open, moves under
// one byte a second for 30 s, or has not ended after TRANSFER_LIMIT_S
// (the README gives the figure). A body is held in memory: one that passes
// the series size limit, or whose memory the system refuses, stops the
// transfer with internal no-memory. TLS certificates are verified.
//
// Relies on: strings (the URL and the bodies as UTF-8), binaries, blocks,
// maps, words (header names as keys), the text conversions of the file
// module (load_text, lines_to_block), molding (header names and values that
// are not text).
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/cell.h"

namespace zel::simple_io {

// The request: the method's symbol (get, head and post by identity, any
// other word by its spelling in upper case), the url!, the header block
// (null: the three default headers) and the data (null: no body; get and
// head never send one). The response body goes to `result` as a binary!
// (binary), a block of lines (lines) or a string!; with info, a block
// [status headers-map body]; the answer is then 0. A failed transfer
// answers the error id for the caller to raise with the URL, and leaves the
// reason in `result` as a string!: access no-connect when the server was
// not reached or the transfer ran out of time ("timeout", "connection
// refused", "host not found" ...), access cannot-open when the server's
// answer could not be taken ("body cut short", "invalid response", "too
// many redirects" ...). A body too large to hold raises internal no-memory.
uint32_t request_http(uint32_t method, Cell* url, Cell* headers, Cell* data, bool binary, bool lines, bool info,
                      Cell* result);

// The longest a whole transfer may take, in seconds.
constexpr long TRANSFER_LIMIT_S = 600;
// Sets the limit in milliseconds (tests shorten it) and answers the one
// it replaces.
long set_transfer_limit_ms(long ms);

// The header lines of a response ("Name: value" each, CR LF or LF ended) as
// a new map! in `result`: the name as a word is the key, the value a string
// with the blanks around it trimmed; a name met again makes its entry a
// block of the strings. Lines without a colon (the status line) are skipped.
Cell* headers_to_map(std::string_view text, Cell* result);

}  // namespace zel::simple_io
