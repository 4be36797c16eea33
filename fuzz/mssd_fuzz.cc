// Any bytes as a .MSSD file, read with the gene blocks that a fixed .MInfo
// file announces (two genes sharing a variant; the first also holds a
// variant on the mitochondrion, whose row and column are skipped).

#include "formats/metaskat/minfo_reader.h"
#include "formats/metaskat/mssd_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

const char kMInfo[] =
    "#N.ALL=10\n#N=10\n#nSets=2\n#nSNPs=5\n#nSNPs.unique=4\n"
    "SetID SetID_numeric SNPID Score MAF MissingRate MajorAllele MinorAllele "
    "PASS StartPOS StartPOSPermu\n"
    "G1 1 1:100 1 0.1 0 A G PASS 1 0\n"
    "G1 1 MT:150 4 0.4 0 A G PASS 1 0\n"
    "G1 1 1:200 2 0.2 0 A G PASS 1 0\n"
    "G2 2 1:200 2 0.2 0 A G PASS 29 0\n"
    "G2 2 X:300 3 0.3 0 A G PASS 29 0\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane_fuzz::QuietStdout quiet;
  corvane::FileInfo minfo;
  minfo.name = corvane_fuzz::WriteInput(
      reinterpret_cast<const uint8_t*>(kMInfo), sizeof(kMInfo) - 1, ".MInfo");
  minfo.delimiter = " ";
  int num_samples = 0;
  corvane::GeneMap genes;
  corvane::StartPosMap start_positions;
  corvane::SnpInfoMap snp_info;
  corvane::DroppedVariants dropped;
  corvane::MInfoDrops drops;
  drops.list = &dropped;
  if (!corvane::ParseMInfoFile(minfo, &num_samples,
                               {&genes, &start_positions, &snp_info, &drops})) {
    __builtin_trap();  // the fixed .MInfo file must always read
  }
  const std::string mssd = corvane_fuzz::WriteInput(data, size, ".MSSD");
  corvane::CovarianceMap covariances;
  corvane::ParseMssdFile(mssd, genes, start_positions, drops.rows,
                         &covariances);
  return 0;
}
