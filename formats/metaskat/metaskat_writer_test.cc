/*
 * Runs the .MInfo and .MSSD writers on small studies in scratch directories and compares the files
 * and the printed errors with expected text and bytes. Expected .MSSD contents come from Block,
 * which builds a gene's block apart from the writer's own filling code but takes its checksum from
 * xcrc32; the worked example pins that checksum with literal bytes. Further tests read a written
 * study back through the readers, write it again gene by gene, and check what is left on disk
 * after a failure. The tests of gene size cover the limit per MetaSKAT version and that it is
 * applied before the file is opened.
 */
#include "formats/metaskat/metaskat_writer.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/executor.h"
#include "formats/metaskat/crc32.h"
#include "formats/metaskat/minfo_reader.h"
#include "formats/metaskat/mssd_reader.h"
#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::FailingCovarianceSource;
using corvane_testing::ReadFile;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;

// Runs what follows on `threads` threads, as --threads does.
class ScopedRunThreads {
 public:
  explicit ScopedRunThreads(int threads) { SetRunThreads(threads); }
  // Runs however the scope is left, so the thread count chosen for one test is not carried into
  // the next.
  ~ScopedRunThreads() { SetRunThreads(0); }
};

// Spelled out here, not put together from the writer's header constants, so a changed column name,
// order or separator makes the comparisons fail.
constexpr char kColumns[] =
    "SetID SetID_numeric SNPID Score MAF MissingRate MajorAllele MinorAllele "
    "PASS StartPOS StartPOSPermu\n";

// Chromosome 23 is the one the expected rows show as X: Pos(23, 5) is written "X:5".
Position Pos(int chr, uint64_t pos) {
  Position p;
  p.chr = static_cast<Chromosome>(chr);
  p.pos = pos;
  return p;
}

// Leaves n_obs at its default. Tests in which the missing rate has to be worked out from n_obs set
// that field themselves.
SnpInfo Info(double score, double maf, double missing_rate,
             const std::string& major, const std::string& minor) {
  SnpInfo info;
  info.score = score;
  info.maf = maf;
  info.missing_rate = missing_rate;
  info.major_allele = major;
  info.minor_allele = minor;
  return info;
}

