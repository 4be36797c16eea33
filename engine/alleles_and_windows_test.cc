#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/corvane.h"
#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::FileExists;
using corvane_testing::ReadFile;
using corvane_testing::ScratchDir;
using corvane_testing::SourcePath;
using corvane_testing::WriteFile;

Position Pos(int chr, uint64_t pos) {
  Position p;
  p.chr = static_cast<Chromosome>(chr);
  p.pos = pos;
  return p;
}

using Alleles = std::pair<std::string, std::string>;

std::string HeaderWarning(const std::string& file) {
  return "WARNING: Unable to parse header of Allele File '" + file +
         "'; check that you specified the correct column delimiter and "
         "comment character. Note that the Header should have columns "
         "\"CHR:POS\", \"REF\", and \"ALT\" (it may have other columns as "
         "well).\nProceeding by treating the first column as Position "
         "(CHR:POS), the second column as REF, and the third column as "
         "ALT.\n";
}

TEST(AlleleFileTest, ReadsHeaderOnCommentLine) {
  FileInfo file;
  file.name = SourcePath("testdata/alleles/header_on_comment_line_crlf.tsv");
  AlleleFile read;
  CaptureStdout capture;
  ASSERT_TRUE(Corvane::GetAllelesFromAlleleFile(file, &read));
  EXPECT_EQ("", capture.Text());
  const AlleleMap expected = {{Pos(1, 12345), Alleles("A", "G")},
                              {Pos(23, 5), Alleles("C", "T")}};
  EXPECT_EQ(expected, read.alleles);
}

TEST(AlleleFileTest, ColumnsFollowTheHeaderOrWarnWithoutOne) {
  struct Case {
    const char* name;
    const char* contents;
    const char* delimiter;
    const char* comment_char;
    bool warns;
  };
  const Case kCases[] = {
      {"any order, extra columns", "#ID\tALT\tREF\tCHR:POS\nrs1\tG\tA\t1:10\n",
       "\t", "#", false},
      {"no header", "1:10\tA\tG\n", "\t", "#", true},
      {"own delimiter and comment", "%CHR:POS,REF,ALT\n1:10,A,G\n", ",", "%",
       false},
      // Without a comment string no line is a comment.
      {"empty comment string", "1:10\tA\tG\n", "\t", "", true},
      // A header written without the comment character is found by its
      // names and is not read as data.
      {"header without comment character", "CHR:POS\tREF\tALT\n1:10\tA\tG\n",
       "\t", "#", false},
      {"uncommented header after comments",
       "##made by a pipeline\nALT\tCHR:POS\tREF\nG\t1:10\tA\n", "\t", "#",
       false},
      {"same position twice alike",
       "#CHR:POS\tREF\tALT\n1:10\tA\tG\n1:10\tA\tG\n", "\t", "#", false},
  };
  for (const Case& c : kCases) {
    ScratchDir dir;
    FileInfo file;
    file.name = dir.File("alleles.txt");
    file.delimiter = c.delimiter;
    file.comment_char = c.comment_char;
    WriteFile(file.name, c.contents);
    AlleleFile read;
    CaptureStdout capture;
    EXPECT_TRUE(Corvane::GetAllelesFromAlleleFile(file, &read)) << c.name;
    EXPECT_EQ(c.warns ? HeaderWarning(file.name) : "", capture.Text())
        << c.name;
    const AlleleMap expected = {{Pos(1, 10), Alleles("A", "G")}};
    EXPECT_EQ(expected, read.alleles) << c.name;
    EXPECT_TRUE(read.skipped.empty()) << c.name;
  }
}

// Lines for the mitochondrion and other contigs are skipped and listed as
// written; the other lines are read as ever.
TEST(AlleleFileTest, SkipsAndListsLinesOfOtherContigs) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("alleles.txt");
  WriteFile(file.name,
            "#CHR:POS\tREF\tALT\n1:10\tA\tG\nMT:150\tC\tT\n"
            "chrUn_GL000195v1:7\tG\tA\n2:20\tC\tA\n");
  AlleleFile read;
  CaptureStdout capture;
  ASSERT_TRUE(Corvane::GetAllelesFromAlleleFile(file, &read));
  EXPECT_EQ("", capture.Text());
  const AlleleMap expected = {{Pos(1, 10), Alleles("A", "G")},
                              {Pos(2, 20), Alleles("C", "A")}};
  EXPECT_EQ(expected, read.alleles);
  ASSERT_EQ(2u, read.skipped.entries().size());
  EXPECT_EQ("MT:150", read.skipped.entries()[0].variant);
  EXPECT_EQ("chrUn_GL000195v1:7", read.skipped.entries()[1].variant);
  EXPECT_EQ(2u, read.skipped.Count(DropReason::kOtherChromosome));
}

