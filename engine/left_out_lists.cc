#include "engine/left_out_lists.h"

#include <filesystem>
#include <system_error>

#include "engine/corvane.h"

namespace corvane {

const char kNoAlleleInfoFile[] = "snps_with_no_allele_info.txt";

std::string LeftOutListPath(const LeftOutLists& lists,
                            const std::string& file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string::npos) return lists.prefix + file_name + lists.suffix;
  return lists.prefix + file_name.substr(0, dot) + lists.suffix +
         file_name.substr(dot);
}

LeftOutLists LeftOutListNames::ForStudy(const std::string& output_file,
                                        const std::string& index) {
  LeftOutLists lists;
  lists.prefix = Corvane::ListFilePath(output_file, "");
  // Two prefixes are one place when they give a list the same file: "out/",
  // "./out/" and "out/../out/" are one place, and so are "" and "./".
  namespace fs = std::filesystem;
  std::error_code ignored;
  fs::path place =
      fs::absolute(LeftOutListPath(lists, kNoAlleleInfoFile), ignored);
  const fs::path canonical = fs::weakly_canonical(place, ignored);
  if (!canonical.empty()) place = canonical;
  if (!places_.insert(place.lexically_normal().string()).second) {
    lists.suffix = "_" + index;
  }
  return lists;
}

}  // namespace corvane
