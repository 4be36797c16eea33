# Loads a file written by Corvane as R does, checks that it holds one seqMeta
# object of the expected name whose covariance matrices are valid dsCMatrix
# objects, and prints its structure and values (dump_study.R).
# Usage: Rscript check_study.R <folder of this script> <.RData file> <name>
args <- commandArgs(trailingOnly = TRUE)
source(file.path(args[1], "dump_study.R"))
suppressMessages(library(Matrix))
env <- new.env()
loaded <- load(args[2], envir = env)
cat("objects ", paste(loaded, collapse = " "), "\n", sep = "")
stopifnot(identical(loaded, args[3]))
study <- get(loaded, envir = env)
cat("class ", class(study), "\n", sep = "")
cat("family ", attr(study, "family"), "\n", sep = "")
cat("dim ", dim(study), "\n", sep = "")
for (k in seq_along(study)) {
  g <- study[[k]]
  validObject(g$cov, complete = TRUE)  # stops the script when invalid
  cat("gene ", dimnames(study)[[1]][k], ": ", paste(names(g), collapse = " "),
      "; valid ", class(g$cov), " ", g$cov@uplo, "; n ", typeof(g$n),
      "; names agree ",
      identical(names(g$scores), names(g$maf)) &&
          identical(names(g$scores), rownames(g$cov)) &&
          identical(rownames(g$cov), colnames(g$cov)),
      "\n", sep = "")
}
dump_study(study)
