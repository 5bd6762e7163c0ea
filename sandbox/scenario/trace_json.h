// The trace: call records (call_records.h) as JSON Lines, the text other tools read. One object per
// record: "frame", "op", the call's fields in argument order, "result" last (null for a handle not
// found). Floats print in their shortest single-precision form; NaN and infinities as null.
#pragma once

#include <string>
#include <string_view>

#include "sandbox/core/call_records.h"
#include "sandbox/core/result.h"

namespace sandbox {

std::string traceLine(const CallRecord& record);

// Reads a line traceLine wrote back into a record (null floats as NaN); tests check the writer with it.
Result<CallRecord> readTraceLine(std::string_view line);

}  // namespace sandbox
