#include "midnight/command_line.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "files/kept_nights.h"
#include "game/run_error.h"

namespace qx {

namespace {

bool takesWords(const std::vector<std::string>& words) {
  return words.size() == 2 && words[0] == "--restore";
}

}  // namespace

const Program kMidnight{
    "MIDNIGHT",
    "usage: MIDNIGHT [--check]\n"
    "       MIDNIGHT --restore DATE\n"
    "Run in the game folder, once a night before TALLYGEN. It moves the market\n"
    "forward one day (at most once per date) and takes no other arguments.\n"
    "Reads stock.dat, qrvuser.dat, dayfile.dat and, when the update is due,\n"
    "news.dat; the update rewrites the first three, keeping them as they were\n"
    "in MIDNIGHT.BAK (the last 7 nights; MIDNIGHT_KEEP_NIGHTS=N keeps N, 0 none).\n"
    "--restore DATE puts back the files kept before the night of DATE\n"
    "(MM-DD-YYYY, or a name in MIDNIGHT.BAK such as 20261222-2), keeping the\n"
    "files it replaces as a night of their own, and names what it put back.\n"
    "On a terminal it draws its windows; otherwise it prints nothing but a\n"
    "failure, on standard error.\n"
    "Exit status: 0 done (or already done today), 64 an argument it does not take,\n"
    "65 bad data, 66 a file missing or unreadable, 73 a file that cannot be\n"
    "written, 74 disk full or another write error, 75 nothing was changed and a\n"
    "later run may succeed: the game folder was busy with another MIDNIGHT or\n"
    "TALLYGEN run, the game saved a file while MIDNIGHT ran, or dayfile.dat is\n"
    "dated after today (the message says how to end that).\n"
    "  --check         list every problem a run would meet and what it would do,\n"
    "                  and end with the status it would end with; writes nothing\n"
    "  --restore DATE  put back the night kept before DATE\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "Set MIDNIGHT_PACING=off (or 0, no, false) to draw the windows without pauses.\n",
    QX_VERSION,
    false,
    takesWords,
};

bool pacingWanted(const char* setting) {
  if (!setting) return true;
  std::string word(setting);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !(word == "off" || word == "0" || word == "no" || word == "false");
}

int keptNightsWanted(const char* setting) {
  if (!setting || !*setting) return kDefaultKeptNights;
  const std::string text(setting);
  const bool number = text.size() <= 3 && std::all_of(text.begin(), text.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
  if (!number) {
    throw RunError("Bad file name or number", "MIDNIGHT_KEEP_NIGHTS", kExitUsage,
                   "it is \"" + text + "\", where the number of nights to keep belongs (0 to " +
                       std::to_string(kMostKeptNights) + ", 0 keeping none, " +
                       std::to_string(kDefaultKeptNights) + " when unset); nothing was changed");
  }
  return std::stoi(text);
}

std::optional<std::string> restoreAsked(const std::vector<std::string>& words) {
  if (!takesWords(words)) return std::nullopt;
  return words[1];
}

}  // namespace qx
