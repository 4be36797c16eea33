/*
 * These tests write covariance tables as text, run the reader on them with standard output
 * captured, and compare the resulting map and the printed text with exact expectations. Most go
 * through ReadCovariances; tests that need the stored sample file or a set of dropped variants
 * call the reader directly. The two gene-mate tests share one gene map and one table, so their
 * results can be compared row by row. Where rows are set aside, the order is reader, then Finish,
 * then Read. Doubles are compared without tolerance.
 */
#include "formats/raremetal/raremetal_covariance_reader.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/covariance_source.h"
#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::ScratchDir;
using corvane_testing::SourcePath;
using corvane_testing::WriteFile;

// The check does not end the test: text that fails to parse is reported with its value, and the
// position is returned anyway.
Position Pos(const std::string& text) {
  Position p;
  EXPECT_TRUE(ParsePosition(text, &p)) << text;
  return p;
}

// The file name is kept because several error messages quote the path, which is known only once
// the scratch directory exists.
struct ReadResult {
  bool ok = false;
  WindowCovarianceMap windows;
  std::string output;
  std::string file;
};

// No dropped variants are passed here. The mates and the spill stay the caller's, and the caller
// must still run Finish on the spill before reading rows back.
ReadResult ReadCovariances(const std::string& contents,
                           const GeneMates* mates = nullptr,
                           WindowRowSpill* spill = nullptr) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.cov.txt");
  WriteFile(file.name, contents);
  ReadResult result;
  result.file = file.name;
  // Capture starts after the file is written, so the text holds what the reader prints.
  CaptureStdout capture;
  result.ok = GetInfoFromRareMetalCovarianceFile(file, &result.windows, nullptr,
                                                 mates, spill);
  result.output = capture.Text();
  return result;
}

TEST(RareMetalCovarianceReaderTest, ReadsWindowRows) {
  FileInfo file;
  file.name = SourcePath("testdata/raremetal_in/study.cov.txt");
  WindowCovarianceMap windows;
  CaptureStdout capture;
  ASSERT_TRUE(GetInfoFromRareMetalCovarianceFile(file, &windows));
  EXPECT_EQ("", capture.Text());
  const WindowCovarianceMap expected = {
      {Pos("1:100"), {{100, 0.018}, {250, 0.002}}},
      {Pos("1:250"), {{250, 0.032}}},
      {Pos("X:300"), {{300, 0.0055}}},
  };
  EXPECT_EQ(expected, windows);
}

TEST(RareMetalCovarianceReaderTest, ListsInAnyOrderWithOrWithoutTrailingComma) {
  // The rows come in decreasing order and the map puts them right. In the second row the trailing
  // commas yield empty parts that are dropped, leaving three markers and three values; sorting
  // moves each value with its marker, so 0.5 stays with 900. The cells also cover a fraction (1/4
  // is 0.25), an exponent, and CRLF line ends.
  ReadResult result = ReadCovariances(
      "#CHROM\tCURRENT_POS\tMARKERS_IN_WINDOW\tCOV_MATRICES\r\n"
      "2\t500\t500,700\t1/4,-3e-2\r\n"
      "2\t300\t900,300,400,\t0.5,0,0.000,\r\n");
  ASSERT_TRUE(result.ok) << result.output;
  const WindowCovarianceMap expected = {
      {Pos("2:300"),
       {{300, 0.0}, {400, 0.0}, {900, 0.5}}},
      {Pos("2:500"), {{500, 0.25}, {700, -0.03}}},
  };
  EXPECT_EQ(expected, result.windows);
}

