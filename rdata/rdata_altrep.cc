#include "rdata/rdata_altrep.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "rdata/rdata_format.h"
#include "rdata/rdata_reader.h"

namespace corvane {

namespace {

using rdata_format::kRXDRIntegerBytes;

// R's NULL, which stands where an ALTREP item has no attributes.
constexpr int32_t kNullWord = rdata_format::kNilValueType;

enum class AltrepKind { kIntSeq, kRealSeq, kDeferredString, kWrap };

struct KnownClass {
  const char* name;
  AltrepKind kind;
};

// The classes of package base whose serialized state R writes.
const KnownClass kKnownClasses[] = {
    {"compact_intseq", AltrepKind::kIntSeq},
    {"compact_realseq", AltrepKind::kRealSeq},
    {"deferred_string", AltrepKind::kDeferredString},
    {"wrap_integer", AltrepKind::kWrap},
    {"wrap_logical", AltrepKind::kWrap},
    {"wrap_real", AltrepKind::kWrap},
    {"wrap_complex", AltrepKind::kWrap},
    {"wrap_raw", AltrepKind::kWrap},
    {"wrap_string", AltrepKind::kWrap},
    {"wrap_list", AltrepKind::kWrap},
};

struct AltrepClass {
  std::string name;
  std::string package;
  int base_type = 0;
  AltrepKind kind = AltrepKind::kWrap;
};

// The read in progress and the nesting depth of the ALTREP item.
struct Cursor {
  RDataInput* in;
  int depth;
};

void PrintAltrepError(int64_t pos, const std::string& what) {
  std::cout << "ERROR in parsing RData AltrepBlock at character position "
            << pos << ": " << what << ". Aborting." << std::endl;
}

bool PeekWord(const Cursor& at, int32_t* word) {
  if (!ValidCharPosition(at.in->pos + kRXDRIntegerBytes - 1, at.in->length)) {
    return false;
  }
  *word = ParseRDataInteger(at.in->data + at.in->pos);
  return true;
}

// A pair-list cell with neither tag nor attributes, as R writes the cells
// of class information and state.
bool ReadPlainCell(const Cursor& at, const char* what) {
  int32_t word;
  if (!PeekWord(at, &word)) return false;
  const SexptypeInfo info = ParseRDataPackFlag(word);
  if (info.type_ != SEXPTYPE_PAIR_LIST || info.has_attr_ || info.has_tag_) {
    PrintAltrepError(at.in->pos, std::string("expected a pair-list cell of ") +
                                  what);
    return false;
  }
  at.in->pos += kRXDRIntegerBytes;
  return true;
}

// A symbol (its word, then its name) or a reference to one read before.
bool ReadSymbol(const Cursor& at, std::string* name) {
  int32_t word;
  if (!PeekWord(at, &word)) return false;
  const int type = word & rdata_format::kTypeMask;
  if (word == rdata_format::kSymbolWord) {
    at.in->pos += kRXDRIntegerBytes;
    RDataTag symbol = std::make_shared<std::string>();
    if (!ParseRDataTag(at.in, symbol.get())) return false;
    at.in->tags->push_back(symbol);
    *name = *symbol;
    return true;
  }
  const size_t index =
      static_cast<uint32_t>(word) >> rdata_format::kReferenceIndexShift;
  if (type != rdata_format::kReferenceType || index == 0 ||
      index > at.in->tags->size()) {
    PrintAltrepError(at.in->pos, "expected a symbol naming the ALTREP class");
    return false;
  }
  *name = *(*at.in->tags)[index - 1];
  at.in->pos += kRXDRIntegerBytes;
  return true;
}

bool ReadItem(const Cursor& at, RDataNode* node) {
  return ParseRDataItemBlock(at.in, node, at.depth + 1);
}

// Class information: class symbol, package symbol and base type, each in
// a cell of a pair list that ends with R's NULL.
bool ReadAltrepClass(const Cursor& at, AltrepClass* altrep) {
  if (!ReadPlainCell(at, "class information") ||
      !ReadSymbol(at, &altrep->name) ||
      !ReadPlainCell(at, "class information") ||
      !ReadSymbol(at, &altrep->package) ||
      !ReadPlainCell(at, "class information")) {
    return false;
  }
  const int64_t type_pos = at.in->pos;
  RDataNode type;
  if (!ReadItem(at, &type)) return false;
  int32_t end;
  if (!ExpectObjectType(SEXPTYPE_INT_VECTOR, *type.obj_) ||
      type.obj_->int_vec_->size() != 1 || !PeekWord(at, &end) ||
      end != kNullWord) {
    PrintAltrepError(type_pos, "class information of '" + altrep->name +
                                   "' does not end with its base type");
    return false;
  }
  at.in->pos += kRXDRIntegerBytes;
  altrep->base_type = (*type.obj_->int_vec_)[0];
  for (const KnownClass& known : kKnownClasses) {
    if (altrep->name == known.name && altrep->package == "base") {
      altrep->kind = known.kind;
      return true;
    }
  }
  PrintAltrepError(type_pos, "ALTREP class '" + altrep->name +
                                 "' of package '" + altrep->package +
                                 "' cannot be read (only compact_intseq, "
                                 "compact_realseq, deferred_string and wrap_* "
                                 "of package 'base' can)");
  return false;
}

// Length, first value and step of a compact sequence, as a real or an
// integer vector of three.
bool SequenceState(const RDataNode& state, double values[3]) {
  const RDataObject& obj = *state.obj_;
  if (ExpectObjectType(SEXPTYPE_REAL_VECTOR, obj) &&
      obj.real_vec_->size() == 3) {
    std::copy(obj.real_vec_->begin(), obj.real_vec_->end(), values);
    return true;
  }
  if (ExpectObjectType(SEXPTYPE_INT_VECTOR, obj) &&
      obj.int_vec_->size() == 3) {
    std::copy(obj.int_vec_->begin(), obj.int_vec_->end(), values);
    return true;
  }
  return false;
}

bool IsWhole(double value) { return std::isfinite(value) && value == std::floor(value); }

// Fills *obj with the sequence the state describes; steps are +1 or -1.
bool ExpandSequence(const AltrepClass& altrep, const RDataNode& state,
                    int64_t state_pos, int64_t limit, RDataObject* obj) {
  double v[3];
  const bool integer = altrep.kind == AltrepKind::kIntSeq;
  if (!SequenceState(state, v) || !IsWhole(v[0]) || v[0] < 0 ||
      (v[2] != 1 && v[2] != -1) || (integer && !IsWhole(v[1]))) {
    PrintAltrepError(state_pos, "unexpected state of ALTREP class '" +
                                    altrep.name + "'");
    return false;
  }
  const double last = v[1] + (v[0] - 1) * v[2];
  if (v[0] > static_cast<double>(limit) ||
      (integer && v[0] > 0 &&
       (std::min(v[1], last) <= INT_MIN || std::max(v[1], last) > INT_MAX))) {
    PrintAltrepError(state_pos, "compact sequence of " +
                                    std::to_string(static_cast<int64_t>(v[0])) +
                                    " elements from " + RDoubleAsText(v[1], 0) +
                                    " is out of range (at most " +
                                    std::to_string(limit) + " elements)");
    return false;
  }
  const size_t n = static_cast<size_t>(v[0]);
  if (integer) {
    obj->int_vec_ = std::make_unique<std::vector<int>>(n);
    const int first = static_cast<int>(v[1]);
    const int step = static_cast<int>(v[2]);
    for (size_t k = 0; k < n; ++k) {
      (*obj->int_vec_)[k] = first + step * static_cast<int>(k);
    }
  } else {
    obj->real_vec_ = std::make_unique<std::vector<double>>(n);
    for (size_t k = 0; k < n; ++k) {
      (*obj->real_vec_)[k] = v[1] + static_cast<double>(k) * v[2];
    }
  }
  return true;
}

bool IsNaReal(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  // As R's ISNA: the low word, whatever the quiet bit.
  return std::isnan(value) && static_cast<uint32_t>(bits) ==
                                  static_cast<uint32_t>(rdata_format::kNaRealBits);
}

// Converts the numbers of a deferred string to text as R does. R's NA has
// no text here, so it is refused.
bool ExpandDeferredString(const RDataNode& numbers, int scipen,
                          int64_t state_pos, RDataObject* obj) {
  auto texts = std::make_unique<std::vector<std::string>>();
  const RDataObject& source = *numbers.obj_;
  if (ExpectObjectType(SEXPTYPE_INT_VECTOR, source)) {
    texts->reserve(source.int_vec_->size());
    for (int value : *source.int_vec_) {
      if (value == rdata_format::kNaInteger) {
        PrintAltrepError(state_pos, "deferred string holds NA");
        return false;
      }
      texts->push_back(std::to_string(value));
    }
  } else if (ExpectObjectType(SEXPTYPE_REAL_VECTOR, source)) {
    texts->reserve(source.real_vec_->size());
    for (double value : *source.real_vec_) {
      if (IsNaReal(value)) {
        PrintAltrepError(state_pos, "deferred string holds NA");
        return false;
      }
      texts->push_back(RDoubleAsText(value, scipen));
    }
  } else {
    PrintAltrepError(state_pos, "deferred string of other than numbers");
    return false;
  }
  obj->string_vec_ = std::move(texts);
  return true;
}

// The state of deferred_string and the wrap_* classes: a cell holding a
// vector and, as its tail, an integer vector (R's scipen option, or the
// wrapper's two words of metadata).
bool ExpandPairState(const Cursor& at, const AltrepClass& altrep,
                     RDataNode* node) {
  const int64_t state_pos = at.in->pos;
  RDataNode vector;
  RDataNode tail;
  if (!ReadPlainCell(at, "ALTREP state") || !ReadItem(at, &vector) ||
      !ReadItem(at, &tail)) {
    return false;
  }
  const bool deferred = altrep.kind == AltrepKind::kDeferredString;
  const bool tail_ok = ExpectObjectType(SEXPTYPE_INT_VECTOR, *tail.obj_) &&
                       tail.obj_->int_vec_->size() == (deferred ? 1u : 2u);
  if (!tail_ok ||
      (!deferred && !ExpectObjectType(altrep.base_type, *vector.obj_))) {
    PrintAltrepError(state_pos, "unexpected state of ALTREP class '" +
                                    altrep.name + "'");
    return false;
  }
  if (deferred) {
    return ExpandDeferredString(vector, (*tail.obj_->int_vec_)[0], state_pos,
                                node->obj_.get());
  }
  // A wrapper shows its own attributes, not those of the wrapped vector.
  node->obj_ = std::move(vector.obj_);
  return true;
}

// Length of a finite number's digits as R's scientific() finds them for 15
// significant digits: sign, power of ten, significant digits, and whether
// rounding to them would widen the fixed notation.
struct Digits {
  bool neg = false;
  int kpower = 0;
  int nsig = 1;
  bool rounding_widens = false;
};

constexpr int kSignificantDigits = 15;
constexpr int kMaxTablePower = 27;

long double PowerOfTen(int k) {
  static const long double* const kTable = [] {
    static long double table[kMaxTablePower + 1];
    table[0] = 1.0L;
    for (int i = 1; i <= kMaxTablePower; ++i) table[i] = table[i - 1] * 10.0L;
    return table;
  }();
  return kTable[k];
}

Digits Scientific(double x) {
  Digits digits;
  if (x == 0.0) return digits;
  digits.neg = x < 0;
  const double r = std::fabs(x);
  const int kR = kSignificantDigits;
  int kp = static_cast<int>(std::floor(std::log10(r))) - kR + 1;
  long double r_prec = r;
  if (std::abs(kp) < 10) {
    if (kp > 0) r_prec /= PowerOfTen(kp);
    if (kp < 0) r_prec *= PowerOfTen(-kp);
  } else {
    r_prec /= std::pow(10.0L, static_cast<long double>(kp));
  }
  if (r_prec < PowerOfTen(kR - 1)) {
    r_prec *= 10.0;
    --kp;
  }
  double alpha = static_cast<double>(std::nearbyint(r_prec));
  digits.nsig = kR;
  for (int j = 1; j <= kR; ++j) {
    alpha /= 10.0;
    if (alpha != std::floor(alpha)) break;
    --digits.nsig;
  }
  if (digits.nsig == 0) {
    digits.nsig = 1;
    ++kp;
  }
  digits.kpower = kp + kR - 1;
  const int rgt = std::clamp(kR - digits.kpower, 0, kMaxTablePower);
  const double fuzz = 0.5 / static_cast<double>(PowerOfTen(rgt));
  digits.rounding_widens = digits.kpower > 0 &&
                           digits.kpower <= kMaxTablePower &&
                           r < PowerOfTen(digits.kpower) - fuzz;
  return digits;
}

// Drops the zeros that end the digits after a decimal point, and the point
// when nothing else is left after it, keeping any exponent.
std::string DropTrailingZeros(std::string text) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return text;
  size_t end = dot + 1;
  size_t keep = dot;
  for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end) {
    if (text[end] != '0') keep = end + 1;
  }
  text.erase(keep, end - keep);
  return text;
}

}  // namespace

