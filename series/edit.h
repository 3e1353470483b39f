// The protocol around every change a modifying action makes to a series:
// the owner is told before (its on-deep-change* with the action's word), the
// buffer gets a new change stamp once the change is made, then the owner is
// told again with the action's past form, if it was told before. Every
// modifying action goes through an Edit, so no action can stamp without
// telling, or tell the after form to an owner that never heard the before.
//
//     series::Edit edit(series, ownership::INSERT, value, head, count);
//     ... make room, write the cells, renumber a hash! ...
//     edit.done(head, written);
//
// The owner's handler is Zel code: it may change the series before the edit
// goes on, which is why the handlers take their positions again after the
// Edit is made. One-shot notices (uppercase, lowercase, set-path) have no
// before form: `Edit::changed` stamps and tells once.
//
// Relies on: ownership (series/ownership.h), change stamps.
#pragma once

#include <cstdint>
#include <limits>

#include "foundation/cell.h"
#include "foundation/stamp.h"
#include "series/ownership.h"

namespace zel::series {

class Edit {
public:
    Edit(const Cell* series, ownership::Action action, const Cell* value, int64_t index, int64_t part)
        : series_(series),
          action_(action),
          told_(series->data2 && ownership::check(series, action, value, narrow(index), narrow(part))) {}
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

    // The change is made: a new stamp, then the past form to an owner told before.
    void done(int64_t index, int64_t part, const Cell* value = nullptr) const {
        if (series_->data2) memory::touch(series_);
        if (told_) ownership::check(series_, ownership::past(action_), value, narrow(index), narrow(part));
    }
    // Whether an owner was told before the change.
    bool told() const { return told_; }

    // A change told once, after it is made.
    static void changed(const Cell* series, ownership::Action action, const Cell* value, int64_t index,
                        int64_t part) {
        if (!series->data2) return;  // an empty image has no buffer
        memory::touch(series);
        ownership::check(series, action, value, narrow(index), narrow(part));
    }

private:
    static int narrow(int64_t n) {
        return int(n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : n);
    }
    const Cell* series_;
    ownership::Action action_;
    bool told_;
};

}  // namespace zel::series
