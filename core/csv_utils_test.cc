/*
 * Checks the delimited table reader end to end: text goes into a scratch file, CsvUtils reads it
 * while standard output is captured, and the cells and the printed message are compared with
 * expected ones. Read and Layout give most tests a tab-delimited layout, Texts reduces a row to
 * its strings, and Reason strips the heading from what was printed. The later tests call
 * ReadCsvRows, which passes rows to a handler, and cover stopping, batching and a handler that
 * throws.
 */
#include "core/csv_utils.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace file_reader_utils {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;
using Table = std::vector<std::vector<GenericDataHolder>>;

// What a read printed, without the heading "H: " and the closing line end.
std::string Reason(const std::string& printed) {
  // A read that printed nothing has no heading to strip. Otherwise 3 is the length of "H: " and 4
  // adds the closing line end, so "H: x\n", 5 characters long, gives the 1 character "x".
  if (printed.empty()) return "";
  EXPECT_EQ(0u, printed.find("H: "));
  EXPECT_EQ('\n', printed.back());
  return printed.substr(3, printed.size() - 4);
}

// A tab-delimited table with "#" comments and the heading "H: ".
TableLayout Layout(const std::string& path,
                   const std::vector<ColumnSpec>& columns,
                   bool has_header = false) {
  TableLayout table;
  table.file_name = path;
  table.has_header = has_header;
  table.columns = columns;
  table.failure_heading = "H: ";
  return table;
}

// Reads `contents` as Layout describes; *error is what the read printed.
bool Read(const std::string& contents, const std::vector<ColumnSpec>& columns,
          Table* table, std::string* error, bool has_header = false) {
  ScratchDir dir;
  const std::string path = dir.File("in.txt");
  WriteFile(path, contents);
  // The capture starts just before the read and must outlive it, since Reason takes its text from
  // here.
  CaptureStdout capture;
  const bool ok = CsvUtils::ReadCsv(Layout(path, columns, has_header), table);
  *error = Reason(capture.Text());
  return ok;
}

std::vector<std::string> Texts(const std::vector<GenericDataHolder>& row) {
  std::vector<std::string> texts;
  for (const GenericDataHolder& cell : row) texts.push_back(cell.text_value);
  return texts;
}

// A "#" marks a comment when only blanks precede it, as in "  #x"; in "x#" it is part of the cell.
TEST(ReadCsvTest, SkipsBlankAndCommentLines) {
  Table table;
  std::string error;
  EXPECT_TRUE(Read("#a\n\n   \n \t\n  #x\n", {{{1}, STRING}}, &table, &error));
  EXPECT_TRUE(table.empty());

  EXPECT_TRUE(Read("x#\n", {{{1}, STRING}}, &table, &error));
  ASSERT_EQ(1u, table.size());
  EXPECT_EQ("x#", table[0][0].text_value);
}

TEST(ReadCsvTest, HeaderIsTheFirstNonBlankNonCommentLine) {
  Table table;
  std::string error;
  EXPECT_TRUE(
      Read("#c\n\nH\tH2\nd1\td2\n", {{{2}, STRING}}, &table, &error, true));
  ASSERT_EQ(1u, table.size());
  EXPECT_EQ("d2", table[0][0].text_value);
}

// A positive number selects that column, counted from 1, and a 0 opens or closes a range. One
// number between the zeros runs to the end of the row, so {0, 3, 0} gives c, d, e; two are both
// included, so {0, 2, 4, 0} gives b, c, d. A range starting past the last column, {0, 7, 0}, is
// empty and no error. Cells follow the order of the selection, and repeats are kept.
TEST(ReadCsvTest, ColumnSpecificationLanguage) {
  struct Case {
    std::vector<int> selection;
    std::vector<std::string> cells;
  };
  const Case kCases[] = {
      {{3}, {"c"}},
      {{1, 2}, {"a", "b"}},
      {{0, 3, 0}, {"c", "d", "e"}},
      {{0, 2, 4, 0}, {"b", "c", "d"}},
      {{0, 7, 0}, {}},
      {{1, 0, 4, 0}, {"a", "d", "e"}},
      {{2, 0, 3}, {"b"}},  // a range never closed selects nothing
      {{1, 1}, {"a", "a"}},
  };
  for (const Case& c : kCases) {
    Table table;
    std::string error;
    EXPECT_TRUE(Read("a\tb\tc\td\te\n", {{c.selection, STRING}}, &table, &error))
        << error;
    ASSERT_EQ(1u, table.size());
    EXPECT_EQ(c.cells, Texts(table[0]));
  }
}

