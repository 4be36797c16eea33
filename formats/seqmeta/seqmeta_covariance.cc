#include "formats/seqmeta/seqmeta_covariance.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <utility>

#include "core/string_utils.h"
#include "formats/seqmeta/r_object.h"

namespace corvane {

using string_utils::StringUtils;

namespace {

const char kP[] = "ERROR in parsing SeqMeta RData object: ";

// The column-compressed upper triangle of a gene's matrix: the tree's own
// vectors where they can be used as they are, copies otherwise (those the
// read set aside, read back). The values, when set aside, are read back
// only once a reading needs them (ReadColumnValues).
struct Columns {
  const std::vector<int>* i = nullptr;
  const std::vector<int>* p = nullptr;
  const std::vector<double>* x = nullptr;
  const RDataSetAside* x_set_aside = nullptr;
  // *i and *x hold the cells from this index of the whole matrix's on: a
  // load of a few columns reads back only theirs.
  size_t base = 0;
  std::vector<int> own_i;
  std::vector<int> own_p;
  std::vector<double> own_x;
  void Own() {
    i = &own_i;
    p = &own_p;
    x = &own_x;
    x_set_aside = nullptr;
    base = 0;
  }
  int Row(size_t k) const { return (*i)[k - base]; }
  double Value(size_t k) const { return (*x)[k - base]; }
};

// Reads back into *own the values of a vector the read set aside, from
// index `begin` to `end`. False after a message when they cannot be read
// back.
template <typename T>
bool ReadBack(const RDataSetAside& vector, uint64_t begin, uint64_t end,
              const std::string& gene_name, std::ostream& out,
              std::vector<T>* own) {
  std::string error;
  if (LoadSetAside(vector, begin, end, own, &error)) return true;
  out << kP << "Unable to read back the covariances of gene '" << gene_name
      << "': " << error << " Aborting." << std::endl;
  return false;
}

// Reads back the vector of the slot in `node` when the read set it aside
// and it is of `length`'s type (the length function's); *values then points
// to *own. Untouched otherwise. False after a message when it cannot be
// read back.
template <typename T>
bool ReadBackSlot(const RDataNode* node, int64_t (*length)(const RDataNode*),
                  const std::string& gene_name, std::ostream& out,
                  std::vector<T>* own, const std::vector<T>** values) {
  if (length(node) < 0 || node->obj_->set_aside_ == nullptr) return true;
  const RDataSetAside& vector = *node->obj_->set_aside_;
  if (!ReadBack(vector, 0, vector.count, gene_name, out, own)) return false;
  *values = own;
  return true;
}

void PrintMissingSlot(const char* slot, const char* kind, std::ostream& out) {
  out << kP << "Covariance slot '" << slot << "' is missing or not " << kind
      << ". Aborting." << std::endl;
}

// Pair text of the covariance messages: chromosomes as numbers (X is 23).
void PrintPair(const Position& a, const Position& b) {
  std::cout << "(" << a.chr << ":" << a.pos << ", " << b.chr << ":" << b.pos
            << ")";
}

// The slots of the S4 object in `cov_node`, or null after a message.
const RDataObject* MatrixSlots(const RDataNode* cov_node, std::ostream& out) {
  if (cov_node == nullptr || cov_node->tag_ != nullptr ||
      cov_node->attr_ != nullptr || cov_node->obj_ == nullptr) {
    out << kP << "Node has bad format. Aborting." << std::endl;
    return nullptr;
  }
  if (!ExpectObjectType(SEXPTYPE_CLASS, *cov_node->obj_) ||
      cov_node->obj_->class_node_->obj_ == nullptr ||
      !ExpectObjectType(SEXPTYPE_PAIR_LIST,
                        *cov_node->obj_->class_node_->obj_)) {
    out << kP << "Expected a Class Object for the first Covariance "
        << "block. Aborting." << std::endl;
    return nullptr;
  }
  return cov_node->obj_->class_node_->obj_.get();
}

// The matrix class, "dsCMatrix" or "ddiMatrix" of package Matrix.
bool MatrixClass(const RDataObject& slots, std::ostream& out,
                 std::string* class_name) {
  const RDataNode* class_node = FindCell(&slots, "class");
  const std::string* name = TextOf(class_node);
  if (name == nullptr || (*name != "dsCMatrix" && *name != "ddiMatrix")) {
    out << kP << "Expected class name 'dsCMatrix' or 'ddiMatrix', but "
        << "found '" << (name == nullptr ? "" : *name) << "'. Aborting."
        << std::endl;
    return false;
  }
  const std::string* package = TextOf(FindAttribute(*class_node, "package"));
  if (package == nullptr || *package != "Matrix") {
    out << kP << "Expected class' package to be 'Matrix', but found '"
        << (package == nullptr ? "" : *package) << "'. Aborting." << std::endl;
    return false;
  }
  *class_name = *name;
  return true;
}

void PrintDimensionMismatch(int64_t dimension, const std::string& gene_name,
                            size_t num_variants, std::ostream& out) {
  out << kP << "Found " << dimension << " positions for gene '" << gene_name
      << "', but earlier only found " << num_variants << " positions. Aborting."
      << std::endl;
}

// Dim: square, and as many rows as the gene names variants.
bool ReadDim(const RDataObject& slots, const std::string& gene_name,
             size_t num_variants, std::ostream& out, size_t* m) {
  const std::vector<int>* dim = IntsOf(FindCell(&slots, "Dim"));
  if (dim == nullptr || dim->size() != 2) {
    PrintMissingSlot("Dim", "an integer vector of size 2", out);
    return false;
  }
  if ((*dim)[0] != (*dim)[1]) {
    out << kP << "Non-square Matrix has dimensions: (" << (*dim)[0] << ", "
        << (*dim)[1] << "). Aborting." << std::endl;
    return false;
  }
  if ((*dim)[0] < 0) {
    out << kP << "Matrix has negative dimensions: (" << (*dim)[0] << ", "
        << (*dim)[1] << "). Aborting." << std::endl;
    return false;
  }
  if (static_cast<size_t>((*dim)[0]) != num_variants) {
    PrintDimensionMismatch((*dim)[0], gene_name, num_variants, out);
    return false;
  }
  *m = num_variants;
  return true;
}

}  // namespace

bool NamesOtherContigVariant(const GeneVariants& variants, size_t k,
                             const std::string& name) {
  return variants.absent[k] && variants.positions[k] == Position() &&
         (*variants.names)[k] == name;
}

namespace {

// Dimnames: row and column names, both the gene's variants in order.
bool CheckDimnames(const RDataObject& slots, const std::string& gene_name,
                   const GeneVariants& variants) {
  const size_t m = variants.positions.size();
  const RList* dimnames = ListOf(FindCell(&slots, "Dimnames"));
  const std::vector<std::string>* rows =
      dimnames != nullptr && dimnames->size() == 2
          ? StringsOf((*dimnames)[0].get())
          : nullptr;
  const std::vector<std::string>* cols =
      rows != nullptr ? StringsOf((*dimnames)[1].get()) : nullptr;
  if (cols == nullptr || rows->size() != m || cols->size() != m) {
    PrintMissingSlot("Dimnames", "two string vectors of the gene's length",
                     std::cout);
    return false;
  }
  if (*rows != *cols) {
    std::cout << kP << "Rownames don't match colnames:\n\t["
              << StringUtils::Join(*rows, ", ") << "]\n\t["
              << StringUtils::Join(*cols, ", ") << "]\nAborting." << std::endl;
    return false;
  }
  for (size_t r = 0; r < m; ++r) {
    if (NamesOtherContigVariant(variants, r, (*rows)[r])) continue;
    Position position;
    if (!ParsePosition((*rows)[r], &position)) {
      std::cout << kP << "Unable to parse rowname '" << (*rows)[r]
                << "' as a Position. Aborting." << std::endl;
      return false;
    }
    if (position != variants.positions[r]) {
      std::cout << kP << "Found unexpected new position "
                << PrintPosition(position) << " in gene '" << gene_name
                << "'. Aborting." << std::endl;
      return false;
    }
  }
  return true;
}

// Upper-triangle checks that the column pointers and row indices must pass
// before they are used: p starts at 0 and never decreases, every column's
// rows are strictly increasing and lie in 0..column.
bool CheckColumnPointers(const std::vector<int>& p, std::ostream& out) {
  if (p[0] != 0) {
    out << kP << "Expected p to start with 0, but found " << p[0]
        << ". Aborting." << std::endl;
    return false;
  }
  for (size_t c = 0; c + 1 < p.size(); ++c) {
    if (p[c + 1] < p[c]) {
      out << kP << "Expected p to be non-decreasing, but p[" << c + 1 << "] is "
          << p[c + 1] << " after p[" << c << "] = " << p[c] << ". Aborting."
          << std::endl;
      return false;
    }
  }
  return true;
}

bool CheckRowIndices(const Columns& columns, const std::string& gene_name,
                     std::ostream& out) {
  const std::vector<int>& p = *columns.p;
  for (size_t c = 0; c + 1 < p.size(); ++c) {
    int previous = -1;
    for (int k = p[c]; k < p[c + 1]; ++k) {
      const int row = (*columns.i)[k];
      if (row < 0 || static_cast<size_t>(row) > c) {
        out << kP << "Row index " << row << " of column " << c
            << " is outside the upper triangle (0 to " << c << ") in gene '"
            << gene_name << "'. Aborting." << std::endl;
        return false;
      }
      if (row <= previous) {
        out << kP << "Row indices of column " << c << " are not increasing ("
            << previous << " then " << row << ") in gene '" << gene_name
            << "'. Aborting." << std::endl;
        return false;
      }
      previous = row;
    }
  }
  return true;
}

// The slots of a dsCMatrix: i, p, x and uplo "U". The values of x, when
// set aside, are only counted.
bool ReadDsCColumns(const RDataObject& slots, const std::string& gene_name,
                    size_t m, std::ostream& out, Columns* columns) {
  const RDataNode* const i_node = FindCell(&slots, "i");
  const RDataNode* const p_node = FindCell(&slots, "p");
  const RDataNode* const x_node = FindCell(&slots, "x");
  columns->i = IntsOf(i_node);
  columns->p = IntsOf(p_node);
  columns->x = RealsOf(x_node);
  if (!ReadBackSlot(i_node, IntVectorLength, gene_name, out, &columns->own_i,
                    &columns->i) ||
      !ReadBackSlot(p_node, IntVectorLength, gene_name, out, &columns->own_p,
                    &columns->p)) {
    return false;
  }
  const int64_t x_length = RealVectorLength(x_node);
  if (columns->x == nullptr && x_length >= 0) {
    columns->x_set_aside = x_node->obj_->set_aside_.get();
  }
  if (columns->i == nullptr) {
    PrintMissingSlot("i", "an integer vector", out);
    return false;
  }
  if (columns->p == nullptr || columns->p->size() != m + 1) {
    out << kP << "Expected p to have (num_cols + 1) elements, but "
        << "num_cols is " << m << " and size p is "
        << (columns->p == nullptr ? 0 : columns->p->size()) << ". Aborting."
        << std::endl;
    return false;
  }
  if (!CheckColumnPointers(*columns->p, out)) return false;
  const int num_values = columns->p->back();
  if (x_length != num_values) {
    out << kP << "Covariance slot 'x' is not a real vector of size "
        << num_values << ". Aborting." << std::endl;
    return false;
  }
  if (columns->i->size() != static_cast<size_t>(x_length)) {
    out << kP << "Expected i to have as many elements as x (" << x_length
        << "), but found " << columns->i->size() << ". Aborting." << std::endl;
    return false;
  }
  const std::string* uplo = TextOf(FindCell(&slots, "uplo"));
  if (uplo == nullptr) {
    PrintMissingSlot("uplo", "a string", out);
    return false;
  }
  if (*uplo != "U") {
    out << kP << "Expected uplo type 'U', but found '" << *uplo
        << "'. Aborting." << std::endl;
    return false;
  }
  return CheckRowIndices(*columns, gene_name, out);
}

// A ddiMatrix must hold nothing but zeros: it then stores no cell at all.
bool ReadDdiColumns(const RDataObject& slots, const std::string& gene_name,
                    size_t m, std::ostream& out, Columns* columns) {
  const std::string* diag = TextOf(FindCell(&slots, "diag"));
  const RDataNode* const x_node = FindCell(&slots, "x");
  const std::vector<double>* x = RealsOf(x_node);
  if (!ReadBackSlot(x_node, RealVectorLength, gene_name, out, &columns->own_x,
                    &x)) {
    return false;
  }
  const bool zeros =
      diag != nullptr && *diag == "N" && x != nullptr && x->size() == m &&
      std::all_of(x->begin(), x->end(), [](double v) { return v == 0.0; });
  if (!zeros) {
    out << kP << "Expected the ddiMatrix of gene '" << gene_name
        << "' to hold only zeros. Aborting." << std::endl;
    return false;
  }
  columns->Own();
  columns->own_p.assign(m + 1, 0);
  return true;
}

// The kept columns, numbered without the absent ones, whose cells a reading
// needs: [begin, end).
struct ColumnRange {
  size_t begin = 0;
  size_t end = 0;
};

// Keeps the rows and columns of the variants that are not `absent`,
// numbered again; a kept column outside `wanted` is left empty, so that a
// load of a few rows of a large gene copies only the cells it fills.
void DropAbsentColumns(const std::vector<bool>& absent,
                       const ColumnRange& wanted, Columns* columns) {
  std::vector<int> new_index(absent.size(), -1);
  int kept = 0;
  for (size_t r = 0; r < new_index.size(); ++r) {
    if (!absent[r]) new_index[r] = kept++;
  }
  Columns out;
  out.Own();
  out.own_p.push_back(0);
  for (size_t c = 0; c + 1 < columns->p->size(); ++c) {
    if (new_index[c] < 0) continue;
    const size_t column = static_cast<size_t>(new_index[c]);
    if (column < wanted.begin || column >= wanted.end) {
      out.own_p.push_back(out.own_p.back());
      continue;
    }
    for (int k = (*columns->p)[c]; k < (*columns->p)[c + 1]; ++k) {
      const int row = new_index[columns->Row(k)];
      if (row < 0) continue;
      out.own_i.push_back(row);
      out.own_x.push_back(columns->Value(k));
    }
    out.own_p.push_back(static_cast<int>(out.own_i.size()));
  }
  *columns = std::move(out);
  columns->Own();
}

// Records one cell of a gene's upper triangle. A pair already present from
// another gene must hold exactly the same value.
bool RecordCovariance(const Position& a, const Position& b, double value,
                      const std::string& gene_name,
                      CovarianceMap* covariances) {
  const auto result = covariances->Insert(a, b, value);
  if (result.second || *result.first == value) return true;
  std::cout << kP << "covariance for pair ";
  PrintPair(a, b);
  std::cout << " was previously found to be " << *result.first
            << ", but in gene '" << gene_name << "' it was found to be "
            << value << ". Aborting." << std::endl;
  return false;
}

// Rows [rows_begin, rows_end) of a gene's upper triangle, row r holding
// the cells of columns r to columns_end - 1, laid out row after row. The
// whole triangle of m variants is {0, m, m}; a load of a few rows of a
// large gene fills only those.
struct TriangleRows {
  size_t rows_begin = 0;
  size_t rows_end = 0;
  size_t columns_end = 0;
  std::vector<double> cells;

