// Any bytes as an .RData file (plain or gzip), then the seqMeta object reader.

#include "formats/seqmeta/seqmeta_reader.h"
#include "fuzz/fuzz_support.h"
#include "rdata/rdata_reader.h"

// Reads the scratch file into a tree and, only if that succeeds, hands the root to the seqMeta
// reader with fresh outputs. The tree is declared outside the branch, so it outlives the object
// reader's use of it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane_fuzz::QuietStdout quiet;
  const std::string path = corvane_fuzz::WriteInput(data, size, ".RData");
  corvane::RDataTree tree;
  if (corvane::ReadRDataFile(path, &tree)) {
    int n = -1;
    int num_variants = 0;
    double sey = -1.0;
    corvane::GeneMap genes;
    corvane::SnpInfoMap snp_info;
    corvane::CovarianceMap covariances;
    corvane::DroppedVariants dropped;
    corvane::ReadSeqMetaObject(
        tree.root, "",
        {&n, &num_variants, &sey, &genes, &snp_info, &covariances, &dropped});
  }
  return 0;
}
