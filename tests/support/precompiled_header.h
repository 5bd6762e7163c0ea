// The headers nearly every test program parses (GoogleTest and the standard library), compiled
// once for all of them when SPINDREL_TEST_PRECOMPILED_HEADER is on.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
