#pragma once
// MIDNIGHT --restore DATE: a kept night put back as one whole commit, under
// the folder's lock and with the guards of a night, the files it replaces
// kept as a night of their own so that the restore can itself be undone.

#include <string>
#include <vector>

#include "files/kept_nights.h"
#include "run/run_env.h"

namespace qx {

// Puts back the night `asked` names (see findKeptNight) and returns the
// lines that say what was put back and what was kept, for standard output.
// A form that names no night is exit 64, a night not kept whole exit 66; a
// kept file that is not a whole game file is refused before anything is
// written.
std::string restoreKeptNight(const std::string& asked, RunEnv& env);

// The bytes of a whole kept night's three files, read as the restore reads
// them: never through a link, each only when it reads as the game file it
// stands for; what would refuse it is thrown.
std::vector<std::string> readKeptNight(const KeptNight& night);

}  // namespace qx
