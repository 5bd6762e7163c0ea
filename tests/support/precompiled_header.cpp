// The one compilation that builds the test programs' shared precompiled header.
#include "tests/support/precompiled_header.h"
