// The lists of variants that a study's outputs leave out (variants without
// allele information, variants the study cannot use): where each list goes
// and under which name. A list goes beside the study's default-named
// outputs. The first study of a run whose lists go to a place uses a list's
// plain name there; each later one adds its output index, so that no study
// of a run replaces the list of another.

#ifndef CORVANE_ENGINE_LEFT_OUT_LISTS_H_
#define CORVANE_ENGINE_LEFT_OUT_LISTS_H_

#include <set>
#include <string>
#include <vector>

namespace corvane {

// The list of variants without allele information.
extern const char kNoAlleleInfoFile[];  // "snps_with_no_allele_info.txt"

// The lists of one study.
struct LeftOutLists {
  // What every list path of the study begins with: a directory ending in
  // "/", or empty for the current directory.
  std::string prefix = "./";
  // What a list's name takes before its extension: empty, or "_" and the
  // study's output index.
  std::string suffix;
  // The lists written, in the order they were written.
  std::vector<std::string> written;
};

// The path of a study's list named `file_name` ("dropped_variants.txt"):
// the prefix, then the name with the suffix before its extension
// ("out/dropped_variants_2.txt").
std::string LeftOutListPath(const LeftOutLists& lists,
                            const std::string& file_name);

// Gives each study of a run its lists.
class LeftOutListNames {
 public:
  // The lists of the study with output index `index` whose first output is
  // `output_file`. They go where Corvane::ListFilePath puts them (beside a
  // default-named output, else in the current directory). Their names are
  // plain when no earlier study of the run had its lists go to the same
  // place.
  LeftOutLists ForStudy(const std::string& output_file,
                        const std::string& index);

 private:
  std::set<std::string> places_;  // absolute and normalised
};

}  // namespace corvane

#endif  // CORVANE_ENGINE_LEFT_OUT_LISTS_H_
