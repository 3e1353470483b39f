// What the text codecs' fast paths (json_codec, csv_codec) build with:
// strings made at their final size, text read by index, values held for
// the collector while their container is not made yet, output text
// appended in the narrowest unit its characters allow, and the lookups of
// maps' and objects' fields as `select` and `words-of` make them.
//
// Relies on: memory (series and their units), the argument stack, the
// collector's guards, strings (widening), the select and reflect handlers.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/actions.h"
#include "foundation/collector.h"
#include "foundation/memory.h"
#include "foundation/stack.h"
#include "foundation/stamp.h"
#include "series/any_value.h"
#include "series/string.h"
#include "words/words.h"

namespace zel::codec {

// The narrowest unit that holds the character.
inline int unit_for(uint32_t c) { return c <= 0xFF ? 1 : c <= 0xFFFF ? 2 : 4; }

// A new string! of n characters, in the narrowest unit that holds the
// widest of them, which `chars` (called once the string is made) points at.
template <typename T, typename Chars>
Cell make_text_of(Chars chars, int64_t n, uint32_t widest) {
    int unit = unit_for(widest);
    Cell text;
    cell::set(&text, TYPE_STRING, 0, memory::alloc_chars(n, unit), 0);
    Series* s = memory::series_of(text.data2);
    uint8_t* p = s->data();
    const T* from = chars();
    if (unit == int(sizeof(T))) {
        if (n > 0) std::memcpy(p, from, size_t(n) * sizeof(T));
    } else {
        for (int64_t i = 0; i < n; i++) string::put_char(p + i * unit, unit, from[i]);
    }
    s->tail = uint32_t(n * unit);
    return text;
}

// The same from characters outside the series store.
template <typename T>
Cell make_text(const T* chars, int64_t n, uint32_t widest) {
    return make_text_of<T>([chars] { return chars; }, n, widest);
}

// The characters of a text buffer of unit sizeof(T), read by index; the
// buffer's address is taken again should it move (nothing the readers do
// moves it, but a reader need not rely on that).
template <typename T>
class TextIn {
public:
    explicit TextIn(Node node) : node_(node) { refresh(); }
    Node node() const { return node_; }
    int64_t units() const { return int64_t(memory::series_of(node_)->used()) / int64_t(sizeof(T)); }
    uint32_t operator[](int64_t i) {
        if (moves_ != memory::g_buffer_moves) [[unlikely]]
            refresh();
        return chars_[i];
    }
    // The address of character i, valid until the next allocation.
    const T* at(int64_t i) {
        refresh();
        return chars_ + i;
    }
    // A new string! of the n characters from i, none wider than `widest`.
    Cell text(int64_t i, int64_t n, uint32_t widest) {
        return make_text_of<T>([this, i] { return at(i); }, n, widest);
    }

private:
    void refresh() {
        chars_ = reinterpret_cast<const T*>(memory::series_of(node_)->head());
        moves_ = memory::g_buffer_moves;
    }

    Node node_;
    const T* chars_ = nullptr;
    uint32_t moves_ = 0;
};

// Values waiting for the block or map they go into: a block on the argument
// stack, so that the collector sees every one of them.
class HeldCells {
public:
    HeldCells() {
        cell_ = stack::push_new();
        cell::set(cell_, TYPE_BLOCK, 0, memory::alloc_cells(64));
    }
    int64_t size() const { return count_; }
    Cell* at(int64_t i) { return memory::series_of(cell_->data2)->cells() + i; }
    void push(const Cell& value) {
        Series* s = memory::series_of(cell_->data2);
        if (int64_t(s->tail) + int64_t(sizeof(Cell)) > s->capacity) {
            Cell kept = value;  // a new string or block, held by nothing else yet
            gc::root keep(&kept);
            s = memory::expand_series(s, 2 * int64_t(s->capacity));
            *s->cell_tail() = kept;
        } else {
            *s->cell_tail() = value;
        }
        s->tail += sizeof(Cell);
        count_++;
    }
    void drop(int64_t n) {
        memory::series_of(cell_->data2)->tail -= uint32_t(n * int64_t(sizeof(Cell)));
        count_ -= n;
    }
    // The block of every value held, as it is; the holder starts again
    // empty with a new block.
    Cell take_all() {
        Cell all = *cell_;
        gc::root keep(&all);
        cell::set(cell_, TYPE_BLOCK, 0, memory::alloc_cells(4));
        count_ = 0;
        memory::touch(all.data2);
        return all;
    }
    // A new block of exactly the last n values (they stay where they are).
    Cell block_of_last(int64_t n) {
        Cell made;
        cell::set(&made, TYPE_BLOCK, 0, memory::alloc_cells(n > 0 ? n : 1));
        Series* s = memory::series_of(made.data2);
        if (n > 0) std::memcpy(s->data(), at(count_ - n), size_t(n) * sizeof(Cell));
        s->tail = uint32_t(n * int64_t(sizeof(Cell)));
        memory::touch(s);
        return made;
    }

private:
    Cell* cell_;
    int64_t count_ = 0;
};

// Text appended to a string, whose buffer grows when full and widens only
// when a character needs it (Latin-1 stays in one byte a character).
class TextOut {
public:
    explicit TextOut(Cell* str) : str_(str) {}

