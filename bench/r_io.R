# Times how long R takes merely to read a conversion's input files and to
# write files of the same content as its output files: the yardstick the
# benchmark holds Corvane against.
#
#   Rscript r_io.R TMP_DIR read KIND:FILE ... write KIND:FILE ...
#
# KIND says how a file is handled:
#   lines   text whose rows differ in length (MASS score files, RAREMETAL
#           group files): every line read as one string column
#   tsv     regular tab-separated table with one header line
#   rmscore RAREMETAL score file: "##" lines, then a "#CHROM" header
#   minfo   MetaSKAT .MInfo: "#" lines, then a space-separated header
#   bin     binary file (.MSSD): readBin / writeBin of its bytes
#   rdata   .RData: load() / save(compress = FALSE)
# Text goes through data.table::fread / fwrite with 2 threads. For "write",
# the file is first read (not timed) and then written to TMP_DIR (timed).
# Prints "read SECONDS" and "write SECONDS" on standard output, and one line
# per file on standard error.

suppressPackageStartupMessages({
  library(data.table)
  library(Matrix)  # seqMeta objects hold Matrix classes; load it untimed
})
setDTthreads(2)

args <- commandArgs(trailingOnly = TRUE)
tmp_dir <- args[1]
mode <- NA
reads <- character(0)
writes <- character(0)
for (a in args[-1]) {
  if (a == "read" || a == "write") {
    mode <- a
  } else if (identical(mode, "read")) {
    reads <- c(reads, a)
  } else if (identical(mode, "write")) {
    writes <- c(writes, a)
  }
}

split_entry <- function(entry) {
  i <- regexpr(":", entry, fixed = TRUE)
  list(kind = substr(entry, 1, i - 1), file = substr(entry, i + 1, nchar(entry)))
}

read_file <- function(kind, file) {
  switch(kind,
    lines = fread(file, sep = "\n", header = FALSE, quote = "",
                  strip.white = FALSE, na.strings = NULL),
    tsv = fread(file, sep = "\t", header = TRUE, quote = ""),
    rmscore = fread(file, sep = "\t", header = TRUE, quote = "",
                    skip = "#CHROM"),
    minfo = fread(file, sep = " ", header = TRUE, quote = "",
                  skip = "SetID"),
    bin = readBin(file, "raw", n = file.size(file)),
    rdata = {
      e <- new.env()
      load(file, envir = e)
      e
    },
    stop("unknown kind ", kind))
}

write_file <- function(kind, value, file) {
  switch(kind,
    lines = fwrite(value, file, quote = FALSE, col.names = FALSE,
                   sep = "\t"),
    tsv = ,
    rmscore = fwrite(value, file, quote = FALSE, sep = "\t"),
    minfo = fwrite(value, file, quote = FALSE, sep = " "),
    bin = writeBin(value, file),
    rdata = save(list = ls(value), envir = value, file = file,
                 compress = FALSE),
    stop("unknown kind ", kind))
}

elapsed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  force(expr)
  proc.time()[["elapsed"]] - start
}

total_read <- 0
for (entry in reads) {
  s <- split_entry(entry)
  t <- elapsed(value <- read_file(s$kind, s$file))
  rm(value)
  total_read <- total_read + t
  message(sprintf("  R read  %-8s %7.2f s  %s", s$kind, t, s$file))
}

total_write <- 0
for (k in seq_along(writes)) {
  s <- split_entry(writes[k])
  value <- read_file(s$kind, s$file)
  out <- file.path(tmp_dir, paste0("r_write_", k, "_", basename(s$file)))
  t <- elapsed(write_file(s$kind, value, out))
  rm(value)
  unlink(out)
  total_write <- total_write + t
  message(sprintf("  R write %-8s %7.2f s  %s", s$kind, t, s$file))
}
cat(sprintf("read %.3f\nwrite %.3f\n", total_read, total_write))