TEST(AlleleFileTest, BadLinesFail) {
  const std::string kPrefix =
      "ERROR in getting Alleles from allele annotation file: ";
  struct Case {
    const char* name;
    const char* contents;
    // The file name follows each piece but the last.
    std::vector<std::string> message;
  };
  const Case kCases[] = {
      {"ALT named in column 5",
       "#CHR:POS\tREF\tX\tY\tALT\n1:10\tA\tG\n",
       {kPrefix + "Comment char: '#', delimiter: '\t'. On line 2 of Allele "
                  "file '",
        "', unable to parse line: '1:10\tA\tG'. Expected at least 3 columns, "
        "found 3:\n1:10\nA\nG\n"}},
      {"blank line",
       "#CHR:POS\tREF\tALT\n1:10\tA\tG\n\n2:20\tC\tT\n",
       {kPrefix + "Comment char: '#', delimiter: '\t'. On line 3 of Allele "
                  "file '",
        "', unable to parse line: ''. Expected at least 3 columns, found "
        "0:\n\n"}},
      {"bad position",
       "#CHR:POS\tREF\tALT\nchr 1:10\tA\tG\n",
       {kPrefix + "On line 2 of Allele file '",
        "', unable to parse Position 'chr 1:10' for line: 'chr "
        "1:10\tA\tG'.\n"}},
      {"letter after the chromosome",
       "#CHR:POS\tREF\tALT\nMT:5\tA\tG\n1x:10\tA\tG\n",
       {kPrefix + "On line 3 of Allele file '",
        "', unable to parse Position '1x:10' for line: '1x:10\tA\tG'.\n"}},
      {"same position, other alleles",
       "#CHR:POS\tREF\tALT\nX:10\tA\tG\n1:5\tC\tT\nX:10\tA\tC\n",
       {kPrefix + "On line 4 of Allele file '",
        "', already have SNP allele information for Position X:10 which is "
        "inconsistent with present values. Previously: (Major = A, Minor = "
        "G); vs. Currently: (Major = A, Minor = C). Aborting.\n"}},
  };
  for (const Case& c : kCases) {
    ScratchDir dir;
    FileInfo file;
    file.name = dir.File("alleles.txt");
    WriteFile(file.name, c.contents);
    AlleleFile alleles;
    CaptureStdout capture;
    EXPECT_FALSE(Corvane::GetAllelesFromAlleleFile(file, &alleles)) << c.name;
    std::string expected;
    for (size_t i = 0; i < c.message.size(); ++i) {
      expected += (i > 0 ? file.name : "") + c.message[i];
    }
    EXPECT_EQ(expected, capture.Text()) << c.name;
  }
}

TEST(AlleleFileTest, MissingFileFails) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("absent.txt");
  AlleleFile alleles;
  CaptureStdout capture;
  EXPECT_FALSE(Corvane::GetAllelesFromAlleleFile(file, &alleles));
  EXPECT_EQ("ERROR. Unable to find file '" + file.name + "'. Aborting.\n" +
                HeaderWarning(file.name) +
                "ERROR in getting Alleles from allele annotation file: Unable "
                "to open file '" +
                file.name + "'.\n",
            capture.Text());
}

TEST(AlleleFileTest, CopyAllelesCollectsPositionsWithout) {
  const AlleleMap alleles = {{Pos(1, 1), Alleles("C", "G")},
                             {Pos(1, 3), Alleles("T", "A")},
                             {Pos(2, 9), Alleles("G", "C")}};
  SnpInfoMap snps = {
      {Pos(1, 1), SnpInfo()}, {Pos(1, 2), SnpInfo()}, {Pos(1, 3), SnpInfo()}};
  std::set<Position> skip;
  EXPECT_TRUE(Corvane::CopyAlleleInfoToSnpInfo(alleles, &skip, &snps));
  EXPECT_EQ(std::set<Position>({Pos(1, 2)}), skip);
  ASSERT_EQ(3u, snps.size());
  EXPECT_EQ("C", snps[Pos(1, 1)].major_allele);
  EXPECT_EQ("G", snps[Pos(1, 1)].minor_allele);
  EXPECT_EQ("A", snps[Pos(1, 2)].major_allele);
  EXPECT_EQ("T", snps[Pos(1, 2)].minor_allele);
  EXPECT_EQ("T", snps[Pos(1, 3)].major_allele);
  EXPECT_EQ("A", snps[Pos(1, 3)].minor_allele);
}

