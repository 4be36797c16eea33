// Helpers shared by the unit and end-to-end tests: capturing what the code
// prints, scratch directories, file contents, and running corvane.exe.

#ifndef CORVANE_TESTING_TEST_SUPPORT_H_
#define CORVANE_TESTING_TEST_SUPPORT_H_

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/covariance_source.h"

namespace corvane_testing {

// Swaps std::cout's buffer for a string while alive.
class CaptureStdout {
 public:
  CaptureStdout() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~CaptureStdout() { std::cout.rdbuf(old_); }
  std::string Text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* old_;
};

// A fresh empty directory under the test temp dir, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);
bool FileExists(const std::string& path);

// Fills *text with the decompressed contents of the BGZF file `path`; false
// when it cannot be read or is not BGZF (plain gzip included).
bool ReadBgzfFile(const std::string& path, std::string* text);
// The rows that the tabix index beside the BGZF file `path` (`path`.tbi)
// gives for `region` ("1", "1:100-200", "X"), each without its line end;
// empty when the file or its index cannot be opened.
std::vector<std::string> TabixRows(const std::string& path,
                                   const std::string& region);
// Runs `command` with the shell and returns what it printed on standard
// output.
std::string CommandOutput(const std::string& command);

// Path of a file in the source tree, e.g. SourcePath("testdata/a.txt").
std::string SourcePath(const std::string& relative);
// Path of a file written by the real programs, kept beside the source tree,
// e.g. RealDataPath("raremetal/group.txt").
std::string RealDataPath(const std::string& relative);

// `text` with every `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from,
                       const std::string& to);

// The forms a text input may come in.
enum class FileForm { kPlain, kGzip, kBgzf };
// Writes `text` to `path` plain, gzip-compressed or BGZF-compressed; a
// failed write fails the test.
void WriteFileInForm(const std::string& path, const std::string& text,
                     FileForm form);

struct RunResult {
  int exit_status = -1;  // as the shell sees it: -1 is 255
  std::string output;    // standard output
  std::string error;     // standard error
};

// Runs the built corvane.exe with `args` inside `dir`.
RunResult RunCorvane(const std::string& dir,
                     const std::vector<std::string>& args);

// The pairs `map` holds between two of `positions`, in either orientation.
corvane::CovarianceMap PairsAmong(
    const corvane::CovarianceMap& map,
    const std::vector<corvane::Position>& positions);

// When `source` gives the gene's whole matrix, expects every entry to be,
// bit for bit, what the gene's pairs in `whole` come to, each found.
void ExpectMatrixStandsForMap(const corvane::GeneCovarianceSource& source,
                              const std::string& gene,
                              const std::vector<corvane::Position>& positions,
                              const corvane::CovarianceMap& whole);

// Expects `source` to load for every gene of `genes` exactly the pairs
// `whole` holds among the gene's positions, and, for a band of the gene's
// positions (LoadSpan), exactly those of its pairs the band asks for, and
// for the next band too; and a matrix it gives to stand for the pairs.
void ExpectSourceGivesWholeMapPairs(const corvane::GeneCovarianceSource& source,
                                    const corvane::GeneMap& genes,
                                    const corvane::CovarianceMap& whole);

// A source of gene covariances serving a whole map: each load gives the
// map's pairs among the gene's positions that the filter wants.
class MapCovarianceSource : public corvane::GeneCovarianceSource {
 public:
  // `map` must outlive the object.
  explicit MapCovarianceSource(const corvane::CovarianceMap& map) : map_(map) {}

  bool LoadPairs(const std::string&,
                 const std::vector<corvane::Position>& positions,
                 const corvane::PairFilter& filter, corvane::CovarianceMap* map,
                 std::string*) const override {
    for (size_t i = 0; i < positions.size(); ++i) {
      for (size_t j = 0; j < positions.size(); ++j) {
        const double* value = map_.Find(positions[i], positions[j]);
        if (value != nullptr && filter.Wants(i, j)) {
          map->Insert(positions[i], positions[j], *value);
        }
      }
    }
    return true;
  }

 private:
  const corvane::CovarianceMap& map_;
};

// A source of gene covariances that cannot give any gene's: its Load fails
// with "ERROR reading GENE again.\n".
class FailingCovarianceSource : public corvane::GeneCovarianceSource {
 public:
  bool LoadPairs(const std::string& gene, const std::vector<corvane::Position>&,
                 const corvane::PairFilter&, corvane::CovarianceMap*,
                 std::string* message) const override {
    *message = "ERROR reading " + gene + " again.\n";
    return false;
  }
};

}  // namespace corvane_testing

#endif  // CORVANE_TESTING_TEST_SUPPORT_H_
