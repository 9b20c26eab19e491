#include "tallygen/command_line.h"

namespace qx {

const Program kTallygen{
    "TALLYGEN",
    "usage: TALLYGEN [--check] [configuration-file]\n"
    "Run in the game folder after MIDNIGHT, any number of times a day. It writes\n"
    "the plain and the ANSI scoreboard bulletin from the game files.\n"
    "  configuration-file  four lines: the BBS name, the plain and the ANSI\n"
    "                      bulletin's paths, the most players to list; then,\n"
    "                      when wanted, an HTML page's and a JSON file's paths\n"
    "                      (default TALLYGEN.CFG; names match in any letter case)\n"
    "Reads stock.dat, qrvuser.dat and dayfile.dat; rewrites TALLYGEN.DAT (created\n"
    "when missing), the two bulletins and the web files asked for.\n"
    "Progress lines go to standard output, a failure to standard error.\n"
    "Exit status: 0 done, 65 bad data, 66 a file missing or unreadable,\n"
    "73 a bulletin that cannot be written, 74 disk full or another write error,\n"
    "75 the game folder was busy with another run (nothing was changed).\n"
    "  --check    list every problem a run would meet and what it would do, and\n"
    "             end with the status it would end with; writes nothing\n"
    "  --help     show this text\n"
    "  --version  show the version\n",
    QX_VERSION,
    true,
};

}  // namespace qx
