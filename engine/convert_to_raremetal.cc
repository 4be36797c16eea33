// Conversions whose target is RAREMETAL: each study becomes a score file and
// a covariance file over sliding windows, both added to the list files that
// RAREMETAL reads. MASS and seqMeta studies take their alleles from an
// allele file; variants without alleles are left out.

#include <iostream>
#include <set>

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

// Writes the two files and, once they are complete, names them in the lists.
bool WriteRareMetalStudy(const Study& study, const double& rescale,
                         const double& factor, const WindowMap& windows,
                         const std::set<Position>& snps_to_skip,
                         const std::string& print_error,
                         const std::string& score_list,
                         const std::string& cov_list,
                         const std::string& score_out,
                         const std::string& cov_out) {
  if (!PrintToRareMetal({study.num_samples, rescale, factor, factor},
                        {windows, snps_to_skip, study.snp_info,
                         study.covariances},
                        score_out, cov_out)) {
    std::cout << print_error << std::endl;
    return false;
  }
  return AddFilesToList(score_list, cov_list, score_out, cov_out);
}

std::set<Position> ApplyAlleles(const AlleleMap& alleles, Study* study,
                                LeftOutLists* lists) {
  std::set<Position> snps_to_skip;
  Corvane::CopyAlleleInfoToSnpInfo(alleles, &snps_to_skip, &study->snp_info);
  Corvane::PrintSkippedSnps(snps_to_skip, lists);
  return snps_to_skip;
}

}  // namespace

bool Corvane::MassToRareMetal(int window_size, const double& rescale,
                              const AlleleMap& alleles,
                              const FileInfo& mass_file,
                              const std::string& score_list,
                              const std::string& cov_list,
                              const std::string& score_out,
                              const std::string& cov_out,
                              LeftOutLists* lists) {
  Study study;
  if (!ReadMassStudy(mass_file,
                     "ERROR in converting Mass to RareMetal: Unable to parse "
                     "MASS score file. Aborting.\n",
                     &study)) {
    return false;
  }
  if (!ReportStudyDrops(study, lists)) return false;
  const std::set<Position> snps_to_skip =
      ApplyAlleles(alleles, &study, lists);
  WindowMap windows;
  if (!ComputeWindows(window_size, study,
                      "ERROR in converting Mass to RareMetal: Unable to "
                      "compute windows. Aborting.\n",
                      &windows)) {
    return false;
  }
  return WriteRareMetalStudy(study, rescale, 1.0, windows, snps_to_skip,
                             "ERROR in printing Mass to RareMetal. Aborting.\n",
                             score_list, cov_list, score_out, cov_out);
}

bool Corvane::SeqMetaToRareMetal(int window_size, const double& rescale,
                                 const AlleleMap& alleles,
                                 const std::string& rdata_file,
                                 const std::string& score_list,
                                 const std::string& cov_list,
                                 const std::string& score_out,
                                 const std::string& cov_out,
                                 LeftOutLists* lists) {
  Study study;
  double sey = -1.0;
  if (!ReadSeqMetaStudy(rdata_file, &study, &sey)) return false;
  if (!ReportStudyDrops(study, lists)) return false;
  const std::set<Position> snps_to_skip =
      ApplyAlleles(alleles, &study, lists);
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
      study, rescale, factor, windows, snps_to_skip,
      "ERROR in printing SeqMeta to RareMetal. Aborting.\n", score_list,
      cov_list, score_out, cov_out);
}

bool Corvane::MetaSkatToRareMetal(
    int window_size, const double& rescale, const FileInfo& minfo_file,
    const std::string& mssd_file, const std::string& score_list,
    const std::string& cov_list, const std::string& score_out,
    const std::string& cov_out, LeftOutLists* lists) {
  Study study;
  if (!ReadMetaSkatStudy(minfo_file, mssd_file, &study)) return false;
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
      study, rescale, 1.0, windows, std::set<Position>(),
      "ERROR in printing MetaSkat to RareMetal. Aborting.\n", score_list,
      cov_list, score_out, cov_out);
}

}  // namespace corvane
