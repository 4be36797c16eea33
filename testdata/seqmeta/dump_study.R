# Prints the values of a seqMeta study object, one per line, every real with
# 17 significant digits so that the text identifies each double exactly:
#   variants <number of score entries over all genes>
#   gene <name> / n <n> / sey <sey>
#   score <variant> <value> and maf <variant> <value>, in the gene's order
#   cov <row variant> <column variant> <value> for every cell of the upper
#   triangle, column by column, zeros included
# The C++ tests print the model they read or built the same way.
dump_study <- function(study) {
  real <- function(v) sprintf("%.17g", v)
  genes <- dimnames(study)[[1]]
  cat("variants ", sum(vapply(study, function(g) length(g$scores), 0L)),
      "\n", sep = "")
  for (k in seq_along(study)) {
    g <- study[[k]]
    variants <- names(g$scores)
    cat("gene ", genes[k], "\n", sep = "")
    cat("n ", g$n, "\n", sep = "")
    cat("sey ", real(g$sey), "\n", sep = "")
    for (v in seq_along(variants)) {
      cat("score ", variants[v], " ", real(g$scores[[v]]), "\n", sep = "")
    }
    for (v in seq_along(variants)) {
      cat("maf ", names(g$maf)[v], " ", real(g$maf[[v]]), "\n", sep = "")
    }
    full <- as.matrix(g$cov)
    for (col in seq_along(variants)) {
      for (row in seq_len(col)) {
        cat("cov ", rownames(full)[row], " ", colnames(full)[col], " ",
            real(full[row, col]), "\n", sep = "")
      }
    }
  }
}
