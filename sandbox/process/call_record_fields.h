// The host's call records in plugin messages: the frame, a kind byte (the call's index in HostCall)
// and the call's own fields.
#pragma once

#include "sandbox/core/call_records.h"
#include "sandbox/process/message_codec.h"

namespace sandbox::wire {

void writeRecord(Writer& s, const CallRecord& record);
// Fails the reader on an unknown kind or a bad field, naming the reader's place.
void readRecord(Reader& s, CallRecord& record);

}  // namespace sandbox::wire
