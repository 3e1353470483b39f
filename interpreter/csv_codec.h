// Delimited text to records and records to delimited text in the
// run-time's own code: the fast path of load-csv and to-csv. Their Zel
// bodies (boot/library/csv.zel) stay the reference and run whenever this
// code declines: each function here declines, having changed nothing a
// caller can see, where the reference raises an error. Otherwise it gives
// what the reference gives, the matching rules of PARSE included: the
// delimiter and the quote character match either case where they stand as
// rules, and the characters of a value are told apart exactly.
//
// Relies on: strings, blocks, maps (make and put), case folding, the trim,
// form, select, find and reflect handlers, error! values.
#pragma once

#include "foundation/cell.h"

namespace zel::csv {

// What load-csv was asked for; the cells are the call's own.
struct ReadOptions {
    const Cell* delimiter;    // char! or string!
    uint32_t quote;           // the quote character
    bool trim;
    bool header;
    bool flat;
    bool as_records;
    const Cell* non_aligned;  // the text of the alignment error
};

enum Outcome : int { DECLINED, DONE, REFUSED };

// Reads the text from its head: records (blocks of strings, their values
// spread with `flat`, maps with `as_records`) appended to `output`; with
// `header`, the header's values replace the contents of `columns`, which
// as_records extends as records need. REFUSED: `error` holds the error
// value load-csv answers.
Outcome read(const Cell* text, const ReadOptions& options, Cell* output, Cell* columns, Cell* error);

// What to-csv was asked for.
struct WriteOptions {
    const Cell* delimiter;  // char! or string!
    uint32_t quote;
    const Cell* size;       // integer! with /skip, else null
    const Cell* non_aligned;
};

// The text of the data into `result` (a new string), or REFUSED with the
// error value there.
Outcome write(const Cell* data, const WriteOptions& options, Cell* result);

}  // namespace zel::csv
