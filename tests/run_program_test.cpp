#include "run/run_program.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "game/run_error.h"
#include "platform/platform.h"

namespace qx {
namespace {

// What one run prints on standard error and the status it ends with.
struct Ended {
  int status;
  std::string err;
};

Ended run(const ProgramBody& body) {
  testing::internal::CaptureStderr();
  const int status = runCommandLine({"TALLYGEN", "", "1.2.3", true}, {}, body);
  return {status, testing::internal::GetCapturedStderr()};
}

TEST(RunProgram, EachWayARunEndsHasItsLineAndStatus) {
  struct Case {
    const char* what;
    ProgramBody body;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"done", [](auto&, auto&) { return 0; }, 0, ""},
      {"a failure names its file",
       [](auto&, auto&) -> int { throw RunError::overflow("stock.dat", "price of A"); }, 65,
       "TALLYGEN: stock.dat: Overflow (price of A)\n"},
      {"a program fault says whose fault it is",
       [](auto&, auto&) -> int { programFault("Type mismatch"); }, 70,
       "TALLYGEN: internal error: Type mismatch (a fault in TALLYGEN itself, not in the game's "
       "files)\n"},
      {"anything else is the system's",
       [](auto&, auto&) -> int { throw std::runtime_error("out of memory"); }, 74,
       "TALLYGEN: out of memory\n"},
      {"notices come before the failure, once the body has ended",
       [](auto&, const NoticeSink& notice) -> int {
         notice("put back stock.dat");
         throw RunError::diskFull("news.dat");
       },
       74, "TALLYGEN: put back stock.dat\nTALLYGEN: news.dat: Disk full\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ended e = run(c.body);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.err, c.err);
  }
}

// Only a lone "--help" or "--version", exactly as typed, is answered, in
// place of a run; a program that takes no words refuses the first one with
// its usage, and one that takes words gets them all.
TEST(RunProgram, TheFrontDoorAnswersHelpAndVersionAndRefusesWhatIsNotTaken) {
  const Program takesWords{"TALLYGEN", "usage: TALLYGEN [file]\n", "1.2.3", true};
  const Program takesNone{"MIDNIGHT", "usage: MIDNIGHT\n", "1.2.3", false};
  // Takes none but two words of its own form.
  const Program takesOneForm{"MIDNIGHT", "usage: MIDNIGHT\n", "1.2.3", false,
                             [](const std::vector<std::string>& words) {
                               return words.size() == 2 && words[0] == "--restore";
                             }};
  // Where "?" cannot be in a file name (Windows), "/?" asks for the usage.
  const bool slashHelps = !platform::nameMayHold('?');
  struct Case {
    const Program* program;
    std::vector<std::string> args;
    const char* out;  // the answer, or null for a run or a refusal
    const char* err;  // the refusal, or null
  };
  const Case cases[] = {
      {&takesWords, {"--help"}, "usage: TALLYGEN [file]\n", nullptr},
      {&takesWords, {"--version"}, "TALLYGEN 1.2.3\n", nullptr},
      {&takesNone, {"--help"}, "usage: MIDNIGHT\n", nullptr},
      {&takesNone, {"--version"}, "MIDNIGHT 1.2.3\n", nullptr},
      {&takesWords, {"/?"}, slashHelps ? "usage: TALLYGEN [file]\n" : nullptr, nullptr},
      {&takesNone,
       {"/?"},
       slashHelps ? "usage: MIDNIGHT\n" : nullptr,
       slashHelps ? nullptr : "MIDNIGHT: unexpected argument '/?'; nothing was changed\n"},
      {&takesWords, {"--HELP"}, nullptr, nullptr},
      {&takesWords, {"--help "}, nullptr, nullptr},
      {&takesWords, {"--help", "my.cfg"}, nullptr, nullptr},
      {&takesWords, {"--version", "--help"}, nullptr, nullptr},
      {&takesWords, {"-h"}, nullptr, nullptr},
      {&takesNone, {"now"}, nullptr, "MIDNIGHT: unexpected argument 'now'; nothing was changed\n"},
      {&takesNone,
       {"--help", "now"},
       nullptr,
       "MIDNIGHT: unexpected argument '--help'; nothing was changed\n"},
      {&takesOneForm, {"--restore", "12-22-2026"}, nullptr, nullptr},
      {&takesOneForm,
       {"--restore"},
       nullptr,
       "MIDNIGHT: unexpected argument '--restore'; nothing was changed\n"},
      {&takesOneForm,
       {"now"},
       nullptr,
       "MIDNIGHT: unexpected argument 'now'; nothing was changed\n"},
      {&takesOneForm, {"--help"}, "usage: MIDNIGHT\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program->name) + " " + c.args[0]);
    std::vector<std::string> given;
    bool ran = false;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = runCommandLine(*c.program, c.args, [&](const auto& args, auto&) {
      ran = true;
      given = args;
      return 0;
    });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran, !c.out && !c.err);
    if (ran) {
      EXPECT_EQ(given, c.args);
    }
    EXPECT_EQ(out, c.out ? c.out : "");
    EXPECT_EQ(err, c.err ? std::string(c.err) + c.program->usage : "");
    EXPECT_EQ(status, c.err ? 64 : 0);
  }
}

// A first word "--check" goes to the check with the words after it, whose
// status is the program's; a program that takes no words refuses more, and
// "--CHECK" or a later "--check" are words like any other.
TEST(RunProgram, ALeadingCheckWordRunsTheCheckInsteadOfTheBody) {
  const Program takesWords{"TALLYGEN", "usage: TALLYGEN [file]\n", "1.2.3", true};
  const Program takesNone{"MIDNIGHT", "usage: MIDNIGHT\n", "1.2.3", false};
  struct Case {
    const Program* program;
    std::vector<std::string> args;
    const char* ran;  // "check", "body", or null for a refusal
    std::vector<std::string> given;
  };
  const Case cases[] = {
      {&takesNone, {"--check"}, "check", {}},
      {&takesNone, {"--check", "now"}, nullptr, {}},
      {&takesWords, {"--check"}, "check", {}},
      {&takesWords, {"--check", "my.cfg"}, "check", {"my.cfg"}},
      {&takesWords, {"--CHECK"}, "body", {"--CHECK"}},
      {&takesWords, {"my.cfg", "--check"}, "body", {"my.cfg", "--check"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program->name) + " " + c.args.back());
    std::string ran;
    std::vector<std::string> given;
    testing::internal::CaptureStderr();
    const auto as = [&](const char* which, int status) {
      return [&, which, status](const auto& args, auto&) {
        ran = which;
        given = args;
        return status;
      };
    };
    const int status = runCommandLine(*c.program, c.args, as("body", 0), as("check", 65));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran, c.ran ? c.ran : "");
    EXPECT_EQ(given, c.given);
    EXPECT_EQ(status, !c.ran ? 64 : ran == "check" ? 65 : 0);
  }
}

}  // namespace
}  // namespace qx
