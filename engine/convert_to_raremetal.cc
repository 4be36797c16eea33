// Conversions whose target is RAREMETAL: each study becomes a score file and
// a covariance file over sliding windows, both added to the list files that
// RAREMETAL reads. MASS and seqMeta studies take their alleles from an
// allele file; variants without alleles are left out.

#include <iostream>
#include <set>

#include "core/chromosome_text.h"
#include "core/string_utils.h"
#include "engine/corvane.h"
#include "engine/study_inputs.h"
#include "formats/raremetal/raremetal_writer.h"

namespace corvane {

namespace {

using math_utils::FloatEq;

// Windows over every variant of the study, skipped ones included.
bool ComputeWindows(int window_size, const Study& study,
                    const std::string& error, WindowMap* windows) {
  if (window_size == -1) window_size = kRareMetalWindowSize;
  if (!Corvane::GetWindows(window_size, study.snp_info, windows)) {
    std::cout << error << std::endl;
    return false;
  }
  return true;
}

// The block's rescaling constant and the factor that takes the study's
// statistics to RAREMETAL's scale.
struct Scaling {
  double rescale = 1.0;
  double factor = 1.0;
};

// Writes the two files and, once they are complete, names them in the lists.
bool WriteRareMetalStudy(const Study& study, const Scaling& scaling,
                         const WindowMap& windows,
                         const std::set<Position>& snps_to_skip,
                         const std::string& print_error,
                         const RareMetalOutput& output) {
  if (!PrintToRareMetal(
          {study.num_samples, scaling.rescale, scaling.factor, scaling.factor},
          {windows, snps_to_skip, study.snp_info, study.covariances,
           OutputChromosomeStyle(study.chr_style), &study.genes,
           study.gene_covariances.get()},
          output.score_out, output.cov_out)) {
    std::cout << print_error << std::endl;
    return false;
  }
  return AddFilesToList(output.score_list, output.cov_list, output.score_out,
                        output.cov_out);
}

}  // namespace

bool Corvane::MassToRareMetal(int window_size, const double& rescale,
                              const AlleleFile& allele_file,
                              const FileInfo& mass_file,
                              const RareMetalOutput& output,
                              LeftOutLists* lists) {
  Study study;
  study.dropped = allele_file.skipped;
  if (!ReadMassStudy(mass_file,
                     "ERROR in converting Mass to RareMetal: Unable to parse "
                     "MASS score file. Aborting.\n",
                     CovarianceReading::kByGene, &study)) {
    return false;
  }
  if (!ReportStudyDrops(study, lists)) return false;
  const std::set<Position> snps_to_skip =
      Corvane::ApplyAlleles(allele_file.alleles, &study, lists);
  WindowMap windows;
  if (!ComputeWindows(window_size, study,
                      "ERROR in converting Mass to RareMetal: Unable to "
                      "compute windows. Aborting.\n",
                      &windows)) {
    return false;
  }
  return WriteRareMetalStudy(study, Scaling{rescale, 1.0}, windows,
                             snps_to_skip,
                             "ERROR in printing Mass to RareMetal. Aborting.\n",
                             output);
}

bool Corvane::SeqMetaToRareMetal(int window_size, const double& rescale,
                                 const AlleleFile& allele_file,
                                 const SeqMetaInput& rdata,
                                 const RareMetalOutput& output,
                                 LeftOutLists* lists) {
  Study study;
  study.dropped = allele_file.skipped;
  double sey = -1.0;
  if (!ReadSeqMetaStudy(rdata, {CovarianceReading::kByGene}, &study, &sey)) {
    return false;
  }
  if (!ReportStudyDrops(study, lists)) return false;
  const std::set<Position> snps_to_skip =
      Corvane::ApplyAlleles(allele_file.alleles, &study, lists);
  WindowMap windows;
  if (!ComputeWindows(window_size, study,
                      "ERROR in converting SeqMeta to RareMetal: Unable to get "
                      "windows. Aborting.\n",
                      &windows)) {
    return false;
  }
  // RAREMETAL statistics carry no residual variance: the writer divides it
  // out of scores and covariances.
  double factor = 1.0;
  if (!FloatEq(study.sigma_sq, 0.0)) factor = 1.0 / study.sigma_sq;
  return WriteRareMetalStudy(
      study, Scaling{rescale, factor}, windows, snps_to_skip,
      "ERROR in printing SeqMeta to RareMetal. Aborting.\n", output);
}

bool Corvane::MetaSkatToRareMetal(int window_size, const double& rescale,
                                  const FileInfo& minfo_file,
                                  const std::string& mssd_file,
                                  const RareMetalOutput& output,
                                  LeftOutLists* lists) {
  Study study;
  if (!ReadMetaSkatStudy(minfo_file, mssd_file, CovarianceReading::kByGene,
                         &study)) {
    return false;
  }
  if (!ReportStudyDrops(study, lists)) return false;
  WindowMap windows;
  if (!ComputeWindows(window_size, study,
                      "ERROR in converting MetaSkat to RareMetal: Unable to "
                      "get windows. Aborting.\n",
                      &windows)) {
    return false;
  }
  // MetaSKAT studies carry their own alleles: nothing is skipped.
  return WriteRareMetalStudy(
      study, Scaling{rescale, 1.0}, windows, std::set<Position>(),
      "ERROR in printing MetaSkat to RareMetal. Aborting.\n", output);
}

}  // namespace corvane
