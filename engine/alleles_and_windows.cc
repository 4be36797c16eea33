// Allele files, the variants they do not cover, sliding windows over
// positions and the R object name of a seqMeta output file.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/chromosome_text.h"
#include "core/records.h"
#include "core/string_utils.h"
#include "core/text_input.h"
#include "engine/corvane.h"
#include "engine/study_inputs.h"

namespace corvane {

using string_utils::StringUtils;

const char kAlleleFilePositionHeader[] = "CHR:POS";
const char kAlleleFileMajorHeader[] = "REF";
const char kAlleleFileMinorHeader[] = "ALT";

namespace {

constexpr char kAlleleError[] =
    "ERROR in getting Alleles from allele annotation file: ";

// Where an allele file holds its three columns (0-based), and the number of
// its header line when that is written without the comment character (0
// otherwise).
struct AlleleColumns {
  size_t position = 0;
  size_t ref = 1;
  size_t alt = 2;
  int header_line = 0;

  size_t required() const { return std::max({position, ref, alt}) + 1; }
};

// Finds the columns by the header's names; without a usable header warns
// and takes columns 1 to 3.
AlleleColumns FindAlleleColumns(const FileInfo& allele_file) {
  std::map<std::string, int> columns = {{kAlleleFilePositionHeader, 1},
                                        {kAlleleFileMajorHeader, 2},
                                        {kAlleleFileMinorHeader, 3}};
  AlleleColumns found;
  if (!GetColumnIndices(allele_file, &columns, &found.header_line)) {
    std::cout << "WARNING: Unable to parse header of Allele File '"
              << allele_file.name << "'; check that you specified the correct "
              << "column delimiter and comment character. Note that the "
              << "Header should have columns \"CHR:POS\", \"REF\", and "
              << "\"ALT\" (it may have other columns as well).\nProceeding "
              << "by treating the first column as Position (CHR:POS), the "
              << "second column as REF, and the third column as ALT."
              << std::endl;
    return found;
  }
  found.position = columns[kAlleleFilePositionHeader] - 1;
  found.ref = columns[kAlleleFileMajorHeader] - 1;
  found.alt = columns[kAlleleFileMinorHeader] - 1;
  return found;
}

// One data line of an allele file, split at its delimiter.
struct AlleleLine {
  std::string_view text;
  int64_t line_num = 0;
  std::vector<std::string> fields;
};

// Adds the alleles of one data line to alleles->alleles, or skips and
// lists a line for another contig. On a fault prints one ERROR line and
// returns false.
bool AddAlleleLine(const FileInfo& allele_file, const AlleleColumns& columns,
                   const AlleleLine& line, AlleleFile* allele_data) {
  const std::vector<std::string>& fields = line.fields;
  const std::string& name = allele_file.name;
  if (fields.size() < columns.required()) {
    std::cout << kAlleleError << "Comment char: '" << allele_file.comment_char
              << "', delimiter: '" << allele_file.delimiter << "'. On line "
              << line.line_num << " of Allele file '" << name
              << "', unable to parse line: '" << line.text
              << "'. Expected at least 3 columns, found " << fields.size()
              << ":\n"
              << StringUtils::Join(fields, "\n") << std::endl;
    return false;
  }
  Position position;
  if (!ParsePosition(fields[columns.position], &position)) {
    if (IsOtherContigVariant(fields[columns.position])) {
      allele_data->skipped.Add(DropReason::kOtherChromosome,
                               fields[columns.position]);
      return true;
    }
    std::cout << kAlleleError << "On line " << line.line_num
              << " of Allele file '" << name << "', unable to parse Position '"
              << fields[columns.position] << "' for line: '" << line.text
              << "'." << std::endl;
    return false;
  }
  const std::string& ref = fields[columns.ref];
  const std::string& alt = fields[columns.alt];
  AlleleMap* alleles = &allele_data->alleles;
  // Allele files usually list positions in order: each new one goes at the
  // end of the map.
  const size_t size_before = alleles->size();
  const auto entry = alleles->emplace_hint(alleles->end(), position,
                                           std::make_pair(ref, alt));
  if (alleles->size() != size_before) return true;
  const std::pair<std::string, std::string>& stored = entry->second;
  if (stored.first == ref && stored.second == alt) return true;
  std::cout << kAlleleError << "On line " << line.line_num
            << " of Allele file '" << name
            << "', already have SNP allele information for Position "
            << PrintPosition(position)
            << " which is inconsistent with present values. Previously: "
            << "(Major = " << stored.first << ", Minor = " << stored.second
            << "); vs. Currently: (Major = " << ref << ", Minor = " << alt
            << "). Aborting." << std::endl;
  return false;
}

}  // namespace

bool Corvane::GetAllelesFromAlleleFile(const FileInfo& allele_file,
                                       AlleleFile* alleles) {
  const AlleleColumns columns = FindAlleleColumns(allele_file);
  TextInput input;
  if (!input.Open(allele_file.name)) {
    std::cout << kAlleleError << "Unable to open file '" << allele_file.name
              << "'." << std::endl;
    return false;
  }
  const std::string& comment_char = allele_file.comment_char;
  AlleleLine line;
  TextInput::Line read;
  while ((read = input.Next(&line.text)) == TextInput::Line::kRead) {
    line.line_num = input.line_number();
    // An empty comment string means the file has no comment lines.
    if (!comment_char.empty() &&
        line.text.substr(0, comment_char.size()) == comment_char) {
      continue;
    }
    if (line.line_num == columns.header_line) continue;
    line.fields.clear();
    StringUtils::Split(std::string(line.text), allele_file.delimiter,
                       &line.fields);
    if (!AddAlleleLine(allele_file, columns, line, alleles)) return false;
  }
  if (read == TextInput::Line::kFailed) {
    std::cout << kAlleleError << input.error() << std::endl;
    return false;
  }
  return true;
}

bool Corvane::CopyAlleleInfoToSnpInfo(const AlleleMap& alleles,
                                      std::set<Position>* snps_to_skip,
                                      SnpInfoMap* snp_info) {
  // Both maps ascend by position, so one walk pairs them; searching the
  // allele map for each variant would chase pointers down the tree. A few
  // steps reach the next variant when the allele file lists about the
  // study's variants; a search jumps over a long stretch of other ones.
  auto found = alleles.begin();
  for (auto& [position, info] : *snp_info) {
    for (int step = 0; found != alleles.end() && found->first < position;
         ++step) {
      if (step == 8) {
        found = alleles.lower_bound(position);
        break;
      }
      ++found;
    }
    if (found == alleles.end() || position < found->first) {
      snps_to_skip->insert(snps_to_skip->end(), position);
      continue;
    }
    info.major_allele = found->second.first;
    info.minor_allele = found->second.second;
  }
  return true;
}

std::string Corvane::ListFilePath(const std::string& output_file,
                                  const std::string& list_name) {
  // Default output names begin with one of these prefixes, so the list lands
  // in the block's output directory; other names put it in the current one.
  for (const char* prefix :
       {"raremetal_score_", "meta_skat_", "mass_score_file", "seqMeta_"}) {
    const size_t found = output_file.find(prefix);
    if (found != std::string::npos) {
      return output_file.substr(0, found) + list_name;
    }
  }
  return "./" + list_name;
}

std::set<Position> Corvane::ApplyAlleles(const AlleleMap& alleles,
                                         Study* study, LeftOutLists* lists) {
  std::set<Position> snps_to_skip;
  CopyAlleleInfoToSnpInfo(alleles, &snps_to_skip, &study->snp_info);
  PrintSkippedSnps(snps_to_skip, lists,
                   OutputChromosomeStyle(study->chr_style));
  return snps_to_skip;
}

void Corvane::PrintSkippedSnps(const std::set<Position>& snps_to_skip,
                               LeftOutLists* lists, ChromosomeStyle style) {
  if (snps_to_skip.empty()) return;
  const std::string list_file = LeftOutListPath(*lists, kNoAlleleInfoFile);
  std::cout << "WARNING: Not all SNP Positions have allele information. SNPs "
            << "without allele information will be omitted from the output; a "
            << "list of all such SNPs can be found in: '" << list_file << "'"
            << std::endl;
  std::ofstream out(list_file, std::ios::out | std::ios::trunc);
  if (!out.is_open()) {
    std::cout << "ERROR in trying to write file '" << list_file
              << "': Unable to open file. Make sure directory exists."
              << std::endl;
    return;
  }
  for (const Position& position : snps_to_skip) {
    out << PrintPosition(position, style) << "\n";
  }
  out.close();
  if (out.fail()) {
    std::cout << "ERROR in trying to write file '" << list_file
              << "': Unable to write to file. Aborting." << std::endl;
    return;
  }
  lists->written.push_back(list_file);
}

namespace {

// GetWindows over the positions [first, last), in ascending order, each
// given by position(iterator).
template <typename Iterator, typename PositionOf>
bool FillWindows(int window_size, Iterator first, Iterator last,
                 PositionOf position, WindowMap* windows) {
  if (window_size <= 0) {
    std::cout << "ERROR in Geting Windows: Invalid window size " << window_size
              << " (it must be positive). Aborting." << std::endl;
    return false;
  }
  if (first == last) {
    std::cout << "ERROR in Geting Windows: No SNPs specified for which to get "
              << "windows. Aborting." << std::endl;
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(window_size);
  // The end cursor only moves forward, so the pass is linear. A window is
  // half-open: a position exactly `size` away is outside it. Positions are
  // sorted, so on one chromosome q.pos - p.pos cannot wrap around.
  auto end = first;
  for (auto start = first; start != last; ++start) {
    const Position& p = position(start);
    while (end != last && position(end).chr == p.chr &&
           position(end).pos - p.pos < size) {
      ++end;
    }
    windows->emplace_back(p, position(std::prev(end)));
  }
  return true;
}

}  // namespace

bool Corvane::GetWindows(int window_size, const std::set<Position>& positions,
                         WindowMap* windows) {
  return FillWindows(
      window_size, positions.begin(), positions.end(),
      [](std::set<Position>::const_iterator it) -> const Position& {
        return *it;
      },
      windows);
}

bool Corvane::GetWindows(int window_size, const SnpInfoMap& records,
                         WindowMap* windows) {
  return FillWindows(
      window_size, records.begin(), records.end(),
      [](SnpInfoMap::const_iterator it) -> const Position& {
        return it->first;
      },
      windows);
}

std::string Corvane::GetSeqMetaObjectNameFromFile(
    const std::string& rdata_out) {
  std::string name = StringUtils::StripSuffixString(rdata_out, ".RData");
  name = StringUtils::StripSuffixString(name, ".Rdata");
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  return name;
}

}  // namespace corvane
