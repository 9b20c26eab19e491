// The commit record as this release writes it, kept as a fixture: a later
// release must still read it and prove every file by its checksum, or an
// update interrupted under one release would be stuck under the next.

#include <gtest/gtest.h>

#include <filesystem>

#include "data/commit_record.h"
#include "data/file_read.h"
#include "tests/test_support.h"

namespace qx {
namespace {

TEST(CommitRecordFormat, TheChecksumIsPinned) {
  struct Row {
    std::string bytes;
    std::uint64_t sum;
  };
  // Empty, a lone byte, one whole word, a word and a byte, and a file's bytes.
  const Row rows[] = {{"", 0x3c7099c10367eb98ULL},
                      {"x", 0x8790aed1194479e5ULL},
                      {"12345678", 0x6e99ff52ee0c594dULL},
                      {"123456789", 0xa0ea13adf43fb791ULL},
                      {" 0 \r\n", 0x978bf1e09701e93eULL}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(contentChecksum(row.bytes), row.sum);
  }
}

class RecordOfThisRelease : public test::ScratchDir {};

// Stopped after dayfile.dat's rename, before stock.dat's and qrvuser.dat's
// (whose new bytes are its old ones): the next run finishes it.
TEST_F(RecordOfThisRelease, IsReadProvenAndFinished) {
  std::filesystem::copy(QX_GOLDEN_DIR "/commit-record-2", ".",
                        std::filesystem::copy_options::recursive);
  const Recovery recovery = recoverInterruptedCommit(kCommitRecord);
  EXPECT_EQ(recovery.outcome, Recovery::Finished) << recovery.reason;
  EXPECT_EQ(read("dayfile.dat"), "12-22-2026\r\nnew day\r\n");
  EXPECT_EQ(read("stock.dat"), "new stocks\r\n");
  EXPECT_EQ(read("qrvuser.dat"), " 0 \r\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{"dayfile.dat", "qrvuser.dat", "stock.dat"}));
}

}  // namespace
}  // namespace qx
