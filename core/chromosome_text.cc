#include "core/chromosome_text.h"

#include "core/number_format.h"

namespace corvane {

void AppendChromosome(Chromosome chr, ChromosomeNotation style, std::string* out) {
  if (style == ChromosomeNotation::kLetter) {
    if (chr == file_reader_utils::CHROMOSOME_X) {
      out->push_back('X');
      return;
    }
    if (chr == file_reader_utils::CHROMOSOME_Y) {
      out->push_back('Y');
      return;
    }
  }
  string_utils::AppendInt(chr, out);
}

}  // namespace corvane