// An allele file far larger than the study: long stretches of its
// positions lie between the study's variants, and some variants fall in
// its gaps or past its end.
TEST(AlleleFileTest, CopyAllelesFromAFileListingManyMorePositions) {
  AlleleMap alleles;
  for (uint64_t pos = 1; pos <= 1000; ++pos) {
    if (pos % 100 != 0) alleles[Pos(1, pos)] = Alleles("A", std::to_string(pos));
  }
  alleles[Pos(3, 5)] = Alleles("C", "chr3");
  SnpInfoMap snps;
  for (const uint64_t pos : {2, 3, 12, 200, 201, 650, 999, 1000, 1001}) {
    snps[Pos(1, pos)] = SnpInfo();
  }
  snps[Pos(2, 5)] = SnpInfo();
  snps[Pos(3, 5)] = SnpInfo();
  std::set<Position> skip;
  EXPECT_TRUE(Corvane::CopyAlleleInfoToSnpInfo(alleles, &skip, &snps));
  EXPECT_EQ(std::set<Position>({Pos(1, 200), Pos(1, 1000), Pos(1, 1001),
                                Pos(2, 5)}),
            skip);
  for (const uint64_t pos : {2, 3, 12, 201, 650, 999}) {
    EXPECT_EQ(std::to_string(pos), snps[Pos(1, pos)].minor_allele) << pos;
  }
  EXPECT_EQ("chr3", snps[Pos(3, 5)].minor_allele);
}

// Runs the enclosing scope in another working directory.
class ChangeDirectory {
 public:
  explicit ChangeDirectory(const std::string& dir) : old_(getcwd(nullptr, 0)) {
    EXPECT_EQ(0, chdir(dir.c_str()));
  }
  ~ChangeDirectory() {
    EXPECT_EQ(0, chdir(old_));
    free(old_);
  }

 private:
  char* old_;
};

std::string SkippedWarning(const std::string& list) {
  return "WARNING: Not all SNP Positions have allele information. SNPs "
         "without allele information will be omitted from the output; a "
         "list of all such SNPs can be found in: '" +
         list + "'\n";
}

TEST(SkippedSnpsTest, ListGoesBesideDefaultOutputNames) {
  ScratchDir dir;
  ChangeDirectory in_scratch(dir.path());
  WriteFile("out/.keep", "");
  WriteFile("res/.keep", "");
  struct Case {
    const char* output;
    const char* list;
  };
  const Case kCases[] = {
      {"out/raremetal_score_1.txt", "out/snps_with_no_allele_info.txt"},
      {"out/meta_skat_1.MInfo", "out/snps_with_no_allele_info.txt"},
      {"res/my.MInfo", "./snps_with_no_allele_info.txt"},
  };
  for (const Case& c : kCases) {
    LeftOutListNames names;
    LeftOutLists lists = names.ForStudy(c.output, "1");
    CaptureStdout capture;
    Corvane::PrintSkippedSnps({Pos(23, 5), Pos(1, 7), Pos(2, 1)}, &lists);
    EXPECT_EQ(SkippedWarning(c.list), capture.Text()) << c.output;
    EXPECT_EQ("1:7\n2:1\nX:5\n", ReadFile(c.list)) << c.output;
    EXPECT_EQ(std::vector<std::string>{c.list}, lists.written) << c.output;
    std::remove(c.list);
  }
}

TEST(SkippedSnpsTest, NothingSkippedWritesNothing) {
  ScratchDir dir;
  LeftOutListNames names;
  LeftOutLists lists = names.ForStudy(dir.File("raremetal_score_1.txt"), "1");
  CaptureStdout capture;
  Corvane::PrintSkippedSnps({}, &lists);
  EXPECT_EQ("", capture.Text());
  EXPECT_FALSE(FileExists(dir.File("snps_with_no_allele_info.txt")));
  EXPECT_TRUE(lists.written.empty());
}

