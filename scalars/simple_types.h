// The values of unset!, none! and logic! live in foundation/simple_types.h;
// the evaluator's files still include them by this name, until their rewrite
// lands and they name the foundation's header.
#pragma once

#include "foundation/simple_types.h"
