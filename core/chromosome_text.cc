/*
 * Keeps one process-wide choice of chromosome style and turns chromosomes into text. The choice is
 * parsed, then recorded, and OutputChromosomeStyle combines it with the input's style; callers
 * pass a style on to AppendChromosome, which does not look at the run's choice itself.
 */
#include "core/chromosome_text.h"

#include <atomic>

#include "core/number_format.h"

namespace corvane {

namespace {

std::atomic<ChrStyleChoice> run_chr_style{ChrStyleChoice::kAsInput};

}  // namespace

bool ParseChrStyleChoice(const std::string& text, ChrStyleChoice* choice) {
  const struct {
    const char* name;
    ChrStyleChoice choice;
  } kChoices[] = {{"as_input", ChrStyleChoice::kAsInput},
                  {"plain", ChrStyleChoice::kPlain},
                  {"chr", ChrStyleChoice::kChr}};
  for (const auto& known : kChoices) {
    // The whole text must match, case included; without a match *choice keeps its value.
    if (text != known.name) continue;
    *choice = known.choice;
    return true;
  }
  return false;
}

void SetRunChrStyle(ChrStyleChoice choice) { run_chr_style = choice; }

ChromosomeStyle OutputChromosomeStyle(ChromosomeStyle input_style) {
  switch (run_chr_style.load()) {
    case ChrStyleChoice::kAsInput:
      return input_style;
    case ChrStyleChoice::kPlain:
      return ChromosomeStyle::kPlain;
    case ChrStyleChoice::kChr:
      return ChromosomeStyle::kChr;
  }
  // Reached only if the stored value is none of the three enumerators.
  return input_style;
}

void AppendChromosome(Chromosome chr, ChromosomeNotation notation,
                      ChromosomeStyle style, std::string* out) {
  out->append(ChromosomePrefix(chr, style));
  if (notation == ChromosomeNotation::kLetter) {
    if (chr == file_reader_utils::CHROMOSOME_X) {
      out->push_back('X');
      return;
    }
    if (chr == file_reader_utils::CHROMOSOME_Y) {
      out->push_back('Y');
      return;
    }
  }
  // Takes whatever the letter branch did not: X in kNumber gives 23, and 0 gives 0 in both
  // notations.
  string_utils::AppendInt(chr, out);
}

void AppendChromosome(Chromosome chr, ChromosomeNotation notation,
                      std::string* out) {
  AppendChromosome(chr, notation, ChromosomeStyle::kPlain, out);
}

}  // namespace corvane
