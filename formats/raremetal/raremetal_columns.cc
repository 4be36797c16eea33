/*
 * Reads the comment lines and column header at the top of a RAREMETAL file and turns a list of
 * wanted columns into a layout for the table reader. ScanRareMetalFileHead has to run first, since
 * RareMetalTableLayout relies on the names and header flag it stores in the head. The scan takes
 * lines from its input up to and including the first non-comment line.
 */
#include "formats/raremetal/raremetal_columns.h"

#include <iostream>
#include <string_view>
#include <utility>

#include "core/string_utils.h"

namespace corvane {

namespace {

using file_reader_utils::CsvUtils;
using file_reader_utils::GenericDataType;
using string_utils::StringUtils;

constexpr char kFirstColumnName[] = "CHROM";
constexpr char kRvtestsName[] = "Rvtests";

// The cells of a header line, cut as the table reader cuts data lines.
std::vector<std::string> HeaderCells(const std::string& line,
                                     const std::string& delimiter) {
  std::vector<std::string> cells;
  if (!delimiter.empty()) {
    StringUtils::Split(line, delimiter, false, &cells);
    return cells;
  }
  // No delimiter: columns are separated by runs of blanks.
  std::string cell;
  // The appended blank closes the last cell, so "A B" yields both cells without a flush after the
  // loop.
  for (const char c : line + ' ') {
    if (c != ' ' && c != '\t') {
      cell += c;
    } else if (!cell.empty()) {
      cells.push_back(std::move(cell));
      cell.clear();
    }
  }
  return cells;
}

// The cells of `line` when it is a column header (its first cell is
// "CHROM"), else none.
std::vector<std::string> ColumnNames(const std::string& line,
                                     const std::string& delimiter) {
  std::vector<std::string> cells = HeaderCells(line, delimiter);
  if (cells.empty() || cells[0] != kFirstColumnName) cells.clear();
  return cells;
}

// The 1-based place of the first of `names` that `header` holds, 0 when it
// holds none.
int PlaceOf(const std::vector<std::string>& header,
            const std::vector<std::string>& names) {
  // Earlier names win wherever they stand: names {A, B} against header {B, A} give 2, not 1.
  for (const std::string& name : names) {
    for (size_t k = 0; k < header.size(); ++k) {
      if (header[k] == name) return static_cast<int>(k) + 1;
    }
  }
  return 0;
}

}  // namespace

HeadScan ScanRareMetalFileHead(const FileInfo& file, TextInput* input,
                               const CommentLineHandler& comment,
                               RareMetalFileHead* head) {
  *head = RareMetalFileHead();
  std::string last_comment;
  std::string program;
  const std::string program_line = std::string(kRareMetalProgramName) + "=";
  std::string_view text;
  TextInput::Line read;
  while ((read = input->Next(&text)) == TextInput::Line::kRead) {
    const std::string line(text);
    // As in the table reader, an empty prefix marks no line as a comment.
    if (file.comment_char.empty() ||
        !StringUtils::HasPrefixString(line, file.comment_char)) {
      head->column_names = ColumnNames(line, file.delimiter);
      head->header_is_data_line = !head->column_names.empty();
      break;
    }
    // The callback sees a comment line before it is interpreted; when it refuses one, the head
    // keeps its default values.
    if (!comment(line)) return HeadScan::kStopped;
    if (StringUtils::HasPrefixString(line, program_line)) {
      program =
          StringUtils::RemoveAllWhitespace(line.substr(program_line.size()));
    }
    // Kept because the column header may itself be the last comment line.
    last_comment = line;
  }
  // Reaching the end of input also leaves the loop, so a file of comments alone is still scanned
  // successfully.
  if (read == TextInput::Line::kFailed) return HeadScan::kFailed;
  // With "#" as prefix, a last comment "#CHROM ..." becomes a header starting with "CHROM"; any
  // other text leaves the names empty.
  if (!head->header_is_data_line) {
    head->column_names = ColumnNames(
        StringUtils::StripPrefixString(last_comment, file.comment_char),
        file.delimiter);
  }
  // A non-empty program name decides, the last such line counting; otherwise a header outside the
  // comments marks the file as from Rvtests.
  head->rvtests =
      program.empty() ? head->header_is_data_line : program == kRvtestsName;
  return HeadScan::kRead;
}

bool IsWrittenByRvtests(const FileInfo& file) {
  TextInput input;
  if (!input.Open(file.name)) return false;
  RareMetalFileHead head;
  const auto any_comment = [](const std::string&) { return true; };
  return ScanRareMetalFileHead(file, &input, any_comment, &head) ==
             HeadScan::kRead &&
         head.rvtests;
}

bool RareMetalTableLayout(const FileInfo& file, const RareMetalFileHead& head,
                          const std::vector<NamedColumn>& wanted,
                          const std::string& error,
                          file_reader_utils::TableLayout* table) {
  std::vector<std::pair<int, GenericDataType>> places;
  for (const NamedColumn& column : wanted) {
    int place = column.fixed_place;
    // Once a header is known, fixed places are ignored, so a missing name is an error rather than
    // a fallback.
    if (!head.column_names.empty()) {
      place = PlaceOf(head.column_names, column.names);
    }
    if (place == 0) {
      std::cout << error << "Unable to find column "
                << StringUtils::Join(column.names, " or ")
                << " in the column header of '" << file.name << "'. Aborting."
                << std::endl;
      return false;
    }
    places.emplace_back(place, column.type);
  }
  // Filled only after every column is found, so a failure leaves the table untouched.
  table->file_name = file.name;
  table->delimiter = file.delimiter;
  table->comment_char = file.comment_char;
  table->has_header = head.header_is_data_line;
  table->columns = CsvUtils::SingleColumns(places);
  return true;
}

// Without a colon the whole cell is returned: "0.1:0.2" gives "0.1", "0.1" stays. The result
// points into the caller's characters and must not outlive them.
std::string_view FirstOfColonList(std::string_view cell) {
  return cell.substr(0, cell.find(':'));
}

}  // namespace corvane