// Rows on other sequences and the rows of dropped variants are skipped, and
// dropped variants are left out of the other rows' lists with their cells.
TEST(RareMetalCovarianceReaderTest, SkipsDroppedVariants) {
  ScratchDir dir;
  FileInfo file;
  file.name = dir.File("study.cov.txt");
  // The lists "not,read," and "x", "y" would fail to parse, so success shows that these rows are
  // skipped before their lists are looked at. Row 1:300 lists 300 before 250: it must be sorted
  // before the dropped variants are taken out, because that step walks both sequences in
  // increasing order.
  WriteFile(file.name,
            "#CHROM\tCURRENT_POS\tMARKERS_IN_WINDOW\tCOV_MATRICES\n"
            "1\t100\t100,200,250,300,\t0.1,0.2,0.25,0.3,\n"
            "1\t200\t200,300,\tnot,read,\n"
            "1\t300\t300,250,\t0.3,0.35,\n"
            "MT\t150\t150,\t0.15,\n"
            "chrUn_KI270302v1\t150\tx\ty\n"
            "2\t200\t200,\t0.4,\n");
  // 1:250 has no row of its own, yet it must vanish from the lists of 1:100 and 1:300. 2:100
  // matches nothing in the file and must leave row 2:200 untouched.
  const std::set<Position> dropped = {Pos("1:200"), Pos("1:250"), Pos("2:100")};
  WindowCovarianceMap windows;
  CaptureStdout capture;
  ASSERT_TRUE(GetInfoFromRareMetalCovarianceFile(file, &windows, &dropped))
      << capture.Text();
  EXPECT_EQ("", capture.Text());
  const WindowCovarianceMap expected = {
      {Pos("1:100"), {{100, 0.1}, {300, 0.3}}},
      {Pos("1:300"), {{300, 0.3}}},
      {Pos("2:200"), {{200, 0.4}}},
  };
  EXPECT_EQ(expected, windows);
}

// rvtests' layout: its own column names and more columns, lists without a
// trailing comma, and a binary trait's further matrices after a ':'. A file
// without a column header is read at RareMetalWorker's places.
TEST(RareMetalCovarianceReaderTest, ReadsRvtestsColumnsByName) {
  const WindowCovarianceMap expected = {
      {Pos("1:100"), {{100, 0.018}, {250, 0.002}}},
      {Pos("1:250"), {{250, 0.032}}},
  };
  const std::string kHead =
      "##ProgramName=Rvtests\n##Version=20190205\n##Samples=10\n"
      "CHROM\tSTART_POS\tEND_POS\tNUM_MARKER\tMARKER_POS\tCOV\n";
  // In the last file the cell 0.018,0.002:0.5,0.6:0,0 has to be cut at the first ':' before it is
  // split at commas. Split whole, it would give four parts against two markers and fail the length
  // check.
  const std::string kFiles[] = {
      // No column header: RareMetalWorker's places.
      "1\t100\t100,250,\t0.018,0.002,\n1\t250\t250,\t0.032,\n",
      kHead +
          "1\t100\t250\t2\t100,250\t0.018,0.002\n"
          "1\t250\t250\t1\t250\t0.032\n",
      kHead +
          "1\t100\t250\t2\t100,250\t0.018,0.002:0.5,0.6:0,0\n"
          "1\t250\t250\t1\t250\t0.032:1:2\n",
  };
  for (const std::string& contents : kFiles) {
    const ReadResult result = ReadCovariances(contents);
    ASSERT_TRUE(result.ok) << result.output;
    EXPECT_EQ(expected, result.windows) << contents;
  }
  // A header is present but lacks one column under either name, so the read fails instead of
  // falling back to the fixed places.
  const ReadResult lacking = ReadCovariances(
      "#CHROM\tCURRENT_POS\tMARKERS\tCOV_MATRICES\n1\t1\t1\t0.1\n");
  EXPECT_FALSE(lacking.ok);
  EXPECT_EQ(
      "ERROR in getting info from RareMetal Covariance file: Unable to "
      "find column MARKERS_IN_WINDOW or MARKER_POS in the column header "
      "of '" +
          lacking.file + "'. Aborting.\n",
      lacking.output);
}

// With gene mates given, a row keeps its own entry and the variants that
// share a gene with it, the same position on another chromosome not being
// one; a row no gene lists keeps only its own entry.
const GeneMap& MatesGenes() {
  // Allocated once and never freed, so the returned reference stays valid for every test. The
  // lists are unsorted and B repeats 1:500, which GeneMates must sort and reduce to distinct
  // positions itself.
  static const GeneMap* genes = new GeneMap{
      {"A", {Pos("1:300"), Pos("1:100"), Pos("1:200")}},
      {"B", {Pos("1:500"), Pos("1:300"), Pos("2:100"), Pos("1:500")}},
      {"C", {Pos("2:400"), Pos("2:100")}},
  };
  return *genes;
}