TEST(ReadCsvTest, MalformedSpecificationsAreRefused) {
  for (const std::vector<int>& selection :
       {std::vector<int>{0, 1, 2, 3, 0}, std::vector<int>{0, 0},
        std::vector<int>{0, 4, 2, 0}}) {
    Table table;
    std::string error;
    EXPECT_FALSE(Read("#c\na\tb\tc\td\te\n", {{selection, STRING}}, &table, &error));
    std::string joined;
    for (size_t i = 0; i < selection.size(); ++i) {
      joined += (i ? ", " : "") + std::to_string(selection[i]);
    }
    EXPECT_EQ("Error reading line 2: columns specifications cannot be read. "
              "Specifications: [" + joined +
                  "]. See csv_utils for proper usage. Aborting.",
              error);
  }
}

// The range first reads all seven cells as text, so the typed cells start at index 7. An empty
// cell, "NA", "n/a", "N/A" and "na" count as missing, while "Na" is ordinary text.
TEST(ReadCsvTest, MissingCellsGetTheSubstituteOfTheirType) {
  Table table;
  std::string error;
  EXPECT_TRUE(Read("a\t\tNA\tn/a\tN/A\tna\tNa\n",
                   {{{0, 1, 0}, STRING}, {{2}, DOUBLE}, {{3}, INT},
                    {{4}, INT64}, {{5}, UINT64}},
                   &table, &error));
  ASSERT_EQ(1u, table.size());
  const auto& row = table[0];
  EXPECT_EQ((std::vector<std::string>{"a", "NA", "NA", "NA", "NA", "NA", "Na"}),
            Texts(std::vector<GenericDataHolder>(row.begin(), row.begin() + 7)));
  // The substitute for DOUBLE is the smallest positive normal value, not the most negative one, so
  // a test for a missing cell must compare with exactly this.
  EXPECT_EQ(std::numeric_limits<double>::min(), row[7].double_value);
  EXPECT_EQ(-2147483648, row[8].int_value);
  EXPECT_EQ(-2147483648LL, row[9].int64_value);
  // This is the substitute of the signed types, -2147483648, wrapped to 64 unsigned bits: 2^64 -
  // 2^31.
  EXPECT_EQ(18446744071562067968ULL, row[10].uint64_value);
}

TEST(ReadCsvTest, ConvertsCellsAndReportsBadOnes) {
  Table table;
  std::string error;
  // An INT cell takes its leading digits, so "12abc" reads as 12, and a DOUBLE cell may be a
  // fraction, so "1/4" reads as 0.25 even with a carriage return after it.
  EXPECT_TRUE(Read("12abc\t1/4\r\n", {{{1}, INT}, {{2}, DOUBLE}}, &table,
                   &error));
  EXPECT_EQ(12, table[0][0].int_value);
  EXPECT_EQ(0.25, table[0][1].double_value);

  // "00" is refused as an INT, and the message quotes both the whole line and the cell.
  EXPECT_FALSE(Read("#\n00\t1\n", {{{1}, INT}}, &table, &error));
  EXPECT_EQ("ERROR in CsvUtils::ReadCsv. Attempting to read column 1 of line "
            "2 ('00\t1'): expected INT value, but observed '00'.",
            error);
  EXPECT_FALSE(Read("1\tx\n", {{{2}, DOUBLE}}, &table, &error));
  EXPECT_EQ("ERROR in CsvUtils::ReadCsv. Attempting to read column 2 of line "
            "1 ('1\tx'): expected DOUBLE value, but observed 'x'.",
            error);
  // A single column past the end of the line fails, unlike a range that starts there, which
  // selects nothing.
  EXPECT_FALSE(Read("1\t2\t3\t4\t5\n", {{{7}, STRING}}, &table, &error));
  EXPECT_EQ("ERROR in CsvUtils::ReadCsv. Attempting to read column 7 of line "
            "1: '1\t2\t3\t4\t5', but only parsed 5 columns.",
            error);
  EXPECT_FALSE(Read("1\n", {{{1}, static_cast<GenericDataType>(9)}}, &table,
                    &error));
  EXPECT_EQ("ERROR in CsvUtils::ReadCsv. Unsupported GenericDataType: 9.",
            error);
}

// The last cell is the one at risk: a carriage return left on the line would make it "b\r" instead
// of "b".
TEST(ReadCsvTest, CrLfLinesReadLikeLfLines) {
  Table lf, crlf;
  std::string error;
  ASSERT_TRUE(Read("#h\na\tb\n", {{{0, 1, 0}, STRING}}, &lf, &error));
  ASSERT_TRUE(Read("#h\r\na\tb\r\n", {{{0, 1, 0}, STRING}}, &crlf, &error));
  ASSERT_EQ(1u, crlf.size());
  EXPECT_EQ(Texts(lf[0]), Texts(crlf[0]));
}

