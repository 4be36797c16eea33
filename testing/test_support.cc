/*
 * Gives tests scratch directories, files in plain, gzip and BGZF form, runs of the built program,
 * and checks of covariance sources. ReadFile, TabixRows and CommandOutput return an empty result
 * when their input cannot be opened, which looks the same as no content. A failed ASSERT leaves
 * only the helper it stands in, so the calling test goes on. ExpectSourceGivesWholeMapPairs takes
 * the whole map as the truth and holds Load, LoadMatrix and LoadSpan to it.
 */
#include "testing/test_support.h"

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/gene_covariances.h"
#include "gtest/gtest.h"

namespace corvane_testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  fs::path base = testing::TempDir();
  while (true) {
    fs::path candidate = base / ("corvane_" + std::to_string(random()));
    // create_directory returns false when the directory is already there, and the loop draws
    // another number; other errors throw and so end the loop.
    if (fs::create_directory(candidate)) {
      path_ = candidate.string();
      break;
    }
  }
}

ScratchDir::~ScratchDir() {
  // Given an error_code, remove_all reports a failed removal there instead of throwing, which
  // would end the program from a destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::File(const std::string& name) const {
  return path_ + "/" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream input(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(input),
                     std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& contents) {
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
  std::ofstream output(path, std::ios::binary);
  output << contents;
}

bool FileExists(const std::string& path) { return fs::exists(path); }

bool ReadBgzfFile(const std::string& path, std::string* text) {
  text->clear();
  BGZF* file = bgzf_open(path.c_str(), "r");
  if (file == nullptr) return false;
  // bgzf_open also reads plain and ordinary gzip files, so the kind is asked for: only BGZF counts
  // as success.
  bool ok = bgzf_compression(file) == bgzf;
  char buffer[1 << 16];
  while (ok) {
    const ssize_t got = bgzf_read(file, buffer, sizeof(buffer));
    if (got < 0) ok = false;
    if (got <= 0) break;
    text->append(buffer, static_cast<size_t>(got));
  }
  // The close comes first in the condition, so the file is closed even after a failed read; *text
  // may then hold the part read before.
  return bgzf_close(file) == 0 && ok;
}

std::vector<std::string> TabixRows(const std::string& path,
                                   const std::string& region) {
  std::vector<std::string> rows;
  htsFile* file = hts_open(path.c_str(), "r");
  if (file == nullptr) return rows;
  tbx_t* index = tbx_index_load(path.c_str());
  if (index != nullptr) {
    hts_itr_t* iterator = tbx_itr_querys(index, region.c_str());
    kstring_t line = KS_INITIALIZE;
    // A null iterator, as for a region the index does not know, gives no rows. Rows are copied out
    // because tbx_itr_next reuses `line`.
    while (iterator != nullptr &&
           tbx_itr_next(file, index, iterator, &line) >= 0) {
      rows.emplace_back(line.s, line.l);
    }
    ks_free(&line);
    hts_itr_destroy(iterator);
    tbx_destroy(index);
  }
  hts_close(file);
  return rows;
}

std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    output.append(buffer, got);
  }
  pclose(pipe);
  return output;
}

std::string SourcePath(const std::string& relative) {
  return std::string(CORVANE_SOURCE_DIR) + "/" + relative;
}

std::string RealDataPath(const std::string& relative) {
  return std::string(CORVANE_SOURCE_DIR) + "/../shared/realdata/" + relative;
}

