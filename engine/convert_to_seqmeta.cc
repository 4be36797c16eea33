// Conversions whose target is seqMeta: each study becomes one .RData file
// holding one R object named after the file.

#include <iostream>

#include "engine/corvane.h"
#include "engine/study_inputs.h"
#include "formats/seqmeta/seqmeta_builder.h"
#include "rdata/rdata_tree.h"
#include "rdata/rdata_writer.h"

namespace corvane {

namespace {

// Builds the seqMeta object from the study and writes it. The tree and its
// tag pool are released when this returns, on failure too.
bool WriteSeqMetaStudy(const Study& study, const double& rescale,
                       const std::string& build_error,
                       const std::string& write_error,
                       const std::string& rdata_out) {
  RDataTagPool tags;
  RDataNode root;
  if (!ConstructSeqMetaTree(Corvane::GetSeqMetaObjectNameFromFile(rdata_out),
                            study.num_samples, rescale, study.sigma_sq,
                            study.genes, study.snp_info, study.covariances,
                            &tags, &root)) {
    std::cout << build_error << std::endl;
    return false;
  }
  if (!PrintToSeqMeta(root, rdata_out)) {
    std::cout << write_error << std::endl;
    return false;
  }
  return true;
}

}  // namespace

bool Corvane::MassToSeqMeta(const double& rescale, const FileInfo& mass_file,
                            const std::string& rdata_out, LeftOutLists* lists) {
  Study study;
  if (!ReadMassStudy(mass_file,
                     "ERROR in converting Mass to SeqMeta: Unable to parse "
                     "MASS score file. Aborting.\n",
                     &study)) {
    return false;
  }
  if (!ReportStudyDrops(study, lists)) return false;
  return WriteSeqMetaStudy(
      study, rescale, "ERROR in printing output for Mass to SeqMeta. Aborting.\n",
      "ERROR in Printing output for Mass to SeqMeta. Aborting.\n", rdata_out);
}

bool Corvane::MetaSkatToSeqMeta(const double& rescale,
                                const FileInfo& minfo_file,
                                const std::string& mssd_file,
                                const std::string& rdata_out,
                                LeftOutLists* lists) {
  Study study;
  if (!ReadMetaSkatStudy(minfo_file, mssd_file, &study)) return false;
  if (!ReportStudyDrops(study, lists)) return false;
  return WriteSeqMetaStudy(study, rescale,
                           "ERROR in printing MetaSKAT to SeqMeta. Aborting.\n",
                           "ERROR in Printing MetaSKAT to SeqMeta. Aborting.\n",
                           rdata_out);
}

bool Corvane::RareMetalToSeqMeta(bool is_new_version, const double& rescale,
                                 const FileInfo& group_file,
                                 const FileInfo& score_file,
                                 const FileInfo& cov_file,
                                 const std::string& rdata_out,
                                 LeftOutLists* lists) {
  const std::string kPrefix = "ERROR in converting RareMetal to SeqMeta: ";
  RareMetalInputMessages messages;
  messages.group_file = kPrefix + "Unable to parse group file '" +
                        group_file.name + "'. Aborting.\n";
  messages.score_file = kPrefix + "Unable to parse score file '" +
                        score_file.name + "'. Aborting.";
  messages.cov_file = kPrefix + "Unable to parse covariance file '" +
                      cov_file.name + "'. Aborting.\n";
  messages.sigma =
      kPrefix + "Unable to get Residual Variance from covariances. Aborting.\n";
  messages.gene_covariances =
      kPrefix +
      "Unable to transform sliding-window covariances to gene-based "
      "covariances. Aborting.";
  Study study;
  if (!ReadRareMetalStudy(is_new_version, /*rescale_records=*/true, group_file,
                          score_file, cov_file, messages, &study)) {
    return false;
  }
  if (!ReportStudyDrops(study, lists)) return false;
  return WriteSeqMetaStudy(study, rescale,
                           "ERROR in printing RareMetal to SeqMeta. Aborting.\n",
                           "ERROR in Printing RareMetal to SeqMeta. Aborting.\n",
                           rdata_out);
}

}  // namespace corvane
