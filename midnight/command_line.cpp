#include "midnight/command_line.h"

#include <cctype>
#include <string>

namespace qx {

const Program kMidnight{
    "MIDNIGHT",
    "usage: MIDNIGHT [--check]\n"
    "Run in the game folder, once a night before TALLYGEN. It moves the market\n"
    "forward one day (at most once per date) and takes no arguments.\n"
    "Reads stock.dat, qrvuser.dat, dayfile.dat and, when the update is due,\n"
    "news.dat; the update rewrites the first three.\n"
    "On a terminal it draws its windows; otherwise it prints nothing but a\n"
    "failure, on standard error.\n"
    "Exit status: 0 done (or already done today), 64 an argument it does not take,\n"
    "65 bad data, 66 a file missing or unreadable, 73 a file that cannot be\n"
    "written, 74 disk full or another write error, 75 nothing was changed and a\n"
    "later run may succeed: the game folder was busy with another MIDNIGHT or\n"
    "TALLYGEN run, the game saved a file while MIDNIGHT ran, or dayfile.dat is\n"
    "dated after today (the message says how to end that).\n"
    "  --check    list every problem a run would meet and what it would do, and\n"
    "             end with the status it would end with; writes nothing\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "Set MIDNIGHT_PACING=off (or 0, no, false) to draw the windows without pauses.\n",
    QX_VERSION,
    false,
};

bool pacingWanted(const char* setting) {
  if (!setting) return true;
  std::string word(setting);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !(word == "off" || word == "0" || word == "no" || word == "false");
}

}  // namespace qx