std::string RDoubleAsText(double value, int scipen) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  if (value == 0.0) value = 0.0;  // no "-0"
  const Digits digits = Scientific(value);
  int left = digits.kpower + 1;
  if (digits.rounding_widens) --left;
  const int64_t sign = digits.neg ? 1 : 0;
  const int rgt = std::max(0, digits.nsig - left);
  const int64_t fixed_width = sign + std::max(left, 1) + rgt + (rgt != 0);
  const int exponent_digits = (left > 100 || left <= -99) ? 2 : 1;
  const int d = digits.nsig - 1;
  const int64_t sci_width = sign + (d > 0) + d + 4 + exponent_digits;
  // Fixed notation is at most a few hundred characters wide.
  char text[1024];
  if (fixed_width <= sci_width + scipen) {
    std::snprintf(text, sizeof(text), "%.*f", rgt, value);
  } else {
    std::snprintf(text, sizeof(text), d > 0 ? "%#.*e" : "%.*e", d, value);
  }
  return DropTrailingZeros(text);
}

bool ParseRDataAltrepBlock(RDataInput* in, RDataNode* node, int depth) {
  const Cursor at{in, depth};
  AltrepClass altrep;
  if (!ReadAltrepClass(at, &altrep)) return false;
  if (altrep.kind == AltrepKind::kIntSeq ||
      altrep.kind == AltrepKind::kRealSeq) {
    const int64_t state_pos = in->pos;
    RDataNode state;
    if (!ReadItem(at, &state) ||
        !ExpandSequence(altrep, state, state_pos,
                        std::max(in->length, kMinCompactSequenceLimit),
                        node->obj_.get())) {
      return false;
    }
  } else if (!ExpandPairState(at, altrep, node)) {
    return false;
  }
  int32_t word;
  if (!PeekWord(at, &word)) return false;
  if (word == kNullWord) {
    in->pos += kRXDRIntegerBytes;
    return true;
  }
  return ParseRDataAttribute(in, node, depth);
}

}  // namespace corvane
