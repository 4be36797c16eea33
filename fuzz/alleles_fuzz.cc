// Any bytes as an allele file.

#include "engine/corvane.h"
#include "fuzz/fuzz_support.h"

// Puts the bytes in a scratch file and parses that; the outcome is ignored, as malformed input is
// expected.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane_fuzz::QuietStdout quiet;
  corvane::FileInfo file;
  file.name = corvane_fuzz::WriteInput(data, size, ".alleles");
  corvane::AlleleFile alleles;
  corvane::Corvane::GetAllelesFromAlleleFile(file, &alleles);
  return 0;
}
