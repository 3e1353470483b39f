// The profiler's accumulator: what `profiler` (system/tools), the tracer
// `profile` runs code under, does with each call event, in C++.
//
// A table of records, one per called name (a word by its symbol, any other
// name by value), each with its count of calls and the clock ticks spent in
// it; and the calls in progress, each with its record and its start and end
// ticks (a monotonic clock, read at the call and at the prolog and epilog
// of a body). A call's time is added when it returns, and only when no call
// of the same name is open below it: a recursive function counts its time
// once per outermost call. The records reach the `profiling` block of
// system/tools, as the Zel body of `profiler` keeps them, when `profiler`
// is given the event `end`; `profile` forms its report from that block.
//
// It is the fast path of `profiler` (fast_path.h), and takes the trace's
// events without a call while the profiler is the call-back: the Zel body
// stays, and keeps the same records in `profiling` (every event a Zel call)
// when fast paths are off.
//
// Relies on: the fast paths' call cells, contexts and objects (the fields
// of system/tools and of the profiler's own context), typesets, blocks,
// time!, the collector (the names kept).
#pragma once

#include "foundation/cell.h"

namespace zel::profiler {

// Start-up, when profiler takes its fast path: where system/tools and the
// counter of unnamed calls are.
void note(const Cell* profiler);
// profiler's fast path.
bool event(Cell* arguments);
// The same for an event of the trace (interpreter::EventSink): while the
// profiler is the installed call-back, the trace hands it its events at
// once, without a call.
void take(uint32_t event, const Cell* value, const Cell* ref);

}  // namespace zel::profiler
