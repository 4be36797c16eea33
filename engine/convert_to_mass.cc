// Conversions whose target is MASS: each study becomes one score file and
// one section of the MASS script file.

#include <iostream>

#include "core/chromosome_text.h"
#include "engine/corvane.h"
#include "engine/study_inputs.h"
#include "formats/mass/mass_writer.h"

namespace corvane {

namespace {

// The script section is written before the score file, so a study whose
// score file then fails is still announced.
bool WriteMassStudy(const Study& study, const double& rescale,
                    const std::string& script_file,
                    const std::string& out_file) {
  // When the script section cannot be written, the score file is not attempted. Neither failure
  // prints anything here; RareMetalToMass makes the same two calls inline and adds a message when
  // the second fails, so a change to their order or arguments belongs in both places.
  if (!PrintMassScriptFile(out_file, script_file)) return false;
  // get() only lends the gene covariances: the study keeps ownership and must stay alive until the
  // call returns.
  return PrintToMass(
      study.num_samples, rescale, study.sigma_sq, out_file,
      {study.genes, study.snp_info, study.covariances,
       OutputChromosomeStyle(study.chr_style), study.gene_covariances.get()});
}

}  // namespace

bool Corvane::RareMetalToMass(const RareMetalInput& input,
                              const double& rescale,
                              const std::string& script_file,
                              const std::string& out_file,
                              LeftOutLists* lists) {
  // The prefix ends in a colon and a space, so each text follows directly. A group file named
  // g.txt gives: ERROR in converting RareMetal to Mass: Unable to parse group file 'g.txt'.
  // Aborting.
  const std::string kPrefix = "ERROR in converting RareMetal to Mass: ";
  RareMetalInputMessages messages;
  messages.group_file = kPrefix + "Unable to parse group file '" +
                        input.group_file.name + "'. Aborting.";
  messages.score_file = kPrefix + "Unable to parse score file '" +
                        input.score_file.name + "'. Aborting.";
  messages.cov_file = kPrefix + "Unable to parse covariance file '" +
                      input.cov_file.name + "'. Aborting.";
  messages.sigma =
      kPrefix + "Unable to compute ResidualVariance from covariances. Aborting.";
  messages.gene_covariances =
      kPrefix +
      "Unable to transform covariances from sliding-window to gene. Aborting.";
  Study study;
  // MASS takes the records as read and the residual variance as a divisor.
  if (!ReadRareMetalStudy(input, /*rescale_records=*/false, messages,
                          CovarianceReading::kByGene, &study)) {
    return false;
  }
  // Sits between reading and writing: the drops are known only once the study is read, and a false
  // result ends the conversion before either output is touched.
  if (!ReportStudyDrops(study, lists)) return false;
  if (!PrintMassScriptFile(out_file, script_file)) return false;
  if (!PrintToMass(study.num_samples, rescale, study.sigma_sq, out_file,
                   {study.genes, study.snp_info, study.covariances,
                    OutputChromosomeStyle(study.chr_style),
                    study.gene_covariances.get()})) {
    std::cout << kPrefix << "Failed to Print. Aborting." << std::endl;
    return false;
  }
  return true;
}

bool Corvane::SeqMetaToMass(const double& rescale,
                            const SeqMetaInput& rdata,
                            const std::string& script_file,
                            const std::string& out_file, LeftOutLists* lists) {
  Study study;
  double sey = -1.0;
  // The braces set only the covariance reading, so divide_by_sigma_sq keeps its default here,
  // whereas SeqMetaToMetaSkat turns it on. The residual variance travels on in study.sigma_sq,
  // which the MASS writer receives.
  if (!ReadSeqMetaStudy(rdata, {CovarianceReading::kByGene}, &study, &sey)) {
    return false;
  }
  if (!ReportStudyDrops(study, lists)) return false;
  return WriteMassStudy(study, rescale, script_file, out_file);
}

bool Corvane::MetaSkatToMass(const double& rescale, const FileInfo& minfo_file,
                             const std::string& mssd_file,
                             const std::string& script_file,
                             const std::string& out_file, LeftOutLists* lists) {
  Study study;
  // Both MetaSKAT files go into the one study, so from here on the path is the same as for seqMeta
  // input.
  if (!ReadMetaSkatStudy(minfo_file, mssd_file, CovarianceReading::kByGene,
                         &study))
    return false;
  if (!ReportStudyDrops(study, lists)) return false;
  return WriteMassStudy(study, rescale, script_file, out_file);
}

}  // namespace corvane
