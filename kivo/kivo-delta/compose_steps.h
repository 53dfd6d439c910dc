#pragma once

// The range steps of composition (deletion of an output range, attribute
// composition over one) live with composition itself.

#include "kivo-delta/delta_rope.h"
