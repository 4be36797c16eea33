/*
 * Stores each row's cells sorted by second position, so inserts at the end are cheap and other
 * inserts, lookups and erasures use binary search. Rows and tree nodes take their memory from
 * arenas the map shares ownership of, and the allocators hold bare pointers to them; moving,
 * resetting and taking rows therefore have to keep an arena alive for as long as a row uses it.
 * last_row_ caches the row of the latest insertion and must be reset whenever its node goes away.
 */
#include "core/covariance_map.h"

#include <algorithm>
#include <stdexcept>

namespace corvane {

CovarianceMap::CovarianceMap()
    : arenas_{std::make_shared<BlockArena>()},
      rows_(RowMap::allocator_type(arenas_.front().get())) {}

// When a pair is listed twice the first value stays, as Insert never overwrites.
CovarianceMap::CovarianceMap(std::initializer_list<value_type> values)
    : CovarianceMap() {
  for (const value_type& entry : values) {
    Insert(entry.first.first, entry.first.second, entry.second);
  }
}

CovarianceMap::CovarianceMap(const CovarianceMap& other) : CovarianceMap() {
  *this = other;
}

CovarianceMap::CovarianceMap(CovarianceMap&& other) noexcept
    : arenas_(std::move(other.arenas_)),
      rows_(std::move(other.rows_)),
      size_(other.size_) {
  // The move took all of other's arenas, and Insert needs a front one, so other gets a new arena
  // and can be filled again.
  other.Reset();
}

CovarianceMap& CovarianceMap::operator=(const CovarianceMap& other) {
  // Copying a map onto itself would otherwise empty the rows it is about to read.
  if (this != &other) {
    Reset();
    const Row::allocator_type cells(arenas_.front().get());
    for (const auto& [a, row] : other.rows_) {
      rows_.emplace_hint(rows_.end(), a, Row(row.begin(), row.end(), cells));
    }
    size_ = other.size_;
  }
  return *this;
}

CovarianceMap& CovarianceMap::operator=(CovarianceMap&& other) noexcept {
  if (this != &other) {
    // The rows go before the arenas that hold them.
    rows_ = std::move(other.rows_);
    arenas_ = std::move(other.arenas_);
    size_ = other.size_;
    // The old iterator pointed into the tree just replaced.
    last_row_ = rows_.end();
    other.Reset();
  }
  return *this;
}

void CovarianceMap::Reset() {
  // The rows go before the arenas that hold them.
  rows_ = RowMap(RowMap::allocator_type(nullptr));
  arenas_.clear();
  arenas_.push_back(std::make_shared<BlockArena>());
  // Move assignment carries the allocator along, which is how rows_ comes to allocate from the new
  // arena.
  rows_ = RowMap(RowMap::allocator_type(arenas_.front().get()));
  size_ = 0;
  last_row_ = rows_.end();
}

std::pair<double*, bool> CovarianceMap::InsertAnywhere(const Position& a,
                                                       const Position& b,
                                                       double value,
                                                       size_t expected_cells) {
  // Another insertion into the same row skips the tree search.
  if (last_row_ == rows_.end() || last_row_->first != a) {
    const auto row =
        rows_.try_emplace(a, Row(Row::allocator_type(arenas_.front().get())));
    last_row_ = row.first;
    // Room is reserved for new rows only. Growing a row later leaves its old buffer unused in the
    // arena, because deallocate does nothing.
    if (row.second) last_row_->second.reserve(expected_cells);
  }
  Row& row = last_row_->second;
  if (row.empty() || row.back().second < b) {
    row.push_back(CovarianceCell{b, value});
    ++size_;
    return {&row.back().value, true};
  }
  // Finds the first cell not before b. With cells at 100 and 300, inserting 200 stops at 300 and
  // goes in front of it; inserting 300 finds its equal and returns the stored value, dropping the
  // new one.
  const auto cell = std::lower_bound(row.begin(), row.end(), b, CellBefore);
  if (cell != row.end() && cell->second == b) return {&cell->value, false};
  const auto inserted = row.insert(cell, CovarianceCell{b, value});
  ++size_;
  return {&inserted->value, true};
}

const CovarianceMap::Row* CovarianceMap::FindRow(const Position& a) const {
  const auto row = rows_.find(a);
  return row == rows_.end() ? nullptr : &row->second;
}

const double* CovarianceMap::Find(const Position& a, const Position& b) const {
  const Row* row = FindRow(a);
  if (row == nullptr) return nullptr;
  const auto cell = std::lower_bound(row->begin(), row->end(), b, CellBefore);
  // The search may stop at a larger position: looking for 250 among 200 and 300 stops at 300,
  // which is no match.
  if (cell == row->end() || cell->second != b) return nullptr;
  return &cell->value;
}

const double& CovarianceMap::at(const key_type& key) const {
  const double* value = Find(key.first, key.second);
  if (value == nullptr) throw std::out_of_range("CovarianceMap::at");
  return *value;
}

// The taken arenas go to the back of the list, so the front one remains this map's own and serves
// its new rows. A moved row keeps its allocator and still grows in the arena it came from.
void CovarianceMap::TakeRows(CovarianceMap* other) {
  // Each moved row keeps its cells in *other's arena, which this map holds
  // from now on; only the tree nodes are made anew.
  arenas_.insert(arenas_.end(), other->arenas_.begin(), other->arenas_.end());
  size_t moved = 0;
  for (auto row = other->rows_.begin(); row != other->rows_.end();) {
    // The rows of a map filled on a helper usually all follow this map's,
    // so the end is the place to try first. A row whose first position
    // this map has is left where it is.
    const size_t rows_before = rows_.size();
    // Counted before the move, which leaves the source row empty.
    const size_t cells = row->second.size();
    // try_emplace leaves its argument unmoved when the key exists, so a refused row stays whole in
    // *other. The form with a hint returns only an iterator, hence the comparison of sizes to see
    // whether the row went in.
    rows_.try_emplace(rows_.end(), row->first, std::move(row->second));
    if (rows_.size() == rows_before) {
      ++row;
      continue;
    }
    moved += cells;
    row = other->rows_.erase(row);
  }
  size_ += moved;
  other->size_ -= moved;
  other->last_row_ = other->rows_.end();
}

size_t CovarianceMap::erase(const key_type& key) {
  const auto row = rows_.find(key.first);
  if (row == rows_.end()) return 0;
  Row& cells = row->second;
  const auto cell =
      std::lower_bound(cells.begin(), cells.end(), key.second, CellBefore);
  if (cell == cells.end() || cell->second != key.second) return 0;
  cells.erase(cell);
  --size_;
  // An empty row must not stay: const_iterator reads cell 0 of each row it enters.
  if (cells.empty()) {
    if (last_row_ == row) last_row_ = rows_.end();
    rows_.erase(row);
  }
  return 1;
}

bool operator==(const CovarianceMap& x, const CovarianceMap& y) {
  // Equal row counts let the loop below advance both maps while testing only x for its end.
  if (x.size_ != y.size_ || x.rows_.size() != y.rows_.size()) return false;
  auto a = x.rows_.begin();
  auto b = y.rows_.begin();
  for (; a != x.rows_.end(); ++a, ++b) {
    if (a->first != b->first || a->second.size() != b->second.size()) {
      return false;
    }
    for (size_t k = 0; k < a->second.size(); ++k) {
      const CovarianceCell& p = a->second[k];
      const CovarianceCell& q = b->second[k];
      // A NaN value makes two maps unequal, even a map compared with itself.
      if (p.second != q.second || !(p.value == q.value)) return false;
    }
  }
  return true;
}

}  // namespace corvane
