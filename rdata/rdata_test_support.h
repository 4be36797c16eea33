// Test helpers of the R data tests: building item bytes by hand and
// printing a tree as compact text so that whole trees compare in one line.

#ifndef CORVANE_RDATA_RDATA_TEST_SUPPORT_H_
#define CORVANE_RDATA_RDATA_TEST_SUPPORT_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "rdata/rdata_tree.h"

namespace corvane_rdata_testing {

// One big-endian 32-bit word.
inline std::string Word(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>(value >> (24 - 8 * i));
  return bytes;
}

// One big-endian IEEE double.
inline std::string Real(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return Word(static_cast<uint32_t>(bits >> 32)) +
         Word(static_cast<uint32_t>(bits));
}

// An ASCII string item: header 00 04 00 09, length, bytes.
inline std::string Str(const std::string& text) {
  return Word(0x00040009) + Word(static_cast<uint32_t>(text.size())) + text;
}

// The 19 bytes before the top-level item: magic and three version words.
inline std::string FileHeader() {
  return std::string("RDX2\nX\n", 7) + Word(2) + Word(0x030101) +
         Word(0x020300);
}

// A pair-list cell named by a new symbol: header, symbol word, name, value.
inline std::string Cell(const std::string& name, const std::string& value) {
  return Word(0x402) + Word(1) + Str(name) + value;
}

// An integer vector item without attributes.
inline std::string IntVector(const std::vector<uint32_t>& values) {
  std::string bytes = Word(13) + Word(static_cast<uint32_t>(values.size()));
  for (uint32_t value : values) bytes += Word(value);
  return bytes;
}

constexpr uint32_t kEnd = 254;

// Compact text of a tree: {name=value,...} pair lists, list[...],
// int[...], lgl[T,F], dbl[...], chr["a"], "text", S4<node>, and
// asideT[first+count] for a vector of type T set aside; a node's
// attributes follow as @{...}, its own tag as #"tag"; "obj:" marks the
// object bit. An object with no member prints NULL, several members are
// joined by "+".
inline std::string TreeText(const corvane::RDataNode& node);

inline std::string ObjectText(const corvane::RDataObject& obj) {
  std::vector<std::string> parts;
  if (obj.string_) parts.push_back("\"" + *obj.string_ + "\"");
  if (obj.int_vec_) {
    std::string text = "int[";
    for (size_t i = 0; i < obj.int_vec_->size(); ++i) {
      text += (i ? "," : "") + std::to_string((*obj.int_vec_)[i]);
    }
    parts.push_back(text + "]");
  }
  if (obj.bool_vec_) {
    std::string text = "lgl[";
    for (size_t i = 0; i < obj.bool_vec_->size(); ++i) {
      text += std::string(i ? "," : "") + ((*obj.bool_vec_)[i] ? "T" : "F");
    }
    parts.push_back(text + "]");
  }
  if (obj.string_vec_) {
    std::string text = "chr[";
    for (size_t i = 0; i < obj.string_vec_->size(); ++i) {
      text += std::string(i ? "," : "") + "\"" + (*obj.string_vec_)[i] + "\"";
    }
    parts.push_back(text + "]");
  }
  if (obj.real_vec_) {
    std::ostringstream text;
    text.precision(17);
    text << "dbl[";
    for (size_t i = 0; i < obj.real_vec_->size(); ++i) {
      text << (i ? "," : "") << (*obj.real_vec_)[i];
    }
    parts.push_back(text.str() + "]");
  }
  if (obj.list_) {
    std::string text = "list[";
    for (size_t i = 0; i < obj.list_->size(); ++i) {
      const auto& element = (*obj.list_)[i];
      text += (i ? "," : "") + (element ? TreeText(*element) : "null");
    }
    parts.push_back(text + "]");
  }
  if (obj.pair_list_) {
    std::string text = "{";
    for (size_t i = 0; i < obj.pair_list_->size(); ++i) {
      const auto& cell = (*obj.pair_list_)[i];
      text += (i ? "," : "") + (cell->tag_ ? *cell->tag_ : "?") + "=" +
              (cell->value_ ? TreeText(*cell->value_) : "null");
    }
    parts.push_back(text + "}");
  }
  if (obj.class_node_)
    parts.push_back("S4<" + TreeText(*obj.class_node_) + ">");
  if (obj.set_aside_) {
    parts.push_back("aside" + std::to_string(obj.set_aside_->type) + "[" +
                    std::to_string(obj.set_aside_->first) + "+" +
                    std::to_string(obj.set_aside_->count) + "]");
  }
  if (parts.empty()) return "NULL";
  std::string text = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) text += "+" + parts[i];
  return text;
}

inline std::string TreeText(const corvane::RDataNode& node) {
  std::string text = node.is_object_ ? "obj:" : "";
  text += node.obj_ ? ObjectText(*node.obj_) : "NULL";
  if (node.attr_) text += "@" + TreeText(*node.attr_);
  if (node.tag_) text += "#\"" + *node.tag_ + "\"";
  return text;
}

// True when Rscript can be run. Tests that use R skip without it, unless
// the environment variable CI is set, where a missing R is a failure.
inline bool RscriptAvailable() {
  return std::system("command -v Rscript > /dev/null 2>&1") == 0;
}

// Runs the R code in `script` with `dir` as working directory; R's output
// goes to dir/r.log. Returns the shell's status (0 on success).
inline int RunRscript(const std::string& dir, const std::string& script) {
  const std::string script_file = dir + "/script.R";
  FILE* file = std::fopen(script_file.c_str(), "w");
  if (file == nullptr) return -1;
  std::fputs(script.c_str(), file);
  std::fclose(file);
  const std::string command =
      "cd '" + dir + "' && Rscript script.R > r.log 2>&1";
  return std::system(command.c_str());
}

}  // namespace corvane_rdata_testing

#endif  // CORVANE_RDATA_RDATA_TEST_SUPPORT_H_
