#include <gtest/gtest.h>

#include "tests/process_runner.h"
#include "tests/test_support.h"

namespace qx::test {
namespace {

class GoldenNight : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    if (!fakeTimeAvailable()) GTEST_SKIP() << "faketime is not installed";
    copyFolder(QX_SAMPLE_DIR, dir_);
  }

  ProcessResult runAt(const char* program, const std::string& when) {
    ProcessOptions o;
    o.cwd = dir_;
    o.fakeTime = when;
    return runProcess(program, {}, o);
  }
};

// One whole night of the sample game, byte for byte. The frozen clock fixes
// both seeds (the date and the time). At 00:00:49 MIDNIGHT splits Amberline
// Foods and then folds Duskmoor Shipping, so the night shows the split's news
// log entry under the fold's top news; TALLYGEN then shifts its history (a new
// date), lists the ten richest of twelve players, one of them a new trader.
TEST_F(GoldenNight, SampleGameOneNight) {
  const ProcessResult m = runAt(midnightPath(), "2026-12-22 00:00:49");
  ASSERT_EQ(m.exitStatus, 0) << m.err;
  EXPECT_EQ(m.out, "");
  const ProcessResult t = runAt(tallygenPath(), "2026-12-22 00:10:00");
  ASSERT_EQ(t.exitStatus, 0) << t.err;
  EXPECT_EQ(t.err, "");

  for (const char* name : {"dayfile.dat", "stock.dat", "qrvuser.dat", "TALLYGEN.DAT",
                           "BULLETIN.TXT", "BULLETIN.ANS"}) {
    SCOPED_TRACE(name);
    expectGolden(std::string("night/") + name, read(name));
  }
  expectGolden("night/tallygen.out", t.out);
  EXPECT_EQ(read("news.dat"), sampleFile("news.dat"));
  EXPECT_EQ(read("TALLYGEN.CFG"), sampleFile("TALLYGEN.CFG"));
  EXPECT_EQ(listing(), (std::vector<std::string>{"BULLETIN.ANS", "BULLETIN.TXT", "MIDNIGHT.BAK",
                                                 "TALLYGEN.CFG", "TALLYGEN.DAT", "dayfile.dat",
                                                 "news.dat", "qrvuser.dat", "stock.dat"}));
}

}  // namespace
}  // namespace qx::test