std::string ReplaceAll(std::string text, const std::string& from,
                       const std::string& to) {
  // The search goes on after the inserted text, so `to` may contain `from`: in "1 1", replacing
  // "1" by "chr1" resumes at 4 and ends with "chr1 chr1". `from` must not be empty, as an empty
  // text is found at every place.
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void WriteFileInForm(const std::string& path, const std::string& text,
                     FileForm form) {
  if (form == FileForm::kPlain) {
    // Only this form makes missing parent directories, through WriteFile; for the other two the
    // directory must exist.
    WriteFile(path, text);
  } else if (form == FileForm::kGzip) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    if (!text.empty()) {
      ASSERT_EQ(static_cast<int>(text.size()),
                gzwrite(file, text.data(), static_cast<unsigned>(text.size())));
    }
    ASSERT_EQ(Z_OK, gzclose(file));
  } else {
    BGZF* file = bgzf_open(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(static_cast<ssize_t>(text.size()),
              bgzf_write(file, text.data(), text.size()));
    ASSERT_EQ(0, bgzf_close(file));
  }
}

namespace {

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A quote cannot be escaped inside single quotes, so the quoted part is closed, an escaped
      // quote added and a new part opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

RunResult RunCorvane(const std::string& dir,
                     const std::vector<std::string>& args) {
  const std::string exe = std::string(CORVANE_BINARY_DIR) + "/corvane.exe";
  // `dir` must be absolute: the shell opens the redirected files after the cd, while ReadFile
  // opens the same names from the test's own working directory.
  std::string command = "cd " + ShellQuote(dir) + " && " + ShellQuote(exe);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  const std::string out_file = dir + "/.corvane_stdout";
  const std::string err_file = dir + "/.corvane_stderr";
  command += " >" + ShellQuote(out_file) + " 2>" + ShellQuote(err_file);
  const int status = std::system(command.c_str());
  RunResult result;
  // A shell that did not exit normally leaves exit_status at its default.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.output = ReadFile(out_file);
  result.error = ReadFile(err_file);
  fs::remove(out_file);
  fs::remove(err_file);
  return result;
}

corvane::CovarianceMap PairsAmong(
    const corvane::CovarianceMap& map,
    const std::vector<corvane::Position>& positions) {
  corvane::CovarianceMap among;
  for (const corvane::Position& a : positions) {
    for (const corvane::Position& b : positions) {
      // Both orders of a pair are looked up, and each position with itself; pairs the map lacks
      // are left out.
      if (const double* value = map.Find(a, b)) among.Insert(a, b, *value);
    }
  }
  return among;
}

void ExpectMatrixStandsForMap(const corvane::GeneCovarianceSource& source,
                              const std::string& gene,
                              const std::vector<corvane::Position>& positions,
                              const corvane::CovarianceMap& whole) {
  std::shared_ptr<const double[]> matrix;
  std::string message;
  ASSERT_TRUE(source.LoadMatrix(gene, positions, &matrix, &message)) << message;
  // A source may succeed without giving a matrix, and then there is nothing to compare.
  if (matrix == nullptr) return;
  const corvane::GeneCovariances from_map(positions, whole);
  const size_t n = positions.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      double expected = 0.0;
      ASSERT_TRUE(from_map.TryGet(i, j, &expected))
          << gene << ": a matrix for a pair the map cannot give, " << i << ", "
          << j;
      // Rows lie one after another: with n = 3 the pair (1, 2) is at 5. The memcmp below also
      // tells 0.0 from -0.0, which == takes as equal.
      const double given = matrix[i * n + j];
      // Bit for bit, a NaN included.
      EXPECT_EQ(0, std::memcmp(&expected, &given, sizeof(double)))
          << gene << " (" << i << ", " << j << "): " << given << " for "
          << expected;
    }
  }
}

void ExpectSourceGivesWholeMapPairs(const corvane::GeneCovarianceSource& source,
                                    const corvane::GeneMap& genes,
                                    const corvane::CovarianceMap& whole) {
  using corvane::Position;
  for (const auto& [gene, positions] : genes) {
    std::shared_ptr<const corvane::CovarianceMap> loaded;
    std::string message;
    ASSERT_TRUE(source.Load(gene, positions, &loaded, &message)) << message;
    EXPECT_EQ(PairsAmong(whole, positions), PairsAmong(*loaded, positions))
        << gene;
    ExpectMatrixStandsForMap(source, gene, positions, whole);
    // Without positions, n - 1 below would wrap around and the indices would fall outside
    // `sorted`.
    if (positions.empty()) continue;
    // Rows from the first third of the gene's positions to the middle,
    // columns on to two thirds; then the next run of rows, from the middle
    // to two thirds, columns on to the end, as a writer that goes by
    // position loads a large gene once per run of its rows.
    std::vector<Position> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    // For n = 9 these are rows 3 to 4 with columns to 6, then rows 4 to 6 with columns to 8; row n
    // / 2 is in both. For n = 1 every index is 0.
    const size_t kBands[][3] = {{n / 3, n / 2, 2 * n / 3},
                                {n / 2, 2 * n / 3, n - 1}};
    for (const auto& [first_k, last_k, last_column_k] : kBands) {
      const Position& first = sorted[first_k];
      const Position& last = sorted[last_k];
      const Position& last_column = sorted[last_column_k];
      corvane::CovarianceMap band_loaded;
      ASSERT_TRUE(source.LoadSpan(gene, positions, {first, last, last_column},
                                  &band_loaded, &message))
          << message;
      const auto in = [](const Position& p, const Position& from,
                         const Position& to) {
        return !(p < from) && !(to < p);
      };
      corvane::CovarianceMap band;
      for (const auto& [pair, value] : PairsAmong(whole, positions)) {
        const auto& [a, b] = pair;
        // A pair may be stored in either order, so one position in the rows is enough. In the
        // first band for n = 9, (3, 6) and (6, 3) stay, while (5, 6) goes because neither is a
        // row.
        if (in(a, first, last_column) && in(b, first, last_column) &&
            (in(a, first, last) || in(b, first, last))) {
          band.Insert(a, b, value);
        }
      }
      // PairsAmong cuts only pairs that reach outside the gene, so a pair of the gene that
      // LoadSpan gives from outside the band makes the test fail.
      EXPECT_EQ(band, PairsAmong(band_loaded, positions))
          << gene << " band from " << first_k;
    }
  }
}

}  // namespace corvane_testing