// Row 1:300 is out of order and also lists an earlier variant, 200. Row 1:500 does not list
// itself. 1:150 and 2:600 belong to no gene.
constexpr char kMatesFile[] =
    "#CHROM\tCURRENT_POS\tMARKERS_IN_WINDOW\tCOV_MATRICES\n"
    "1\t100\t100,150,200,300,500\t0.1,0.15,0.2,0.3,0.5\n"
    "1\t150\t150,200,300\t1.5,2,3\n"
    "1\t300\t600,500,300,200,400\t6,5,3,2,4\n"
    "1\t500\t600,700\t6,7\n"
    "2\t100\t100,300,400,500\t1,3,4,5\n"
    "2\t600\t600,700\t6,7\n";

TEST(RareMetalCovarianceReaderTest, KeepsOnlySelfAndGeneMates) {
  const GeneMates mates(MatesGenes());
  const ReadResult result = ReadCovariances(kMatesFile, &mates);
  ASSERT_TRUE(result.ok) << result.output;
  EXPECT_EQ("", result.output);
  // Sharing a gene does not chain: 1:100 is only in A, so it loses 500 although 300 links A and B.
  // Row 1:300 is in both, so it keeps 200 through A and 500 through B, and loses 400 and 600. Row
  // 2:100 loses 300 and 500, since B holds those positions on chromosome 1. Row 1:500 ends up
  // empty because no self entry is made up for it.
  const WindowCovarianceMap expected = {
      {Pos("1:100"), {{100, 0.1}, {200, 0.2}, {300, 0.3}}},
      {Pos("1:150"), {{150, 1.5}}},
      {Pos("1:300"), {{200, 2.0}, {300, 3.0}, {500, 5.0}}},
      {Pos("1:500"), {}},
      {Pos("2:100"), {{100, 1.0}, {400, 4.0}}},
      {Pos("2:600"), {{600, 6.0}}},
  };
  EXPECT_EQ(expected, result.windows);
}

TEST(RareMetalCovarianceReaderTest, SetsRowsOfUnsharedVariantsAside) {
  const GeneMates mates(MatesGenes());
  // B lists 1:500 twice, so all of B is shared.
  WindowRowSpill spill(SharedGenePositions(MatesGenes()));
  // 1:300 is in A and B, 2:100 in B and C. The increasing order matters, because Takes searches
  // this list by bisection.
  ASSERT_EQ((std::vector<Position>{Pos("1:300"), Pos("1:500"), Pos("2:100")}),
            spill.shared());
  const ReadResult result = ReadCovariances(kMatesFile, &mates, &spill);
  ASSERT_TRUE(result.ok) << result.output;
  std::string error;
  // Finish must come after the last row and before the first Read: it sorts the places that Read
  // searches and flushes the file.
  ASSERT_TRUE(spill.Finish(&error)) << error;
  // Rows set aside keep their self-covariance; shared rows stay whole.
  const WindowCovarianceMap expected = {
      {Pos("1:100"), {{100, 0.1}}},
      {Pos("1:150"), {{150, 1.5}}},
      {Pos("1:300"), {{200, 2.0}, {300, 3.0}, {500, 5.0}}},
      {Pos("1:500"), {}},
      {Pos("2:100"), {{100, 1.0}, {400, 4.0}}},
      {Pos("2:600"), {{600, 6.0}}},
  };
  EXPECT_EQ(expected, result.windows);
  // Row 1:100 comes back without 150 and 500, which shows that the gene-mate filter runs before a
  // row is set aside.
  const std::pair<const char*, WindowRow> kReadBack[] = {
      {"1:100", {{100, 0.1}, {200, 0.2}, {300, 0.3}}},
      {"1:150", {{150, 1.5}}},
      {"2:600", {{600, 6.0}}},
      {"1:300", {}},  // not set aside
      {"7:1", {}},    // no row
  };
  for (const auto& [position, row] : kReadBack) {
    // Starts with a stale entry, so an empty expected row also proves that Read clears its output.
    // A position without a stored row is a success, not an error.
    WindowRow read{{1, 1.0}};
    EXPECT_TRUE(spill.Read(Pos(position), &read, &error)) << error;
    EXPECT_EQ(row, read) << position;
  }
}

