// The run-time keeps everything a fuzz target makes until it quits;
// starting it afresh now and then keeps a long fuzzing run within its
// memory.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "boot/runtime.h"
#include "foundation/platform.h"

namespace zel::fuzz {

constexpr int RUNS_PER_START = 2000;

// Runs of one start. The replay of a share under collector stress starts
// afresh every SHARE_RUNS_PER_START inputs (replay_main.cpp): what one input
// leaves behind (a layout's reactions, a deep structure a global still
// holds) would otherwise be moved again by every stressed compaction of the
// inputs after it, and a share's replay took some seeds half an hour where
// its inputs alone take three minutes. A start for every input cost as much
// again in start-ups as the inputs' own work; a fresh start also makes the
// stress dense again.
constexpr int SHARE_RUNS_PER_START = 25;
inline int g_runs_per_start = RUNS_PER_START;

// `zel` runs its code on a thread whose stack it guards, so that a
// recursion too deep raises stack-overflow; a fuzz target runs on the
// process's main thread, which a target whose code may recurse without end
// (a layout of a block holding itself) guards the same way: code may use
// `usable` bytes of it (at most half), the rest is the headroom in which the
// error is raised and caught. The less it may use, the sooner such an input
// ends.
inline void guard_stack(size_t usable) {
    if (platform::g_stack_limit != 0) return;
    pthread_attr_t attr;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    platform::g_stack_limit = reinterpret_cast<uintptr_t>(low) + size - std::min(usable, size / 2);
}

// Starts the run-time with `start` on the first run and every
// RUNS_PER_START runs after it; answers whether it did, so that a target
// makes again what it keeps for the runs of one start.
inline bool fresh_runtime(void (*start)()) {
    static int runs = 0;
    if (runs++ % g_runs_per_start != 0) return false;
    if (runtime::initialized()) runtime::shutdown();
    start();
    return true;
}

}  // namespace zel::fuzz
