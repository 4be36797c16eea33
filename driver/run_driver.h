// The run over a script's blocks: each block is converted to the target
// format in script order, blocks already in that format are skipped, and the
// run ends with a summary of every input converted and its outputs.

#ifndef CORVANE_DRIVER_RUN_DRIVER_H_
#define CORVANE_DRIVER_RUN_DRIVER_H_

#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/script_file.h"

namespace corvane {

// Converts `blocks` to the run's target, writing default-named outputs
// under its output directory (empty for the current directory, else ending
// in "/"), compressed when the run asks for bgzip. Prints progress, the first
// failure and, when every block succeeded, the summary. Returns 0, or -1 at the
// first failing block.
int RunBlocks(const std::vector<BlockInfo>& blocks,
              const RunSettings& settings);

}  // namespace corvane

#endif  // CORVANE_DRIVER_RUN_DRIVER_H_
