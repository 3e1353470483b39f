// The datatypes unset!, none! and logic!: their handlers and registration.
// Their values and the truth tests are the foundation's (simple_types.h).
#pragma once

namespace zel::unset {
void init();
}
namespace zel::none {
void init();
}
namespace zel::logic {
void init();
}
