// Progress of a long run on the terminal: a redrawn bar on a terminal, plain lines otherwise.
#pragma once

#include <cstdio>
#include <string>

namespace sandbox {

class Progress {
 public:
  // `out` null: silent. `terminal`: redraw one bar line in place (else a plain line every tenth).
  Progress(std::FILE* out, bool terminal, std::string what, int total);
  // `done` items out of the total are finished.
  void update(int done);
  // Ends the bar's line (terminal only).
  void finish();

 private:
  std::FILE* out_;
  bool terminal_;
  std::string what_;
  int total_;
  int lastTenth_ = -1;
  bool open_ = false;
};

}  // namespace sandbox
