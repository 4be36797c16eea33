#include "core/covariance_map.h"

#include <algorithm>
#include <stdexcept>

namespace corvane {

namespace {

bool CellBefore(const CovarianceCell& cell, const Position& b) {
  return cell.second < b;
}

}  // namespace

CovarianceMap::CovarianceMap(std::initializer_list<value_type> values) {
  for (const value_type& entry : values) {
    Insert(entry.first.first, entry.first.second, entry.second);
  }
}

CovarianceMap::CovarianceMap(const CovarianceMap& other)
    : rows_(other.rows_), size_(other.size_) {}

CovarianceMap::CovarianceMap(CovarianceMap&& other) noexcept
    : rows_(std::move(other.rows_)), size_(other.size_) {
  other.rows_.clear();
  other.size_ = 0;
  other.last_row_ = other.rows_.end();
}

CovarianceMap& CovarianceMap::operator=(const CovarianceMap& other) {
  if (this != &other) {
    rows_ = other.rows_;
    size_ = other.size_;
    last_row_ = rows_.end();
  }
  return *this;
}

CovarianceMap& CovarianceMap::operator=(CovarianceMap&& other) noexcept {
  if (this != &other) {
    rows_ = std::move(other.rows_);
    size_ = other.size_;
    last_row_ = rows_.end();
    other.rows_.clear();
    other.size_ = 0;
    other.last_row_ = other.rows_.end();
  }
  return *this;
}

std::pair<double*, bool> CovarianceMap::Insert(const Position& a,
                                               const Position& b,
                                               double value,
                                               size_t expected_cells) {
  if (last_row_ == rows_.end() || last_row_->first != a) {
    const auto row = rows_.try_emplace(a);
    last_row_ = row.first;
    if (row.second) last_row_->second.reserve(expected_cells);
  }
  Row& row = last_row_->second;
  if (row.empty() || row.back().second < b) {
    row.push_back(CovarianceCell{b, value});
    ++size_;
    return {&row.back().value, true};
  }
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
  if (cell == row->end() || cell->second != b) return nullptr;
  return &cell->value;
}

const double& CovarianceMap::at(const key_type& key) const {
  const double* value = Find(key.first, key.second);
  if (value == nullptr) throw std::out_of_range("CovarianceMap::at");
  return *value;
}

void CovarianceMap::TakeRows(CovarianceMap* other) {
  // Node handles move between the maps: no row's cells are copied.
  rows_.merge(other->rows_);
  if (other->rows_.empty()) {
    size_ += other->size_;
    other->size_ = 0;
  } else {
    // Some rows stayed behind: count what moved.
    size_t left = 0;
    for (const auto& entry : other->rows_) left += entry.second.size();
    size_ += other->size_ - left;
    other->size_ = left;
  }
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
  if (cells.empty()) {
    if (last_row_ == row) last_row_ = rows_.end();
    rows_.erase(row);
  }
  return 1;
}

bool operator==(const CovarianceMap& x, const CovarianceMap& y) {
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
      if (p.second != q.second || !(p.value == q.value)) return false;
    }
  }
  return true;
}

}  // namespace corvane
