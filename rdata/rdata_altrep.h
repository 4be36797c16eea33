// R's ALTREP items (header type 238), which serialization version 3 writes
// for compact and wrapped vectors: read and expanded into the ordinary
// vectors of the tree, so that nothing after the reader sees them.

#ifndef CORVANE_RDATA_RDATA_ALTREP_H_
#define CORVANE_RDATA_RDATA_ALTREP_H_

#include <cstdint>
#include <string>

#include "rdata/rdata_reader.h"
#include "rdata/rdata_tree.h"

namespace corvane {

// Longest compact sequence that is expanded: as many elements as the data
// has bytes, or this many when that is more. A sequence costs its file a
// few dozen bytes whatever its length, while every vector a study is made
// of takes more bytes than it has elements; the bound keeps a small file
// from asking for gigabytes.
constexpr int64_t kMinCompactSequenceLimit = int64_t{1} << 20;

// Reads the body of an ALTREP item at in->pos (just past its header word):
// class information (a pair list of class symbol, package symbol and base
// type), the class's state and the attributes (R's NULL or a pair list).
// Fills node->obj_ (which must exist) with the vector the item stands for:
// compact_intseq and compact_realseq expanded, deferred_string converted as
// R converts numbers to text, and the wrap_* classes unwrapped. Class and
// package symbols go into the tag pool like every symbol. Fails with one
// line for any other class, a state of the wrong shape, or a sequence
// longer than the larger of the data's length and kMinCompactSequenceLimit.
bool ParseRDataAltrepBlock(RDataInput* in, RDataNode* node, int depth);

// The text R's as.character() gives a double: up to 15 significant digits,
// fixed notation unless scientific notation is shorter by more than
// `scipen` characters, trailing zeros dropped; "NaN", "Inf", "-Inf".
std::string RDoubleAsText(double value, int scipen);

}  // namespace corvane

#endif  // CORVANE_RDATA_RDATA_ALTREP_H_