TEST(SkippedSnpsTest, UnwritableListIsReported) {
  ScratchDir dir;
  const std::string list = dir.File("no/snps_with_no_allele_info.txt");
  LeftOutListNames names;
  LeftOutLists lists = names.ForStudy(dir.File("no/meta_skat_1.MInfo"), "1");
  CaptureStdout capture;
  Corvane::PrintSkippedSnps({Pos(1, 7)}, &lists);
  EXPECT_EQ(SkippedWarning(list) + "ERROR in trying to write file '" + list +
                "': Unable to open file. Make sure directory exists.\n",
            capture.Text());
  EXPECT_TRUE(lists.written.empty()) << "an unwritten list is not named";
}

// Windows over `positions` from both forms of GetWindows, a set and the
// records of a study, which must agree in result, windows and message.
struct WindowsResult {
  bool ok = false;
  WindowMap windows;
  std::string printed;
};
WindowsResult WindowsBothWays(int size, const std::set<Position>& positions) {
  WindowsResult from_set;
  {
    CaptureStdout capture;
    from_set.ok = Corvane::GetWindows(size, positions, &from_set.windows);
    from_set.printed = capture.Text();
  }
  SnpInfoMap records;
  for (const Position& p : positions) records[p].score = 1.0;
  WindowsResult from_records;
  {
    CaptureStdout capture;
    from_records.ok = Corvane::GetWindows(size, records, &from_records.windows);
    from_records.printed = capture.Text();
  }
  EXPECT_EQ(from_set.ok, from_records.ok);
  EXPECT_EQ(from_set.windows, from_records.windows);
  EXPECT_EQ(from_set.printed, from_records.printed);
  return from_set;
}

TEST(WindowsTest, EachPositionStartsAHalfOpenWindowOnItsChromosome) {
  const WindowsResult result = WindowsBothWays(
      100, {Pos(1, 10), Pos(1, 20), Pos(1, 109), Pos(1, 110), Pos(2, 15)});
  ASSERT_TRUE(result.ok);
  const WindowMap& windows = result.windows;
  EXPECT_EQ("", result.printed);
  const WindowMap expected = {{Pos(1, 10), Pos(1, 109)},
                              {Pos(1, 20), Pos(1, 110)},
                              {Pos(1, 109), Pos(1, 110)},
                              {Pos(1, 110), Pos(1, 110)},
                              {Pos(2, 15), Pos(2, 15)}};
  EXPECT_EQ(expected, windows);
}

TEST(WindowsTest, PositionsNearTheLargestPositionDoNotWrap) {
  const uint64_t kTop = ~uint64_t{0};
  const WindowsResult result =
      WindowsBothWays(1000000, {Pos(1, kTop - 5), Pos(1, kTop), Pos(2, 1)});
  ASSERT_TRUE(result.ok);
  const WindowMap& windows = result.windows;
  const WindowMap expected = {{Pos(1, kTop - 5), Pos(1, kTop)},
                              {Pos(1, kTop), Pos(1, kTop)},
                              {Pos(2, 1), Pos(2, 1)}};
  EXPECT_EQ(expected, windows);
}

TEST(WindowsTest, RefusesNoPositionsOrNonPositiveSize) {
  struct Case {
    int size;
    std::set<Position> positions;
    const char* message;
  };
  const Case kCases[] = {
      {100,
       {},
       "ERROR in Geting Windows: No SNPs specified for which to get windows. "
       "Aborting.\n"},
      {0,
       {Pos(1, 10)},
       "ERROR in Geting Windows: Invalid window size 0 (it must be "
       "positive). Aborting.\n"},
      {-1,
       {Pos(1, 10)},
       "ERROR in Geting Windows: Invalid window size -1 (it must be "
       "positive). Aborting.\n"},
  };
  for (const Case& c : kCases) {
    const WindowsResult result = WindowsBothWays(c.size, c.positions);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(c.message, result.printed);
    EXPECT_TRUE(result.windows.empty());
  }
}

TEST(SeqMetaObjectNameTest, NameIsTheFileNameWithoutRDataEnding) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case kCases[] = {
      {"out/seqMeta_2.RData", "seqMeta_2"},
      {"study.Rdata", "study"},
      {"a/b/c.txt", "c.txt"},
      {"dir/x.Rdata.RData", "x"},
      {"dir/x.RData.Rdata", "x.RData"},
      {"dir/", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.name, Corvane::GetSeqMetaObjectNameFromFile(c.path)) << c.path;
  }
}

}  // namespace
}  // namespace corvane
