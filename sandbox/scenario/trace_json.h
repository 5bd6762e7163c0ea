// The trace: call records (call_records.h) as JSON Lines, the text other tools read.
//
// One JSON object per record, "frame" and "op" first, then the call's fields in argument order and
// its "result" last. Floats are single precision, printed in their shortest form that reads back
// to the same float; NaN and infinities print as null. Actor reads carry "actor": "camera" or "car".
// A getCvar that found nothing, and a GetCamera or GetLocalCar without the actor, have "result": null.
#pragma once

#include <string>
#include <string_view>

#include "sandbox/core/call_records.h"
#include "sandbox/core/result.h"

namespace sandbox {

// One record as one line of JSON, without the line end.
std::string traceLine(const CallRecord& record);

// Reads one line written by traceLine back into a record (tests check the writer with it). Floats
// that were written as null read back as NaN.
Result<CallRecord> readTraceLine(std::string_view line);

}  // namespace sandbox
