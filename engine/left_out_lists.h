// The lists of variants that a study's outputs leave out (today: variants
// without allele information): where each list goes and under which name.
// A list goes beside the study's default-named outputs. The first study of a
// run whose lists go to a place uses a list's plain name there; each later
// one adds its output index, so that no study of a run replaces the list of
// another.

#ifndef CORVANE_ENGINE_LEFT_OUT_LISTS_H_
#define CORVANE_ENGINE_LEFT_OUT_LISTS_H_

#include <set>
#include <string>
#include <vector>

namespace corvane {

// The kind of list that names variants without allele information.
extern const char kNoAlleleInfoList[];  // "snps_with_no_allele_info"

// The lists of one study.
struct LeftOutLists {
  // What every list path of the study begins with: a directory ending in
  // "/", or empty for the current directory.
  std::string prefix = "./";
  // What follows a list's kind in its name: empty, or "_" and the study's
  // output index.
  std::string suffix;
  // The lists written, in the order they were written.
  std::vector<std::string> written;
};

// The path of the list of `kind` of a study: prefix, kind, suffix, ".txt".
std::string LeftOutListPath(const LeftOutLists& lists, const std::string& kind);

// Gives each study of a run its lists.
class LeftOutListNames {
 public:
  // The lists of the study with output index `index` whose first output is
  // `output_file`. They go where the output goes when its name is a default
  // one (holds "raremetal_score_" or "meta_skat_": the lists take the text
  // before it), else to the current directory. Their names are plain when
  // no earlier study of the run had its lists go to the same place.
  LeftOutLists ForStudy(const std::string& output_file,
                        const std::string& index);

 private:
  std::set<std::string> places_;  // absolute and normalised
};

}  // namespace corvane

#endif  // CORVANE_ENGINE_LEFT_OUT_LISTS_H_
