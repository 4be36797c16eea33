// Any bytes as a MASS score file, through the delimited-text reader.

#include "formats/mass/mass_reader.h"
#include "fuzz/fuzz_support.h"

// Runs two MASS readers in order over one scratch file. The second, which fills the maps, is
// called only when the sample count could be read, so input that fails the first never reaches it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane_fuzz::QuietStdout quiet;
  corvane::FileInfo file;
  file.name = corvane_fuzz::WriteInput(data, size, ".mass");
  int num_samples = 0;
  int num_snps = 0;
  corvane::GeneMap genes;
  corvane::SnpInfoMap snp_info;
  corvane::CovarianceMap covariances;
  corvane::DroppedVariants dropped;
  if (corvane::GetNumSamplesFromMassFile(file, &num_samples)) {
    corvane::GetInfoFromMassFile(file, &num_snps,
                                 {&genes, &snp_info, &covariances, &dropped});
  }
  return 0;
}
