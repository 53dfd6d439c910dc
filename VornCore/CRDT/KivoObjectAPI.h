#pragma once

// The engine's object API as the core library sees it. The engine's headers
// name functions `emit`, which Qt defines as an empty macro for its signal
// syntax; the macro is set aside while they are read and restored after, so
// these headers and Qt's mix in any order (unity batches included).

#pragma push_macro("emit")
#undef emit
#include "kivo-ffi/kivo_doc.h"
#pragma pop_macro("emit")
