# Builds the seqMeta example study from the values make_examples.py wrote,
# as seqMeta would hold it: an array of genes, each with named scores, the
# score covariance as a symmetric sparse matrix, n, maf and sey.
# Saved in serialization format 2, which Corvane reads.
library(Matrix)

values <- read.delim("seqmeta_values.txt", stringsAsFactors = FALSE)
covs <- read.delim("seqmeta_cov.txt", stringsAsFactors = FALSE)
sey <- scan("seqmeta_sey.txt", quiet = TRUE)

genes <- unique(values$gene)
seqmeta_study <- lapply(genes, function(g) {
  v <- values[values$gene == g, ]
  ids <- v$variant
  m <- matrix(0, length(ids), length(ids), dimnames = list(ids, ids))
  cg <- covs[covs$gene == g, ]
  for (k in seq_len(nrow(cg))) m[cg$row[k], cg$col[k]] <- cg$cov[k]
  list(scores = setNames(v$score, ids),
       cov = as(forceSymmetric(Matrix(m, sparse = TRUE), uplo = "U"),
                "dsCMatrix"),
       n = 100L,
       maf = setNames(v$maf, ids),
       sey = sey)
})
# seqMeta's studies are one-dimensional arrays of genes, named by dimnames.
seqmeta_study <- array(seqmeta_study, dim = length(genes),
                       dimnames = list(genes))
attr(seqmeta_study, "family") <- "gaussian"
class(seqmeta_study) <- "seqMeta"
save(seqmeta_study, file = "seqmeta_study.RData", version = 2)
invisible(file.remove("seqmeta_values.txt", "seqmeta_cov.txt", "seqmeta_sey.txt"))
