#include "core/covariance_map.h"

#include <string>
#include <utility>
#include <vector>

#include "core/records.h"
#include "gtest/gtest.h"

namespace corvane {
namespace {

Position Pos(int chr, uint64_t pos) {
  Position p;
  p.chr = static_cast<Chromosome>(chr);
  p.pos = pos;
  return p;
}

// Every pair in iteration order, as "chr:pos,chr:pos=value".
std::vector<std::string> Listed(const CovarianceMap& map) {
  std::vector<std::string> listed;
  for (const auto& [pair, value] : map) {
    listed.push_back(PrintPosition(pair.first) + "," +
                     PrintPosition(pair.second) + "=" +
                     std::to_string(static_cast<int>(value)));
  }
  return listed;
}

TEST(CovarianceMapTest, InsertsInAnyOrderAndKeepsTheFirstValueOfAPair) {
  CovarianceMap map;
  // Appends, a step back within a row, a new row before earlier ones, a
  // return to an earlier row, and the X chromosome after the autosomes.
  const std::vector<std::pair<std::pair<Position, Position>, double>> kInserts =
      {{{Pos(1, 100), Pos(1, 100)}, 1},   {{Pos(1, 100), Pos(1, 300)}, 2},
       {{Pos(1, 100), Pos(1, 200)}, 3},   {{Pos(23, 5), Pos(23, 5)}, 4},
       {{Pos(1, 50), Pos(1, 100)}, 5},    {{Pos(1, 100), Pos(1, 400)}, 6},
       {{Pos(1, 100), Pos(1, 50)}, 7}};
  for (const auto& [pair, value] : kInserts) {
    const auto stored = map.Insert(pair.first, pair.second, value);
    EXPECT_TRUE(stored.second);
    EXPECT_EQ(*stored.first, value);
  }
  const auto again = map.Insert(Pos(1, 100), Pos(1, 200), 99);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(*again.first, 3);

  EXPECT_EQ(map.size(), 7u);
  EXPECT_EQ(Listed(map),
            (std::vector<std::string>{
                "1:50,1:100=5", "1:100,1:50=7", "1:100,1:100=1",
                "1:100,1:200=3", "1:100,1:300=2", "1:100,1:400=6",
                "X:5,X:5=4"}));
  ASSERT_NE(map.Find(Pos(1, 50), Pos(1, 100)), nullptr);
  EXPECT_EQ(*map.Find(Pos(1, 50), Pos(1, 100)), 5);
  EXPECT_EQ(map.Find(Pos(1, 100), Pos(1, 250)), nullptr);
  EXPECT_EQ(map.Find(Pos(2, 100), Pos(2, 100)), nullptr);
  ASSERT_NE(map.FindRow(Pos(1, 100)), nullptr);
  EXPECT_EQ(map.FindRow(Pos(1, 100))->size(), 5u);
  EXPECT_EQ(map.FindRow(Pos(1, 200)), nullptr);
  EXPECT_EQ(map.count({Pos(23, 5), Pos(23, 5)}), 1u);
  EXPECT_EQ(map.at({Pos(1, 100), Pos(1, 400)}), 6);
  EXPECT_THROW(map.at({Pos(1, 400), Pos(1, 100)}), std::out_of_range);
}

TEST(CovarianceMapTest, EraseCopyMoveAndCompare) {
  CovarianceMap map = {{{Pos(1, 1), Pos(1, 1)}, 1},
                       {{Pos(1, 1), Pos(1, 2)}, 2},
                       {{Pos(1, 2), Pos(1, 2)}, 3}};
  EXPECT_EQ(map.erase({Pos(1, 2), Pos(1, 2)}), 1u);
  EXPECT_EQ(map.erase({Pos(1, 2), Pos(1, 2)}), 0u);
  EXPECT_EQ(map.FindRow(Pos(1, 2)), nullptr);  // no empty rows stay behind
  EXPECT_EQ(Listed(map),
            (std::vector<std::string>{"1:1,1:1=1", "1:1,1:2=2"}));

  CovarianceMap copy = map;
  copy[{Pos(1, 1), Pos(1, 3)}] = 4;  // a new pair through operator[]
  copy[{Pos(1, 1), Pos(1, 1)}] = 9;  // an existing one
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at({Pos(1, 1), Pos(1, 1)}), 1);
  EXPECT_NE(map, copy);

  CovarianceMap moved = std::move(copy);
  moved.Insert(Pos(1, 1), Pos(1, 5), 5);  // into the row last used by copy
  EXPECT_EQ(Listed(moved),
            (std::vector<std::string>{"1:1,1:1=9", "1:1,1:2=2", "1:1,1:3=4",
                                      "1:1,1:5=5"}));
  map = moved;
  EXPECT_EQ(map, moved);
  map.Insert(Pos(1, 1), Pos(1, 6), 6);
  EXPECT_EQ(moved.size(), 4u);
  EXPECT_EQ(map.size(), 5u);

  map.ForEachValue([](double& value) { value *= 2; });
  EXPECT_EQ(map.at({Pos(1, 1), Pos(1, 6)}), 12);
}

// Cells live in blocks owned by the maps: rows taken from another map, and
// maps moved, assigned or copied, must keep every cell readable and
// growable after the map they came from is gone.
TEST(CovarianceMapTest, CellsOutliveTheMapsTheyCameFrom) {
  // Rows of 1 to 400 cells: small ones share blocks, large ones get their
  // own.
  const auto fill = [](uint64_t first_row, uint64_t rows, CovarianceMap* map,
                       CovarianceMap* expected) {
    for (uint64_t a = first_row; a < first_row + rows; ++a) {
      const uint64_t cells = 1 + (a * 37) % 400;
      for (uint64_t b = a; b < a + cells; ++b) {
        const double value = static_cast<double>(a * 1000 + b);
        map->Insert(Pos(1, a), Pos(1, b), value, cells);
        expected->Insert(Pos(1, a), Pos(1, b), value);
      }
    }
  };
  CovarianceMap expected;
  CovarianceMap kept;
  fill(1, 60, &kept, &expected);
  CovarianceMap left_behind;
  {
    CovarianceMap helper;
    CovarianceMap unused;
    fill(61, 60, &helper, &expected);
    // A row the receiving map has already stays with the helper.
    helper.Insert(Pos(1, 5), Pos(1, 5), -1.0);
    left_behind.Insert(Pos(1, 5), Pos(1, 5), -1.0);
    kept.TakeRows(&helper);
    EXPECT_EQ(helper, left_behind);
  }
  EXPECT_EQ(kept, expected);
  // A taken row grows after the map it came from is gone.
  kept.Insert(Pos(1, 61), Pos(1, 100000), 7.0);
  expected.Insert(Pos(1, 61), Pos(1, 100000), 7.0);
  EXPECT_EQ(kept, expected);

  CovarianceMap assigned;
  fill(500, 10, &assigned, &left_behind);
  assigned = std::move(kept);  // replaces rows of its own
  EXPECT_EQ(assigned, expected);
  EXPECT_TRUE(kept.empty());
  kept.Insert(Pos(2, 1), Pos(2, 1), 1.0);  // a moved-from map takes cells
  EXPECT_EQ(kept.size(), 1u);

  CovarianceMap copy;
  {
    CovarianceMap source = std::move(assigned);
    copy = source;
    copy.Insert(Pos(1, 1), Pos(1, 100000), 8.0);
  }
  expected.Insert(Pos(1, 1), Pos(1, 100000), 8.0);
  EXPECT_EQ(copy, expected);
}

}  // namespace
}  // namespace corvane
