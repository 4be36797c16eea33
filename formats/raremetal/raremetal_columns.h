// The leading lines of a RAREMETAL score or covariance file, as
// RareMetalWorker and rvtests write them: the program that wrote the file,
// and the column header by which the readers find each cell by name.

#ifndef CORVANE_FORMATS_RAREMETAL_RAREMETAL_COLUMNS_H_
#define CORVANE_FORMATS_RAREMETAL_RAREMETAL_COLUMNS_H_

#include <functional>
#include <string>
#include <vector>

#include "core/csv_utils.h"
#include "core/records.h"
#include "core/text_input.h"

namespace corvane {

// Header line that names the program that wrote the file:
// "##ProgramName=RareMetalWorker" or "##ProgramName=Rvtests".
constexpr char kRareMetalProgramName[] = "##ProgramName";

// What the leading lines of a file say.
struct RareMetalFileHead {
  // Written by rvtests: its "##ProgramName=" says so, or (without that
  // line) its column header is written without the comment prefix.
  bool rvtests = false;
  // The names of the column header line, the first of them "CHROM";
  // empty when the file has none. RareMetalWorker writes it as the last
  // comment line ("#CHROM\tPOS..."), rvtests as the first line after the
  // comments ("CHROM\tPOS...").
  std::vector<std::string> column_names;
  // The header is that first line after the comments, which the table
  // reader must then skip.
  bool header_is_data_line = false;
};

// How a scan of the leading lines ended.
enum class HeadScan { kRead, kStopped, kFailed };

// Receives each leading comment line in turn; returning false stops the
// scan.
using CommentLineHandler = std::function<bool(const std::string& line)>;

// Reads the leading comment lines of `file` from `input` (opened on it) and
// the line after them into *head, handing every comment line to `comment`.
// kStopped when `comment` stopped the scan (*head then holds what was read
// before), kFailed when `input` cannot be read (input->error() says why).
// Prints nothing.
HeadScan ScanRareMetalFileHead(const FileInfo& file, TextInput* input,
                               const CommentLineHandler& comment,
                               RareMetalFileHead* head);

// Whether `file` was written by rvtests (RareMetalFileHead::rvtests). False
// when it cannot be read; prints nothing.
bool IsWrittenByRvtests(const FileInfo& file);

// One column a reader takes: the names it goes by, its 1-based place in a
// file without a column header, and the type of its cells.
struct NamedColumn {
  std::vector<std::string> names;  // RareMetalWorker's name first
  int fixed_place = 0;
  file_reader_utils::GenericDataType type = file_reader_utils::STRING;
};

// The table of `file` whose cells are `wanted`, in that order: found by
// name in the column header of `head`, else at their fixed places. Fails,
// printing `error` followed by the file and the first column the header
// lacks, when a column is not found.
bool RareMetalTableLayout(const FileInfo& file, const RareMetalFileHead& head,
                          const std::vector<NamedColumn>& wanted,
                          const std::string& error,
                          file_reader_utils::TableLayout* table);

// The part of `cell` before its first ':'. rvtests writes the values of a
// binary trait's cases and controls after the whole sample's, separated by
// ':'.
std::string_view FirstOfColonList(std::string_view cell);

}  // namespace corvane

#endif  // CORVANE_FORMATS_RAREMETAL_RAREMETAL_COLUMNS_H_
