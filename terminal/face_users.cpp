// The index of a font's or para's users (face_users.h).
#include "terminal/face_users.h"

#include <unordered_map>

#include "foundation/collector.h"
#include "foundation/simple_types.h"
#include "interpreter/routine.h"
#include "foundation/stamp.h"
#include "series/block.h"
#include "series/ownership.h"

namespace zel::gui::users {

namespace {

// Below this many cells a walk costs less than keeping an index.
constexpr int32_t INDEXED_FROM = 16;

struct Index {
    uint32_t stamp = 0;
    uint32_t wraps = 0;
    std::unordered_map<uint32_t, uint32_t> faces;  // object identity -> occurrences
};

std::unordered_map<Node, Index> g_indexes;

int32_t length_of(const Series* s) { return int32_t(s->used() / sizeof(Cell)); }

bool current(const Index& index, uint32_t stamp) {
    return index.stamp == stamp && index.wraps == memory::g_stamp_wraps;
}

// The block's index, made afresh when it is missing or stale.
Index& index_of(Node node) {
    Series* s = memory::series_of(node);
    Index& index = g_indexes[node];
    if (!current(index, s->stamp)) {
        index.faces.clear();
        const Cell* cells = s->cells();
        for (int32_t i = 0, n = length_of(s); i < n; i++)
            if (type_of(cells + i) == TYPE_OBJECT) index.faces[cells[i].data1]++;
        index.stamp = s->stamp;
        index.wraps = memory::g_stamp_wraps;
    }
    return index;
}

bool holds(Node node, const Cell* face) {
    Series* s = memory::series_of(node);
    const int32_t n = length_of(s);
    if (n >= INDEXED_FROM) return index_of(node).faces.count(face->data1) != 0;
    const Cell* cells = s->cells();
    for (int32_t i = 0; i < n; i++)
        if (type_of(cells + i) == TYPE_OBJECT && cells[i].data1 == face->data1) return true;
    return false;
}

void sweep() {
    for (auto it = g_indexes.begin(); it != g_indexes.end();) {
        if (collector::marked(it->first)) ++it;
        else it = g_indexes.erase(it);
    }
}

// `add-face-user users face`: the routine the View engine links a face with.
routine::MachineValue add_r(const routine::MachineValue* a) {
    const Cell* block = a[0].cell;
    const Cell* face = a[1].cell;
    const bool put = type_of(block) == TYPE_BLOCK && type_of(face) == TYPE_OBJECT && add(block, face);
    return routine::MachineValue{.integer = put ? 1 : 0};
}

}  // namespace

void init() {
    g_indexes.clear();
    collector::add_sweep_callback(sweep);
    routine::register_code("add-face-user", add_r, routine::RESULT_LOGIC, true);
}

bool add(const Cell* block, const Cell* face) {
    const Node node = block->data2;
    if (holds(node, face)) return false;
    Series* s = memory::series_of(node);
    const uint32_t before = s->stamp;
    const int32_t n = length_of(s);
    Cell at = *block;
    at.data1 = uint32_t(n);
    Cell value = *face;
    // The insert of any script: an owner is told, a protected block refuses.
    block::insert(&at, &value, -1, true, 1);
    // The insert may run an owner's handler and a collection: the index is
    // looked up again, and kept only when the face's append is all that
    // changed the block.
    auto it = g_indexes.find(node);
    if (it == g_indexes.end()) return true;
    s = memory::series_of(node);
    if (current(it->second, before) && !ownership::owned(block) && length_of(s) == n + 1 &&
        type_of(s->cells() + n) == TYPE_OBJECT && s->cells()[n].data1 == face->data1) {
        it->second.faces[face->data1]++;
        it->second.stamp = s->stamp;
    }
    return true;
}

void removed(Node block, uint32_t before, const Cell* face) {
    auto it = g_indexes.find(block);
    if (it == g_indexes.end()) return;
    Index& index = it->second;
    auto f = index.faces.find(face->data1);
    if (!current(index, before) || f == index.faces.end()) {
        g_indexes.erase(it);
        return;
    }
    if (--f->second == 0) index.faces.erase(f);
    index.stamp = memory::stamp_of(block);
}

size_t index_count() { return g_indexes.size(); }

}  // namespace zel::gui::users
