#include "engine/left_out_lists.h"

#include <filesystem>
#include <system_error>

namespace corvane {

const char kNoAlleleInfoList[] = "snps_with_no_allele_info";

std::string LeftOutListPath(const LeftOutLists& lists,
                            const std::string& kind) {
  return lists.prefix + kind + lists.suffix + ".txt";
}

LeftOutLists LeftOutListNames::ForStudy(const std::string& output_file,
                                        const std::string& index) {
  LeftOutLists lists;
  // Default output names begin with one of these, so the lists land in the
  // block's output directory.
  for (const char* name : {"raremetal_score_", "meta_skat_"}) {
    const size_t found = output_file.find(name);
    if (found != std::string::npos) {
      lists.prefix = output_file.substr(0, found);
      break;
    }
  }
  // Two prefixes are one place when they give a list the same file: "out/",
  // "./out/" and "out/../out/" are one place, and so are "" and "./".
  namespace fs = std::filesystem;
  std::error_code ignored;
  fs::path place =
      fs::absolute(LeftOutListPath(lists, kNoAlleleInfoList), ignored);
  const fs::path canonical = fs::weakly_canonical(place, ignored);
  if (!canonical.empty()) place = canonical;
  if (!places_.insert(place.lexically_normal().string()).second) {
    lists.suffix = "_" + index;
  }
  return lists;
}

}  // namespace corvane
