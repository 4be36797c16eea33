#include "formats/metaskat/mssd_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/executor.h"
#include "formats/metaskat/crc32.h"
#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::ExpectSourceGivesWholeMapPairs;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;

Position Pos(int chr, uint64_t pos) {
  Position p;
  p.chr = static_cast<Chromosome>(chr);
  p.pos = pos;
  return p;
}

void AppendLittleEndian32(uint32_t value, std::string* out) {
  for (int shift = 0; shift < 32; shift += 8) {
    out->push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

// One gene block: the checksum, then the given upper-triangle elements.
std::string Block(const std::vector<float>& elements) {
  std::string matrix;
  for (float element : elements) {
    uint32_t bits;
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

// The nine-byte file of one gene G with the single variant 1:100 of
// covariance 1.0.
const std::string kNineBytes("\x11\xCE\xD5\xF5\xA9\x00\x00\x80\x3F", 9);

struct Read {
  bool ok;
  std::string output;
  CovarianceMap covariances;
};

// Reads the file gene by gene and expects it to print what the whole read
// printed and, on success, to load for every gene exactly the pairs the
// whole read stored among the gene's positions.
void ExpectByGeneReadAlike(const std::string& file, const GeneMap& genes,
                           const StartPosMap& start_positions,
                           const DroppedRowsMap& dropped_rows,
                           const Read& whole) {
  CovarianceMap shared;
  std::unique_ptr<GeneCovarianceSource> source;
  CaptureStdout capture;
  const bool ok = ParseMssdFileByGene(file, genes, start_positions,
                                      dropped_rows, &shared, &source);
  EXPECT_EQ(whole.ok, ok);
  EXPECT_EQ(whole.output, capture.Text());
  if (!ok) return;
  ExpectSourceGivesWholeMapPairs(*source, genes, whole.covariances);
}

// Reads the file on one thread and on two, whole and gene by gene, expects
// all to print and keep the same, and gives what one thread did whole.
Read ReadMssd(const std::string& bytes, const GeneMap& genes,
              const StartPosMap& start_positions,
              const DroppedRowsMap& dropped_rows = {}) {
  ScratchDir dir;
  WriteFile(dir.File("s.MSSD"), bytes);
  Read reads[2];
  for (int threads : {1, 2}) {
    Read& read = reads[threads - 1];
    SetRunThreads(threads);
    {
      CaptureStdout capture;
      read.ok = ParseMssdFile(dir.File("s.MSSD"), genes, start_positions,
                              dropped_rows, &read.covariances);
      read.output = capture.Text();
    }
    ExpectByGeneReadAlike(dir.File("s.MSSD"), genes, start_positions,
                          dropped_rows, read);
  }
  SetRunThreads(0);
  EXPECT_EQ(reads[0].ok, reads[1].ok);
  EXPECT_EQ(reads[0].output, reads[1].output);
  EXPECT_EQ(reads[0].covariances, reads[1].covariances);
  return reads[0];
}

TEST(MssdReaderTest, ReadsNineByteExample) {
  EXPECT_EQ(kNineBytes, "\x11" + Block({1.0f}));
  const Read read =
      ReadMssd(kNineBytes, {{"G", {Pos(1, 100)}}}, {{{Pos(1, 100), "G"}, 1}});
  EXPECT_TRUE(read.ok);
  EXPECT_EQ("", read.output);
  const CovarianceMap kExpected = {{{Pos(1, 100), Pos(1, 100)}, 1.0}};
  EXPECT_EQ(kExpected, read.covariances);
}

TEST(MssdReaderTest, ReadsUpperTriangleInGeneListOrder) {
  // The gene lists 1:300 before 1:100: element (0,1) is keyed that way.
  const GeneMap genes = {{"A", {Pos(1, 300), Pos(1, 100)}}, {"B", {Pos(2, 5)}}};
  const StartPosMap starts = {
      {{Pos(1, 100), "A"}, 1}, {{Pos(1, 300), "A"}, 1}, {{Pos(2, 5), "B"}, 17}};
  const Read read = ReadMssd(
      "\x11" + Block({2.0f, 0.5f, 4.0f}) + Block({-0.25f}), genes, starts);
  EXPECT_TRUE(read.ok) << read.output;
  const CovarianceMap kExpected = {{{Pos(1, 300), Pos(1, 300)}, 2.0},
                                   {{Pos(1, 300), Pos(1, 100)}, 0.5},
                                   {{Pos(1, 100), Pos(1, 100)}, 4.0},
                                   {{Pos(2, 5), Pos(2, 5)}, -0.25}};
  EXPECT_EQ(kExpected, read.covariances);
}

// A block of four variants 1:10 to 1:40 holding the cells 1 to 10 row by
// row; the variants at the rows dropped keep their cells in the block and
// are skipped. Gene B's block follows at 45: gene A's block is sized with
// its dropped rows.
TEST(MssdReaderTest, SkipsTheRowsAndColumnsOfDroppedVariants) {
  const Position p[] = {Pos(1, 10), Pos(1, 20), Pos(1, 30), Pos(1, 40)};
  const std::string bytes =
      "\x11" + Block({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) + Block({-1.0f});
  struct Case {
    std::vector<uint64_t> dropped;
    std::vector<Position> kept;
    CovarianceMap expected;
  };
  const Case kCases[] = {
      {{},
       {p[0], p[1], p[2], p[3]},
       {{{p[0], p[0]}, 1},
        {{p[0], p[1]}, 2},
        {{p[0], p[2]}, 3},
        {{p[0], p[3]}, 4},
        {{p[1], p[1]}, 5},
        {{p[1], p[2]}, 6},
        {{p[1], p[3]}, 7},
        {{p[2], p[2]}, 8},
        {{p[2], p[3]}, 9},
        {{p[3], p[3]}, 10}}},
      {{1},
       {p[0], p[2], p[3]},
       {{{p[0], p[0]}, 1},
        {{p[0], p[2]}, 3},
        {{p[0], p[3]}, 4},
        {{p[2], p[2]}, 8},
        {{p[2], p[3]}, 9},
        {{p[3], p[3]}, 10}}},
      {{0, 3},
       {p[1], p[2]},
       {{{p[1], p[1]}, 5}, {{p[1], p[2]}, 6}, {{p[2], p[2]}, 8}}},
      {{2, 3},
       {p[0], p[1]},
       {{{p[0], p[0]}, 1}, {{p[0], p[1]}, 2}, {{p[1], p[1]}, 5}}},
  };
  for (const Case& c : kCases) {
    const GeneMap genes = {{"A", c.kept}, {"B", {Pos(2, 5)}}};
    StartPosMap starts = {{{Pos(2, 5), "B"}, 45}};
    for (const Position& kept : c.kept) starts.push_back({{kept, "A"}, 1});
    std::sort(starts.begin(), starts.end());
    DroppedRowsMap dropped_rows;
    if (!c.dropped.empty()) dropped_rows["A"] = c.dropped;
    const Read read = ReadMssd(bytes, genes, starts, dropped_rows);
    EXPECT_TRUE(read.ok) << read.output;
    CovarianceMap expected = c.expected;
    expected.Insert(Pos(2, 5), Pos(2, 5), -1.0);
    EXPECT_EQ(expected, read.covariances) << c.dropped.size();
  }
}

TEST(MssdReaderTest, DamagedOrMissingBlockFailsChecksum) {
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t start;
    std::string output;
  };
  std::string flipped = kNineBytes;
  flipped[8] = '\x3E';
  std::string leading_changed = kNineBytes;
  leading_changed[0] = '\x00';
  const Case kCases[] = {
      {"matrix byte changed", flipped, 1,
       "ERROR in parsing Mssd file: Failed CRC for gene 'G' at gene group "
       "number 1, which has start position 1 and num_snps 1. First 4 bytes: "
       "2851460558, CRC of Covariance Matrix: 2905917561. Aborting.\n"},
      {"leading byte changed", leading_changed, 1, ""},
      {"file cut inside the block", kNineBytes.substr(0, 8), 1,
       "ERROR in parsing Mssd file: Failed CRC for gene 'G' at gene group "
       "number 1, which has start position 1 and num_snps 1. First 4 bytes: "
       "2851460558, CRC of Covariance Matrix: 3731398126. Aborting.\n"},
      {"file cut inside the checksum", kNineBytes.substr(0, 3), 1,
       "ERROR in parsing Mssd file: Failed CRC for gene 'G' at gene group "
       "number 1, which has start position 1 and num_snps 1. First 4 bytes: "
       "54734, CRC of Covariance Matrix: 4294967295. Aborting.\n"},
      {"StartPOS beyond the file", kNineBytes, 100,
       "ERROR in parsing Mssd file: Failed CRC for gene 'G' at gene group "
       "number 1, which has start position 100 and num_snps 1. First 4 "
       "bytes: 0, CRC of Covariance Matrix: 4294967295. Aborting.\n"},
      {"StartPOS of a missing cell", kNineBytes, 18446744071562067968u,
       "ERROR in parsing Mssd file: Failed CRC for gene 'G' at gene group "
       "number 1, which has start position 18446744071562067968 and num_snps "
       "1. First 4 bytes: 0, CRC of Covariance Matrix: 4294967295. "
       "Aborting.\n"},
  };
  for (const Case& c : kCases) {
    const Read read = ReadMssd(c.bytes, {{"G", {Pos(1, 100)}}},
                               {{{Pos(1, 100), "G"}, c.start}});
    EXPECT_EQ(c.output.empty(), read.ok) << c.name;
    EXPECT_EQ(c.output, read.output) << c.name;
  }
}

TEST(MssdReaderTest, GeneGroupNumberCountsRows) {
  // Rows in (position, gene) order: (1:100, A), (1:200, A), (1:300, B); B is
  // the second gene but the third row.
  const GeneMap genes = {{"A", {Pos(1, 100), Pos(1, 200)}},
                         {"B", {Pos(1, 300)}}};
  const StartPosMap starts = {{{Pos(1, 100), "A"}, 1},
                              {{Pos(1, 200), "A"}, 1},
                              {{Pos(1, 300), "B"}, 17}};
  std::string bytes = "\x11" + Block({1, 0, 1}) + Block({1.0f});
  bytes[17] = '\x00';
  const Read read = ReadMssd(bytes, genes, starts);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(
      "ERROR in parsing Mssd file: Failed CRC for gene 'B' at gene group "
      "number 3, which has start position 17 and num_snps 1. First 4 bytes: "
      "2851460352, CRC of Covariance Matrix: 2851460558. Aborting.\n",
      read.output);
}

TEST(MssdReaderTest, RowsOfOneGeneNamingAnotherBlockAreChecked) {
  // The second row of A points at a damaged copy of its block; a block is
  // only taken as already checked for the same gene and offset.
  const GeneMap genes = {{"A", {Pos(1, 100), Pos(1, 200)}}};
  const StartPosMap starts = {{{Pos(1, 100), "A"}, 1},
                              {{Pos(1, 200), "A"}, 17}};
  std::string damaged = Block({1, 0, 1});
  damaged[4] = '\x01';
  const Read read =
      ReadMssd("\x11" + Block({1, 0, 1}) + damaged, genes, starts);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(0u, read.output.find("ERROR in parsing Mssd file: Failed CRC for "
                                 "gene 'A' at gene group number 2, which has "
                                 "start position 17 and num_snps 2."))
      << read.output;
}

TEST(MssdReaderTest, RefusesGenesAboveTwentyThousandVariants) {
  struct Case {
    size_t n;
    std::string output;
  };
  // The nine-byte file is far too short for either gene: a gene that passes
  // the size limit goes on to fail as a block past the end of the file.
  const Case kCases[] = {
      {20000,
       "ERROR in parsing Mssd file: Failed CRC for gene 'G' at gene group "
       "number 1, which has start position 1 and num_snps 20000. First 4 "
       "bytes: 2851460558, CRC of Covariance Matrix: 2851460558. Aborting.\n"},
      {20001,
       "ERROR in parsing Mssd file: Unable to handle gene 'G', which has more "
       "than 20,000 SNPs (found 20001 SNPs). Aborting.\n"},
  };
  for (const Case& c : kCases) {
    std::vector<Position> positions;
    for (size_t i = 0; i < c.n; ++i) positions.push_back(Pos(1, i + 1));
    const Read read =
        ReadMssd(kNineBytes, {{"G", positions}}, {{{Pos(1, 1), "G"}, 1}});
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(c.output, read.output) << c.n;
  }
}

TEST(MssdReaderTest, SharedPairMustAgreeAcrossGenes) {
  struct Case {
    float b_covariance;
    bool ok;
    std::string output;
  };
  // Within the tolerance the first block's value stays, for B as well.
  const Case kCases[] = {
      {0.5f, true, ""},
      {0.5000001f, true, ""},
      {0.75f, false,
       "ERROR in parsing Mssd file: Covariance for Positions 1:100, 1:200 "
       "appears twice, with different values. Aborting.\n"},
  };
  const GeneMap genes = {{"A", {Pos(1, 100), Pos(1, 200)}},
                         {"B", {Pos(1, 100), Pos(1, 200)}}};
  const StartPosMap starts = {{{Pos(1, 100), "A"}, 1},
                              {{Pos(1, 100), "B"}, 17},
                              {{Pos(1, 200), "A"}, 1},
                              {{Pos(1, 200), "B"}, 17}};
  for (const Case& c : kCases) {
    const Read read =
        ReadMssd("\x11" + Block({1, 0.5f, 2}) + Block({1, c.b_covariance, 2}),
                 genes, starts);
    EXPECT_EQ(c.ok, read.ok) << c.b_covariance;
    EXPECT_EQ(c.output, read.output) << c.b_covariance;
    EXPECT_EQ(0.5, read.covariances.at({Pos(1, 100), Pos(1, 200)}));
  }
}

// A study of many genes on two chromosomes, each sharing a pair with the
// next, some listing their variants backwards and one listing a variant
// twice: the map holds every gene's pairs as one pass in block order (the
// order of the genes' first positions) would have stored them. Of two
// conflicting pairs the one met in the earlier block is reported, whatever
// part of the genome its row lies in.
TEST(MssdReaderTest, ManyGenesAndTheFirstConflictInBlockOrder) {
  const auto value = [](const Position& a, const Position& b) {
    return static_cast<float>(a.chr * 1000 + a.pos) / 64.0f +
           static_cast<float>(b.pos % 97);
  };
  GeneMap genes;
  std::vector<std::string> order;  // the order of the blocks in the file
  for (int k = 0; k < 20; ++k) {
    for (int chr = 1; chr <= 2; ++chr) {
      std::vector<Position> positions;
      for (int v = 0; v < 3 + k % 4; ++v) {
        positions.push_back(Pos(chr, static_cast<uint64_t>(100 * k + 10 * v)));
      }
      // The next gene's first two variants.
      positions.push_back(Pos(chr, static_cast<uint64_t>(100 * k + 100)));
      positions.push_back(Pos(chr, static_cast<uint64_t>(100 * k + 110)));
      if (k % 5 == 4) std::reverse(positions.begin(), positions.end());
      if (k == 9 && chr == 1) positions.push_back(positions[2]);
      const std::string name = "G" + std::to_string(chr) + "_" +
                               std::to_string(100 + k);
      genes[name] = positions;
      order.push_back(name);
    }
  }
  // Two genes that start early and share a pair far along chromosome 2.
  genes["L1"] = {Pos(1, 40), Pos(2, 1850), Pos(2, 1860)};
  genes["L2"] = {Pos(1, 60), Pos(2, 1850), Pos(2, 1860)};
  order.push_back("L1");
  order.push_back("L2");
  struct Cell {
    std::string gene;
    size_t i;
    size_t j;
  };
  // The file, with the given cells holding another value than their pair
  // has in the other gene that names it.
  const auto file = [&](const std::vector<Cell>& changed, StartPosMap* starts) {
    std::string bytes = "\x11";
    for (const std::string& name : order) {
      const std::vector<Position>& positions = genes[name];
      std::vector<float> triangle;
      for (size_t i = 0; i < positions.size(); ++i) {
        for (size_t j = i; j < positions.size(); ++j) {
          float cell = value(positions[i], positions[j]);
          for (const Cell& c : changed) {
            if (c.gene == name && c.i == i && c.j == j) cell += 1.0f;
          }
          triangle.push_back(cell);
        }
      }
      for (const Position& position : positions) {
        starts->push_back({{position, name}, bytes.size()});
      }
      bytes += Block(triangle);
    }
    std::sort(starts->begin(), starts->end());
    return bytes;
  };

  StartPosMap starts;
  const std::string sound = file({}, &starts);
  CovarianceMap expected;
  for (const std::string& name : order) {
    const std::vector<Position>& positions = genes[name];
    for (size_t i = 0; i < positions.size(); ++i) {
      for (size_t j = i; j < positions.size(); ++j) {
        expected.Insert(positions[i], positions[j],
                        value(positions[i], positions[j]));
      }
    }
  }
  const Read read = ReadMssd(sound, genes, starts);
  EXPECT_TRUE(read.ok);
  EXPECT_EQ("", read.output);
  EXPECT_EQ(expected, read.covariances);

  // L2 (the fourth block) changes the pair it shares with L1, and gene 6 of
  // chromosome 1 (a later block) the pair it shares with gene 5.
  const std::string kFar =
      "ERROR in parsing Mssd file: Covariance for Positions 2:1850, 2:1860 "
      "appears twice, with different values. Aborting.\n";
  const std::string kNear =
      "ERROR in parsing Mssd file: Covariance for Positions 1:600, 1:610 "
      "appears twice, with different values. Aborting.\n";
  const struct {
    std::vector<Cell> changed;
    std::string output;
  } kConflicts[] = {
      {{{"L2", 1, 2}}, kFar},
      {{{"G1_106", 0, 1}}, kNear},
      {{{"G1_106", 0, 1}, {"L2", 1, 2}}, kFar},
  };
  for (const auto& c : kConflicts) {
    StartPosMap bad_starts;
    const std::string bad = file(c.changed, &bad_starts);
    const Read conflict = ReadMssd(bad, genes, bad_starts);
    EXPECT_FALSE(conflict.ok) << c.output;
    EXPECT_EQ(c.output, conflict.output);
  }
}

TEST(MssdReaderTest, DamageInAnyOfManyLargeBlocksIsCaught) {
  // Twelve genes of 250 variants: 1.5 MB of blocks. Damage in any block
  // must fail the file, and the message and what was read before it are
  // those of a pass in file order.
  constexpr int kGenes = 12;
  constexpr int kVariants = 250;
  GeneMap genes;
  StartPosMap starts;
  std::vector<std::string> blocks;
  std::string bytes = "\x11";
  for (int g = 0; g < kGenes; ++g) {
    const std::string name = "G" + std::to_string(10 + g);
    std::vector<Position>& positions = genes[name];
    for (int v = 0; v < kVariants; ++v) {
      positions.push_back(Pos(1, static_cast<uint64_t>(g * 1000 + v + 1)));
      starts.push_back({{positions.back(), name}, bytes.size()});
    }
    std::vector<float> triangle;
    for (int i = 0; i < kVariants; ++i) {
      for (int j = i; j < kVariants; ++j) triangle.push_back(i == j ? 1 : 0.5f);
    }
    bytes += Block(triangle);
  }
  const Read sound = ReadMssd(bytes, genes, starts);
  ASSERT_TRUE(sound.ok) << sound.output;
  EXPECT_EQ(size_t{kGenes} * kVariants * (kVariants + 1) / 2,
            sound.covariances.size());

  const size_t block_size = (bytes.size() - 1) / kGenes;
  for (const int damaged : {0, 5, kGenes - 1}) {
    std::string bad = bytes;
    bad[1 + damaged * block_size + 4 + 1000] ^= 0x40;
    const Read read = ReadMssd(bad, genes, starts);
    EXPECT_FALSE(read.ok) << damaged;
    const std::string name = "G" + std::to_string(10 + damaged);
    EXPECT_EQ(0u, read.output.find("ERROR in parsing Mssd file: Failed CRC "
                                   "for gene '" + name + "' at gene group "
                                   "number " +
                                   std::to_string(damaged * kVariants + 1) +
                                   ", "))
        << read.output;
    EXPECT_EQ(size_t(damaged) * kVariants * (kVariants + 1) / 2,
              read.covariances.size());
  }
}

// A gene's pairs are read again when it is written: a block that has
// changed since the first pass fails its checksum then, with the message
// the first pass would have given.
TEST(MssdReaderTest, ByGeneLoadChecksTheBlockAgain) {
  ScratchDir dir;
  const std::string file = dir.File("s.MSSD");
  WriteFile(file, "\x11" + Block({1, 0.5f, 2}));
  const GeneMap genes = {{"A", {Pos(1, 100), Pos(1, 200)}}};
  const StartPosMap starts = {{{Pos(1, 100), "A"}, 1}, {{Pos(1, 200), "A"}, 1}};
  CovarianceMap shared;
  std::unique_ptr<GeneCovarianceSource> source;
  ASSERT_TRUE(ParseMssdFileByGene(file, genes, starts, {}, &shared, &source));
  EXPECT_TRUE(shared.empty());
  WriteFile(file, "\x11" + Block({1, 0.75f, 2}).substr(0, 4) +
                      Block({1, 0.5f, 2}).substr(4));
  std::shared_ptr<const CovarianceMap> loaded;
  std::string message;
  EXPECT_FALSE(source->Load("A", genes.at("A"), &loaded, &message));
  EXPECT_EQ(0u, message.find("ERROR in parsing Mssd file: Failed CRC for "
                             "gene 'A' at gene group number 1, which has "
                             "start position 1 and num_snps 2."))
      << message;
}

// A gene of one block is given as a whole matrix: its pairs with a variant
// in no other block from the block, and those of two shared variants as the
// first pass kept them, though its own block holds them a little apart. A
// gene of two blocks is left to its map, and a block changed since the
// first pass fails the load.
TEST(MssdReaderTest, ByGeneMatrixOfAOneBlockGene) {
  ScratchDir dir;
  const std::string file = dir.File("s.MSSD");
  const std::string a = Block({1, 0.5f, 2});
  const std::string b = Block({2.0000002f, 0.25f, 3});
  const std::string c = Block({4, 0.125f, 5});
  const std::string c_again = Block({4, 0.125f, 5});
  WriteFile(file, "\x11" + a + b + c + c_again);
  const uint64_t b_at = 1 + a.size();
  const uint64_t c_at = b_at + b.size();
  const GeneMap genes = {{"A", {Pos(1, 100), Pos(1, 200)}},
                         {"B", {Pos(1, 200), Pos(1, 300)}},
                         {"C", {Pos(1, 400), Pos(1, 500)}}};
  const StartPosMap starts = {
      {{Pos(1, 100), "A"}, 1},    {{Pos(1, 200), "A"}, 1},
      {{Pos(1, 200), "B"}, b_at}, {{Pos(1, 300), "B"}, b_at},
      {{Pos(1, 400), "C"}, c_at}, {{Pos(1, 500), "C"}, c_at + c.size()}};
  CovarianceMap shared;
  std::unique_ptr<GeneCovarianceSource> source;
  ASSERT_TRUE(ParseMssdFileByGene(file, genes, starts, {}, &shared, &source));
  const struct {
    const char* gene;
    std::vector<double> matrix;  // empty: none given
  } kCases[] = {
      {"A", {1, 0.5, 0.5, 2}},
      {"B", {2, 0.25, 0.25, 3}},
      {"C", {}},
  };
  for (const auto& expected : kCases) {
    std::shared_ptr<const double[]> matrix;
    std::string message;
    ASSERT_TRUE(source->LoadMatrix(expected.gene, genes.at(expected.gene),
                                   &matrix, &message))
        << message;
    if (expected.matrix.empty()) {
      EXPECT_EQ(nullptr, matrix) << expected.gene;
      continue;
    }
    ASSERT_NE(nullptr, matrix) << expected.gene;
    EXPECT_EQ(expected.matrix,
              std::vector<double>(matrix.get(), matrix.get() + 4))
        << expected.gene;
  }

  WriteFile(file, "\x11" + a + b.substr(0, 4) + c.substr(4) + c + c_again);
  std::shared_ptr<const double[]> matrix;
  std::string message;
  EXPECT_FALSE(source->LoadMatrix("B", genes.at("B"), &matrix, &message));
  EXPECT_EQ(0u, message.find("ERROR in parsing Mssd file: Failed CRC for "
                             "gene 'B' at gene group number 3"))
      << message;
}

TEST(MssdReaderTest, ReportsMissingFileAndUnknownGene) {
  ScratchDir dir;
  const std::string absent = dir.File("absent.MSSD");
  CovarianceMap covariances;
  {
    CaptureStdout capture;
    EXPECT_FALSE(ParseMssdFile(absent, {}, {}, {}, &covariances));
    EXPECT_EQ("ERROR in parsing Mssd file: Unable to open file: " + absent +
                  ". Aborting.\n",
              capture.Text());
  }
  const Read read =
      ReadMssd(kNineBytes, {{"G", {Pos(1, 100)}}}, {{{Pos(1, 100), "Z"}, 1}});
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(
      "ERROR in parsing Mssd file: Unable to find SNP positions for gene 'Z. "
      "Aborting.\n",
      read.output);
}

}  // namespace
}  // namespace corvane
