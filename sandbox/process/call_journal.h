// The calls of the frame the plugin host is running, written as they are made into memory shared
// with the command, so that a frame that crashes or hangs still shows the calls it made first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sandbox {

class CallJournal {
 public:
  // The command's side: a new shared area of `bytes`, read only; none (isOpen() false) on failure.
  static CallJournal create(std::size_t bytes);
  // The child's side: the area behind descriptor `fd`, written; the descriptor stays open.
  static CallJournal attach(int fd);

  CallJournal() = default;
  CallJournal(CallJournal&& other) noexcept { *this = std::move(other); }
  CallJournal& operator=(CallJournal&& other) noexcept;
  ~CallJournal();

  bool isOpen() const { return area_ != nullptr; }
  int fd() const { return fd_; }
  // Child: forgets what the last frame wrote.
  void clear();
  // Child: one entry; false (and kept out) once the area is full.
  bool append(std::string_view bytes);
  // Command: every entry written since the last clear(), in order.
  std::vector<std::string> entries() const;

 private:
  unsigned char* area_ = nullptr;
  std::size_t size_ = 0;
  int fd_ = -1;
};

}  // namespace sandbox