TEST(RareMetalCovarianceReaderTest, RowErrors) {
  const std::string kPrefix =
      "ERROR in getting info from RareMetal Covariance file: ";
  struct Case {
    std::string rows;
    std::string message;  // "{FILE}" stands for the file name
  };
  const Case kCases[] = {
      // Rows are counted from 1.
      {"1\t1\t1\t0.1\nchr1x\t5\t5\t0.1\n",
       kPrefix + "Unable to parse data row 2 in {FILE}: Unrecognized "
                 "chromosome 'chr1x'. Aborting.\n"},
      {"X\t5\t5\t0.1\n1\t1\t1\t0.1\nX\t5\t5,6\t0.1,0.2\n",
       "ERROR in getting info from RareMetal Covariance file on row 3 in "
       "{FILE}: Already have seen Chromosome X and position 5 on a previous "
       "line. Aborting.\n"},
      {"1\t5\t5,6,7\t0.1,0.2\n",
       "ERROR in getting info from RareMetal Covariance file on row 1 in "
       "{FILE}: Number of markers (3) does not match the number of "
       "Covariance Matrices (2). Aborting.\n"},
      {"1\t5\t5,x6\t0.1,0.2\n",
       kPrefix + "Unable to parse Marker 2 on line 1 as an integer position: "
                 "x6. Aborting.\n"},
      {"1\t5\t5,6\t0.1,abc\n",
       kPrefix + "Unable to parse Covariance 2 on line 1 as a double value: "
                 "abc. Aborting.\n"},
      {"1\t1\t1\t1\nX\t5\t5,6,5\t0.1,0.2,0.1\n",
       kPrefix + "Neighbor on chr 23 with position 5 was found as the 3th "
                 "item on line 2, but it also appeared earlier. Aborting.\n"},
      {"1\t5\t7,5,7\t0.1,0.2,0.3\n",
       kPrefix + "Neighbor on chr 1 with position 7 was found as the 3th item "
                 "on line 1, but it also appeared earlier. Aborting.\n"},
      {"1\t5\t5\n",
       kPrefix + "Unable to read covariance file '{FILE}'. Aborted with "
                 "error:\nERROR in CsvUtils::ReadCsv. Attempting to read "
                 "column 4 of line 2: '1\t5\t5', but only parsed 3 "
                 "columns.\n"},
      // Faults of one row come in list order, sorted or not.
      {"1\t5\t7,5,7,x\t0.1,0.2,0.3,0.4\n",
       kPrefix + "Neighbor on chr 1 with position 7 was found as the 3th item "
                 "on line 1, but it also appeared earlier. Aborting.\n"},
      {"1\t5\t7,5,x,7\t0.1,0.2,0.3,0.4\n",
       kPrefix + "Unable to parse Marker 3 on line 1 as an integer position: "
                 "x. Aborting.\n"},
      {"1\t5\t7,5,5\t0.1,0.2,y\n",
       kPrefix + "Unable to parse Covariance 3 on line 1 as a double value: "
                 "y. Aborting.\n"},
      // A malformed line after a faulty row wins.
      {"1\t5\t5,5\t0.1,0.2\n1\t6\n",
       kPrefix + "Unable to read covariance file '{FILE}'. Aborted with "
                 "error:\nERROR in CsvUtils::ReadCsv. Attempting to read "
                 "column 3 of line 3: '1\t6', but only parsed 2 "
                 "columns.\n"},
  };
  // Rows are checked in full before gene mates are kept: the same faults
  // fail with a gene that lists the rows' variants and none of their other
  // neighbours.
  const GeneMates mates(GeneMap{{"G", {Pos("1:5"), Pos("X:5"), Pos("1:1")}}});
  // The cast gives both list elements the same type, without which the list's type could not be
  // deduced.
  for (const GeneMates* keep :
       {static_cast<const GeneMates*>(nullptr), &mates}) {
    for (const Case& c : kCases) {
      ReadResult result = ReadCovariances(
          "#CHROM\tCURRENT_POS\tMARKERS_IN_WINDOW\tCOV_MATRICES\n" + c.rows,
          keep);
      const std::string mode = keep == nullptr ? "" : "(with gene mates)\n";
      EXPECT_FALSE(result.ok) << mode << c.rows;
      std::string expected = c.message;
      // Some messages do not name the file, so the marker may be absent. The replacement is made
      // in a copy, because each case runs twice and each run's own path must be filled in.
      const size_t at = expected.find("{FILE}");
      if (at != std::string::npos) expected.replace(at, 6, result.file);
      EXPECT_EQ(expected, result.output) << mode << c.rows;
    }
  }
}

}  // namespace
}  // namespace corvane
