// A variant's place in the genome: its chromosome and base position.

#ifndef CORVANE_CORE_POSITION_H_
#define CORVANE_CORE_POSITION_H_

#include <cstdint>

namespace file_reader_utils {

enum Chromosome : int32_t {
  CHROMOSOME_UNKNOWN = 0,
  CHROMOSOME_X = 23,
  CHROMOSOME_Y = 24,
};

}  // namespace file_reader_utils

namespace corvane {

using file_reader_utils::Chromosome;

struct Position {
  Chromosome chr = file_reader_utils::CHROMOSOME_UNKNOWN;
  uint64_t pos = 0;
};

inline bool operator<(const Position& a, const Position& b) {
  if (a.chr != b.chr) return a.chr < b.chr;
  return a.pos < b.pos;
}
inline bool operator==(const Position& a, const Position& b) {
  return a.chr == b.chr && a.pos == b.pos;
}
inline bool operator!=(const Position& a, const Position& b) {
  return !(a == b);
}

}  // namespace corvane

#endif  // CORVANE_CORE_POSITION_H_
