#include "formats/seqmeta/seqmeta_writer.h"

#include <functional>
#include <memory>

#include "rdata/rdata_tree.h"
#include "rdata/rdata_writer.h"

namespace corvane {

SeqMetaWrite WriteSeqMetaFile(const SeqMetaStudy& study, Executor& executor,
                              const std::string& file_name) {
  // The object without its genes: its cell, header words and attributes.
  RDataTree shell;
  const SeqMetaParts parts{&shell.arena, &shell.tags};
  ConstructSeqMetaTreeRoot(study, parts, &shell.root);
  const RDataPairList& cell = *(*shell.root.obj_->pair_list_)[0];
  RDataFileWriter file(file_name);
  file.BeginListCell(cell, static_cast<int32_t>(study.genes->size()));
  // A list's elements come before its attributes, so each gene can go out
  // as its unit arrives; the unit's arena goes when this returns.
  const std::function<bool(SeqMetaGenes&&)> write = [&](SeqMetaGenes&& built) {
    if (!built.complete) return true;
    for (const std::unique_ptr<RDataNode>& node : built.nodes) {
      file.Write(*node);
    }
    return true;
  };
  if (!ConstructSeqMetaTreeGeneList(study, executor, write)) {
    // Nothing is written when a gene fails: a file cut short is not left.
    file.Discard();
    return SeqMetaWrite::kBuildFailed;
  }
  file.EndListCell(cell);
  file.EndPairList();
  return file.Close() ? SeqMetaWrite::kWritten : SeqMetaWrite::kWriteFailed;
}

}  // namespace corvane
