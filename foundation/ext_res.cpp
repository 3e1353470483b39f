// The external-resource registry: the class table, the slot table and its
// two chains, and the collector's sweep over the used chain.
#include "foundation/ext_res.h"

#include "foundation/memory.h"
#include "foundation/platform.h"

namespace zel::ext_res {

namespace {

// One class table entry; class number n sits at index n - 1, so number 0 names no class.
struct Class {
    const char* name;
    Release release;
};

Class* g_classes = nullptr;
int g_class_count = 0;
Slot* g_slots = nullptr;
int32_t g_capacity = 0;
// Chain heads, -1 when the chain is empty.
int32_t g_free_head = -1;
int32_t g_used_head = -1;

[[noreturn]] void bad_index() {
    // Reports run-time error 98 with the caller's return address, and never returns.
    platform::runtime_error(98, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

// Chains slots [first, end) as free, the last one leading to `then`.
void chain_free(int32_t first, int32_t end, int32_t then) {
    for (int32_t i = first; i < end; i++) {
        g_slots[i].class_word = SLOT_FREE;
        g_slots[i].resource = nullptr;
        g_slots[i].next = i + 1 < end ? i + 1 : then;
    }
}

// A slot is free exactly when its class_word equals SLOT_FREE; store strips that bit from every
// word it enters, so a used slot, marked or not, never reads as free.
bool used(int32_t index) {
    return index >= 0 && index < g_capacity && g_slots[index].class_word != SLOT_FREE;
}

// Takes a used slot out of the used chain (its predecessor found from the
// head) and puts it at the head of the free chain.
void unlink_used(int32_t index, int32_t previous) {
    // A negative previous means the slot is the used chain's head.
    if (previous < 0) g_used_head = g_slots[index].next;
    else g_slots[previous].next = g_slots[index].next;
    g_slots[index].class_word = SLOT_FREE;
    g_slots[index].resource = nullptr;
    g_slots[index].next = g_free_head;
    g_free_head = index;
}

// Doubles the table; the new half joins the free chain after its last slot.
void grow() {
    int32_t old = g_capacity;
    // Example: 1,000 slots become 2,000, and slots 1,000 to 1,999 are chained with -1 at the end.
    g_slots = static_cast<Slot*>(memory::heap_realloc(g_slots, int64_t(old) * 2 * int64_t(sizeof(Slot))));
    g_capacity = old * 2;
    chain_free(old, g_capacity, -1);
    if (g_free_head < 0) {
        g_free_head = old;
        return;
    }
    // The new half goes after the last free slot, so the slots already free are still handed out
    // first.
    int32_t last = g_free_head;
    while (g_slots[last].next >= 0) last = g_slots[last].next;
    g_slots[last].next = old;
}

}  // namespace

void init() {
    g_classes = static_cast<Class*>(memory::heap_alloc_zeroed(int64_t(MAX_CLASSES) * int64_t(sizeof(Class))));
    g_class_count = 0;
    g_slots = static_cast<Slot*>(memory::heap_alloc(int64_t(INITIAL_SLOTS) * int64_t(sizeof(Slot))));
    g_capacity = INITIAL_SLOTS;
    chain_free(0, g_capacity, -1);
    g_free_head = 0;
    g_used_head = -1;
}

// Numbers run from 1, so the first class registered answers 1 and the 20th answers 20.
int register_class(const char* name, Release release) {
    if (g_class_count >= MAX_CLASSES) bad_index();
    g_classes[g_class_count] = Class{name, release};
    return ++g_class_count;
}

const char* class_name(int number) {
    return number >= 1 && number <= g_class_count ? g_classes[number - 1].name : nullptr;
}

int32_t store(void* resource, uint32_t class_word) {
    // It grows while one free slot or none is left, so after any store the free chain still holds
    // a slot.
    if (g_free_head < 0 || g_slots[g_free_head].next < 0) grow();
    int32_t index = g_free_head;
    g_free_head = g_slots[index].next;
    // Clearing SLOT_MARK makes a new slot start unmarked for the next collection.
    g_slots[index].class_word = class_word & ~(SLOT_MARK | SLOT_FREE);
    g_slots[index].resource = resource;
    g_slots[index].next = g_used_head;
    g_used_head = index;
    return index;
}

void release(uint32_t class_word, void* resource) {
    int number = int(class_word & CLASS_MASK);
    // Only the low eight bits count, so any mark or free bit in class_word has no effect here.
    if (number >= 1 && number <= g_class_count && g_classes[number - 1].release)
        g_classes[number - 1].release(resource);
}

void replace(int32_t index, void* resource) {
    if (!used(index)) bad_index();
    void* old = g_slots[index].resource;
    g_slots[index].resource = resource;
    // Storing the same pointer again keeps it alive instead of releasing it.
    if (old != resource) release(g_slots[index].class_word, old);
}

void remove(int32_t index, bool release_it) {
    if (!used(index)) bad_index();
    if (release_it) release(g_slots[index].class_word, g_slots[index].resource);
    int32_t previous = -1;
    // The predecessor is found by walking from the head, so removal costs time in proportion to
    // the used count. Reaching -1 first means the slot is not on the chain.
    for (int32_t i = g_used_head; i != index; i = g_slots[i].next) {
        if (i < 0) bad_index();
        previous = i;
    }
    unlink_used(index, previous);
}

bool mark(int32_t index, void* resource) {
    if (!used(index)) return false;
    Slot& s = g_slots[index];
    // The resource is updated even when the slot is already marked.
    if (resource) s.resource = resource;
    // A false answer for an already marked slot lets the caller stop there.
    if (s.class_word & SLOT_MARK) return false;
    s.class_word |= SLOT_MARK;
    return true;
}

void sweep() {
    int32_t previous = -1;
    for (int32_t i = g_used_head; i >= 0;) {
        // next is read first because unlink_used overwrites it with the free head.
        int32_t next = g_slots[i].next;
        if (g_slots[i].class_word & SLOT_MARK) {
            g_slots[i].class_word &= ~SLOT_MARK;
            // previous moves only past kept slots; after a removal the same predecessor links to
            // the next one.
            previous = i;
        } else {
            release(g_slots[i].class_word, g_slots[i].resource);
            unlink_used(i, previous);
        }
        i = next;
    }
}

void release_all() {
    if (!g_slots) return;
    while (g_used_head >= 0) {
        int32_t i = g_used_head;
        release(g_slots[i].class_word & ~SLOT_MARK, g_slots[i].resource);
        // The head is always the slot taken, so previous is -1 each time.
        unlink_used(i, -1);
    }
}

int32_t capacity() { return g_capacity; }

int32_t used_count() {
    int32_t n = 0;
    for (int32_t i = g_used_head; i >= 0; i = g_slots[i].next) n++;
    return n;
}

// Free slots are returned too; check class_word against SLOT_FREE.
const Slot* slot(int32_t index) { return index >= 0 && index < g_capacity ? g_slots + index : nullptr; }

}  // namespace zel::ext_res
