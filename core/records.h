// The common in-memory model of one study: chromosomes, variant positions,
// per-variant records, input-file descriptions, program versions and the
// three containers every reader fills and every writer reads.

#ifndef CORVANE_CORE_RECORDS_H_
#define CORVANE_CORE_RECORDS_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/allele.h"
#include "core/covariance_map.h"
#include "core/position.h"

namespace file_reader_utils {

class VcfUtils {
 public:
  // Accepts exactly "1" to "22", "X" and "Y", each also with the prefix
  // "chr" ("chr1", "chrX") as GRCh38 studies write them; on failure sets
  // *chr to 0.
  static bool ParseChromosome(const std::string& text, Chromosome* chr);
  // As ParseChromosome, and also "23" and "24" (or "chr23", "chr24") for X
  // and Y: MASS and RAREMETAL data rows are written with those numbers, so
  // their readers must take them back.
  static bool ParseChromosomeOrNumber(const std::string& text,
                                      Chromosome* chr);
  // Whether `text` starts with "chr" and has more after it.
  static bool HasChrPrefix(std::string_view text);
  // Whether `text` names a sequence outside 1-22, X and Y that studies
  // carry and cannot use: the mitochondrion ("MT", "M"), PLINK's codes 0,
  // 25 and 26, unplaced, random and alternate contigs ("chrUn_...",
  // "chr1_KI270706v1_random", "GL000192.1"), "EBV" and "HLA-..." alleles;
  // each also with the prefix "chr". Readers drop such variants; any other
  // name they cannot parse stays an error.
  static bool IsOtherContig(std::string_view text);
  // "1" to "22", "X", "Y", "Unknown" for 0, empty for any other value.
  static std::string PrintChromosome(Chromosome chr);

 private:
  // Exactly "1" to "22", "X" and "Y".
  static bool ParsePlainChromosome(const std::string& text, Chromosome* chr);
};

}  // namespace file_reader_utils

namespace corvane {

struct SnpInfo {
  int32_t n_obs = -1;
  int32_t mac = -1;
  int32_t n_hom_major = -1;
  int32_t n_het = -1;
  int32_t n_hom_minor = -1;
  double missing_rate = -1.0;
  double maf = -1.0;
  double score = -1.0;
  double sqrt_v = -1.0;
  Allele major_allele{"A"};
  Allele minor_allele{"T"};
};

struct FileInfo {
  std::string name;
  std::string delimiter = "\t";
  std::string comment_char = "#";
};

struct SoftwareVersion {
  int32_t major = -1;
  int32_t minor = -1;
  int32_t build = -1;
};

enum DefaultSoftwareVersion : int {
  MASS_VERSION = 1,
  METASKAT_VERSION = 2,
  RAREMETAL_VERSION = 3,
  RAREMETAL_OLD_VERSION = 4,
  SEQMETA_VERSION = 5,
};

// Gene name to its positions, in the order the reader supplied them.
using GeneMap = std::map<std::string, std::vector<Position>>;
// One record per distinct position of a study.
using SnpInfoMap = std::map<Position, SnpInfo>;
// How a study's main data file writes chromosomes: "1" and "X", or "chr1"
// and "chrX".
enum class ChromosomeStyle { kPlain, kChr };
// The style of `text`, a chromosome or an identifier that begins with one
// ("chr1", "chr1:1000:A:G").
ChromosomeStyle ChromosomeStyleOf(std::string_view text);

// For every variant position, in increasing order, the last position of
// the sliding window that starts there. A sorted vector: a study has a
// window per variant, and a map node would take two and a half times the
// room of an entry.
using WindowMap = std::vector<std::pair<Position, Position>>;

bool ParsePosition(const std::string& text, Chromosome* chr, uint64_t* pos);
bool ParsePosition(const std::string& text, Position* position);
// Whether the variant `text`, written CHR:POS or CHR:POS:REF:ALT, lies on a
// sequence no conversion can use: whether what precedes its first ':' is
// one by VcfUtils::IsOtherContig ("MT:150", "chrUn_GL000195v1:10:A:G").
bool IsOtherContigVariant(std::string_view text);
// What a chromosome's name begins with in `style`: "chr" in the kChr style
// for chromosomes 1 to 22, X and Y, empty otherwise.
const char* ChromosomePrefix(Chromosome chr, ChromosomeStyle style);
// CHR:POS with X and Y written as letters, e.g. "X:100", or "chrX:100" in
// the kChr style.
std::string PrintPosition(const Position& position,
                          ChromosomeStyle style = ChromosomeStyle::kPlain);

// A dotted version of at most three integer parts; parts not given stay -1.
bool ParseSoftwareVersion(const std::string& text, SoftwareVersion* version);
std::string PrintSoftwareVersion(DefaultSoftwareVersion version);
std::string PrintSoftwareVersion(const SoftwareVersion& version);

// Fills the 1-based column index of every name requested in *columns from the
// first line (among the leading comment lines and the first non-comment line)
// that names them all. When that line is the non-comment one, a header
// written without the comment character, *header_line (if given) receives
// its number, else 0. Prints an error only when the file cannot be opened.
bool GetColumnIndices(const FileInfo& file, std::map<std::string, int>* columns,
                      int* header_line = nullptr);

// What the covariance of a pair comes to: the value stored in either
// orientation (the one for (a, b) when both are), none, or two orientations
// holding different values (compared exactly: a NaN differs). A position
// paired with itself has one orientation.
enum class PairCovariance { kFound, kMissing, kConflicting };

// Resolves the pair (a, b) and prints nothing. *value receives the value
// found, and when the pair conflicts the one stored for (a, b).
PairCovariance ResolveCovariance(const Position& a, const Position& b,
                                 const CovarianceMap& covariances,
                                 double* value);

// The line LookupCovariance prints when (a, b) is stored both ways with
// different values, its line break included.
std::string CovarianceConflictMessage(const Position& a, const Position& b);

// The covariance of a and b stored in either orientation. Prints an error and
// fails when both orientations hold different values.
bool LookupCovariance(const Position& a, const Position& b,
                      const CovarianceMap& covariances, double* value);

}  // namespace corvane

namespace map_utils {

template <typename Key, typename Value, typename Compare>
std::set<Key, Compare> Keys(const std::map<Key, Value, Compare>& input) {
  std::set<Key, Compare> keys;
  for (const auto& entry : input) keys.insert(keys.end(), entry.first);
  return keys;
}

}  // namespace map_utils

#endif  // CORVANE_CORE_RECORDS_H_
