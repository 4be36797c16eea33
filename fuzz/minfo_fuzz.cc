// Any bytes as a .MInfo file.

#include "formats/metaskat/minfo_reader.h"
#include "fuzz/fuzz_support.h"

// Parses the scratch file as space-delimited text into maps that start empty for each input. The
// drop list is attached to drops beforehand, because the parser is handed only drops.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane_fuzz::QuietStdout quiet;
  corvane::FileInfo file;
  file.name = corvane_fuzz::WriteInput(data, size, ".MInfo");
  file.delimiter = " ";
  int num_samples = 0;
  corvane::GeneMap genes;
  corvane::StartPosMap start_positions;
  corvane::SnpInfoMap snp_info;
  corvane::DroppedVariants dropped;
  corvane::MInfoDrops drops;
  drops.list = &dropped;
  corvane::ParseMInfoFile(file, &num_samples,
                          {&genes, &start_positions, &snp_info, &drops});
  return 0;
}
