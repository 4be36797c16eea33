#!/usr/bin/env python3
"""Writes one synthetic rare-variant study, at a chosen scale, in all four
formats Corvane reads, for benchmarking.

Scale 1 is about 20,000 genes over about 300,000 distinct variants on
chromosomes 1-22 and X, at about 100 variants per megabase on average. Gene
sizes follow a heavy-tailed law (lognormal body with median 10, Pareto tail)
whose largest gene at scale 1 has 3,000 variants; sizes are the stratified
quantiles of that law, so every scale is an even sample of the same
distribution. About 5% of the variants belong to two neighbouring genes that
overlap. Every gene spans less than 1 Mb, so all of its covariances lie
inside one 1,000,000 bp RAREMETAL window.

Covariances are V[i][j] = sd_i * sd_j * rho(|pos_i - pos_j|) off the
diagonal and V[i][i] = sd_i^2, where rho is a sum of two triangular kernels
(widths 1 Mb and 100 kb). Triangular kernels are positive semi-definite on
the line, and rho(0) < 1, so V = D^1/2 ((1 - rho(0)) I + K) D^1/2 is positive
semi-definite, and so is every gene's submatrix. Every pair closer than 1 Mb
has a non-zero covariance, and every pair farther apart has none, which is
exactly what a 1 Mb RAREMETAL window can hold.

Files written to the output directory:
  alleles.txt                     CHR:POS, REF, ALT of every variant
  mass_study.txt                  MASS score file (#Samples=N)
  raremetal_group.txt             RAREMETAL gene groups
  raremetal_score.txt             RAREMETAL score file (newer layout)
  raremetal_cov.txt               RAREMETAL covariances over 1 Mb windows
  study_mass.txt, study_raremetal.txt, study_metaskat.txt,
  study_seqmeta.txt               one Corvane script per source format
and, when --corvane is given, Corvane itself converts the MASS study into
  metaskat_study.MInfo, metaskat_study.MSSD   (MASS -> MetaSKAT)
  seqmeta_study.RData                         (MASS -> seqMeta)
Everything is deterministic for a given --scale and --seed.
"""

import argparse
import math
import os
import random
import subprocess
import sys
import time
from statistics import NormalDist

# Approximate chromosome lengths (Mb), used only to share genes out.
CHROMOSOMES = [("1", 249), ("2", 243), ("3", 198), ("4", 191), ("5", 181),
               ("6", 171), ("7", 159), ("8", 146), ("9", 141), ("10", 136),
               ("11", 135), ("12", 134), ("13", 115), ("14", 107),
               ("15", 103), ("16", 90), ("17", 81), ("18", 78), ("19", 59),
               ("20", 63), ("21", 48), ("22", 51), ("X", 155)]

GENES_AT_SCALE_1 = 20000
LARGEST_GENE = 3000
MEDIAN_GENE = 10
BODY_SIGMA = 0.9         # lognormal body of the gene-size law
TAIL_START = 0.99        # quantile where the Pareto tail takes over
OVERLAP_SHARE = 0.05     # share of variants in two genes
MEAN_SPACING = 10000     # bp per variant on average: 100 variants per Mb
MAX_GENE_SPAN = 450000   # mean span of the largest genes (max < 900 kb)
WINDOW = 1000000         # RAREMETAL window
KERNEL = ((0.05, 1000000.0), (0.20, 100000.0))  # (weight, width) pairs
NUM_SAMPLES = 10000
BASES = "ACGT"


def gene_sizes(num_genes):
    """Stratified quantiles of the gene-size law, largest LARGEST_GENE at
    the quantile 1 - 0.5 / GENES_AT_SCALE_1."""
    nd = NormalDist()
    q0 = MEDIAN_GENE * math.exp(BODY_SIGMA * nd.inv_cdf(TAIL_START))
    top_u = 1.0 - 0.5 / GENES_AT_SCALE_1
    exponent = (math.log(LARGEST_GENE / q0) /
                math.log((1.0 - TAIL_START) / (1.0 - top_u)))
    sizes = []
    for i in range(num_genes):
        u = (i + 0.5) / num_genes
        if u < TAIL_START:
            q = MEDIAN_GENE * math.exp(BODY_SIGMA * nd.inv_cdf(u))
        else:
            q = q0 * ((1.0 - TAIL_START) / (1.0 - u)) ** exponent
        sizes.append(max(1, min(LARGEST_GENE, int(round(q)))))
    return sizes


def rho(d):
    """Correlation of two variants d bp apart (d > 0)."""
    r = 0.0
    for weight, width in KERNEL:
        if d < width:
            r += weight * (1.0 - d / width)
    return r


class Study:
    pass