  // Where row r begins in `cells`: the lengths of the rows before it.
  size_t Start(size_t r) const {
    return (r - rows_begin) * (2 * columns_end - rows_begin - r + 1) / 2;
  }
  double At(size_t r, size_t c) const { return cells[Start(r) + c - r]; }
};

// Fills the cells of *rows: the stored value, or 0.0. Matrix never stores
// explicit zeros, and seqMeta keeps monomorphic variants as zero rows, so
// the zeros carry information that writers of other formats need. The
// stored cells come column by column; the columns are taken in bands, each
// with a cursor moving down its rows from the first row filled, so that
// filling a band row by row writes neighbouring cells.
void FillRows(const Columns& columns, TriangleRows* rows) {
  const size_t first = rows->rows_begin;
  const size_t end = rows->columns_end;
  rows->cells.assign(rows->Start(rows->rows_end), 0.0);
  const std::vector<int>& p = *columns.p;
  // Cursors index *columns.i and *columns.x, which begin at columns.base.
  const std::vector<int>& i = *columns.i;
  const size_t base = columns.base;
  constexpr size_t kBand = 64;
  size_t cursors[kBand];
  for (size_t band = first; band < end; band += kBand) {
    const size_t band_end = std::min(end, band + kBand);
    for (size_t c = band; c < band_end; ++c) {
      cursors[c - band] = static_cast<size_t>(
          std::lower_bound(i.begin() + (p[c] - base),
                           i.begin() + (p[c + 1] - base),
                           static_cast<int>(first)) -
          i.begin());
    }
    for (size_t r = first; r < std::min(rows->rows_end, band_end); ++r) {
      double* const row = rows->cells.data() + rows->Start(r);
      for (size_t c = std::max(r, band); c < band_end; ++c) {
        size_t& k = cursors[c - band];
        if (k < p[c + 1] - base && static_cast<size_t>(i[k]) == r) {
          row[c - r] = (*columns.x)[k];
          ++k;
        }
      }
    }
  }
}

// Reads back the values of x when the read set them aside. False after a
// message when they cannot be.
bool ReadColumnValues(const std::string& gene_name, std::ostream& out,
                      Columns* columns) {
  if (columns->x_set_aside == nullptr) return true;
  const RDataSetAside& x = *columns->x_set_aside;
  if (!ReadBack(x, 0, x.count, gene_name, out, &columns->own_x)) return false;
  columns->x = &columns->own_x;
  columns->x_set_aside = nullptr;
  return true;
}

// The checked slots, class and dimension of a gene's matrix.
struct MatrixHead {
  const RDataObject* slots = nullptr;
  std::string class_name;
  size_t m = 0;
};

// Reads the head of the matrix in `cov_node`, which must span
// `num_variants` variants. Prints a failure to `out`.
bool ReadMatrixHead(const RDataNode* cov_node, const std::string& gene_name,
                    size_t num_variants, std::ostream& out, MatrixHead* head) {
  head->slots = MatrixSlots(cov_node, out);
  return head->slots != nullptr &&
         MatrixClass(*head->slots, out, &head->class_name) &&
         ReadDim(*head->slots, gene_name, num_variants, out, &head->m);
}

// Reads the stored cells of the matrix's class after checking its slots.
// Prints a failure to `out`.
bool ReadMatrixColumns(const MatrixHead& head, const std::string& gene_name,
                       std::ostream& out, Columns* columns) {
  return head.class_name == "dsCMatrix"
             ? ReadDsCColumns(*head.slots, gene_name, head.m, out, columns)
             : ReadDdiColumns(*head.slots, gene_name, head.m, out, columns);
}

// The first pass over a gene's matrix: checks it against the gene's
// variants (same names, same order, a dimension equal to their number) and,
// unless `fill` is false, fills *triangle, the whole triangle over the
// variants the study holds. Prints a failure.
bool ReadCheckedTriangle(const RDataNode* cov_node,
                         const std::string& gene_name,
                         const GeneVariants& variants, TriangleRows* triangle,
                         bool fill = true) {
  MatrixHead head;
  Columns columns;
  if (!ReadMatrixHead(cov_node, gene_name, variants.positions.size(), std::cout,
                      &head) ||
      !CheckDimnames(*head.slots, gene_name, variants) ||
      !ReadMatrixColumns(head, gene_name, std::cout, &columns)) {
    return false;
  }
  if (!fill) return true;
  if (!ReadColumnValues(gene_name, std::cout, &columns)) return false;
  const size_t m = variants.positions.size() - variants.num_absent;
  if (variants.num_absent > 0) {
    DropAbsentColumns(variants.absent, {0, m}, &columns);
  }
  triangle->rows_end = triangle->columns_end = m;
  FillRows(columns, triangle);
  return true;
}

// The variants the study holds, in the gene's order: the gene's list.
std::vector<Position> KeptPositions(const GeneVariants& variants) {
  std::vector<Position> positions;
  positions.reserve(variants.positions.size() - variants.num_absent);
  for (size_t r = 0; r < variants.positions.size(); ++r) {
    if (!variants.absent[r]) positions.push_back(variants.positions[r]);
  }
  return positions;
}

// Records the triangle's cells: all of them, or, with `shared` (a flag for
// each of `positions`), only those between two flagged positions. A gene
// that lists a variant twice names some pairs in several cells; those go
// in column by column, the order the checks are defined in. Otherwise
// cells go in row by row, the order of the map's keys when the gene lists
// its variants by position, so each insertion is an append; a pair another
// gene stored with a different value is then reported as the walk column
// by column would meet it first: the conflict with the lowest index
// c(c+1)/2 + r.
bool RecordTriangle(const TriangleRows& triangle,
                    const std::vector<Position>& positions,
                    const std::string& gene_name,
                    const std::vector<char>* shared,
                    CovarianceMap* covariances) {
  const size_t m = positions.size();
  const auto value_at = [&](size_t r, size_t c) { return triangle.At(r, c); };
  const auto recorded = [&](size_t r, size_t c) {
    return shared == nullptr || ((*shared)[r] && (*shared)[c]);
  };
  if (ListsAVariantTwice(positions)) {
    for (size_t c = 0; c < m; ++c) {
      for (size_t r = 0; r <= c; ++r) {
        if (recorded(r, c) &&
            !RecordCovariance(positions[r], positions[c], value_at(r, c),
                              gene_name, covariances)) {
          return false;
        }
      }
    }
    return true;
  }
  const size_t no_conflict = triangle.cells.size();
  size_t first_conflict = no_conflict;
  size_t conflict_r = 0;
  size_t conflict_c = 0;
  const double* cell = triangle.cells.data();
  for (size_t r = 0; r < m; ++r) {
    // A row of the whole map gets every cell up to the gene's end.
    const size_t row_cells = shared == nullptr ? m - r : 0;
    for (size_t c = r; c < m; ++c, ++cell) {
      if (!recorded(r, c)) continue;
      const auto stored =
          covariances->Insert(positions[r], positions[c], *cell, row_cells);
      const size_t column_order = c * (c + 1) / 2 + r;
      if (!stored.second && *stored.first != *cell &&
          column_order < first_conflict) {
        first_conflict = column_order;
        conflict_r = r;
        conflict_c = c;
      }
    }
  }
  if (first_conflict == no_conflict) return true;
  return RecordCovariance(positions[conflict_r], positions[conflict_c],
                          value_at(conflict_r, conflict_c), gene_name,
                          covariances);
}

// The rows of a gene's triangle that hold the pairs (r, c), r <= c, that
// `filter` wants: from the first column wanted to the last row wanted,
// each up to the last column wanted. No row when it wants none.
TriangleRows WantedRows(const PairFilter& filter) {
  TriangleRows rows;
  const size_t m = filter.columns.size();
  while (rows.rows_begin < m && !filter.columns[rows.rows_begin]) {
    ++rows.rows_begin;
  }
  for (size_t k = rows.rows_begin; k < m; ++k) {
    if (filter.rows[k]) rows.rows_end = k + 1;
    if (filter.columns[k]) rows.columns_end = k + 1;
  }
  // A wanted pair's row is one of its columns too.
  rows.rows_end =
      std::max(rows.rows_begin, std::min(rows.rows_end, rows.columns_end));
  return rows;
}

// The vector in `node`, which the checks have found to be of T: where the
// read set it aside, or a copy of it.
template <typename T>
KeptVector<T> KeepVector(const RDataNode* node,
                         const std::vector<T>* (*in_tree)(const RDataNode*)) {
  KeptVector<T> kept;
  if (node->obj_->set_aside_ != nullptr) {
    kept.set_aside = *node->obj_->set_aside_;
  } else {
    kept.values = *in_tree(node);
  }
  return kept;
}

// The matrix in `cov_node`, whose checks have passed, as a load needs it
// once the tree is gone.
SeqMetaMatrix KeepMatrix(const RDataNode* cov_node) {
  std::ostream quiet(nullptr);
  const RDataObject& slots = *MatrixSlots(cov_node, quiet);
  std::string class_name;
  MatrixClass(slots, quiet, &class_name);
  SeqMetaMatrix matrix;
  matrix.m = static_cast<size_t>((*IntsOf(FindCell(&slots, "Dim")))[0]);
  matrix.stores_cells = class_name == "dsCMatrix";
  if (matrix.stores_cells) {
    matrix.p = KeepVector(FindCell(&slots, "p"), IntsOf);
    matrix.i = KeepVector(FindCell(&slots, "i"), IntsOf);
    matrix.x = KeepVector(FindCell(&slots, "x"), RealsOf);
  }
  return matrix;
}

// Points *values to the kept vector's values, or to those from index
// `begin` to `end` read back into *own when they were set aside; *base is
// then the index of the first. False after a message when they cannot be
// read back.
template <typename T>
bool KeptValues(const KeptVector<T>& kept, size_t begin, size_t end,
                const std::string& gene_name, std::ostream& out,
                std::vector<T>* own, const std::vector<T>** values,
                size_t* base) {
  *base = 0;
  if (kept.set_aside.file == nullptr) {
    *values = &kept.values;
    return true;
  }
  if (!ReadBack(kept.set_aside, begin, end, gene_name, out, own)) return false;
  *values = own;
  *base = begin;
  return true;
}

// The stored cells of a kept matrix in columns `range` of the matrix (the
// absent variants' columns counted), or all of them from `whole`, the
// matrix's cells read back whole, when given. Prints a failure to `out`.
bool KeptColumns(const SeqMetaMatrix& matrix, const ColumnRange& range,
                 const SeqMetaCells* whole, const std::string& gene_name,
                 std::ostream& out, Columns* columns) {
  if (!matrix.stores_cells) {
    columns->Own();
    columns->own_p.assign(matrix.m + 1, 0);
    return true;
  }
  size_t base = 0;
  if (!KeptValues(matrix.p, 0, matrix.m + 1, gene_name, out, &columns->own_p,
                  &columns->p, &base)) {
    return false;
  }
  if (whole != nullptr) {
    columns->i = &whole->i;
    columns->x = &whole->x;
    return true;
  }
  const std::vector<int>& p = *columns->p;
  const size_t begin = static_cast<size_t>(p[range.begin]);
  const size_t end = static_cast<size_t>(p[range.end]);
  return KeptValues(matrix.i, begin, end, gene_name, out, &columns->own_i,
                    &columns->i, &columns->base) &&
         KeptValues(matrix.x, begin, end, gene_name, out, &columns->own_x,
                    &columns->x, &base);
}

// The columns of the matrix, absent variants' counted, that hold kept
// columns `kept`, which is not empty.
ColumnRange MatrixColumns(const std::vector<bool>* absent,
                          const ColumnRange& kept) {
  if (absent == nullptr) return kept;
  ColumnRange range;
  size_t kept_index = 0;
  for (size_t c = 0; c < absent->size(); ++c) {
    if ((*absent)[c]) continue;
    if (kept_index == kept.begin) range.begin = c;
    if (kept_index + 1 == kept.end) range.end = c + 1;
    ++kept_index;
  }
  return range;
}

// How many of the variants a kept matrix spans the study lacks.
size_t NumAbsent(const SeqMetaMatrix& matrix) {
  return static_cast<size_t>(
      std::count(matrix.absent.begin(), matrix.absent.end(), true));
}

}  // namespace

bool ListsAVariantTwice(const std::vector<Position>& positions) {
  if (std::adjacent_find(positions.begin(), positions.end(),
                         [](const Position& a, const Position& b) {
                           return !(a < b);
                         }) == positions.end()) {
    return false;
  }
  std::vector<Position> sorted(positions);
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

bool ParseSeqMetaRDataGeneCovariance(const RDataNode* cov_node,
                                     const std::string& gene_name,
                                     const GeneVariants& variants,
                                     CovarianceMap* covariances) {
  TriangleRows triangle;
  return ReadCheckedTriangle(cov_node, gene_name, variants, &triangle) &&
         RecordTriangle(triangle, KeptPositions(variants), gene_name, nullptr,
                        covariances);
}

SeqMetaGeneCovariances::SeqMetaGeneCovariances(
    std::shared_ptr<const SpillFile> set_aside, std::vector<Position> shared,
    const CovarianceMap& shared_cells)
    : BlockCovarianceSource(std::move(shared), shared_cells),
      set_aside_(std::move(set_aside)) {}

bool SeqMetaGeneCovariances::ParseGene(const RDataNode* cov_node,
                                       const std::string& gene_name,
                                       const GeneVariants& variants,
                                       CovarianceMap* shared_cells) {
  const std::vector<Position> positions = KeptPositions(variants);
  const std::vector<char> shared = SharedFlags(positions);
  // Only the pairs of two shared positions are recorded now; a gene without
  // one needs its matrix checked, not filled.
  const bool any_shared =
      std::find(shared.begin(), shared.end(), 1) != shared.end();
  TriangleRows triangle;
  if (!ReadCheckedTriangle(cov_node, gene_name, variants, &triangle,
                           any_shared) ||
      (any_shared && !RecordTriangle(triangle, positions, gene_name, &shared,
                                     shared_cells))) {
    return false;
  }
  // A gene the study holds no variant of has no cell to load.
  if (positions.empty()) return true;
  SeqMetaMatrix matrix = KeepMatrix(cov_node);
  if (variants.num_absent > 0) matrix.absent = variants.absent;
  AddBlock(gene_name, std::move(matrix));
  return true;
}

bool SeqMetaGeneCovariances::RecentCells(
    const GeneLoad& load, const SeqMetaMatrix& block, std::ostream& out,
    std::shared_ptr<const SeqMetaCells>* cells) const {
  const std::vector<char>& rows = load.filter->rows;
  const bool some_rows = std::find(rows.begin(), rows.end(), 0) != rows.end();
  const RDataSetAside& i = block.i.set_aside;
  const RDataSetAside& x = block.x.set_aside;
  if (!some_rows || !block.stores_cells || i.file == nullptr ||
      x.file == nullptr) {
    return true;
  }
  *cells = recent_.Find(*load.gene);
  if (*cells != nullptr) return true;
  auto read = std::make_shared<SeqMetaCells>();
  if (!ReadBack(i, 0, i.count, *load.gene, out, &read->i) ||
      !ReadBack(x, 0, x.count, *load.gene, out, &read->x)) {
    return false;
  }
  const size_t bytes =
      read->i.size() * sizeof(int) + read->x.size() * sizeof(double);
  *cells = std::move(read);
  recent_.Add(*load.gene, *cells, bytes);
  return true;
}

bool SeqMetaGeneCovariances::LoadMatrix(const std::string& gene,
                                        const std::vector<Position>& positions,
                                        std::shared_ptr<const double[]>* matrix,
                                        std::string* message) const {
  matrix->reset();
  const std::vector<SeqMetaMatrix>* blocks = BlocksOf(gene);
  if (blocks == nullptr || blocks->size() != 1) return true;
  const SeqMetaMatrix& block = blocks->front();
  const std::vector<bool>* absent =
      block.absent.empty() ? nullptr : &block.absent;
  const size_t n = positions.size();
  if (n == 0 || block.m != n + NumAbsent(block)) return true;
  std::ostringstream out;
  Columns columns;
  if (!KeptColumns(block, MatrixColumns(absent, {0, n}), nullptr, gene, out,
                   &columns)) {
    *message = out.str();
    return false;
  }
  if (absent != nullptr) DropAbsentColumns(*absent, {0, n}, &columns);
  TriangleRows triangle;
  triangle.rows_end = triangle.columns_end = n;
  FillRows(columns, &triangle);
  std::shared_ptr<double[]> values(new double[n * n]);
  const double* cell = triangle.cells.data();
  for (size_t r = 0; r < n; ++r) {
    for (size_t c = r; c < n; ++c, ++cell) {
      const double value = factor_.has_value() ? *cell * *factor_ : *cell;
      values[r * n + c] = value;
      values[c * n + r] = value;
    }
  }
  if (SetSharedPairs(positions, SharedFlags(positions), values.get())) {
    *matrix = std::move(values);
  }
  return true;
}

bool SeqMetaGeneCovariances::LoadOwnCells(const GeneLoad& load,
                                          const SeqMetaMatrix& block,
                                          CovarianceMap* map,
                                          std::string* message) const {
  const std::vector<Position>& positions = *load.positions;
  const std::vector<char>& shared = *load.shared;
  const PairFilter& filter = *load.filter;
  // A gene all of whose pairs are shared has no own cell.
  if (std::all_of(shared.begin(), shared.end(), [](char s) { return s; })) {
    return true;
  }
  const std::vector<bool>* absent =
      block.absent.empty() ? nullptr : &block.absent;
  // The matrix spans the gene's list and the variants the study lacks.
  const size_t num_absent = NumAbsent(block);
  TriangleRows rows = WantedRows(filter);
  if (rows.rows_end == rows.rows_begin) return true;
  std::ostringstream out;
  Columns columns;
  // The dimension is checked against the gene's list before rows of the
  // list are filled.
  if (block.m != positions.size() + num_absent) {
    PrintDimensionMismatch(static_cast<int64_t>(block.m), *load.gene,
                           positions.size() + num_absent, out);
    *message = out.str();
    return false;
  }
  std::shared_ptr<const SeqMetaCells> whole;
  if (!RecentCells(load, block, out, &whole) ||
      !KeptColumns(block,
                   MatrixColumns(absent, {rows.rows_begin, rows.columns_end}),
                   whole.get(), *load.gene, out, &columns)) {
    *message = out.str();
    return false;
  }
  if (absent != nullptr) {
    DropAbsentColumns(*absent, {rows.rows_begin, rows.columns_end}, &columns);
  }
  FillRows(columns, &rows);
  for (size_t r = rows.rows_begin; r < rows.rows_end; ++r) {
    for (size_t c = r; c < rows.columns_end; ++c) {
      if ((shared[r] && shared[c]) || !filter.Wants(r, c)) continue;
      const double value = rows.At(r, c);
      map->Insert(positions[r], positions[c],
                  factor_.has_value() ? value * *factor_ : value,
                  rows.columns_end - r);
    }
  }
  return true;
}

}  // namespace corvane
