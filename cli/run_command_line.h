// kzd01ctl's command line run once: parsed, then its verb run to the end. main() calls it once
// per process; the soak (bench/soak_main.cpp) calls it round after round in one process, so
// what it leaves behind per run would show as growth there.
#pragma once

namespace kzd::cli {

// The exit status of the verb, or of the command line's parse.
int RunCommandLine(int argc, char** argv);

}  // namespace kzd::cli
