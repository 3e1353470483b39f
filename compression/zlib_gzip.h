// The zlib (RFC 1950) and gzip (RFC 1952) framings around DEFLATE; the
// entry points are declared in deflate.h.
//
// Relies on: the DEFLATE encoder and decoder, CRC-32 and Adler-32.
#pragma once

#include "compression/deflate.h"