// The line has one column, so asking for column 3 fails with a message that quotes all 5000
// characters. The message is cut to one less than the buffer size, which leaves room for the
// terminating null; Reason has already removed the heading and line end, so neither counts here.
TEST(ReadCsvTest, LongLinesNeverOverflowTheMessageBuffer) {
  Table table;
  std::string error;
  EXPECT_FALSE(Read(std::string(5000, 'x') + "\n", {{{3}, STRING}}, &table,
                    &error));
  EXPECT_EQ(static_cast<size_t>(kCsvErrorMessageSize - 1), error.size());
}

TEST(ReadCsvTest, BadInputAndUnopenableFile) {
  Table table;
  {
    // An empty column list is refused as bad input. The inner scope ends this capture, so that the
    // next one holds only the message about the file.
    CaptureStdout capture;
    EXPECT_FALSE(CsvUtils::ReadCsv(Layout("x", {}), &table));
    EXPECT_EQ("ERROR in CsvUtils::ReadCsv. Bad input.", Reason(capture.Text()));
  }
  CaptureStdout capture;
  EXPECT_FALSE(CsvUtils::ReadCsv(Layout("no/such/file", {{{1}, STRING}}), &table));
  EXPECT_EQ("ERROR in CsvUtils::ReadCsv. Unable to open file 'no/such/file'.",
            Reason(capture.Text()));
}

// Each pair is a column number and its type. The cells come in the order of the pairs, not of the
// file, so 3 before 1 gives "c" before "a".
TEST(ReadCsvTest, SingleColumnsSelectsOneColumnEach) {
  ScratchDir dir;
  WriteFile(dir.File("in.txt"), "a b c\n");
  Table table;
  TableLayout layout = Layout(dir.File("in.txt"),
                        CsvUtils::SingleColumns({{3, STRING}, {1, STRING}}));
  layout.delimiter = " ";
  ASSERT_TRUE(CsvUtils::ReadCsv(layout, &table));
  EXPECT_EQ((std::vector<std::string>{"c", "a"}), Texts(table[0]));
}

// Field finds what the table reader cuts, for every delimiter kind: the
// cells of each line read whole (an empty one read as "NA"), then an empty
// field past the last one.
TEST(ReadCsvTest, FieldIsTheCellTheReaderCuts) {
  struct Case {
    const char* line;
    const char* delimiter;
  };
  const Case kCases[] = {
      {"G\t1:5\t0.1", "\t"}, {"\t\t1:5\t", "\t"},      {"G 1:5\t0.1", "\t"},
      {"G::1:5::", "::"},    {"  G \t 1:5  0.1 ", ""}, {"G", ""},
      {"G,,1:5", ","},
  };
  ScratchDir dir;
  // The expected cells come from the reader itself, so this pins down that the two agree, not how
  // a given line is cut.
  for (const Case& c : kCases) {
    WriteFile(dir.File("in.txt"), std::string(c.line) + "\n");
    TableLayout layout = Layout(dir.File("in.txt"), {{{0, 1, 0}, STRING}});
    layout.delimiter = c.delimiter;
    Table table;
    ASSERT_TRUE(CsvUtils::ReadCsv(layout, &table)) << c.line;
    const std::vector<std::string> cells = Texts(table.at(0));
    // Columns count from 1, and the loop goes one past the last cell to check that Field returns
    // an empty string there.
    for (size_t column = 1; column <= cells.size() + 1; ++column) {
      const std::string field(CsvUtils::Field(c.line, c.delimiter, column));
      if (column > cells.size()) {
        EXPECT_EQ("", field) << c.line;
      } else {
        // Field returns an empty cell as it is, while the reader turns it into "NA", so the two
        // are brought to one form first.
        EXPECT_EQ(cells[column - 1], field.empty() ? "NA" : field)
            << c.line << " column " << column;
      }
    }
  }
}

