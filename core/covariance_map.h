// The covariances of a study: one value per ordered pair of positions (a, b),
// kept as one sorted row of (b, value) cells per first position a. A study
// holds tens of millions of pairs, nearly all inserted row by row in
// increasing b, and its writers read them back a row (or a gene) at a time,
// so rows of plain cells take a third of the memory of a node per pair and
// are walked without chasing pointers.

#ifndef CORVANE_CORE_COVARIANCE_MAP_H_
#define CORVANE_CORE_COVARIANCE_MAP_H_

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/block_arena.h"
#include "core/position.h"

namespace corvane {

struct CovarianceCell {
  Position second;
  double value = 0.0;
};

// Orders a row's cells against a second position, for searching a row.
inline bool CellBefore(const CovarianceCell& cell, const Position& b) {
  return cell.second < b;
}

// Allocator of a map's rows and nodes from its arena; deallocation is left
// to the arena. A study's map holds hundreds of thousands of rows, nearly
// all made with room for every cell they get, and releases them at once.
template <typename T>
class CellArenaAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  explicit CellArenaAllocator(BlockArena* arena) : arena_(arena) {}
  template <typename U>
  CellArenaAllocator(const CellArenaAllocator<U>& other)  // NOLINT
      : arena_(other.arena()) {}

  T* allocate(size_t n) {
    return static_cast<T*>(arena_->Allocate(n * sizeof(T)));
  }
  void deallocate(T*, size_t) {}
  BlockArena* arena() const { return arena_; }

  friend bool operator==(const CellArenaAllocator& a,
                         const CellArenaAllocator& b) {
    return a.arena_ == b.arena_;
  }
  friend bool operator!=(const CellArenaAllocator& a,
                         const CellArenaAllocator& b) {
    return a.arena_ != b.arena_;
  }

 private:
  BlockArena* arena_;
};

class CovarianceMap {
 public:
  using key_type = std::pair<Position, Position>;
  using value_type = std::pair<key_type, double>;
  // The cells of the pairs (a, b) of one a, in increasing b, each b once.
  using Row = std::vector<CovarianceCell, CellArenaAllocator<CovarianceCell>>;
  using RowMap =
      std::map<Position, Row, std::less<Position>,
               CellArenaAllocator<std::pair<const Position, Row>>>;

  // Every stored pair, in increasing (a, b), read-only.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CovarianceMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    struct Arrow {
      value_type entry;
      const value_type* operator->() const { return &entry; }
    };

    const_iterator() = default;
    value_type operator*() const {
      return {{row_->first, row_->second[cell_].second},
              row_->second[cell_].value};
    }
    Arrow operator->() const { return Arrow{**this}; }
    const_iterator& operator++() {
      if (++cell_ == row_->second.size()) {
        ++row_;
        cell_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return row_ == other.row_ && cell_ == other.cell_;
    }
    bool operator!=(const const_iterator& other) const {
      return !(*this == other);
    }

   private:
    friend class CovarianceMap;
    using RowIterator = RowMap::const_iterator;
    const_iterator(RowIterator row, size_t cell) : row_(row), cell_(cell) {}

    RowIterator row_;
    size_t cell_ = 0;
  };

  CovarianceMap();
  CovarianceMap(std::initializer_list<value_type> values);
  CovarianceMap(const CovarianceMap& other);
  CovarianceMap(CovarianceMap&& other) noexcept;
  CovarianceMap& operator=(const CovarianceMap& other);
  CovarianceMap& operator=(CovarianceMap&& other) noexcept;

  // Stores `value` for (a, b) unless the pair is already stored. Returns the
  // value stored for the pair (valid until the next insertion) and whether
  // it is the one just given. Constant time when b follows every b stored
  // for the same a as the previous insertion. A row that does not exist yet
  // is made with room for `expected_cells` cells, when the caller knows how
  // many are coming.
  std::pair<double*, bool> Insert(const Position& a, const Position& b,
                                  double value, size_t expected_cells = 0) {
    // Readers insert millions of cells row after row, each after the last:
    // that case stays inline.
    if (last_row_ != rows_.end() && last_row_->first == a) {
      Row& row = last_row_->second;
      if (!row.empty() && row.back().second < b &&
          row.size() < row.capacity()) {
        row.push_back(CovarianceCell{b, value});
        ++size_;
        return {&row.back().value, true};
      }
    }
    return InsertAnywhere(a, b, value, expected_cells);
  }
  // The value stored for (a, b) in this orientation, or null.
  const double* Find(const Position& a, const Position& b) const;
  // The cells of a's pairs, or null when a starts none.
  const Row* FindRow(const Position& a) const;

  // Moves into this map every row of *other whose first position this map
  // has no row for; callers give maps of different first positions, e.g.
  // filled on two threads, and *other is then left empty. The moved rows
  // keep their cells where they are: this map then also holds *other's
  // arena.
  void TakeRows(CovarianceMap* other);

  // New blocks of this map's cells and nodes are taken from `supply` when
  // it has them ready, until this is called again with null; the supply
  // must outlive that. For a map filled by one thread while another is
  // idle.
  void set_block_supply(PrefaultedBlocks* supply) {
    arenas_.front()->set_supply(supply);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return const_iterator(rows_.begin(), 0); }
  const_iterator end() const { return const_iterator(rows_.end(), 0); }

  // Calls f(a, row) for every first position in increasing order.
  template <typename F>
  void ForEachRow(F f) const {
    for (const auto& [a, row] : rows_) f(a, row);
  }
  // Calls f(value) on every stored value, which f may change.
  template <typename F>
  void ForEachValue(F f) {
    for (auto& entry : rows_) {
      for (CovarianceCell& cell : entry.second) f(cell.value);
    }
  }

  // Map-style access by pair.
  size_t count(const key_type& key) const {
    return Find(key.first, key.second) != nullptr ? 1 : 0;
  }
  // Throws std::out_of_range when the pair is not stored.
  const double& at(const key_type& key) const;
  // Stores 0.0 for a pair not yet stored.
  double& operator[](const key_type& key) {
    return *Insert(key.first, key.second, 0.0).first;
  }
  size_t erase(const key_type& key);

  friend bool operator==(const CovarianceMap& x, const CovarianceMap& y);
  friend bool operator!=(const CovarianceMap& x, const CovarianceMap& y) {
    return !(x == y);
  }

 private:
  // Empties this map and gives it an arena of its own.
  void Reset();
  // Insert for any pair: a row not yet made, or a cell anywhere in a row.
  std::pair<double*, bool> InsertAnywhere(const Position& a, const Position& b,
                                          double value, size_t expected_cells);

  // The arenas of this map's cells and nodes: its own first, then those of
  // maps it took rows from. Shared, so that a moved row's arena lives as
  // long as the row.
  std::vector<std::shared_ptr<BlockArena>> arenas_;
  RowMap rows_;  // never holds an empty row
  size_t size_ = 0;
  // The row of the previous insertion: readers insert a row at a time.
  RowMap::iterator last_row_ = rows_.end();
};

}  // namespace corvane

#endif  // CORVANE_CORE_COVARIANCE_MAP_H_