// Shifting out the low byte first gives the file's byte order on a host of either endianness:
// 0x3F800000, the float 1.0, becomes 00 00 80 3F.
void AppendLittleEndian32(uint32_t value, std::string* out) {
  for (int shift = 0; shift < 32; shift += 8) {
    out->push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

// One gene block: the checksum, then the given upper-triangle elements.
std::string Block(const std::vector<float>& elements) {
  // The cells are built first because the checksum, which stands before them in the block, is
  // taken over their bytes and not over its own four.
  std::string matrix;
  for (float element : elements) {
    uint32_t bits;
    // Copies the bit pattern of the float; a cast to uint32_t would convert the number instead.
    std::memcpy(&bits, &element, sizeof(bits));
    AppendLittleEndian32(bits, &matrix);
  }
  std::string block;
  AppendLittleEndian32(
      xcrc32(reinterpret_cast<const unsigned char*>(matrix.data()),
             static_cast<int>(matrix.size())),
      &block);
  return block + matrix;
}

TEST(MetaSkatWriterTest, WritesWorkedExampleByteForByte) {
  struct Case {
    double rescale;
    std::string row;
    std::string mssd;
  };
  // The strings are given their length, 9, because they hold zero bytes at which a plain literal
  // would end. They are the leading byte, four checksum bytes and one cell. In the first case the
  // checksum 0xA9F5D5CE, that of the float 1.0, stands low byte first as CE D5 F5 A9.
  const Case kCases[] = {
      {1.0, "G 1 1:100 2 0.1 0.05 A G PASS 1 0\n",
       std::string("\x11\xCE\xD5\xF5\xA9\x00\x00\x80\x3F", 9)},
      // The score is halved and the covariance quartered (0.25).
      {2.0, "G 1 1:100 1 0.1 0.05 A G PASS 1 0\n",
       std::string("\x11\x79\xC8\x34\xAD\x00\x00\x80\x3E", 9)},
  };
  const GeneMap genes = {{"G", {Pos(1, 100)}}};
  const SnpInfoMap snp_info = {{Pos(1, 100), Info(2, 0.1, 0.05, "A", "G")}};
  const CovarianceMap covariances = {{{Pos(1, 100), Pos(1, 100)}, 1.0}};
  for (const Case& c : kCases) {
    ScratchDir dir;
    CaptureStdout capture;
    // Both writers get the same rescale and each applies it in its own way: with 2.0 the score 2
    // becomes 1, and the covariance 1.0 becomes 1.0 / 4 = 0.25, whose bytes are 00 00 80 3E.
    ASSERT_TRUE(WriteMInfoFile(100, c.rescale, genes, snp_info,
                               dir.File("s.MInfo")));
    ASSERT_TRUE(
        WriteMssdFile(c.rescale, genes, covariances, dir.File("s.MSSD")));
    EXPECT_EQ("", capture.Text());
    EXPECT_EQ(std::string("#N.ALL=100\n#N=100\n#nSets=1\n#nSNPs=1\n"
                          "#nSNPs.unique=1\n") +
                  kColumns + c.row,
              ReadFile(dir.File("s.MInfo")))
        << c.rescale;
    EXPECT_EQ(c.mssd, ReadFile(dir.File("s.MSSD"))) << c.rescale;
  }
}

// Gene A keeps two of its three variants, B loses its only one and is left
// out, C shares X:5 with A and has no covariance for 2:7, D follows C.
TEST(MetaSkatWriterTest, SkippedVariantsShrinkRowsBlocksAndCounts) {
  const GeneMap genes = {{"A", {Pos(1, 100), Pos(1, 150), Pos(23, 5)}},
                         {"B", {Pos(1, 150)}},
                         {"C", {Pos(23, 5), Pos(2, 7)}},
                         {"D", {Pos(3, 1)}}};
  const std::set<Position> skip = {Pos(1, 150)};
  const SnpInfoMap snp_info = {
      {Pos(1, 100), Info(0.123456789, 0.1, 0.05, "A", "G")},
      {Pos(1, 150), Info(9, 0.3, 0, "C", "T")},
      {Pos(23, 5), Info(-1.5, 0.2, 0, "G", "A")},
      {Pos(2, 7), Info(1e-7, 0.01, 0, "T", "C")},
      {Pos(3, 1), Info(1234567, 0.5, 0, "A", "C")}};
  // The 7.0 values belong to the skipped 1:150 and would show up in a block that failed to drop
  // it. The pair of 2:7 and X:5 is stored against the order of C's list, so C's second cell also
  // needs the lookup in the other orientation.
  const CovarianceMap covariances = {
      {{Pos(1, 100), Pos(1, 100)}, 1.0}, {{Pos(1, 100), Pos(1, 150)}, 7.0},
      {{Pos(1, 100), Pos(23, 5)}, 0.5},  {{Pos(1, 150), Pos(1, 150)}, 7.0},
      {{Pos(23, 5), Pos(23, 5)}, 2.0},   {{Pos(2, 7), Pos(23, 5)}, -1.0},
      {{Pos(3, 1), Pos(3, 1)}, 4.0}};
  ScratchDir dir;
  CaptureStdout capture;
  // The header counts the rows written, not the variants of the genes.
  ASSERT_TRUE(
      WriteMInfoFile(100, 1.0, skip, genes, snp_info, dir.File("s.MInfo")));
  ASSERT_TRUE(WriteMssdFile(1.0, skip, genes, covariances, dir.File("s.MSSD")));
  EXPECT_EQ("", capture.Text());
  // Five rows but four distinct positions, as X:5 is in A and in C. A keeps two variants, so its
  // block takes 4 + 3 * 4 = 16 bytes and C's starts at 1 + 16 = 17; C's is as long, so D's starts
  // at 33. B uses up neither a gene number nor an offset.
  EXPECT_EQ(std::string("#N.ALL=100\n#N=100\n#nSets=3\n#nSNPs=5\n"
                        "#nSNPs.unique=4\n") +
                kColumns +
                "A 1 1:100 0.123457 0.1 0.05 A G PASS 1 0\n"
                "A 1 X:5 -1.5 0.2 0 G A PASS 1 0\n"
                "C 2 X:5 -1.5 0.2 0 G A PASS 17 0\n"
                "C 2 2:7 1e-07 0.01 0 T C PASS 17 0\n"
                "D 3 3:1 1.23457e+06 0.5 0 A C PASS 33 0\n",
            ReadFile(dir.File("s.MInfo")));
  EXPECT_EQ("\x11" + Block({1, 0.5f, 2}) + Block({2, -1, 0}) + Block({4}),
            ReadFile(dir.File("s.MSSD")));
}

TEST(MetaSkatWriterTest, FindsPairsInEitherOrientation) {
  struct Case {
    const char* name;
    std::vector<Position> gene;
    CovarianceMap covariances;
    std::vector<float> triangle;
  };
  const Position a = Pos(1, 100);
  const Position b = Pos(1, 200);
  // The two diagonal values differ, so the triangle shows the order in which the variants were
  // taken: b before a gives 2 first and 1 last.
  const CovarianceMap kDiagonal = {{{a, a}, 1.0}, {{b, b}, 2.0}};
  // Returns a copy of the diagonal with the extra pairs added, so the cases do not affect one
  // another.
  auto with = [&](const CovarianceMap& extra) {
    CovarianceMap all = kDiagonal;
    for (const auto& [pair, value] : extra) {
      all.Insert(pair.first, pair.second, value);
    }
    return all;
  };
  // The gene lists b before a, against the map's order.
  const Case kCases[] = {
      {"in list order", {b, a}, with({{{b, a}, 0.5}}), {2, 0.5f, 1}},
      {"in map order", {b, a}, with({{{a, b}, 0.5}}), {2, 0.5f, 1}},
      {"both, equal",
       {b, a},
       with({{{a, b}, 0.5}, {{b, a}, 0.5}}),
       {2, 0.5f, 1}},
      {"neither", {b, a}, kDiagonal, {2, 0, 1}},
      {"position listed twice", {a, a}, kDiagonal, {1, 1, 1}},
  };
  for (const Case& c : kCases) {
    ScratchDir dir;
    CaptureStdout capture;
    ASSERT_TRUE(
        WriteMssdFile(1.0, {{"G", c.gene}}, c.covariances, dir.File("s.MSSD")))
        << c.name;
    EXPECT_EQ("\x11" + Block(c.triangle), ReadFile(dir.File("s.MSSD")))
        << c.name;
    EXPECT_EQ("", capture.Text()) << c.name;
  }
}

TEST(MetaSkatWriterTest, DerivesMissingRate) {
  struct Case {
    double missing_rate;
    int n_obs;
    const char* written;
  };
  // A missing rate of 0 or more is written as it is, so 0 with 50 observed stays 0 and does not
  // become 0.5. A negative one is replaced from n_obs over the 100 samples: 90 gives 1 - 90 / 100
  // = 0.1, and 100 gives 0. With n_obs negative too, a plain 0 is written.
  const Case kCases[] = {
      {0.05, 10, "0.05"}, {0, 50, "0"},     {-1, 90, "0.1"},
      {-1, -1, "0"},      {-0.5, 100, "0"},
  };
  for (const Case& c : kCases) {
    SnpInfo info = Info(1, 0.1, c.missing_rate, "A", "T");
    info.n_obs = c.n_obs;
    ScratchDir dir;
    ASSERT_TRUE(WriteMInfoFile(100, 1.0, {{"G", {Pos(1, 1)}}},
                               {{Pos(1, 1), info}}, dir.File("s.MInfo")));
    const std::string text = ReadFile(dir.File("s.MInfo"));
    // The search takes in the fields on both sides, so a rate such as "0" cannot match inside a
    // longer number.
    EXPECT_NE(std::string::npos, text.find(std::string("G 1 1:1 1 0.1 ") +
                                           c.written + " A T PASS 1 0\n"))
        << c.missing_rate << " " << c.n_obs << "\n"
        << text;
  }
}

TEST(MetaSkatWriterTest, KeptVariantWithoutRecordFails) {
  ScratchDir dir;
  CaptureStdout capture;
  // 1:200 has no record. The message counts the gene's kept variants from 1, hence SNP number 2.
  EXPECT_FALSE(WriteMInfoFile(10, 1.0, {{"G", {Pos(1, 100), Pos(1, 200)}}},
                              {{Pos(1, 100), Info(1, 0.1, 0, "A", "T")}},
                              dir.File("s.MInfo")));
  EXPECT_EQ(
      "ERROR in writing MInfo file: For SNP number 2 on gene 'G', unable to "
      "find any information for this SNP. Aborting.\n",
      capture.Text());
}

TEST(MetaSkatWriterTest, ConflictingCovariancePairFails) {
  const GeneMap genes = {{"G", {Pos(1, 100), Pos(1, 200)}}};
  // The diagonal pairs are left out on purpose of the case: a missing pair is just a 0 cell, so
  // the writer passes the first cell and stops at the second, where 0.5 and 0.25 disagree.
  const CovarianceMap covariances = {{{Pos(1, 100), Pos(1, 200)}, 0.5},
                                     {{Pos(1, 200), Pos(1, 100)}, 0.25}};
  ScratchDir dir;
  const std::string path = dir.File("s.MSSD");
  CaptureStdout capture;
  EXPECT_FALSE(WriteMssdFile(1.0, genes, covariances, path));
  // Two lines are expected, the lookup's own error and then the writer's, which adds the file and
  // the gene.
  EXPECT_EQ(
      "ERROR in Looking up Covariance: two different covariance values were "
      "found for Positions 1:100 and 1:200. Aborting.\n"
      "ERROR in writing Mssd file '" +
          path +
          "': conflicting covariances for Positions 1:100, 1:200 of gene "
          "'G'. Aborting.\n",
      capture.Text());

  CaptureStdout chr_capture;
  EXPECT_FALSE(WriteMssdFile(1.0, {}, genes, covariances,
                             {path, SoftwareVersion(), ChromosomeStyle::kChr}));
  // Looks just for the writer's line, since that is the one printed in the style given in
  // MssdOutput; the lookup's message is built without it.
  EXPECT_NE(std::string::npos,
            chr_capture.Text().find(
                "': conflicting covariances for Positions chr1:100, chr1:200 "
                "of gene 'G'. Aborting.\n"))
      << chr_capture.Text();
}

// Thirty genes of 100 variants written whole, then again with two genes
// holding a conflicting pair.
void WriteManyGenesAndTheFirstConflict() {
  GeneMap genes;
  CovarianceMap covariances;
  std::string expected = "\x11";
  // Numbers from 10 to 39 all have two digits, so the name order of the map is also the number
  // order in which `expected` is put together. Each gene has its own range of positions, G20
  // having 20000 to 20099, so no pair is shared between genes.
  for (int g = 10; g < 40; ++g) {
    std::vector<Position> positions;
    std::vector<float> triangle;
    for (uint64_t v = 0; v < 100; ++v) {
      positions.push_back(Pos(1, 1000 * g + v));
    }
    for (size_t i = 0; i < positions.size(); ++i) {
      for (size_t j = i; j < positions.size(); ++j) {
        // Multiples of 0.25 no greater than 26, which a float holds exactly, so the expected cells
        // need no rounding. The two positions enter differently, so swapped or shifted cells would
        // in general change the bytes.
        const float value = static_cast<float>(positions[i].pos % 50) * 0.5f +
                            static_cast<float>(positions[j].pos % 7) * 0.25f;
        covariances.Insert(positions[i], positions[j], value);
        triangle.push_back(value);
      }
    }
    genes["G" + std::to_string(g)] = positions;
    expected += Block(triangle);
  }
  ScratchDir dir;
  const std::string path = dir.File("s.MSSD");
  {
    CaptureStdout capture;
    EXPECT_TRUE(WriteMssdFile(1.0, genes, covariances, path));
    EXPECT_EQ("", capture.Text());
  }
  EXPECT_EQ(expected, ReadFile(path));

  // G20's and G35's pairs of their 3rd and 6th variants, also stored the
  // other way round with another value.
  covariances.Insert(Pos(1, 20005), Pos(1, 20002), -1.0);
  covariances.Insert(Pos(1, 35005), Pos(1, 35002), -1.0);
  CaptureStdout capture;
  // G35 conflicts as well, but its error must not appear, even when another thread has filled that
  // block before G20's failure is reported.
  EXPECT_FALSE(WriteMssdFile(1.0, genes, covariances, path));
  EXPECT_EQ(
      "ERROR in Looking up Covariance: two different covariance values were "
      "found for Positions 1:20002 and 1:20005. Aborting.\n"
      "ERROR in writing Mssd file '" +
          path +
          "': conflicting covariances for Positions 1:20002, 1:20005 of gene "
          "'G20'. Aborting.\n",
      capture.Text());
  // The checksum and the 100 * 101 / 2 = 5,050 cells of a gene of 100 variants, 20,204 bytes in
  // all. G10 to G19 are the ten whole blocks that come before G20, so the file ends after 1 + 10 *
  // 20,204 bytes.
  const size_t kBlockBytes = 4 + 4 * 5050;
  EXPECT_EQ(expected.substr(0, 1 + 10 * kBlockBytes), ReadFile(path));
}

// On one thread and on two, the file is the blocks in name order, byte for
// byte. With two genes holding conflicting pairs, the first by name
// reports, and the file keeps the blocks before it.
TEST(MetaSkatWriterTest, ManyGenesInNameOrderAndTheFirstConflict) {
  for (const int threads : {1, 2}) {
    // Adds the thread count to a failure message, as the checks themselves are in a shared
    // function.
    SCOPED_TRACE(threads);
    const ScopedRunThreads run_threads(threads);
    WriteManyGenesAndTheFirstConflict();
  }
}

TEST(MetaSkatWriterTest, ReportsFilesThatCannotBeOpenedOrWritten) {
  const GeneMap genes = {{"G", {Pos(1, 100)}}};
  const SnpInfoMap snp_info = {{Pos(1, 100), Info(2, 0.1, 0.05, "A", "G")}};
  const CovarianceMap covariances = {{{Pos(1, 100), Pos(1, 100)}, 1.0}};
  // Both writers are put behind one signature because they must report these two failures in the
  // same words.
  const std::function<bool(const std::string&)> kWriters[] = {
      [&](const std::string& path) {
        return WriteMInfoFile(100, 1.0, genes, snp_info, path);
      },
      [&](const std::string& path) {
        return WriteMssdFile(1.0, genes, covariances, path);
      },
  };
  ScratchDir dir;
  // The directory "absent" is never created, and the writers do not create it, so opening fails.
  const std::string no_dir = dir.File("absent/out");
  for (const auto& write : kWriters) {
    {
      CaptureStdout capture;
      EXPECT_FALSE(write(no_dir));
      EXPECT_EQ("ERROR in trying to write file '" + no_dir +
                    "': Unable to open file. Make sure directory exists.\n",
                capture.Text());
    }
    {
      CaptureStdout capture;
      // On Linux this device opens normally and refuses the data with a "no space" error. Output
      // this short can sit in the stream's buffer until the final flush, so the test also needs
      // the check made on closing. The error must be printed once, not once per stage.
      EXPECT_FALSE(write("/dev/full"));
      EXPECT_EQ(
          "ERROR in trying to write file '/dev/full': Unable to write to "
          "file. Aborting.\n",
          capture.Text());
    }
  }
}

// Writes a study, reads it back and expects the kept part of the model:
// scores divided by the rescale, covariances by its square.
TEST(MetaSkatWriterTest, RoundTripsThroughTheReaders) {
  const GeneMap genes = {{"BRCA", {Pos(23, 5), Pos(1, 100), Pos(1, 150)}},
                         {"LONE", {Pos(1, 150)}},
                         {"TTN", {Pos(2, 7), Pos(23, 5)}}};
  // Scores, frequencies and rates are short binary fractions, and stay so when divided by 2. They
  // therefore survive the text file, which keeps about six digits, and can be compared below with
  // exact equality.
  SnpInfoMap snp_info = {{Pos(1, 100), Info(3, 0.25, 0.5, "A", "G")},
                         {Pos(1, 150), Info(5, 0.125, 0, "C", "T")},
                         {Pos(23, 5), Info(-1, 0.375, -1, "G", "A")},
                         {Pos(2, 7), Info(0.5, 0.0625, 0, "T", "C")}};
  // X:5 has a missing rate of -1, so the writer derives it: 1 - 6 / 8 = 0.25, the value expected
  // after reading.
  snp_info[Pos(23, 5)].n_obs = 6;
  const CovarianceMap covariances = {
      {{Pos(1, 100), Pos(1, 100)}, 1.0}, {{Pos(1, 100), Pos(1, 150)}, 6.0},
      {{Pos(1, 150), Pos(1, 150)}, 8.0}, {{Pos(1, 100), Pos(23, 5)}, 0.5},
      {{Pos(23, 5), Pos(23, 5)}, 2.0},   {{Pos(23, 5), Pos(1, 150)}, -4.0},
      {{Pos(2, 7), Pos(2, 7)}, 3.0},     {{Pos(23, 5), Pos(2, 7)}, -1.0}};
  // Skipping 1:150 shortens BRCA to two variants and leaves LONE with none, so the second round
  // also covers a gene that vanishes from both files.
  const std::set<Position> kSkipSets[] = {{}, {Pos(1, 150)}};
  for (const std::set<Position>& skip : kSkipSets) {
    ScratchDir dir;
    CaptureStdout capture;
    ASSERT_TRUE(
        WriteMInfoFile(8, 2.0, skip, genes, snp_info, dir.File("s.MInfo")));
    ASSERT_TRUE(
        WriteMssdFile(2.0, skip, genes, covariances, dir.File("s.MSSD")));
    FileInfo minfo;
    minfo.name = dir.File("s.MInfo");
    // Has to be the separator that the writer puts between columns.
    minfo.delimiter = " ";
    int num_samples = 0;
    GeneMap read_genes;
    StartPosMap start_positions;
    SnpInfoMap read_info;
    CovarianceMap read_covariances;
    MInfoDrops drops;
    ASSERT_TRUE(
        ParseMInfoFile(minfo, &num_samples,
                       {&read_genes, &start_positions, &read_info, &drops}))
        << capture.Text();
    // Comes second because it needs what the .MInfo file yields: the genes, the offsets of their
    // blocks and the dropped rows.
    ASSERT_TRUE(ParseMssdFile(dir.File("s.MSSD"), read_genes, start_positions,
                              drops.rows, &read_covariances))
        << capture.Text();
    EXPECT_EQ("", capture.Text());
    EXPECT_EQ(8, num_samples);

    // The genes a reader should find, worked out from the model with the same filter that the
    // writer applies.
    GeneMap kept_genes;
    for (const auto& gene : genes) {
      std::vector<Position> kept;
      FilterFlaggedSnpPositions(gene.second, skip, &kept);
      if (!kept.empty()) kept_genes[gene.first] = kept;
    }
    EXPECT_EQ(kept_genes, read_genes) << skip.size();

    for (const auto& entry : snp_info) {
      if (skip.count(entry.first) > 0) {
        EXPECT_EQ(0u, read_info.count(entry.first));
        continue;
      }
      const SnpInfo& in = entry.second;
      const SnpInfo& out = read_info.at(entry.first);
      EXPECT_EQ(in.score / 2.0, out.score);
      EXPECT_EQ(in.maf, out.maf);
      // Twice the frequency times the 8 samples, rounded: 0.0625 gives 1 and 0.375 gives 6.
      EXPECT_EQ(static_cast<int>(std::round(8 * 2.0 * in.maf)), out.mac);
      EXPECT_EQ(in.missing_rate >= 0 ? in.missing_rate : 0.25,
                out.missing_rate);
      EXPECT_EQ(in.major_allele, out.major_allele);
      EXPECT_EQ(in.minor_allele, out.minor_allele);
    }

    // Pairs that two genes share are stored once.
    std::set<std::pair<Position, Position>> pairs;
    for (const auto& gene : kept_genes) {
      const std::vector<Position>& p = gene.second;
      for (size_t i = 0; i < p.size(); ++i) {
        for (size_t j = i; j < p.size(); ++j) {
          double expected = 0.0;
          // Finds the pair in the orientation in which the model stores it, while the map read
          // back is asked for it in the order of the gene's list. The divisor 4 below is the
          // rescale 2.0 squared.
          LookupCovariance(p[i], p[j], covariances, &expected);
          EXPECT_EQ(expected / 4.0, read_covariances.at({p[i], p[j]}))
              << PrintPosition(p[i]) << " " << PrintPosition(p[j]);
          pairs.emplace(p[i], p[j]);
        }
      }
    }
    // Equal sizes rule out additional pairs in the map read. With nothing skipped the genes have 6
    // + 1 + 3 = 10 pairs, of which 1:150 with itself and X:5 with itself occur twice, leaving 8;
    // with 1:150 skipped 5 are left.
    EXPECT_EQ(pairs.size(), read_covariances.size());

    // Written again from the file read gene by gene, each gene's block
    // loaded as it is filled, the file is the same.
    CovarianceMap shared;
    std::unique_ptr<GeneCovarianceSource> by_gene;
    ASSERT_TRUE(ParseMssdFileByGene(dir.File("s.MSSD"), read_genes,
                                    start_positions, drops.rows, &shared,
                                    &by_gene));
    // Rescale 1.0 and an empty skip set, because the values read are already divided and the genes
    // already filtered. MssdOutput holds a plain pointer, so by_gene has to stay alive for the
    // whole call.
    ASSERT_TRUE(WriteMssdFile(1.0, {}, read_genes, shared,
                              MssdOutput{dir.File("again.MSSD"),
                                         {},
                                         ChromosomeStyle::kPlain,
                                         by_gene.get()}));
    EXPECT_EQ(ReadFile(dir.File("s.MSSD")), ReadFile(dir.File("again.MSSD")));
  }
}

TEST(MetaSkatWriterTest, StopsAtAGeneWhoseCovariancesCannotBeLoaded) {
  const GeneMap genes = {{"A", {Pos(1, 100)}}, {"B", {Pos(1, 200)}}};
  const FailingCovarianceSource source;
  ScratchDir dir;
  CaptureStdout capture;
  // The covariance map is empty and plays no part: the source fails at A, the first gene. Its
  // message is printed with nothing added by the writer, and the file keeps the leading byte,
  // written before the first block is filled, but nothing of B.
  EXPECT_FALSE(WriteMssdFile(
      1.0, {}, genes, CovarianceMap(),
      MssdOutput{dir.File("s.MSSD"), {}, ChromosomeStyle::kPlain, &source}));
  EXPECT_EQ("ERROR reading A again.\n", capture.Text());
  EXPECT_EQ("\x11", ReadFile(dir.File("s.MSSD")));
}

TEST(MetaSkatWriterTest, GeneSizeLimitFollowsTheMetaSkatVersion) {
  struct Case {
    const char* version;  // "" for unset
    uint64_t n;
    bool opens;
  };
  // 7,070 variants make 24,996,485 cells, 7,071 make 25,003,556; 20,000
  // make 200,010,000.
  const Case kCases[] = {
      {"", 7070, true},       {"", 7071, false},
      {"0.40", 7070, true},   {"0.40", 7071, false},
      {"0.60", 7071, false},  {"0.70", 7071, false},
      {"0.71", 7071, true},   {"0.71", 20000, true},
      {"0.71", 20001, false}, {"0.82", 20000, true},
      {"1", 20000, true},     {"1.2.3", 20001, false},
      {"0", 7071, false},     {"0.40", 0, true},
  };
  for (const Case& c : kCases) {
    SoftwareVersion version;
    if (*c.version != '\0') {
      ASSERT_TRUE(ParseSoftwareVersion(c.version, &version)) << c.version;
    }
    EXPECT_EQ(c.opens, MetaSkatOpensGene(c.n, version))
        << c.version << " " << c.n;
  }
  // A default-constructed version takes the older limit.
  EXPECT_EQ(25000000u, MetaSkatMaxGeneCells(SoftwareVersion()));
  SoftwareVersion newer;
  ASSERT_TRUE(ParseSoftwareVersion("0.71", &newer));
  EXPECT_EQ(200010000u, MetaSkatMaxGeneCells(newer));
}

// A gene MetaSKAT cannot open stops the writer before it opens the file:
// a file already there stays as it was. Skipped variants do not count.
TEST(MetaSkatWriterTest, GeneTooLargeForTheVersionWritesNothing) {
  // Positions 1 to n on chromosome 1, without repeats.
  const auto gene_of = [](uint64_t n) {
    std::vector<Position> positions;
    for (uint64_t i = 1; i <= n; ++i) positions.push_back(Pos(1, i));
    return positions;
  };
  SoftwareVersion v060;
  SoftwareVersion v071;
  ASSERT_TRUE(ParseSoftwareVersion("0.60", &v060));
  ASSERT_TRUE(ParseSoftwareVersion("0.71", &v071));
  struct Case {
    SoftwareVersion version;
    uint64_t n;
    std::string text;
  };
  // The advice depends on the size: up to 200,010,000 cells the message names the versions that
  // open the gene, and 20,001 variants, with 20001 * 20002 / 2 = 200,030,001 cells, get the text
  // that none does.
  const Case kCases[] = {
      {SoftwareVersion(), 7071,
       "gene 'BIG' has 7071 SNPs, whose packed covariance matrix of "
       "25003056 cells is more than MetaSKAT version 0.40 opens (at most "
       "25000000 cells). MetaSKAT 0.71 and later open it (--version 0.71). "
       "Aborting.\n"},
      {v060, 20000,
       "gene 'BIG' has 20000 SNPs, whose packed covariance matrix of "
       "200010000 cells is more than MetaSKAT version 0.60 opens (at most "
       "25000000 cells). MetaSKAT 0.71 and later open it (--version 0.71). "
       "Aborting.\n"},
      {v071, 20001,
       "gene 'BIG' has 20001 SNPs, whose packed covariance matrix of "
       "200030001 cells is more than MetaSKAT version 0.71 opens (at most "
       "200010000 cells). No MetaSKAT version opens it (0.71 and later open "
       "at most 200010000 cells). Aborting.\n"},
  };
  const CovarianceMap covariances = {{{Pos(1, 1), Pos(1, 1)}, 1.0}};
  for (const Case& c : kCases) {
    // A comes first and is small enough, so a check made gene by gene while writing would already
    // have replaced the file before it reached BIG.
    const GeneMap genes = {{"A", {Pos(1, 1)}}, {"BIG", gene_of(c.n)}};
    ScratchDir dir;
    const std::string path = dir.File("s.MSSD");
    // Opening the output truncates it, so finding this text afterwards shows that the file was
    // never opened.
    WriteFile(path, "earlier");
    CaptureStdout capture;
    EXPECT_FALSE(
        WriteMssdFile(1.0, {}, genes, covariances, path, c.version));
    EXPECT_EQ("ERROR in writing Mssd file '" + path + "': " + c.text,
              capture.Text());
    EXPECT_EQ("earlier", ReadFile(path));
  }

  // 7,073 variants of which three are skipped keep 7,070: accepted.
  const GeneMap genes = {{"BIG", gene_of(7073)}};
  const std::set<Position> skip = {Pos(1, 1), Pos(1, 2), Pos(1, 3)};
  CaptureStdout capture;
  // The check opens no file; "s" is just the name for its message. Without the skip set the same
  // gene counts 7,073 variants and is refused.
  EXPECT_TRUE(CheckMetaSkatGeneSizes(skip, genes, SoftwareVersion(), "s"));
  EXPECT_FALSE(CheckMetaSkatGeneSizes({}, genes, SoftwareVersion(), "s"));
}

}  // namespace
}  // namespace corvane
