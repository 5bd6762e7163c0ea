// The call journal between the plugin host and the command: what one side appends the other reads,
// in order, up to the area's end, and a clear starts the next request empty.
#include "sandbox/process/call_journal.h"

#include <gtest/gtest.h>

namespace {

using sandbox::CallJournal;

TEST(CallJournalTest, EntriesAppendedInTheChildAreReadInOrderUntilTheAreaIsFull) {
  // 8 bytes of header and room for exactly two entries of 4 + 10 bytes.
  CallJournal command = CallJournal::create(8 + 2 * 14);
  ASSERT_TRUE(command.isOpen());
  CallJournal child = CallJournal::attach(command.fd());
  ASSERT_TRUE(child.isOpen());
  EXPECT_TRUE(command.entries().empty());
  EXPECT_TRUE(child.append("first....."));
  EXPECT_TRUE(child.append("second...."));
  EXPECT_FALSE(child.append("x"));  // one byte past the end is kept out
  EXPECT_EQ(command.entries(), (std::vector<std::string>{"first.....", "second...."}));
  child.clear();
  EXPECT_TRUE(command.entries().empty());
  EXPECT_TRUE(child.append(""));
  EXPECT_EQ(command.entries(), std::vector<std::string>{""});
  EXPECT_FALSE(CallJournal::attach(-1).isOpen());
}

}  // namespace
