// Conversions whose target is MetaSKAT: each study becomes a .MInfo and a
// .MSSD file. MASS and seqMeta studies carry no alleles, so theirs come from
// an allele file and variants without alleles are left out of both files.

#include <iostream>
#include <set>

#include "core/chromosome_text.h"
#include "core/string_utils.h"
#include "engine/corvane.h"
#include "engine/study_inputs.h"
#include "formats/metaskat/metaskat_writer.h"

namespace corvane {

namespace {

// Writes the .MInfo file, then the .MSSD file; `minfo_error` or
// `mssd_error` follows the writer's own message when one fails. A gene too
// large for the target version fails before either file is written.
bool WriteMetaSkatStudy(const Study& study, const double& rescale,
                        const std::set<Position>& snps_to_skip,
                        const std::string& minfo_error,
                        const std::string& mssd_error,
                        const MetaSkatOutputs& out) {
  // mssd_error is printed from two places. After this check neither file has been written; after
  // WriteMssdFile fails, the .MInfo file has already been written, and nothing here removes it.
  if (!CheckMetaSkatGeneSizes(snps_to_skip, study.genes, out.version,
                              out.mssd_file)) {
    std::cout << mssd_error << std::endl;
    return false;
  }
  const ChromosomeStyle chr_style = OutputChromosomeStyle(study.chr_style);
  // Both writers must get the same skip set, rescaling constant and chromosome style, or the
  // variants described in the .MInfo file would no longer match the covariances in the .MSSD file.
  if (!WriteMInfoFile(study.num_samples, rescale, snps_to_skip, study.genes,
                      study.snp_info, {out.minfo_file, chr_style})) {
    // The callers' messages already end in a line break and std::endl adds another, so an empty
    // line follows. The end-to-end test compares standard output byte for byte, so even this
    // spacing counts as output.
    std::cout << minfo_error << std::endl;
    return false;
  }
  if (!WriteMssdFile(rescale, snps_to_skip, study.genes, study.covariances,
                     {out.mssd_file, out.version, chr_style,
                      study.gene_covariances.get()})) {
    std::cout << mssd_error << std::endl;
    return false;
  }
  return true;
}

}  // namespace

bool Corvane::RareMetalToMetaSkat(const RareMetalInput& input,
                                  const double& rescale,
                                  const MetaSkatOutputs& out,
                                  LeftOutLists* lists) {
  // No colon here, unlike the prefixes of the two methods below, because the residual variance
  // message continues with two colons: ERROR in converting RareMetal to
  // MetaSkat::GetSigmaFromRareMetalFiles. Aborting. The other messages add their own colon.
  const std::string kPrefix = "ERROR in converting RareMetal to MetaSkat";
  RareMetalInputMessages messages;
  messages.group_file = kPrefix + ": Unable to parse group file '" +
                        input.group_file.name + "'. Aborting.\n";
  messages.score_file = kPrefix + ": Unable to parse score file '" +
                        input.score_file.name + "'. Aborting.";
  messages.cov_file = kPrefix + ": Unable to parse covariance file '" +
                      input.cov_file.name + "'. Aborting.\n";
  messages.sigma = kPrefix + "::GetSigmaFromRareMetalFiles. Aborting.\n";
  messages.gene_covariances =
      kPrefix + ": Unable to get gene covariances. Aborting.\n";
  Study study;
  if (!ReadRareMetalStudy(input, /*rescale_records=*/true, messages,
                          CovarianceReading::kByGene, &study)) {
    return false;
  }
  if (!ReportStudyDrops(study, lists)) return false;
  // The empty set means that no variant is left out for want of alleles; only the conversions from
  // seqMeta and MASS take an allele file.
  return WriteMetaSkatStudy(
      study, rescale, std::set<Position>(),
      kPrefix + ": Unable to write .Minfo file. Aborting.\n",
      kPrefix + ": Unable to write .MSSD file. Aborting.\n", out);
}

bool Corvane::SeqMetaToMetaSkat(const double& rescale,
                                const AlleleFile& allele_file,
                                const SeqMetaInput& rdata,
                                const MetaSkatOutputs& out,
                                LeftOutLists* lists) {
  Study study;
  // Set before the read, so that the lines the allele file skipped come first among the study's
  // dropped variants and ReportStudyDrops below covers them with the rest.
  study.dropped = allele_file.skipped;
  double sey = -1.0;
  // MetaSKAT statistics carry no residual variance: it is divided out.
  SeqMetaReading reading;
  reading.covariances = CovarianceReading::kByGene;
  // The reader has to divide, since the two writers are given no such factor. SeqMetaToRareMetal
  // leaves the division to its writer instead: with a sigma_sq of 2 it passes 1 / 2 = 0.5.
  reading.divide_by_sigma_sq = true;
  if (!ReadSeqMetaStudy(rdata, reading, &study, &sey)) return false;
  if (!ReportStudyDrops(study, lists)) return false;
  // Must come before the writers: it copies alleles into the study's own records and returns the
  // positions that got none, which both files then leave out.
  const std::set<Position> snps_to_skip =
      Corvane::ApplyAlleles(allele_file.alleles, &study, lists);
  const std::string kPrefix = "ERROR in converting SeqMeta to MetaSkat: ";
  return WriteMetaSkatStudy(
      study, rescale, snps_to_skip,
      kPrefix + "Unable to write .MInfo file. Aborting.\n",
      kPrefix + "Unable to write .MSSD file. Aborting.\n", out);
}

bool Corvane::MassToMetaSkat(const double& rescale,
                             const AlleleFile& allele_file,
                             const FileInfo& mass_file,
                             const MetaSkatOutputs& out, LeftOutLists* lists) {
  const std::string kPrefix = "ERROR in converting Mass to MetaSkat: ";
  Study study;
  study.dropped = allele_file.skipped;
  if (!ReadMassStudy(mass_file,
                     kPrefix + "Unable to parse MASS score file. Aborting.\n",
                     CovarianceReading::kByGene, &study)) {
    return false;
  }
  if (!ReportStudyDrops(study, lists)) return false;
  // The set is empty when the allele file covers every variant; PrintSkippedSnps then writes no
  // list and the writers skip nothing.
  const std::set<Position> snps_to_skip =
      Corvane::ApplyAlleles(allele_file.alleles, &study, lists);
  return WriteMetaSkatStudy(
      study, rescale, snps_to_skip,
      kPrefix + "Failure in writing .MInfo file. Aborting.\n",
      kPrefix + "Failure in writing .MSSD file. Aborting.\n", out);
}

}  // namespace corvane