def build_study(scale, seed):
    rng = random.Random(seed)
    num_genes = max(len(CHROMOSOMES), int(round(GENES_AT_SCALE_1 * scale)))
    sizes = gene_sizes(num_genes)
    rng.shuffle(sizes)

    # Genes to chromosomes in proportion to chromosome length.
    total_mb = sum(mb for _, mb in CHROMOSOMES)
    chrom_of_gene = []
    cum = 0
    for c, (name, mb) in enumerate(CHROMOSOMES):
        start = int(round(num_genes * cum / total_mb))
        cum += mb
        end = int(round(num_genes * cum / total_mb))
        chrom_of_gene += [c] * (end - start)

    # Overlaps between neighbouring genes on one chromosome: gene g+1 starts
    # with the last overlap[g] variants of gene g. At most half of either
    # gene, so no variant is in more than two genes.
    target = int(round(sum(sizes) * OVERLAP_SHARE / (1.0 + OVERLAP_SHARE)))
    overlap = [0] * num_genes
    boundaries = [g for g in range(num_genes - 1)
                  if chrom_of_gene[g] == chrom_of_gene[g + 1]]
    rng.shuffle(boundaries)
    remaining = target
    while remaining > 0:
        progress = False
        for g in boundaries:
            if remaining == 0:
                break
            cap = min(sizes[g], sizes[g + 1]) // 2 - overlap[g]
            if cap <= 0:
                continue
            k = min(rng.randint(1, min(cap, 8)), remaining)
            overlap[g] += k
            remaining -= k
            progress = True
        if not progress:
            break

    # Variants: per chromosome, in position order. spacing[v] is the mean
    # gap inside the densest gene holding v.
    st = Study()
    st.num_samples = NUM_SAMPLES
    st.chrom = []      # index into CHROMOSOMES
    st.pos = []
    st.genes = []      # (name, [variant indices])
    spacing = []
    gene_start = 0
    for g in range(num_genes):
        c = chrom_of_gene[g]
        if g > 0 and chrom_of_gene[g - 1] == c:
            gene_start = len(st.chrom) - overlap[g - 1]
        else:
            gene_start = len(st.chrom)
        n = sizes[g]
        gap = min(float(MEAN_SPACING), MAX_GENE_SPAN / n)
        members = list(range(gene_start, gene_start + n))
        for v in members:
            if v < len(st.chrom):
                spacing[v] = min(spacing[v], gap)
            else:
                st.chrom.append(c)
                spacing.append(gap)
        st.genes.append(("G%05d" % (g + 1), members))
    num_variants = len(st.chrom)

    # Gene membership count per variant, to tell gene-internal steps from
    # steps between genes.
    first_gene_end = [0] * num_variants  # last index of a gene holding v
    for _, members in st.genes:
        for v in members:
            first_gene_end[v] = max(first_gene_end[v], members[-1])

    # Positions: steps inside a gene are uniform around the gene's spacing;
    # steps between genes share out what is left of the chromosome length
    # that gives MEAN_SPACING on average.
    st.pos = [0] * num_variants
    v = 0
    while v < num_variants:
        c = st.chrom[v]
        w = v
        while w < num_variants and st.chrom[w] == c:
            w += 1
        inner = []
        outer = []
        for t in range(v + 1, w):
            if first_gene_end[t - 1] >= t:
                inner.append(t)
            else:
                outer.append(t)
        steps = {}
        used = 0
        for t in inner:
            s = rng.randint(1, max(1, int(2 * spacing[t]) - 1))
            steps[t] = s
            used += s
        left = max(0, (w - v) * MEAN_SPACING - used)
        mean_outer = max(2000.0, left / max(1, len(outer)))
        for t in outer:
            steps[t] = max(1000, int(mean_outer * rng.uniform(0.2, 1.8)))
        p = 10000 + rng.randint(0, 100000)
        st.pos[v] = p
        for t in range(v + 1, w):
            p += steps[t]
            st.pos[t] = p
        v = w

    # Per-variant statistics.
    n = NUM_SAMPLES
    st.ref, st.alt, st.n_obs, st.hom_major, st.het, st.hom_minor = \
        [], [], [], [], [], []
    st.maf, st.mac, st.sd, st.var, st.score = [], [], [], [], []
    log_lo, log_hi = math.log(0.5 / n), math.log(0.05)
    for _ in range(num_variants):
        ref = rng.choice(BASES)
        alt = rng.choice([b for b in BASES if b != ref])
        n_obs = n if rng.random() < 0.7 else n - rng.randint(1, n // 100)
        f = math.exp(rng.uniform(log_lo, log_hi))
        mac = max(1, int(round(2 * n_obs * f)))
        hom_minor = int(round(n_obs * f * f))
        het = mac - 2 * hom_minor
        hom_major = n_obs - het - hom_minor
        maf = mac / (2.0 * n_obs)
        var = 2.0 * maf * (1.0 - maf) * n_obs
        sd = math.sqrt(var)
        st.ref.append(ref)
        st.alt.append(alt)
        st.n_obs.append(n_obs)
        st.hom_major.append(hom_major)
        st.het.append(het)
        st.hom_minor.append(hom_minor)
        st.maf.append(maf)
        st.mac.append(mac)
        st.var.append(var)
        st.sd.append(sd)
        st.score.append(rng.gauss(0.0, sd))
    return st


def cov(st, i, j):
    """Covariance of the scores of variants i and j (same value either way
    round: the product of the two standard deviations commutes exactly)."""
    if i == j:
        return st.var[i]
    if st.chrom[i] != st.chrom[j]:
        return 0.0
    d = abs(st.pos[i] - st.pos[j])
    if d >= WINDOW:
        return 0.0
    return (st.sd[i] * st.sd[j]) * rho(d)


def chrom_name(st, v):
    return CHROMOSOMES[st.chrom[v]][0]


def chrom_number(st, v):
    name = chrom_name(st, v)
    return "23" if name == "X" else name


def position_id(st, v):
    return "%s:%d" % (chrom_name(st, v), st.pos[v])


def write_alleles(st, path):
    with open(path, "w", buffering=1 << 20) as f:
        f.write("#CHR:POS\tREF\tALT\n")
        for v in range(len(st.pos)):
            f.write("%s\t%s\t%s\n" % (position_id(st, v), st.ref[v],
                                      st.alt[v]))


def write_mass(st, path):
    with open(path, "w", buffering=1 << 20) as f:
        f.write("#Samples=%d\n" % st.num_samples)
        for name, members in st.genes:
            pos = [st.pos[v] for v in members]
            sd = [st.sd[v] for v in members]
            for a, i in enumerate(members):
                head = "%s\t%s\t%g\t%d\t%d\t%d\t%d\t%d\t%g" % (
                    name, position_id(st, i), st.maf[i], st.mac[i],
                    st.n_obs[i], st.hom_major[i], st.het[i],
                    st.hom_minor[i], st.score[i])
                p = pos[a]
                s = sd[a]
                cells = ["%g" % (st.var[i] if b == a else
                                 (s * sd[b]) * rho(abs(pos[b] - p)))
                         for b in range(len(members))]
                f.write(head + "\t" + "\t".join(cells) + "\n")


def write_raremetal_group(st, path):
    with open(path, "w", buffering=1 << 20) as f:
        f.write("#GENE\tVARIANTS\n")
        for name, members in st.genes:
            f.write(name + "\t" + "\t".join(
                "%s:%s:%s" % (position_id(st, v), st.ref[v], st.alt[v])
                for v in members) + "\n")


def write_raremetal_score(st, path):
    n = st.num_samples
    with open(path, "w", buffering=1 << 20) as f:
        f.write("##ProgramName=RareMetalWorker\n##Version=4.13.5\n")
        for key in ("Samples", "AnalyzedSamples", "Families",
                    "AnalyzedFamilies", "Founders", "AnalyzedFounders"):
            f.write("##%s=%d\n" % (key, n))
        f.write("#CHROM\tPOS\tREF\tALT\tN_INFORMATIVE\tFOUNDER_AF\tALL_AF\t"
                "INFORMATIVE_ALT_AC\tCALL_RATE\tHWE_PVALUE\tN_REF\tN_HET\t"
                "N_ALT\tU_STAT\tSQRT_V_STAT\tALT_EFFSIZE\tPVALUE\n")
        for v in range(len(st.pos)):
            u = st.score[v]
            z = abs(u) / st.sd[v]
            f.write("%s\t%d\t%s\t%s\t%d\t%g\t%g\t%d\t%g\t1\t%d\t%d\t%d\t%g\t"
                    "%g\t%g\t%g\n" % (
                        chrom_number(st, v), st.pos[v], st.ref[v], st.alt[v],
                        st.n_obs[v], st.maf[v], st.maf[v], st.mac[v],
                        st.n_obs[v] / float(n), st.hom_major[v], st.het[v],
                        st.hom_minor[v], u, st.sd[v], u / st.var[v],
                        math.erfc(z / math.sqrt(2.0))))


def write_raremetal_cov(st, path):
    """One row per variant: its covariances with every variant of its
    window [pos, pos + WINDOW) on its chromosome, divided by N, in the
    newer layout (with the trailing commas RareMetalWorker writes)."""
    n = float(st.num_samples)
    num = len(st.pos)
    pairs = 0
    with open(path, "w", buffering=1 << 20) as f:
        f.write("#CHROM\tCURRENT_POS\tMARKERS_IN_WINDOW\tCOV_MATRICES\n")
        end = 0
        for v in range(num):
            c = st.chrom[v]
            p = st.pos[v]
            if end < v:
                end = v
            while (end + 1 < num and st.chrom[end + 1] == c and
                   st.pos[end + 1] < p + WINDOW):
                end += 1
            pos = st.pos[v + 1:end + 1]
            s = st.sd[v]
            sd = st.sd[v + 1:end + 1]
            vals = ["%g" % (st.var[v] / n)]
            vals += ["%g" % ((s * sd[k]) * rho(pos[k] - p) / n)
                     for k in range(len(pos))]
            pairs += len(vals)
            f.write("%s\t%d\t%d,%s\t%s,\n" % (
                chrom_number(st, v), p, p,
                "".join("%d," % q for q in pos), ",".join(vals)))
    return pairs


def write_scripts(out_dir):
    scripts = {
        "study_mass.txt": "SOFTWARE=MASS\nFILE=mass_study.txt\n"
                          "ALLELE_FILE=alleles.txt\n",
        "study_raremetal.txt": "SOFTWARE=RAREMETAL\nVERSION=4.13.5\n"
                               "FILE_GROUP=raremetal_group.txt\n"
                               "FILE_SCORE=raremetal_score.txt\n"
                               "FILE_COV=raremetal_cov.txt\n",
        "study_metaskat.txt": "SOFTWARE=MetaSKAT\n"
                              "FILE_MINFO=metaskat_study.MInfo\n"
                              "FILE_MSSD=metaskat_study.MSSD\n",
        "study_seqmeta.txt": "SOFTWARE=seqMeta\n"
                             "FILE_RDATA=seqmeta_study.RData\n"
                             "ALLELE_FILE=alleles.txt\n",
        "make_metaskat.txt": "SOFTWARE=MASS\nFILE=mass_study.txt\n"
                             "ALLELE_FILE=alleles.txt\n"
                             "MINFO_OUT_FILE=metaskat_study.MInfo\n"
                             "MSSD_OUT_FILE=metaskat_study.MSSD\n",
        "make_seqmeta.txt": "SOFTWARE=MASS\nFILE=mass_study.txt\n"
                            "RDATA_OUT_FILE=seqmeta_study.RData\n",
    }
    for name, text in scripts.items():
        with open(os.path.join(out_dir, name), "w") as f:
            f.write(text)


def run_corvane(corvane, out_dir, script, target, log):
    with open(os.path.join(out_dir, log), "w") as f:
        result = subprocess.run(
            [corvane, "--script", script, "--software", target,
             "--output_dir", "."], cwd=out_dir, stdout=f,
            stderr=subprocess.STDOUT)
    if result.returncode != 0:
        sys.exit("generate_study: Corvane failed making the %s study; see %s"
                 % (target, os.path.join(out_dir, log)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--seed", type=int, default=20261215)
    parser.add_argument("--out", required=True, help="output directory")
    parser.add_argument("--corvane", help="corvane.exe that makes the "
                        "MetaSKAT and seqMeta studies from the MASS one")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    t0 = time.time()
    st = build_study(args.scale, args.seed)
    sizes = [len(m) for _, m in st.genes]
    in_two = sum(sizes) - len(st.pos)
    print("scale %g: %d genes, %d variants (%d in two genes), gene size "
          "median %d max %d, sum of squared gene sizes %d" % (
              args.scale, len(st.genes), len(st.pos), in_two,
              sorted(sizes)[len(sizes) // 2], max(sizes),
              sum(s * s for s in sizes)))
    write_alleles(st, os.path.join(args.out, "alleles.txt"))
    write_raremetal_group(st, os.path.join(args.out, "raremetal_group.txt"))
    write_raremetal_score(st, os.path.join(args.out, "raremetal_score.txt"))
    pairs = write_raremetal_cov(st, os.path.join(args.out,
                                                 "raremetal_cov.txt"))
    print("  RAREMETAL covariance entries: %d (%.1f per variant)" % (
        pairs, pairs / float(len(st.pos))))
    write_mass(st, os.path.join(args.out, "mass_study.txt"))
    write_scripts(args.out)
    print("  text files written in %.1f s" % (time.time() - t0))
    if args.corvane:
        t1 = time.time()
        run_corvane(args.corvane, args.out, "make_metaskat.txt", "MetaSKAT",
                    "make_metaskat.log")
        run_corvane(args.corvane, args.out, "make_seqmeta.txt", "seqMeta",
                    "make_seqmeta.log")
        print("  MetaSKAT and seqMeta studies made by Corvane in %.1f s" %
              (time.time() - t1))


if __name__ == "__main__":
    main()
