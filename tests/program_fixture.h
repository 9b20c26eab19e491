#pragma once
// A scratch copy of the sample game in which the built programs run as real
// processes with the clock frozen.

#include <string>
#include <vector>

#include "tests/process_runner.h"
#include "tests/test_support.h"

namespace qx::test {

class Programs : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    if (!fakeTimeAvailable()) GTEST_SKIP() << "faketime is not installed";
    copyFolder(QX_SAMPLE_DIR, dir_);
  }

  ProcessResult midnight(const std::string& when, ProcessOptions o = {}) {
    o.cwd = dir_;
    o.fakeTime = when;
    return runProcess(midnightPath(), {}, o);
  }
  ProcessResult tallygen(const std::string& when, std::vector<std::string> args = {},
                         ProcessOptions o = {}) {
    o.cwd = dir_;
    o.fakeTime = when;
    return runProcess(tallygenPath(), args, o);
  }
  bool noTemporaries() {
    for (const auto& name : listing()) {
      if (name.find(".~tmp") != std::string::npos || name.find(".~old") != std::string::npos ||
          name == "midnight.commit") {
        return false;
      }
    }
    return true;
  }
};

}  // namespace qx::test
