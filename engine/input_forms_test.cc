// Runs corvane.exe on the real RAREMETAL study written by RareMetalWorker
// (kept beside the source tree) and on variants of it made here: compressed
// with gzip or BGZF, with "chr" names, split by chromosome, and rewritten in
// rvtests' layout. Each variant must convert exactly as the real files.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/study_inputs.h"
#include "gtest/gtest.h"
#include "testing/chr_names.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using corvane_testing::CaptureStdout;
using corvane_testing::FileForm;
using corvane_testing::ReadFile;
using corvane_testing::RealDataPath;
using corvane_testing::ReplaceAll;
using corvane_testing::RunCorvane;
using corvane_testing::RunResult;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;
using corvane_testing::WriteFileInForm;

const char kGroup[] = "group.txt";
const char kScore[] = "study2.QT1.singlevar.score.txt";
const char kCov[] = "study2.QT1.singlevar.cov.txt";

std::string RealFile(const std::string& name) {
  return ReadFile(RealDataPath("raremetal/" + name));
}

// Every line of `text` except those containing one of `drop`.
std::string WithoutLines(const std::string& text,
                         const std::vector<std::string>& drop) {
  std::string kept;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(begin, end - begin);
    bool keep = true;
    for (const std::string& d : drop) keep = keep && line.find(d) == std::string::npos;
    if (keep) kept += line;
    begin = end;
  }
  return kept;
}

// `text` with "chr" before the chromosome of every data line.
std::string WithChrNames(const std::string& text) {
  std::string renamed;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text[begin] != '#') renamed += "chr";
    renamed += text.substr(begin, end - begin);
    begin = end;
  }
  return renamed;
}

// The comment lines of `text` and its data lines on chromosome `chr`.
std::string OneChromosome(const std::string& text, const std::string& chr) {
  std::string kept;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(begin, end - begin);
    if (line[0] == '#' || line.compare(0, chr.size() + 1, chr + "\t") == 0) {
      kept += line;
    }
    begin = end;
  }
  return kept;
}

