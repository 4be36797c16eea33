# Saves one seqMeta study in every form R offers, each of which must read
# into the model of study.RData (the study saved with version = 2,
# uncompressed):
#   default.RData (save()'s defaults: version 3, gzip), v2.RData,
#   bzip2.RData, xz.RData, plain3.RData (version 3, uncompressed),
#   study.rds (saveRDS()'s defaults), study_xz.rds,
#   beside.RData (the study beside other objects), two.RData (the study and
#   a copy "study_b"), combined.RData and combined.rds (c() of two halves:
#   names, no family),
#   absent.RData (absent variants, and a gene of nothing else stored as a
#   ddiMatrix of zeros).
# The study's members are ALTREP objects in version 3: gene names from
# as.character(), a dsCMatrix whose i and p are integer sequences, scores and
# maf sorted and then named; the script checks that R wrote them so.
# Usage: Rscript make_forms.R <folder of this script> <output folder>
args <- commandArgs(trailingOnly = TRUE)
out <- args[2]
suppressMessages(library(Matrix))
set.seed(20240612)

# A gene of 70 variants: scores and maf sorted, then named.
big_variants <- paste0("1:", 1000 + seq_len(70))
z <- matrix(rnorm(70 * 70), 70)
big_cov <- crossprod(z) / 70
dimnames(big_cov) <- list(big_variants, big_variants)
big_scores <- sort(rnorm(70))
names(big_scores) <- big_variants
big_maf <- sort(runif(70, 0, 0.5))
names(big_maf) <- big_variants
big <- list(scores = big_scores,
            cov = as(forceSymmetric(Matrix(big_cov, sparse = TRUE)),
                     "dsCMatrix"),
            n = 600L, maf = big_maf, sey = 1.25)

# A gene whose matrix is diagonal, built with i = 0:(m - 1) and p = 0:m.
diag_variants <- c("2:10", "2:20", "X:30")
diag_cov <- new("dsCMatrix", i = 0:2, p = 0:3, x = c(1.5, 2.5, 0.75),
                Dim = c(3L, 3L), Dimnames = list(diag_variants, diag_variants),
                uplo = "U")
small <- list(scores = setNames(c(0.5, -1, 2), diag_variants), cov = diag_cov,
              n = 600L, maf = setNames(c(0.1, 0.2, 0.3), diag_variants),
              sey = 1.25)
one <- list(scores = c("3:7" = 1), cov = as(forceSymmetric(Matrix(
              matrix(4, 1, 1, dimnames = list("3:7", "3:7")), sparse = TRUE)),
              "dsCMatrix"),
            n = 600L, maf = c("3:7" = 0.05), sey = 1.25)

genes <- list(big, small, one)
gene_names <- as.character(c(10.5, 1e5, 3))  # "10.5", "1e+05", "3"
study <- structure(genes, dim = length(genes), dimnames = list(gene_names),
                   family = "binomial", class = "seqMeta")

# Saving in version 2 expands R's wrappers in place, so the version 2 files
# come last.
save(study, file = file.path(out, "default.RData"))
save(study, file = file.path(out, "bzip2.RData"), compress = "bzip2")
save(study, file = file.path(out, "xz.RData"), compress = "xz")
save(study, file = file.path(out, "plain3.RData"), compress = FALSE)
saveRDS(study, file.path(out, "study.rds"))
saveRDS(study, file.path(out, "study_xz.rds"), compress = "xz")

bytes <- readBin(file.path(out, "plain3.RData"), "raw", 1e7)
for (class in c("deferred_string", "compact_intseq", "wrap_real")) {
  if (length(grepRaw(class, bytes)) == 0) stop("no ALTREP ", class)
}

frame <- data.frame(a = 1:3, b = c("x", "y", "z"))
idx <- 1:1000
notes <- "cohort 1"
save(frame, study, idx, notes, file = file.path(out, "beside.RData"))
study_b <- study
save(study, study_b, file = file.path(out, "two.RData"))

# c() of two cohorts' objects keeps the names and the class only.
named <- setNames(genes, gene_names)
combined <- structure(c(named[1:2], named[3]), class = "seqMeta")
save(combined, file = file.path(out, "combined.RData"))
saveRDS(combined, file.path(out, "combined.rds"), compress = "bzip2")

# Two variants of the big gene absent from the study (maf -1, score 0, an
# empty row and column), and a gene of absent variants alone.
absent_variants <- c(big_variants[1], "1:5000", big_variants[-1], "1:5001")
k <- length(absent_variants)
m <- matrix(0, k, k, dimnames = list(absent_variants, absent_variants))
m[big_variants, big_variants] <- big_cov
with_absent <- list(
    scores = c(big_scores[1], "1:5000" = 0, big_scores[-1], "1:5001" = 0),
    cov = as(forceSymmetric(Matrix(m, sparse = TRUE)), "dsCMatrix"),
    n = 600L, maf = c(big_maf[1], "1:5000" = -1, big_maf[-1], "1:5001" = -1),
    sey = 1.25)
gone_variants <- c("4:1", "4:2")
gone <- list(scores = setNames(c(0, 0), gone_variants),
             cov = Matrix(matrix(0, 2, 2, dimnames = list(gone_variants,
                                                          gone_variants)),
                          sparse = TRUE),
             n = 600L, maf = setNames(c(-1, -1), gone_variants), sey = 1.25)
if (!is(gone$cov, "ddiMatrix")) stop("the empty gene is not a ddiMatrix")
absent <- structure(list(with_absent, small, one, gone), dim = 4L,
                    dimnames = list(c(gene_names, "GONE")),
                    family = "binomial", class = "seqMeta")
save(absent, file = file.path(out, "absent.RData"))

save(study, file = file.path(out, "v2.RData"), version = 2)
save(study, file = file.path(out, "study.RData"), version = 2,
     compress = FALSE)
