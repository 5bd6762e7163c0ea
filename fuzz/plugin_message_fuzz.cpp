// Fuzz target: the decoder of the plugin host process's messages, which reads what plugin code's
// process sends.
//
// Input: a message body (kind byte, payload), decoded as an answer and as a request; the first four
// bytes are also read as a length field. Invariants: no crash, hang, sanitizer report or huge
// allocation; a refusal is one non-empty line; what decodes encodes again to exactly the same bytes
// (nothing is read that the encoder would not write, nothing is lost).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sandbox/process/plugin_messages.h"

namespace {

void expectOneLine(const std::string& error, const char* what) {
  if (error.empty() || error.find('\n') != std::string::npos) {
    std::fprintf(stderr, "invariant broken: the %s refusal is not one line: '%s'\n", what, error.c_str());
    std::abort();
  }
}

void expectSameBytes(const std::string& message, std::string_view body, const char* what) {
  if (std::string_view(message).substr(sandbox::kMessageHeaderBytes) != body) {
    std::fprintf(stderr, "invariant broken: a decoded %s does not encode to the same bytes again\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (size >= sandbox::kMessageHeaderBytes) {
    if (auto length = sandbox::messageLength(data); !length) expectOneLine(length.error(), "length");
  }
  if (auto answer = sandbox::decodeAnswer(body); !answer)
    expectOneLine(answer.error(), "answer");
  else
    expectSameBytes(sandbox::encodeAnswer(*answer), body, "answer");
  if (auto request = sandbox::decodeRequest(body); !request)
    expectOneLine(request.error(), "request");
  else
    expectSameBytes(sandbox::encodeRequest(*request), body, "request");
  return 0;
}