// The lines of `text`, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// The cells of `line` cut at `separator`.
std::vector<std::string> Cells(const std::string& line, char separator) {
  std::vector<std::string> cells(1);
  for (char c : line) {
    if (c == separator) {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

std::string Joined(const std::vector<std::string>& cells,
                   const std::string& separator) {
  std::string joined;
  for (size_t k = 0; k < cells.size(); ++k) {
    joined += (k == 0 ? "" : separator) + cells[k];
  }
  return joined;
}

// A header line of RareMetalWorker's as rvtests writes it: its own program
// name and a date for its version; other "##" lines are the same.
bool RvtestsHeadLine(const std::string& line, std::string* rewritten) {
  if (line.compare(0, 14, "##ProgramName=") == 0) {
    *rewritten = "##ProgramName=Rvtests";
  } else if (line.compare(0, 10, "##Version=") == 0) {
    *rewritten = "##Version=20190205";
  } else {
    *rewritten = line;
  }
  return line.compare(0, 2, "##") == 0;
}

// RareMetalWorker's score file rewritten as rvtests writes it: the column
// header without '#', one AF column (ALL_AF's values), no comment after the
// data; with `id_and_se` also an ID column after POS and ALT_EFFSIZE_SE
// before PVALUE; with `binary` the frequency and count cells as
// "all:case:control".
std::string RvtestsScore(const std::string& score, bool id_and_se,
                         bool binary) {
  const auto cases = [&](const std::string& all) {
    return binary ? all + ":1:0" : all;
  };
  std::string rewritten;
  for (const std::string& line : Lines(score)) {
    std::string head;
    if (RvtestsHeadLine(line, &head)) {
      rewritten += head + "\n";
      continue;
    }
    std::vector<std::string> c = Cells(line, '\t');
    if (line.compare(0, 6, "#CHROM") == 0) {
      c = {"CHROM",       "POS",         "ID",
           "REF",         "ALT",         "N_INFORMATIVE",
           "FOUNDER_AF",  "AF",          "INFORMATIVE_ALT_AC",
           "CALL_RATE",   "HWE_PVALUE",  "N_REF",
           "N_HET",       "N_ALT",       "U_STAT",
           "SQRT_V_STAT", "ALT_EFFSIZE", "ALT_EFFSIZE_SE",
           "PVALUE"};
    } else if (line[0] == '#') {
      continue;
    } else {
      c.insert(c.begin() + 2, c[0] + ":" + c[1]);
      c.insert(c.end() - 1, c[15] == "NA" ? "NA" : "0.25");
      for (int k : {7, 8, 9, 10, 11, 12, 13}) c[k] = cases(c[k]);
    }
    c.erase(c.begin() + 6);  // rvtests has no FOUNDER_AF
    if (!id_and_se) {
      c.erase(c.begin() + 16);
      c.erase(c.begin() + 2);
    }
    rewritten += Joined(c, "\t") + "\n";
  }
  return rewritten;
}

// RareMetalWorker's covariance file rewritten as rvtests writes it: its own
// columns, lists without a trailing comma, and with `binary` each COV cell
// followed by further matrices after ':'.
std::string RvtestsCov(const std::string& cov, bool binary) {
  std::string rewritten;
  for (const std::string& line : Lines(cov)) {
    std::string head;
    if (RvtestsHeadLine(line, &head)) {
      rewritten += head + "\n";
    } else if (line[0] == '#') {
      rewritten += "CHROM\tSTART_POS\tEND_POS\tNUM_MARKER\tMARKER_POS\tCOV\n";
    } else {
      const std::vector<std::string> c = Cells(line, '\t');
      const std::string markers = c[2].substr(0, c[2].size() - 1);
      const std::string values = c[3].substr(0, c[3].size() - 1);
      const std::vector<std::string> positions = Cells(markers, ',');
      rewritten += c[0] + "\t" + c[1] + "\t" + positions.back() + "\t" +
                   std::to_string(positions.size()) + "\t" + markers + "\t" +
                   values + (binary ? ":" + values + ":" + values : "") + "\n";
    }
  }
  return rewritten;
}

// The real study's three files, by name.
std::map<std::string, std::string> RealStudy() {
  return {{kGroup, RealFile(kGroup)},
          {kScore, RealFile(kScore)},
          {kCov, RealFile(kCov)}};
}

// The real study with what it cannot use stripped by hand: the monomorphic
// row whose statistics are NA, and the group file's variants the study
// lacks (with the genes they leave empty).
std::map<std::string, std::string> StrippedRealStudy() {
  std::map<std::string, std::string> study = RealStudy();
  study[kScore] = WithoutLines(study[kScore], {"\t2500\t"});
  study[kGroup] = WithoutLines(study[kGroup], {"GENE_D"});
  const std::string kAbsent = "\t2:900:G:T";
  study[kGroup].erase(study[kGroup].find(kAbsent), kAbsent.size());
  return study;
}

struct Conversion {
  RunResult result;
  std::map<std::string, std::string> outputs;
};

// Writes `study` in `form` into a fresh directory, converts it to `target`
// and keeps what the run printed and wrote.
Conversion Convert(const std::map<std::string, std::string>& study,
                   FileForm form, const std::string& target,
                   const std::string& version_line = "VERSION=4.14.1\n",
                   const std::string& score_names = kScore,
                   const std::string& cov_names = kCov) {
  ScratchDir dir;
  for (const auto& file : study) {
    WriteFileInForm(dir.File(file.first), file.second, form);
  }
  WriteFile(dir.File("script.txt"),
            "SOFTWARE=RAREMETAL\n" + version_line + "FILE_GROUP=" + kGroup +
                "\nFILE_SCORE=" + score_names + "\nFILE_COV=" + cov_names +
                "\n");
  fs::create_directory(fs::path(dir.path()) / "out");
  Conversion run;
  run.result = RunCorvane(dir.path(), {"--software", target, "--script",
                                       "script.txt", "--output_dir", "out"});
  const fs::path out = fs::path(dir.path()) / "out";
  if (fs::exists(out)) {
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (entry.is_regular_file()) {
        run.outputs[entry.path().filename().string()] =
            ReadFile(entry.path().string());
      }
    }
  }
  return run;
}

TEST(InputFormsTest, CompressedRealStudyConvertsAsThePlainOne) {
  for (const std::string target : {"MASS", "METASKAT", "SEQMETA"}) {
    const Conversion plain = Convert(RealStudy(), FileForm::kPlain, target);
    ASSERT_EQ(0, plain.result.exit_status) << target << plain.result.output;
    ASSERT_FALSE(plain.outputs.empty());
    for (FileForm form : {FileForm::kGzip, FileForm::kBgzf}) {
      const Conversion packed = Convert(RealStudy(), form, target);
      EXPECT_EQ(plain.result.exit_status, packed.result.exit_status);
      EXPECT_EQ(plain.result.output, packed.result.output) << target;
      EXPECT_EQ(plain.outputs, packed.outputs) << target;
      EXPECT_EQ("", packed.result.error);
    }
  }
}

// The rows a RAREMETAL study sets aside need a temporary file; without a
// directory for it the conversion stops, saying where and why.
TEST(InputFormsTest, StudyWithNowhereToSetRowsAsideStopsSayingWhy) {
  ScratchDir dir;
  for (const auto& file : RealStudy()) {
    WriteFile(dir.File(file.first), file.second);
  }
  WriteFile(dir.File("script.txt"),
            "SOFTWARE=RAREMETAL\nFILE_GROUP=" + std::string(kGroup) +
                "\nFILE_SCORE=" + kScore + "\nFILE_COV=" + kCov + "\n");
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", "/nonexistent-dir", 1);
  const RunResult run =
      RunCorvane(dir.path(), {"--software", "MASS", "--script", "script.txt"});
  if (old != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_NE(0, run.exit_status);
  EXPECT_NE(std::string::npos,
            run.output.find(
                "ERROR in getting info from RareMetal Covariance file: Unable "
                "to create a temporary file in /nonexistent-dir: No such file "
                "or directory. Aborting.\nERROR in converting RareMetal to "
                "Mass: Unable to parse covariance file '" +
                std::string(kCov) + "'. Aborting.\n"))
      << run.output;
}

// A study written with GRCh38 names ("chr1") against the consortium's group
// file written "1:1000:A:G" converts as the plain study does, its outputs
// naming chromosomes as it does, and the study records its style.
TEST(InputFormsTest, ChrNamedRealStudyMatchesItsGroupFile) {
  std::map<std::string, std::string> renamed = RealStudy();
  renamed[kScore] = WithChrNames(renamed[kScore]);
  renamed[kCov] = WithChrNames(renamed[kCov]);
  for (const std::string target : {"MASS", "METASKAT", "SEQMETA"}) {
    const Conversion plain = Convert(RealStudy(), FileForm::kPlain, target);
    const Conversion chr = Convert(renamed, FileForm::kBgzf, target);
    EXPECT_EQ(0, chr.result.exit_status) << chr.result.output;
    EXPECT_EQ(plain.result.output, chr.result.output) << target;
    EXPECT_EQ(corvane_testing::ChrOutputs(plain.outputs), chr.outputs)
        << target;
  }

  for (bool with_chr : {false, true}) {
    ScratchDir dir;
    const std::map<std::string, std::string>& files =
        with_chr ? renamed : RealStudy();
    RareMetalInput input;
    for (const auto& file : files) WriteFile(dir.File(file.first), file.second);
    input.group_file.name = dir.File(kGroup);
    input.score_file.name = dir.File(kScore);
    input.cov_file.name = dir.File(kCov);
    Study study;
    CaptureStdout quiet;
    ASSERT_TRUE(ReadRareMetalStudy(input, true, RareMetalInputMessages(),
                                   CovarianceReading::kWhole, &study));
    EXPECT_EQ(with_chr ? ChromosomeStyle::kChr : ChromosomeStyle::kPlain,
              study.chr_style);
  }
}

// With --chr_style plain the chr-named study's list of dropped variants
// names them as the plain study's does, the row dropped by the score file
// included.
TEST(InputFormsTest, ChrNamedRealStudyListsItsDropsInTheRunsStyle) {
  ScratchDir dir;
  WriteFile(dir.File(kGroup), RealFile(kGroup));
  WriteFile(dir.File(kScore), WithChrNames(RealFile(kScore)));
  WriteFile(dir.File(kCov), WithChrNames(RealFile(kCov)));
  WriteFile(dir.File("script.txt"),
            std::string("SOFTWARE=RAREMETAL\nFILE_GROUP=") + kGroup +
                "\nFILE_SCORE=" + kScore + "\nFILE_COV=" + kCov + "\n");
  const RunResult run = RunCorvane(
      dir.path(), {"--software", "MASS", "--script", "script.txt",
                   "--output_dir", ".", "--chr_style", "plain"});
  EXPECT_EQ(0, run.exit_status) << run.output;
  EXPECT_EQ(Convert(RealStudy(), FileForm::kPlain, "MASS")
                .outputs["dropped_variants.txt"],
            ReadFile(dir.File("dropped_variants.txt")));
}

// A group file that names none of the study's variants (here, positions of
// another genome build) is an error that says so, not empty outputs.
TEST(InputFormsTest, GroupFileNamingNoneOfTheStudyIsAnError) {
  std::map<std::string, std::string> study = RealStudy();
  study[kGroup] = "GENE_A\t1:1100:A:G\t1:1600:C:T\nGENE_C\t2:600:T:C\n";
  const Conversion run = Convert(study, FileForm::kPlain, "MASS");
  EXPECT_EQ(255, run.result.exit_status & 0xff) << run.result.output;
  EXPECT_NE(std::string::npos,
            run.result.output.find(
                "ERROR in getting info from RareMetal group file: None of the "
                "variants of score file '" +
                std::string(kScore) + "' is named by group file '" + kGroup +
                "'. Check that both files name the same chromosomes (1 or "
                "chr1, X or 23) and positions of the same genome build. "
                "Aborting.\n"))
      << run.result.output;
  EXPECT_EQ(0u, run.outputs.count("mass_score_file1.txt"));
}

// A block without VERSION= reads the study as the version its score file
// states; a block whose VERSION= differs keeps it and says so.
TEST(InputFormsTest, StudyVersionComesFromTheScoreFileUnlessGiven) {
  const std::string kAssumed =
      "\nWARNING: Corvane assumes RareMetalWorker version 0.4.0 or 4.13.5. "
      "Converting version 4.14.1 is not guarenteed to work...\n";
  const Conversion given = Convert(RealStudy(), FileForm::kPlain, "MASS");
  const Conversion unstated =
      Convert(RealStudy(), FileForm::kPlain, "MASS", "");
  EXPECT_EQ(0, unstated.result.exit_status) << unstated.result.output;
  EXPECT_EQ(given.outputs, unstated.outputs);
  std::string expected = given.result.output;
  expected.erase(expected.find(kAssumed), kAssumed.size());
  const std::string kUsed =
      "\nWARNING: RareMetal block has no VERSION; reading score file '" +
      std::string(kScore) +
      "' as version 4.14.1, the version on its '##Version=' line.\n";
  const size_t converting = expected.find("Converting");
  ASSERT_NE(std::string::npos, converting) << expected;
  expected.insert(expected.find('\n', converting) + 1, kUsed);
  EXPECT_EQ(expected, unstated.result.output);

  const Conversion older =
      Convert(RealStudy(), FileForm::kPlain, "MASS", "VERSION=0.4.0\n");
  EXPECT_NE(std::string::npos,
            older.result.output.find(
                "\nWARNING: RareMetal block has VERSION 0.4.0, but score file '" +
                std::string(kScore) +
                "' says version 4.14.1 on its '##Version=' line. Proceeding "
                "with version 0.4.0.\n"))
      << older.result.output;
}

// The real study split into one score and one covariance file per
// chromosome, named in lists and paired in order, reads as one study.
TEST(InputFormsTest, StudySplitByChromosomeReadsAsOne) {
  std::map<std::string, std::string> split = RealStudy();
  for (const std::string chr : {"1", "2"}) {
    split["score" + chr] = OneChromosome(split[kScore], chr);
    split["cov" + chr] = OneChromosome(split[kCov], chr);
  }
  split.erase(kScore);
  split.erase(kCov);
  for (const std::string target : {"MASS", "METASKAT", "SEQMETA"}) {
    const Conversion whole = Convert(RealStudy(), FileForm::kPlain, target);
    const Conversion parts =
        Convert(split, FileForm::kBgzf, target, "VERSION=4.14.1\n",
                "score1,score2", "cov1,cov2");
    EXPECT_EQ(0, parts.result.exit_status) << parts.result.output;
    EXPECT_EQ(whole.outputs, parts.outputs) << target;
    EXPECT_NE(std::string::npos,
              parts.result.output.find("\tcov1, cov2, group.txt, score1, "
                                       "score2  ->\n"))
        << parts.result.output;
  }

  struct Case {
    std::string file;  // made to disagree
    std::string from, to;
    std::string scores, covs;
    std::string error;
  };
  const std::string kError =
      "ERROR in reading a RareMetal study split into several files: ";
  const Case kCases[] = {
      {"score2", "##AnalyzedSamples=45", "##AnalyzedSamples=44",
       "score1,score2", "cov1,cov2",
       kError + "score file 'score2' has 44 samples, but score file 'score1' "
                "has 45. Aborting.\n"},
      {"score2", "##Version=4.14.1", "##Version=4.13.5", "score1,score2",
       "cov1,cov2",
       kError + "file 'score2' has version 4.13.5, but file 'score1' has "
                "version 4.14.1. Aborting.\n"},
      {"cov2", "##Version=4.14.1", "##Version=4.13.5", "score1,score2",
       "cov1,cov2",
       kError + "file 'cov2' has version 4.13.5, but file 'cov1' has "
                "version 4.14.1. Aborting.\n"},
      {"cov2", "", "", "score1,score2", "cov1",
       kError + "FILE_SCORE names 2 files, but FILE_COV names 1; they are "
                "paired in order. Aborting.\n"},
  };
  for (const Case& c : kCases) {
    std::map<std::string, std::string> bad = split;
    if (!c.from.empty()) {
      bad[c.file].replace(bad[c.file].find(c.from), c.from.size(), c.to);
    }
    const Conversion run = Convert(bad, FileForm::kPlain, "MASS",
                                   "VERSION=4.14.1\n", c.scores, c.covs);
    EXPECT_NE(0, run.result.exit_status);
    EXPECT_NE(std::string::npos, run.result.output.find(c.error))
        << run.result.output;
  }
}

// The consortium's group file names 2:900, which the study lacks, and
// 1:2500, left out of this study's score file here: both are dropped and
// listed, and GENE_D, left empty, with them.
TEST(InputFormsTest, GroupVariantsAbsentFromTheStudyAreDroppedAndListed) {
  std::map<std::string, std::string> study = RealStudy();
  study[kScore] = WithoutLines(study[kScore], {"\t2500\t"});
  const Conversion real = Convert(RealStudy(), FileForm::kPlain, "MASS");
  const Conversion run = Convert(study, FileForm::kPlain, "MASS");
  ASSERT_EQ(0, run.result.exit_status) << run.result.output;
  std::map<std::string, std::string> outputs = run.outputs;
  EXPECT_EQ("#VARIANT\tGENE\tREASON\n"
            "2:900\tGENE_C\tnamed by the group or allele file but absent "
            "from the study\n"
            "1:2500\tGENE_D\tnamed by the group or allele file but absent "
            "from the study\n"
            "GENE_D\t.\tgene left with no variants\n",
            outputs["dropped_variants.txt"]);
  outputs.erase("dropped_variants.txt");
  std::map<std::string, std::string> expected = real.outputs;
  expected.erase("dropped_variants.txt");
  EXPECT_EQ(expected, outputs);
  EXPECT_NE(std::string::npos,
            run.result.output.find(
                "WARNING: Dropped 2 variants (named by the group or allele "
                "file but absent from the study); the list is in: "
                "'out/dropped_variants.txt'\nWARNING: Dropped 1 gene (gene "
                "left with no variants); the list is in: "
                "'out/dropped_variants.txt'\n"))
      << run.result.output;
}

// The real study as RareMetalWorker wrote it converts to every target with
// no manual step: its NA row, the group file's absent 2:900 and the gene
// GENE_D they leave empty are dropped, warned about and listed, and the
// outputs are those of the study stripped of them by hand.
TEST(InputFormsTest, RealStudyDropsWhatItCannotUseAndSaysSo) {
  const std::string kList =
      "#VARIANT\tGENE\tREASON\n"
      "1:2500\t.\tscore or variance is NA\n"
      "2:900\tGENE_C\tnamed by the group or allele file but absent from the "
      "study\n"
      "GENE_D\t.\tgene left with no variants\n";
  const std::string kWarnings =
      "WARNING: Dropped 1 variant (score or variance is NA); the list is in: "
      "'out/dropped_variants.txt'\n"
      "WARNING: Dropped 1 variant (named by the group or allele file but "
      "absent from the study); the list is in: 'out/dropped_variants.txt'\n"
      "WARNING: Dropped 1 gene (gene left with no variants); the list is in: "
      "'out/dropped_variants.txt'\n";
  for (const std::string target : {"MASS", "METASKAT", "SEQMETA"}) {
    const Conversion real = Convert(RealStudy(), FileForm::kPlain, target);
    const Conversion stripped =
        Convert(StrippedRealStudy(), FileForm::kPlain, target);
    ASSERT_EQ(0, real.result.exit_status) << target << real.result.output;
    EXPECT_EQ("", real.result.error);
    std::map<std::string, std::string> outputs = real.outputs;
    EXPECT_EQ(kList, outputs["dropped_variants.txt"]) << target;
    outputs.erase("dropped_variants.txt");
    EXPECT_EQ(stripped.outputs, outputs) << target;
    EXPECT_NE(std::string::npos,
              real.result.output.find("format...\n" + kWarnings + "Done"))
        << real.result.output;
  }
  const Conversion mass = Convert(RealStudy(), FileForm::kPlain, "MASS");
  EXPECT_EQ(
      "\n\nWARNING: No output version specified. Printing output format "
      "consistent with MASS version 7.0\n\nWARNING: Corvane assumes "
      "RareMetalWorker version 0.4.0 or 4.13.5. Converting version 4.14.1 is "
      "not guarenteed to work...\n\nConverting RAREMETAL files in block 1 of "
      "script file to MASS format...\n" +
          kWarnings +
          "Done converting RAREMETAL files in block 1 of script file to MASS "
          "format.\n\n\nDONE! Converted:\n\n\tgroup.txt, "
          "study2.QT1.singlevar.cov.txt, study2.QT1.singlevar.score.txt  ->\n"
          "\tout/dropped_variants.txt, out/mass_score_file1.txt\n\n",
      mass.result.output);
}

// rvtests' files of the real study (its layout, with and without ID and
// ALT_EFFSIZE_SE, a binary trait's "all:case:control" cells and further
// matrices, bgzip-compressed) convert as RareMetalWorker's files. Without
// VERSION= they are read in the newer layout, which a warning says; a
// VERSION= is taken without a warning about the date on '##Version='.
TEST(InputFormsTest, RvtestsFilesConvertAsRareMetalWorkerFiles) {
  const std::string kRvScore = "study2.QT1.MetaScore.assoc.gz";
  const std::string kRvCov = "study2.QT1.MetaCov.assoc.gz";
  const auto renamed = [&](const std::string& output) {
    return ReplaceAll(ReplaceAll(output, kScore, kRvScore), kCov, kRvCov);
  };
  const std::string kFromFile =
      "\nWARNING: RareMetal block has no VERSION; reading score file '" +
      std::string(kScore) +
      "' as version 4.14.1, the version on its '##Version=' line.\n";
  const std::string kRvtestsLayout =
      "\nWARNING: RareMetal block has no VERSION; score file '" + kRvScore +
      "' was written by rvtests, so it is read in the newer layout, as "
      "version 4.13.5.\n";
  const std::string kDisagrees =
      "\nWARNING: RareMetal block has VERSION 0.4.0, but score file '" +
      std::string(kScore) +
      "' says version 4.14.1 on its '##Version=' line. Proceeding with "
      "version 0.4.0.\n";
  struct Case {
    bool id_and_se, binary;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{true, true},
                        Case{false, true}}) {
    const std::map<std::string, std::string> rvtests = {
        {kGroup, RealFile(kGroup)},
        {kRvScore, RvtestsScore(RealFile(kScore), c.id_and_se, c.binary)},
        {kRvCov, RvtestsCov(RealFile(kCov), c.binary)}};
    for (const std::string target : {"MASS", "METASKAT", "SEQMETA"}) {
      const Conversion worker =
          Convert(RealStudy(), FileForm::kPlain, target, "");
      const Conversion rv =
          Convert(rvtests, FileForm::kBgzf, target, "", kRvScore, kRvCov);
      EXPECT_EQ(0, rv.result.exit_status) << rv.result.output;
      EXPECT_EQ(worker.outputs, rv.outputs) << target << c.binary;
      EXPECT_EQ(ReplaceAll(renamed(worker.result.output), renamed(kFromFile),
                           kRvtestsLayout),
                rv.result.output);
    }
    for (const std::string version : {"4.14.1", "0.4.0"}) {
      const std::string line = "VERSION=" + version + "\n";
      const Conversion worker =
          Convert(RealStudy(), FileForm::kPlain, "MASS", line);
      const Conversion rv =
          Convert(rvtests, FileForm::kBgzf, "MASS", line, kRvScore, kRvCov);
      EXPECT_EQ(worker.outputs, rv.outputs) << version;
      EXPECT_EQ(renamed(ReplaceAll(worker.result.output, kDisagrees, "")),
                rv.result.output);
    }
  }
}

TEST(InputFormsTest, TruncatedGzipFileIsAnErrorNamingFileAndLine) {
  std::map<std::string, std::string> study = RealStudy();
  ScratchDir packer;
  WriteFileInForm(packer.File("cov"), study[kCov], FileForm::kGzip);
  const std::string bytes = ReadFile(packer.File("cov"));
  // Cut the covariance file inside its data.
  study[kCov] = bytes.substr(0, bytes.size() - 40);
  ScratchDir dir;
  for (const auto& file : study) {
    if (file.first == kCov) {
      WriteFile(dir.File(file.first), file.second);
    } else {
      WriteFileInForm(dir.File(file.first), file.second, FileForm::kPlain);
    }
  }
  WriteFile(dir.File("script.txt"),
            std::string("SOFTWARE=RAREMETAL\nVERSION=4.14.1\nFILE_GROUP=") +
                kGroup + "\nFILE_SCORE=" + kScore + "\nFILE_COV=" + kCov +
                "\n");
  const RunResult result = RunCorvane(
      dir.path(), {"--software", "MASS", "--script", "script.txt"});
  EXPECT_NE(0, result.exit_status);
  EXPECT_NE(std::string::npos,
            result.output.find(
                "ERROR in getting info from RareMetal Covariance file: Unable "
                "to read covariance file '" + std::string(kCov) +
                "'. Aborted with error:\nERROR in CsvUtils::ReadCsv. Unable "
                "to read file '" + std::string(kCov) + "' beyond line "))
      << result.output;
  EXPECT_NE(std::string::npos,
            result.output.find(": its compressed data is truncated or "
                               "corrupt.\n"))
      << result.output;
  EXPECT_EQ("", result.error);
}

}  // namespace
}  // namespace corvane
