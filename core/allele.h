// A variant's allele as its record keeps it: the bases inline when there are
// at most 15, as nearly every allele has, on the heap otherwise. It takes
// half the room of a std::string, and a study keeps two per variant.

#ifndef CORVANE_CORE_ALLELE_H_
#define CORVANE_CORE_ALLELE_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace corvane {

class Allele {
 public:
  Allele() { SetInline(std::string_view()); }
  // Implicit, as the text it stands for.
  Allele(std::string_view text) { Assign(text); }  // NOLINT
  Allele(const Allele& other) { Assign(other.view()); }
  Allele(Allele&& other) noexcept;
  Allele& operator=(const Allele& other);
  Allele& operator=(Allele&& other) noexcept;
  Allele& operator=(std::string_view text);
  Allele& operator=(const char* text) { return *this = std::string_view(text); }
  ~Allele() { Release(); }

  std::string_view view() const;
  operator std::string_view() const { return view(); }  // NOLINT
  bool empty() const { return size() == 0; }
  size_t size() const { return view().size(); }

 private:
  // Inline: the bases, then their count in the last byte. On the heap: the
  // address in the first 8 bytes, the count in the next 7 and kOnHeap in
  // the last. Bytes, not a union, so that either reading is defined.
  static constexpr size_t kBytes = 16;
  static constexpr size_t kInline = kBytes - 1;
  static constexpr unsigned char kOnHeap = 0xff;

  bool on_heap() const {
    return static_cast<unsigned char>(bytes_[kInline]) == kOnHeap;
  }
  // Sets the text; the allele holds nothing of its own before.
  void Assign(std::string_view text);
  void SetInline(std::string_view text);
  // Frees the heap copy, if any; the allele then holds nothing.
  void Release();

  char bytes_[kBytes];
};

inline bool operator==(const Allele& a, const Allele& b) {
  return a.view() == b.view();
}
inline bool operator==(const Allele& a, std::string_view b) {
  return a.view() == b;
}
inline bool operator==(std::string_view a, const Allele& b) {
  return a == b.view();
}
inline bool operator!=(const Allele& a, const Allele& b) { return !(a == b); }
inline bool operator!=(const Allele& a, std::string_view b) {
  return !(a == b);
}
inline bool operator!=(std::string_view a, const Allele& b) {
  return !(a == b);
}

inline std::ostream& operator<<(std::ostream& out, const Allele& allele) {
  return out << allele.view();
}

}  // namespace corvane

#endif  // CORVANE_CORE_ALLELE_H_
