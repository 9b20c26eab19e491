// The commit record as this release writes it, kept as a fixture: a later
// release must still read it and prove every file by its checksum, or an
// update interrupted under one release would be stuck under the next.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "files/commit_record.h"
#include "files/file_read.h"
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

class RecordOfAnEarlierRelease : public test::ScratchDir {};

// The form of the earlier releases, which named each file's identity beside
// its content: its content fields are what recovery proves the files by.
// Stopped after dayfile.dat's rename, before stock.dat's.
TEST_F(RecordOfAnEarlierRelease, IsReadProvenAndFinished) {
  const auto sum = [](const std::string& bytes) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(contentChecksum(bytes)));
    return std::string(text);
  };
  const std::string oldDay = "12-21-2026\r\nold day\r\n", newDay = "12-22-2026\r\nnew day\r\n";
  const std::string oldStock = "old stocks\r\n", newStock = "new stocks, a split\r\n";
  write("dayfile.dat", newDay);
  write("stock.dat", oldStock);
  write(".stock.dat.~tmp", newStock);
  const auto entry = [&](const std::string& name, const std::string& before,
                         const std::string& after) {
    return name + "\t" + name + "\t." + name + ".~tmp\t2049:131:" + std::to_string(before.size()) +
           ":1766361600000000000:1766361600000000000\t" + std::to_string(after.size()) + "\t" +
           sum(after) + "\t2049:131:" + std::to_string(before.size()) +
           ":1766361600000000000:1766361600000000000\t" + sum(before) + "\n";
  };
  write(kCommitRecord, "QX-COMMIT 1\n" + entry("dayfile.dat", oldDay, newDay) +
                           entry("stock.dat", oldStock, newStock));
  const Recovery recovery = recoverInterruptedCommit(kCommitRecord);
  EXPECT_EQ(recovery.outcome, Recovery::Finished) << recovery.reason;
  EXPECT_EQ(read("dayfile.dat"), newDay);
  EXPECT_EQ(read("stock.dat"), newStock);
  EXPECT_EQ(listing(), (std::vector<std::string>{"dayfile.dat", "stock.dat"}));
}

}  // namespace
}  // namespace qx