// Returning false ends the calls to the handler but not the checking of lines: the read still
// succeeds if the rest is good, and fails if a later line is bad.
TEST(ReadCsvRowsTest, StoppedHandlerStillLetsLaterLinesFail) {
  // Rows of varying width share one reused cell vector; every cell reads as
  // fresh.
  const std::string kRows = "a\t1\t2\t3\nb\t4\nc\tNA\t5\n";
  struct Case {
    const char* name;
    std::string contents;
    size_t stop_after;  // rows the handler accepts before returning false
    bool ok;
    std::vector<std::string> seen;  // "text:first double:cells" of each row
    std::string error;
  };
  const Case kCases[] = {
      {"all rows", kRows, 9, true, {"a:1:4", "b:4:2", "c:0:3"}, ""},
      {"stop after one", kRows, 1, true, {"a:1:4"}, ""},
      {"bad line after stop",
       kRows + "d\tx\n",
       1,
       false,
       {"a:1:4"},
       "ERROR in CsvUtils::ReadCsv. Attempting to read column 2 of line 4 "
       "('d\tx'): expected DOUBLE value, but observed 'x'."},
  };
  for (const Case& c : kCases) {
    ScratchDir dir;
    WriteFile(dir.File("in.txt"), c.contents);
    std::vector<std::string> seen;
    CaptureStdout capture;
    const bool ok = CsvUtils::ReadCsvRows(
        Layout(dir.File("in.txt"), {{{1}, STRING}, {{0, 2, 0}, DOUBLE}}),
        [&](std::vector<GenericDataHolder>& row) {
          // The third row has "NA" here, which arrives as the DOUBLE substitute; it is shown as 0
          // to give "c:0:3".
          const double first =
              row[1].double_value == std::numeric_limits<double>::min()
                  ? 0.0
                  : row[1].double_value;
          // A "!" is added if the DOUBLE cell carries any text, such as some left in the reused
          // vector. No expected string has one.
          seen.push_back(row[0].text_value + ":" +
                         std::to_string(static_cast<int>(first)) + ":" +
                         std::to_string(row.size()) +
                         (row[1].text_value.empty() ? "" : "!"));
          // The row is already counted, so with stop_after 1 the first row returns false, and 9 is
          // never reached by three rows.
          return seen.size() < c.stop_after;
        });
    EXPECT_EQ(c.ok, ok) << c.name;
    EXPECT_EQ(c.seen, seen) << c.name;
    EXPECT_EQ(c.error, Reason(capture.Text())) << c.name;
  }
}

// Tables far longer than the reader's batches, with rows wide enough to close
// a batch early: rows arrive in file order up to the first bad line, and a
// handler that throws leaves the reading thread stopped, not hanging.
TEST(ReadCsvRowsTest, LongTablesArriveInOrderUpToTheFirstBadLine) {
  std::string contents;
  for (int i = 1; i <= 6000; ++i) {
    if (i == 5500) {
      contents += "bad\tx\n";
      continue;
    }
    contents += "r" + std::to_string(i) + "\t" + std::to_string(i);
    // Row i has a name, its number and i % 3 further cells, but 3000 of them at each multiple of
    // 700, so row 1400 is 3002 cells wide.
    const int extra = i % 700 == 0 ? 3000 : i % 3;
    for (int k = 0; k < extra; ++k) contents += "\t0.5";
    contents += "\n";
  }
  ScratchDir dir;
  WriteFile(dir.File("in.txt"), contents);
  const std::vector<ColumnSpec> columns{{{1}, STRING}, {{0, 2, 0}, DOUBLE}};

  int rows = 0;
  bool in_order = true;
  CaptureStdout capture;
  const bool ok = CsvUtils::ReadCsvRows(
      Layout(dir.File("in.txt"), columns),
      [&](std::vector<GenericDataHolder>& row) {
        ++rows;
        // The expected width is worked out from the handler's own count, so a lost, repeated or
        // swapped row shows up as a mismatch.
        const size_t width = 2 + (rows % 700 == 0 ? 3000 : rows % 3);
        in_order = in_order && row.size() == width &&
                   row[0].text_value == "r" + std::to_string(rows) &&
                   row[1].double_value == rows &&
                   (width == 2 || row.back().double_value == 0.5);
        return true;
      });
  EXPECT_FALSE(ok);
  EXPECT_EQ(rows, 5499);
  EXPECT_TRUE(in_order);
  EXPECT_EQ(Reason(capture.Text()),
            "ERROR in CsvUtils::ReadCsv. Attempting to read column 2 of line "
            "5500 ('bad\tx'): expected DOUBLE value, but observed 'x'.");

  int handled = 0;
  EXPECT_THROW(CsvUtils::ReadCsvRows(
                   Layout(dir.File("in.txt"), columns),
                   [&](std::vector<GenericDataHolder>&) -> bool {
                     // The exception must reach the caller of ReadCsvRows, and the count staying
                     // at 2000 shows that the handler is not called again.
                     if (++handled == 2000) throw std::runtime_error("stop");
                     return true;
                   }),
               std::runtime_error);
  EXPECT_EQ(handled, 2000);
}

}  // namespace
}  // namespace file_reader_utils