    void put(uint32_t c) {
        Series* s = room(1, c);
        string::put_char(s->tail_ptr(), s->unit(), c);
        s->tail += uint32_t(s->unit());
    }
    void put_ascii(const char* text, int64_t n) {
        Series* s = room(n, 0);
        int unit = s->unit();
        uint8_t* p = s->tail_ptr();
        if (unit == 1) std::memcpy(p, text, size_t(n));
        else for (int64_t i = 0; i < n; i++) string::put_char(p + i * unit, unit, uint8_t(text[i]));
        s->tail += uint32_t(n * unit);
    }
    // Characters [from, to) of a text buffer of unit sizeof(T), none above
    // `widest`, as they are.
    template <typename T>
    void put_chars(Node node, int64_t from, int64_t to, uint32_t widest) {
        Series* s = room(to - from, widest);
        const T* src = reinterpret_cast<const T*>(memory::series_of(node)->head()) + from;
        int unit = s->unit();
        uint8_t* p = s->tail_ptr();
        if (unit == int(sizeof(T))) std::memcpy(p, src, size_t(to - from) * sizeof(T));
        else for (int64_t i = 0; i < to - from; i++) string::put_char(p + i * unit, unit, src[i]);
        s->tail += uint32_t((to - from) * unit);
    }
    // The whole of a string's text from its head.
    void put_text(const Cell* text) {
        Series* s = string::buffer_of(text);
        int unit = s->unit();
        int64_t total = int64_t(s->used()) / unit;
        int64_t from = std::min<int64_t>(int64_t(text->data1), total);
        switch (unit) {
            case 1: put_chars<uint8_t>(text->data2, from, total, 0xFF); break;
            case 2: put_chars<uint16_t>(text->data2, from, total, 0xFFFF); break;
            default: put_chars<uint32_t>(text->data2, from, total, 0x10FFFF); break;
        }
    }

private:
    // Room for n more characters up to `widest`; answers the buffer.
    Series* room(int64_t n, uint32_t widest) {
        Series* s = string::buffer_of(str_);
        int need = unit_for(widest);
        if (need > s->unit()) s = string::widen_to(s, need);
        int64_t bytes = int64_t(s->tail) + n * s->unit();
        if (bytes > s->capacity) s = memory::expand_series(s, std::max(bytes, 2 * int64_t(s->capacity)));
        return s;
    }

    Cell* str_;
};

// The value of a key in a map or object as `select` finds it (/case with
// `case_`).
inline Cell select_of(const Cell* container, const Cell* key, bool case_) {
    Cell* found = stack::push(container);
    Cell* k = stack::push(key);
    Cell answer = *any_value::handler<ACT_SELECT>(found)(found, k, nullptr, false, case_, false, false, nullptr,
                                                         nullptr, false, false);
    stack::pop(2);
    return answer;
}

// `words-of` the map or object, pushed on the argument stack.
inline Cell* push_words_of(const Cell* value) {
    Cell* words = stack::push(value);
    any_value::handler<ACT_REFLECT>(words)(words, int(words::symbol(words::Sym::words)));
    return words;
}

}  // namespace zel::codec
