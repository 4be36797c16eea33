// corvane.exe: converts rare-variant association summary statistics between
// the MASS, RAREMETAL, MetaSKAT and seqMeta formats.

#include <iostream>
#include <new>
#include <vector>

#include "core/chromosome_text.h"
#include "core/executor.h"
#include "driver/command_line.h"
#include "driver/huge_page_heap.h"
#include "driver/run_driver.h"
#include "driver/script_file.h"

// Exit status -1 (255 to the shell) ends a run that failed; every message
// has been printed on standard output by then.
int main(int argc, char* argv[]) {
  corvane::StartAgainWithHugePageHeap(argv);
  corvane::RunSettings settings;
  if (!corvane::SetUpRun(argc, argv, &settings)) return -1;
  corvane::SetRunThreads(settings.threads);
  corvane::SetRunChrStyle(settings.chr_style);

  std::vector<corvane::BlockInfo> blocks;
  if (!corvane::ParseScriptFile(settings.script_file, settings.target,
                                &blocks)) {
    corvane::PrintScriptFile();
    return -1;
  }
  // Sizes are checked against the input before anything is allocated, so
  // running out of memory means a study too large for this machine: the run
  // ends as any failed run does, without its summary.
  try {
    return corvane::RunBlocks(blocks, settings);
  } catch (const std::bad_alloc&) {
    std::cout << "ERROR: Out of memory; the block being converted is "
              << "incomplete and the run stops. Aborting." << std::endl;
    return -1;
  }
}
