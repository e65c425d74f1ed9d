// The definition side of an export: C linkage and default visibility (the public header's AMEQ_API).
// Every export is defined as
//     AMEQ_EXPORT void name(...) noexcept { ... }
// and is a thin wrapper over internal operations in namespace ameq, so that no exception and no
// C++ symbol ever crosses the library boundary.
#pragma once

#include "ameq.h"

#define AMEQ_EXPORT extern "C" AMEQ_API
