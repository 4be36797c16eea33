// Default column separators and comment prefixes of every file format, shared
// by the script reader (which gives each new block its format's defaults) and
// by the writers (which always write these separators).

#ifndef CORVANE_CORE_FORMAT_DEFAULTS_H_
#define CORVANE_CORE_FORMAT_DEFAULTS_H_

namespace corvane {

constexpr char kMassDefaultDelimiter[] = "\t";
constexpr char kMassDefaultCommentChar[] = "#";
constexpr char kAlleleFileDefaultDelimiter[] = "\t";
constexpr char kAlleleFileDefaultCommentChar[] = "#";
constexpr char kMInfoDefaultDelimiter[] = " ";
constexpr char kMInfoDefaultCommentChar[] = "#";
constexpr char kRareMetalGroupFileDefaultDelimiter[] = "\t";
constexpr char kRareMetalGroupFileDefaultCommentChar[] = "#";
// What a RAREMETAL block's group file is split with when FILE_GROUP_SEP= is
// not given: the empty delimiter, which separates columns at any run of
// spaces or tabs, as consortia align their group files.
constexpr char kRareMetalGroupFileBlankRuns[] = "";
constexpr char kRareMetalScoreFileDefaultDelimiter[] = "\t";
constexpr char kRareMetalScoreFileDefaultCommentChar[] = "#";
constexpr char kRareMetalCovFileDefaultDelimiter[] = "\t";
constexpr char kRareMetalCovFileDefaultCommentChar[] = "#";

}  // namespace corvane

#endif  // CORVANE_CORE_FORMAT_DEFAULTS_H_
