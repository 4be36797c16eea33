// The values of the last few loads, shared and looked up by key, for loads
// on any thread. A writer that goes by position loads a large gene once
// per run of its rows; with the gene's data kept here, it is read (and
// checked) once for all of them.

#ifndef CORVANE_CORE_RECENT_VALUES_H_
#define CORVANE_CORE_RECENT_VALUES_H_

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace corvane {

template <typename Key, typename Value>
class RecentValues {
 public:
  // Keeps at most `max_entries` values, none of more than `max_bytes`.
  RecentValues(size_t max_entries, size_t max_bytes)
      : max_entries_(max_entries), max_bytes_(max_bytes) {}

  // The value kept for `key`, or null.
  std::shared_ptr<const Value> Find(const Key& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.key == key) return entry.value;
    }
    return nullptr;
  }

  // Keeps `value`, of `bytes` bytes, unless it is too large to hold for
  // long; the oldest value goes when there are enough.
  void Add(Key key, std::shared_ptr<const Value> value, size_t bytes) {
    if (bytes > max_bytes_ || max_entries_ == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() == max_entries_) entries_.erase(entries_.begin());
    entries_.push_back({std::move(key), std::move(value)});
  }

 private:
  struct Entry {
    Key key;
    std::shared_ptr<const Value> value;
  };
  const size_t max_entries_;
  const size_t max_bytes_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace corvane

#endif  // CORVANE_CORE_RECENT_VALUES_H_
