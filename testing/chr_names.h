// Test helpers that rename chromosomes the GRCh38 way ("1" to "chr1", "X"
// to "chrX") in study files and outputs, so that a test can make a study
// named so from a plain fixture and predict what Corvane writes for it.

#ifndef CORVANE_TESTING_CHR_NAMES_H_
#define CORVANE_TESTING_CHR_NAMES_H_

#include <map>
#include <string>

namespace corvane_testing {

// `text` with "chr" before each data line (lines not beginning with '#').
std::string PrefixDataLines(const std::string& text);

// `text` with "chr" after the first `field` separators of each data line
// (lines beginning neither with '#' nor with a .MInfo column header).
std::string PrefixField(const std::string& text, char separator, int field);

// An uncompressed R data file (XDR) with "chr" before every string that is
// CHR:POS, CHR one of 1-22, X and Y.
std::string PrefixRDataStrings(const std::string& bytes);

// An output named `name` of a plain study as the same study named the
// GRCh38 way is written: RAREMETAL rows and the lists of left-out variants
// begin with "chr", .MInfo SNP IDs and seqMeta variant names carry it; MASS
// rows and the other files stay as they are.
std::string ChrOutput(const std::string& name, const std::string& plain);

// ChrOutput of every file of `plain`, by name.
std::map<std::string, std::string> ChrOutputs(
    const std::map<std::string, std::string>& plain);

}  // namespace corvane_testing

#endif  // CORVANE_TESTING_CHR_NAMES_H_
