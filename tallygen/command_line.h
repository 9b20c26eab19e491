#pragma once
// What TALLYGEN says at its front door. Its words, all of them, name the
// configuration file (configFileName), so a configuration may still be
// called "--HELP".

#include "run/run_program.h"

namespace qx {

extern const Program kTallygen;

}  // namespace qx
