// How a chromosome is written in the data rows of an output file. MASS rows
// carry its number (X as 23, Y as 24); RAREMETAL rows carry it as
// RareMetalWorker writes it (X, Y), because raremetal matches score rows
// with the genes of a group file by the chromosome's text.

#ifndef CORVANE_CORE_CHROMOSOME_TEXT_H_
#define CORVANE_CORE_CHROMOSOME_TEXT_H_

#include <string>

#include "core/position.h"

namespace corvane {

enum class ChromosomeNotation {
  kNumber,  // 1 to 22, 23, 24
  kLetter,  // 1 to 22, X, Y
};

// Appends `chr` written in `style` to *out. A value that names no chromosome
// (0, or beyond 24) is written as its number in every style.
void AppendChromosome(Chromosome chr, ChromosomeNotation style, std::string* out);

}  // namespace corvane

#endif  // CORVANE_CORE_CHROMOSOME_TEXT_H_
