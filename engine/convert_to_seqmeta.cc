// Conversions whose target is seqMeta: each study becomes one .RData file
// holding one R object named after the file.

#include <iostream>

#include "core/chromosome_text.h"
#include "core/executor.h"
#include "engine/corvane.h"
#include "engine/study_inputs.h"
#include "formats/seqmeta/seqmeta_builder.h"
#include "formats/seqmeta/seqmeta_writer.h"

namespace corvane {

namespace {

// Builds the seqMeta object from the study and writes it gene by gene: no
// more of the object is held than the genes in flight.
bool WriteSeqMetaStudy(const Study& study, const double& rescale,
                       const std::string& build_error,
                       const std::string& write_error,
                       const std::string& rdata_out) {
  SeqMetaStudy input;
  // The R object's name comes from the output path, so renaming the output file can change the
  // name under which R loads the object.
  input.object_name = Corvane::GetSeqMetaObjectNameFromFile(rdata_out);
  input.n = study.num_samples;
  input.rescale = rescale;
  input.sigma_sq = study.sigma_sq;
  // The genes, records and covariances are passed as pointers into the study, not as copies, so
  // the study must stay alive and unchanged until WriteSeqMetaFile returns.
  input.genes = &study.genes;
  input.snp_info = &study.snp_info;
  input.covariances = &study.covariances;
  input.gene_covariances = study.gene_covariances.get();
  input.chr_style = OutputChromosomeStyle(study.chr_style);
  // The executor lives for this one call. How many threads it uses must not show in the file: the
  // end-to-end test holds runs with one and two threads to the same expected bytes.
  Executor executor;
  // There is no default label, so a compiler that checks switches over enums can point out a
  // SeqMetaWrite value that is added later and not handled here.
  switch (WriteSeqMetaFile(input, executor, rdata_out)) {
    case SeqMetaWrite::kWritten:
      return true;
    case SeqMetaWrite::kBuildFailed:
      std::cout << build_error << std::endl;
      return false;
    case SeqMetaWrite::kWriteFailed:
      std::cout << write_error << std::endl;
      return false;
  }
  // Reached only for a value outside the three cases above; it counts as a failure and keeps the
  // function from ending without a return value.
  return false;
}

}  // namespace

// Takes no allele file, unlike MassToMetaSkat and MassToRareMetal, and WriteSeqMetaStudy has no
// skip set, so no variant is left out here for lack of alleles.
bool Corvane::MassToSeqMeta(const double& rescale, const FileInfo& mass_file,
                            const std::string& rdata_out, LeftOutLists* lists) {
  Study study;
  if (!ReadMassStudy(mass_file,
                     "ERROR in converting Mass to SeqMeta: Unable to parse "
                     "MASS score file. Aborting.\n",
                     CovarianceReading::kByGene, &study)) {
    return false;
  }
  // Runs before WriteSeqMetaStudy, so a false result ends the conversion with the .RData path
  // untouched.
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
  if (!ReadMetaSkatStudy(minfo_file, mssd_file, CovarianceReading::kByGene,
                         &study))
    return false;
  if (!ReportStudyDrops(study, lists)) return false;
  return WriteSeqMetaStudy(study, rescale,
                           "ERROR in printing MetaSKAT to SeqMeta. Aborting.\n",
                           "ERROR in Printing MetaSKAT to SeqMeta. Aborting.\n",
                           rdata_out);
}

bool Corvane::RareMetalToSeqMeta(const RareMetalInput& input,
                                 const double& rescale,
                                 const std::string& rdata_out,
                                 LeftOutLists* lists) {
  const std::string kPrefix = "ERROR in converting RareMetal to SeqMeta: ";
  RareMetalInputMessages messages;
  messages.group_file = kPrefix + "Unable to parse group file '" +
                        input.group_file.name + "'. Aborting.\n";
  messages.score_file = kPrefix + "Unable to parse score file '" +
                        input.score_file.name + "'. Aborting.";
  messages.cov_file = kPrefix + "Unable to parse covariance file '" +
                      input.cov_file.name + "'. Aborting.\n";
  messages.sigma =
      kPrefix + "Unable to get Residual Variance from covariances. Aborting.\n";
  messages.gene_covariances =
      kPrefix +
      "Unable to transform sliding-window covariances to gene-based "
      "covariances. Aborting.";
  Study study;
  // Asks for rescaled records, as RareMetalToMetaSkat does, while RareMetalToMass passes false.
  // The residual variance is still needed after the read, because WriteSeqMetaStudy hands
  // study.sigma_sq to the seqMeta writer.
  if (!ReadRareMetalStudy(input, /*rescale_records=*/true, messages,
                          CovarianceReading::kByGene, &study)) {
    return false;
  }
  if (!ReportStudyDrops(study, lists)) return false;
  return WriteSeqMetaStudy(study, rescale,
                           "ERROR in printing RareMetal to SeqMeta. Aborting.\n",
                           "ERROR in Printing RareMetal to SeqMeta. Aborting.\n",
                           rdata_out);
}

}  // namespace corvane
