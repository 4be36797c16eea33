// Any bytes as a script file, for each target format.

#include <vector>

#include "driver/script_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane_fuzz::QuietStdout quiet;
  const std::string path = corvane_fuzz::WriteInput(data, size, ".script");
  for (corvane::Software target :
       {corvane::MASS, corvane::METASKAT, corvane::RAREMETAL,
        corvane::SEQMETA}) {
    std::vector<corvane::BlockInfo> blocks;
    corvane::ParseScriptFile(path, target, &blocks);
  }
  return 0;
}
