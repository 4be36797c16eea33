# Builds seqMeta-shaped study objects the way seqMeta stores them and saves
# each with save(version = 2), uncompressed (<name>.RData) and gzip-compressed
# (<name>_gz.RData), next to the expected values (<name>.expected, printed by
# dump_study.R).
# Usage: Rscript make_studies.R <folder of this script> <output folder>
args <- commandArgs(trailingOnly = TRUE)
source(file.path(args[1], "dump_study.R"))
out <- args[2]
suppressMessages(library(Matrix))

# One gene: named scores, the covariance of the gene's variants as a
# symmetric sparse matrix storing its upper triangle, n, named maf, sey.
make_gene <- function(variants, scores, maf, cov_all, n, sey) {
  m <- cov_all[variants, variants, drop = FALSE]
  list(scores = scores[variants],
       cov = as(forceSymmetric(Matrix(m, sparse = TRUE)), "dsCMatrix"),
       n = n, maf = maf[variants], sey = sey)
}

make_study <- function(gene_variants, scores, maf, cov_all, n, sey) {
  genes <- lapply(gene_variants, make_gene, scores = scores, maf = maf,
                  cov_all = cov_all, n = n, sey = sey)
  structure(unname(genes), dim = length(genes),
            dimnames = list(names(gene_variants)), family = "gaussian",
            class = "seqMeta")
}

save_study <- function(name, object_name, study) {
  assign(object_name, study)
  save(list = object_name, file = file.path(out, paste0(name, ".RData")),
       version = 2, compress = FALSE)
  save(list = object_name, file = file.path(out, paste0(name, "_gz.RData")),
       version = 2, compress = TRUE)
  sink(file.path(out, paste0(name, ".expected")))
  dump_study(study)
  sink()
}

set.seed(20240611)

# One gene of one variant.
v <- "3:12345"
single <- make_study(list(ONLY = v), scores = setNames(rnorm(1), v),
                     maf = setNames(runif(1, 0, 0.5), v),
                     cov_all = matrix(rexp(1), 1, 1, dimnames = list(v, v)),
                     n = 77L, sey = 1)
save_study("one_variant", "single", single)

# Several genes sharing variants, with variants on X and Y, a residual
# standard deviation other than 1, monomorphic variants (zero rows and
# columns, first or last in a gene, and a gene of nothing else), and a gene
# whose off-diagonal covariances are all zero.
variants <- c("1:1000", "1:2000", "2:500", "X:100", "X:2500", "Y:300",
              "10:77", "22:9", "3:33")
k <- length(variants)
z <- matrix(rnorm(k * k), k)
cov_all <- crossprod(z) / k
dimnames(cov_all) <- list(variants, variants)
monomorphic <- c("10:77", "3:33")
cov_all[monomorphic, ] <- 0
cov_all[, monomorphic] <- 0
cov_all["2:500", "22:9"] <- cov_all["22:9", "2:500"] <- 0
scores <- setNames(rnorm(k), variants)
scores[monomorphic] <- 0
maf <- setNames(runif(k, 0, 0.5), variants)
maf[monomorphic] <- 0
genes <- list(GENE1 = c("1:1000", "1:2000", "2:500"),
              GENE2 = c("Y:300", "1:2000", "X:100"),
              GENE3 = c("10:77", "X:2500"),
              GENE4 = c("X:2500", "10:77"),
              GENE5 = c("2:500", "22:9"),
              GENE6 = c("3:33", "10:77"))
study1 <- make_study(genes, scores, maf, cov_all, n = 1234L, sey = sqrt(3))
save_study("several_genes", "study1", study1)

# A workspace of two objects is not one study.
save(single, study1, file = file.path(out, "two_objects.RData"), version = 2)
