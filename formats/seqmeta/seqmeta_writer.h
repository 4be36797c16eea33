// Writer of a seqMeta .RData file that never holds the whole object: the
// file header, the object's header words and its number of genes go first,
// then each gene as soon as the builder hands over its unit (in gene order),
// released once written, then the object's attributes and the end. The
// bytes are those PrintToSeqMeta writes for the tree ConstructSeqMetaTree
// builds.

#ifndef CORVANE_FORMATS_SEQMETA_SEQMETA_WRITER_H_
#define CORVANE_FORMATS_SEQMETA_SEQMETA_WRITER_H_

#include <string>

#include "core/executor.h"
#include "formats/seqmeta/seqmeta_builder.h"

namespace corvane {

enum class SeqMetaWrite { kWritten, kBuildFailed, kWriteFailed };

// Builds the seqMeta object of `study` on `executor` (as ConstructSeqMetaTree
// does) and writes it to `file_name`, created or truncated, gene by gene.
// When a gene fails, prints its cause and the failing gene (nothing else),
// removes the file when it is a regular file it opened, and returns
// kBuildFailed. Otherwise, when the file could not be opened or a write
// failed, prints one ERROR line and returns kWriteFailed.
SeqMetaWrite WriteSeqMetaFile(const SeqMetaStudy& study, Executor& executor,
                              const std::string& file_name);

}  // namespace corvane

#endif  // CORVANE_FORMATS_SEQMETA_SEQMETA_WRITER_H_
