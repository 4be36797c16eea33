// The script file: one block per study, opened by a SOFTWARE= line and
// continued by KEY=VALUE lines naming the study's input files, their column
// separators and comment characters, and its conversion settings.

#ifndef CORVANE_DRIVER_SCRIPT_FILE_H_
#define CORVANE_DRIVER_SCRIPT_FILE_H_

#include <string>
#include <vector>

#include "core/records.h"
#include "driver/command_line.h"

namespace corvane {

// One study of the script. The roles of the three input files depend on the
// block's format:
//   file_1: MASS score file, RAREMETAL group file, MetaSKAT .MInfo file or
//           seqMeta .RData file;
//   file_2: allele file (MASS and seqMeta), RAREMETAL score file or MetaSKAT
//           .MSSD file;
//   file_3: RAREMETAL covariance file; unnamed for the other formats.
struct BlockInfo {
  FileInfo file_1;
  FileInfo file_2;
  FileInfo file_3;
  Software software = SOFTWARE_UNSET;
  SoftwareVersion version;
  double rescale = 1.0;
  // Used only by conversions to RAREMETAL, where -1 means the default window.
  int window_size = 1000000;
  // First output: MASS score file, RAREMETAL score file, MetaSKAT .MInfo file
  // or seqMeta .RData file, by target. It also decides the block's output
  // directory.
  std::string out_file_1;
  // Second output: RAREMETAL covariance file or MetaSKAT .MSSD file.
  std::string out_file_2;
  // The seqMeta object to read from a file that holds several; empty: the
  // file's only one.
  std::string rdata_object;
};

// Where the script-file documentation lives, as set when building.
extern const char kScriptDocumentationUrl[];

// Appends one block per SOFTWARE= line of `script_file`, in script order.
// `target` decides whether MASS and seqMeta blocks need an allele file. On
// the first error prints one error (after any lines of the check that failed)
// and returns false; the list is then not to be used.
bool ParseScriptFile(const std::string& script_file, Software target,
                     std::vector<BlockInfo>* blocks);

// Decodes a script value: removes one surrounding pair of double or single
// quotes, turns an empty result into a space and "\t", "\n", "\s" into a
// tab, a new line and a space. Any other value starting with a backslash is
// returned unchanged after a warning.
std::string StripQuotes(const std::string& value);

// Gives the files of a block the default separators and comment characters
// of its format (block->software must be set).
void FillDefaultFileSettings(BlockInfo* block);

// True when `block` names every input file its format needs for conversion
// to `target`, and no file its format cannot use; a null block is complete.
// Otherwise prints the first missing piece and returns false.
bool IsBlockComplete(Software target, const BlockInfo* block);

// Prints where the script-file format is documented.
void PrintScriptFile();

}  // namespace corvane

#endif  // CORVANE_DRIVER_SCRIPT_FILE_H_
