/*
 * Turns a gene-grouping table into a GeneMap in two stages: CsvUtils::ReadCsv first loads the
 * table as rows of text cells, then each row becomes one gene with a position per variant kept.
 * Every variant cell goes through the contig check before it is parsed, and both steps pick the
 * separator with VariantSeparator, so they agree on how the cell is divided. Alleles count towards
 * the four parts but are not stored.
 */
#include "formats/raremetal/raremetal_group_reader.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/csv_utils.h"
#include "core/format_defaults.h"
#include "core/string_utils.h"

namespace corvane {

namespace {

using file_reader_utils::ColumnSpec;
using file_reader_utils::CsvUtils;
using file_reader_utils::GenericDataHolder;
using file_reader_utils::VcfUtils;
using string_utils::StringUtils;

constexpr char kGroupError[] =
    "ERROR in getting info from RareMetal Group file: ";

// The character a group-file variant separates its four parts with:
// CHR:POS:REF:ALT, CHR/POS/REF/ALT or CHR_POS_REF_ALT.
const char* VariantSeparator(const std::string& text) {
  // The order of these tests matters, because a contig name may hold underscores:
  // "chr1_KI270706v1_random/7/C/T" must be divided at its slashes. Text with none of the three
  // falls back to ":" and then fails the part count.
  if (text.find(':') != std::string::npos) return ":";
  if (text.find('/') != std::string::npos) return "/";
  if (text.find('_') != std::string::npos) return "_";
  return ":";
}

// Whether the group variant `text` lies on another contig: by what precedes
// its first separator ("MT:150:A:G"), or its last three, as a contig's own
// name may hold the separator ("chrUn_GL000195v1_100_A_G").
bool IsOtherContigGroupVariant(const std::string& text) {
  const char separator = *VariantSeparator(text);
  if (VcfUtils::IsOtherContig(
          std::string_view(text).substr(0, text.find(separator)))) {
    return true;
  }
  // Steps back over three separators from the end. "chrUn_GL000195v1_100_A_G" loses "_G", "_A" and
  // "_100", leaving "chrUn_GL000195v1", where the check above saw only "chrUn".
  size_t cut = text.size();
  for (int k = 0; k < 3; ++k) {
    // With cut at 0, cut - 1 would wrap around and rfind would search from the end of the text
    // again.
    if (cut == 0) return false;
    cut = text.rfind(separator, cut - 1);
    if (cut == std::string::npos) return false;
  }
  return VcfUtils::IsOtherContig(std::string_view(text).substr(0, cut));
}

// Parses variant `snp_num` of data line `line_num`.
bool ParseGroupVariant(const std::string& text, size_t snp_num, size_t line_num,
                       std::vector<std::string>* parts, Position* position) {
  // The caller passes the same vector for each variant, so the previous variant's parts are
  // removed first.
  parts->clear();
  StringUtils::Split(text, VariantSeparator(text), parts);
  if (parts->size() != 4) {
    std::cout << kGroupError << "Unable to parse SNP " << snp_num << " on line "
              << line_num << ". Expected three colon "
              << "dividers, found " << static_cast<int>(parts->size()) - 1
              << std::endl;
    return false;
  }
  if (!VcfUtils::ParseChromosomeOrNumber((*parts)[0], &position->chr)) {
    std::cout << kGroupError << "Unable to parse SNP " << snp_num << " on line "
              << line_num << ". Unrecognized chromosome '" << (*parts)[0]
              << "'. Aborting.\n";
    return false;
  }
  if (!StringUtils::Stoi((*parts)[1], &position->pos)) {
    std::cout << kGroupError << "Unable to parse SNP " << snp_num << " on line "
              << line_num << ". Unable to parse position '" << (*parts)[1]
              << "' as an integer. Aborting.\n";
    return false;
  }
  return true;
}

}  // namespace

bool GetInfoFromRareMetalGroupFile(const FileInfo& group_file, GeneMap* genes,
                                   DroppedVariants* dropped) {
  // Column 1 to the end of the line: rows may have any width.
  const std::vector<ColumnSpec> columns = {
      {{0, 1, 0}, file_reader_utils::STRING}};
  file_reader_utils::TableLayout table;
  table.file_name = group_file.name;
  table.delimiter = group_file.delimiter;
  table.comment_char = group_file.comment_char;
  table.columns = columns;
  table.failure_heading = std::string(kGroupError) + "Unable to read group " +
                          "file '" + group_file.name +
                          "'. Aborted with error:\n";
  std::vector<std::vector<GenericDataHolder>> rows;
  // The table is read in full before the first gene is added, so a read failure leaves *genes
  // unchanged.
  if (!CsvUtils::ReadCsv(table, &rows)) return false;

  std::vector<std::string> parts;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::vector<GenericDataHolder>& row = rows[i];
    const size_t line_num = i + 1;
    // A non-blank line always has a first field.
    if (row.empty()) continue;
    const std::string& gene_name = row[0].text_value;
    // Tested before the column count, so a repeated gene without variants is reported as a repeat.
    // Genes that were in *genes before the call count as repeats too.
    if (genes->find(gene_name) != genes->end()) {
      std::cout << kGroupError << "Unable to parse line " << line_num
                << ". Gene name '" << gene_name << "' has already appeared "
                << "earlier in the file. Aborting\n";
      return false;
    }
    if (row.size() == 1) {
      std::cout << kGroupError << "Unable to parse line " << line_num
                << ". Only found one column '" << gene_name
                << "' on this line (using delimiter '"
                << (group_file.delimiter.empty()
                        ? kRareMetalGroupFileDefaultDelimiter
                        : group_file.delimiter)
                << "'). Aborting.\n";
      return false;
    }
    // The entry is created before its variants are looked at. That keeps a gene whose variants are
    // all dropped, and after a fault it leaves the gene with the positions parsed so far.
    std::vector<Position>& positions = (*genes)[gene_name];
    positions.reserve(row.size() - 1);
    for (size_t j = 1; j < row.size(); ++j) {
      const std::string& variant = row[j].text_value;
      // Must come before parsing, which would reject such a contig and end the whole read. Dropped
      // variants still advance j, so the SNP number in a message is the variant's place in the
      // row.
      if (IsOtherContigGroupVariant(variant)) {
        dropped->Add(DropReason::kOtherChromosome, variant, gene_name);
        continue;
      }
      Position position;
      if (!ParseGroupVariant(variant, j, line_num, &parts, &position)) {
        return false;
      }
      positions.push_back(position);
    }
  }
  return true;
}

}  // namespace corvane
