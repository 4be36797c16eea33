// How a chromosome is written in the data rows of an output file. MASS rows
// carry its number (X as 23, Y as 24); RAREMETAL rows carry it as
// RareMetalWorker writes it (X, Y), because raremetal matches score rows
// with the genes of a group file by the chromosome's text. Whether names
// carry the prefix "chr" is decided here once for every output of a study,
// from the style of the study's main data file and the run's --chr_style.

#ifndef CORVANE_CORE_CHROMOSOME_TEXT_H_
#define CORVANE_CORE_CHROMOSOME_TEXT_H_

#include <string>

#include "core/position.h"
#include "core/records.h"

namespace corvane {

enum class ChromosomeNotation {
  kNumber,  // 1 to 22, 23, 24
  kLetter,  // 1 to 22, X, Y
};

// The run's choice of chromosome names in outputs (--chr_style).
enum class ChrStyleChoice {
  kAsInput,  // each study as its main data file writes them
  kPlain,    // "1", "X"
  kChr,      // "chr1", "chrX"
};

// The choice named by `text` ("as_input", "plain" or "chr"); false for any
// other text. Prints nothing.
bool ParseChrStyleChoice(const std::string& text, ChrStyleChoice* choice);

// Records the run's choice: set once from the command line before any work
// starts. Never set means kAsInput.
void SetRunChrStyle(ChrStyleChoice choice);

// The style every output of a study is written in: under kAsInput
// `input_style`, the style of the study's main data file, else the style
// the run chose.
ChromosomeStyle OutputChromosomeStyle(ChromosomeStyle input_style);

// Appends `chr` written in `notation` to *out, after the prefix "chr" in
// the kChr style. A value that names no chromosome (0, or beyond 24) is
// written as its number, without the prefix, in every notation and style.
void AppendChromosome(Chromosome chr, ChromosomeNotation notation,
                      ChromosomeStyle style, std::string* out);
// The same in the kPlain style.
void AppendChromosome(Chromosome chr, ChromosomeNotation notation,
                      std::string* out);

}  // namespace corvane

#endif  // CORVANE_CORE_CHROMOSOME_TEXT_H_
