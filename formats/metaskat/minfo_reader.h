// Reader of a MetaSKAT .MInfo file: the header counts, then one row per
// (gene, variant) pair with the variant's summary statistics and the byte
// offset of the gene's covariance block in the matching .MSSD file.

#ifndef CORVANE_FORMATS_METASKAT_MINFO_READER_H_
#define CORVANE_FORMATS_METASKAT_MINFO_READER_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/dropped_variants.h"
#include "core/records.h"

namespace corvane {

// Offset of a gene's block in the .MSSD file, keyed by (position, gene name):
// one entry per .MInfo data row, in increasing key order, each key once.
// A sorted vector: a study has an entry per variant, and a map node would
// take nearly twice the room of an entry.
using StartPosMap =
    std::vector<std::pair<std::pair<Position, std::string>, uint64_t>>;

// For each gene some of whose rows were dropped, the indices of those rows
// among the gene's rows (from 0, increasing): the gene's .MSSD block still
// holds their cells.
using DroppedRowsMap = std::map<std::string, std::vector<uint64_t>>;

// What the .MInfo reader drops: rows whose SNPID lies on another contig
// (IsOtherContigVariant). Each is listed in *list, as written, with its
// gene (DropReason::kOtherChromosome), and its row is noted in `rows` for
// the .MSSD reader.
struct MInfoDrops {
  DroppedVariants* list = nullptr;
  DroppedRowsMap rows;
};

// Where a .MInfo file's contents go.
struct MInfoModel {
  GeneMap* genes;
  StartPosMap* start_positions;
  SnpInfoMap* snp_info;
  MInfoDrops* drops;
  // When given, receives the chromosome style of the first row's SNPID.
  ChromosomeStyle* chr_style = nullptr;
};

// Header lines, matched by literal prefix.
constexpr char kMInfoNumSamplesAllPrefix[] = "#N.ALL=";
constexpr char kMInfoNumSamplesPrefix[] = "#N=";
constexpr char kMInfoNumSnpsPrefix[] = "#nSNPs=";
constexpr char kMInfoNumUniqueSnpsPrefix[] = "#nSNPs.unique=";
constexpr char kMInfoNumGenesPrefix[] = "#nSets=";

// Column names of the data rows.
constexpr char kMInfoHeaderSetId[] = "SetID";
constexpr char kMInfoHeaderSetIdNumeric[] = "SetID_numeric";
constexpr char kMInfoHeaderSnpId[] = "SNPID";
constexpr char kMInfoHeaderScore[] = "Score";
constexpr char kMInfoHeaderMaf[] = "MAF";
constexpr char kMInfoHeaderMissingRate[] = "MissingRate";
constexpr char kMInfoHeaderMajorAllele[] = "MajorAllele";
constexpr char kMInfoHeaderMinorAllele[] = "MinorAllele";
// Older files name the allele columns this way.
constexpr char kMInfoHeaderMajorAlleleAlt[] = "Allele1";
constexpr char kMInfoHeaderMinorAlleleAlt[] = "Allele2";
constexpr char kMInfoHeaderPass[] = "PASS";
constexpr char kMInfoHeaderStartPos[] = "StartPOS";
constexpr char kMInfoHeaderStartPosPermu[] = "StartPOSPermu";

// Reads the whole file: ParseMInfoHeader, then ParseMInfoContents. Fills the
// "#N=" sample count, adds every gene, block offset and variant record to
// `model`, and notes the rows dropped in *model.drops. On failure prints
// one ERROR line and returns false; entries already added stay.
bool ParseMInfoFile(const FileInfo& file, int* num_samples,
                    const MInfoModel& model);

// Reads the leading comment lines: "#N=" into *num_samples, "#nSets=" into
// *num_genes, "#nSNPs=" into *num_snps, "#nSNPs.unique=" into
// *num_unique_snps, and counts them in *num_header_lines. Warns about a
// mismatching "#N.ALL=" and about unrecognised lines. Fails with one ERROR
// line when the file cannot be opened, a count does not parse or one of the
// four counts is absent.
bool ParseMInfoHeader(const FileInfo& file, int* num_samples, int* num_genes,
                      int* num_snps, int* num_unique_snps,
                      int* num_header_lines);

// The counts a .MInfo header gives, as ParseMInfoHeader reads them.
struct MInfoCounts {
  int num_header_lines = 0;
  int num_samples = -1;
  int num_genes = -1;
  int num_snps = -1;
  int num_unique_snps = -1;
};

// Reads the column-header line and the data rows, checking them against the
// header's `counts`, and adds genes (positions in row order), block offsets
// and one record per distinct variant (score, maf, mac, missing_rate,
// alleles). A row whose SNPID lies on another contig is dropped into
// *model.drops; its gene is added even so, with no positions when all its
// rows are dropped, and the header's counts count such rows, variants and
// genes as MetaSKAT wrote them. Fails with one ERROR line on missing
// columns, unreadable cells, a row count other than the header's, a bad
// position, inconsistent gene numbering, a variant whose repeated rows
// disagree, a repeated (position, gene) row or a count that does not
// match, in that order of precedence.
bool ParseMInfoContents(const FileInfo& file, const MInfoCounts& counts,
                        const MInfoModel& model);

}  // namespace corvane

#endif  // CORVANE_FORMATS_METASKAT_MINFO_READER_H_
