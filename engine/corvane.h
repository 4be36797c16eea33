// The conversions between study formats, one static operation per ordered
// pair of formats, plus the allele files, sliding windows and seqMeta object
// names they rely on. The class holds no state and is never instantiated.

#ifndef CORVANE_ENGINE_CORVANE_H_
#define CORVANE_ENGINE_CORVANE_H_

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/records.h"
#include "engine/left_out_lists.h"
#include "engine/study_inputs.h"

namespace corvane {

// Position to its (REF, ALT) alleles, as read from an allele file.
using AlleleMap = std::map<Position, std::pair<std::string, std::string>>;

// What an allele file gives a study: the alleles of each position, and the
// lines it skipped, those for other contigs, which the study lists first
// among its dropped variants.
struct AlleleFile {
  AlleleMap alleles;
  DroppedVariants skipped;
};

// The two files a study converted to MetaSKAT becomes, and the MetaSKAT
// version that is to open them (unset: the default, 0.40).
struct MetaSkatOutputs {
  std::string minfo_file;
  std::string mssd_file;
  SoftwareVersion version;
};

// Window size that RAREMETAL output uses when a block asks for -1.
constexpr int kRareMetalWindowSize = 1000000;

extern const char kAlleleFilePositionHeader[];  // "CHR:POS"
extern const char kAlleleFileMajorHeader[];     // "REF"
extern const char kAlleleFileMinorHeader[];     // "ALT"

// The files named by `file`, whose name may list several separated by
// commas (a study split by chromosome); each keeps the delimiter and comment
// character.
std::vector<FileInfo> SplitFileList(const FileInfo& file);

// Where a conversion to RAREMETAL writes: the score and covariance files,
// and the lists of such files that name them once they are complete.
struct RareMetalOutput {
  std::string score_list;
  std::string cov_list;
  std::string score_out;
  std::string cov_out;
};

// Each conversion warns about what it leaves out of the study's outputs and
// lists it in the study's lists (`lists`), adding every list it writes to
// lists->written.
class Corvane {
 public:
  // Conversions to MASS.
  static bool RareMetalToMass(const RareMetalInput& input,
                              const double& rescale,
                              const std::string& script_file,
                              const std::string& out_file, LeftOutLists* lists);
  static bool SeqMetaToMass(const double& rescale,
                            const SeqMetaInput& rdata,
                            const std::string& script_file,
                            const std::string& out_file, LeftOutLists* lists);
  static bool MetaSkatToMass(const double& rescale, const FileInfo& minfo_file,
                             const std::string& mssd_file,
                             const std::string& script_file,
                             const std::string& out_file, LeftOutLists* lists);

  // Conversions to MetaSKAT.
  static bool RareMetalToMetaSkat(const RareMetalInput& input,
                                  const double& rescale,
                                  const MetaSkatOutputs& out,
                                  LeftOutLists* lists);
  static bool SeqMetaToMetaSkat(const double& rescale,
                                const AlleleFile& allele_file,
                                const SeqMetaInput& rdata,
                                const MetaSkatOutputs& out,
                                LeftOutLists* lists);
  static bool MassToMetaSkat(const double& rescale,
                             const AlleleFile& allele_file,
                             const FileInfo& mass_file,
                             const MetaSkatOutputs& out, LeftOutLists* lists);

  // Conversions to RAREMETAL.
  static bool MassToRareMetal(int window_size, const double& rescale,
                              const AlleleFile& allele_file,
                              const FileInfo& mass_file,
                              const RareMetalOutput& output,
                              LeftOutLists* lists);
  static bool SeqMetaToRareMetal(int window_size, const double& rescale,
                                 const AlleleFile& allele_file,
                                 const SeqMetaInput& rdata,
                                 const RareMetalOutput& output,
                                 LeftOutLists* lists);
  static bool MetaSkatToRareMetal(int window_size, const double& rescale,
                                  const FileInfo& minfo_file,
                                  const std::string& mssd_file,
                                  const RareMetalOutput& output,
                                  LeftOutLists* lists);

  // Conversions to seqMeta.
  static bool MassToSeqMeta(const double& rescale, const FileInfo& mass_file,
                            const std::string& rdata_out, LeftOutLists* lists);
  static bool MetaSkatToSeqMeta(const double& rescale,
                                const FileInfo& minfo_file,
                                const std::string& mssd_file,
                                const std::string& rdata_out,
                                LeftOutLists* lists);
  static bool RareMetalToSeqMeta(const RareMetalInput& input,
                                 const double& rescale,
                                 const std::string& rdata_out,
                                 LeftOutLists* lists);

  // The version on the "##Version=" line of a RAREMETAL score file (the
  // first one of a list); false when it has none. Prints nothing.
  static bool GetRareMetalFileVersion(const FileInfo& score_file,
                                      SoftwareVersion* version);
  // Whether rvtests wrote the RAREMETAL score file (the first one of a
  // list), whose "##Version=" line holds a date. Prints nothing.
  static bool IsRvtestsScoreFile(const FileInfo& score_file);

  // Allele files, windows and object names.
  // Reads the alleles of every data line into alleles->alleles; a line
  // whose position lies on another contig (IsOtherContigVariant) is skipped
  // and listed in alleles->skipped as written. On a fault prints one ERROR line
  // and returns false.
  static bool GetAllelesFromAlleleFile(const FileInfo& allele_file,
                                       AlleleFile* alleles);
  static bool CopyAlleleInfoToSnpInfo(const AlleleMap& alleles,
                                      std::set<Position>* snps_to_skip,
                                      SnpInfoMap* snp_info);
  // Where a list of left-out variants named `list_name` goes for a block
  // whose first output is `output_file`: beside a default-named output, in
  // the current directory otherwise.
  static std::string ListFilePath(const std::string& output_file,
                                  const std::string& list_name);
  // Lists `snps_to_skip` in the study's list of variants without allele
  // information, as CHR:POS in `style`, warning that they are left out, and
  // adds the list to lists->written once it is complete. Does nothing for an
  // empty set; a list that cannot be written is reported and the conversion
  // goes on.
  static void PrintSkippedSnps(const std::set<Position>& snps_to_skip,
                               LeftOutLists* lists,
                               ChromosomeStyle style = ChromosomeStyle::kPlain);
  // Copies the alleles into the study's records and lists the variants that
  // have none (PrintSkippedSnps, in the style of the study's outputs);
  // returns the set of those variants.
  static std::set<Position> ApplyAlleles(const AlleleMap& alleles,
                                         Study* study, LeftOutLists* lists);
  static bool GetWindows(int window_size, const std::set<Position>& positions,
                         WindowMap* windows);
  // The same windows over the positions of the records, without making a
  // set of them first: a study has hundreds of thousands.
  static bool GetWindows(int window_size, const SnpInfoMap& records,
                         WindowMap* windows);
  static std::string GetSeqMetaObjectNameFromFile(const std::string& rdata_out);
};

}  // namespace corvane

#endif  // CORVANE_ENGINE_CORVANE_H_
