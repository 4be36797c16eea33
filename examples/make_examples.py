#!/usr/bin/env python3
"""Writes the bundled example studies: one simulated study of 100 analysed
samples, stored in each format that Corvane reads so that the outputs of
every conversion can be compared.

The study has three genes: GENE_A and GENE_B on chromosome 1 share the
variant 1:2200, and GENE_X holds two variants on chromosome X. Scores are
U = sum g (y - mean y) / s2 and covariances V = sum (g - mean g)(g - mean g)'
/ s2, s2 being the residual variance of the phenotype.

The RAREMETAL study is written as RareMetalWorker 4.13.5 writes it: two
samples of the pedigree lack a phenotype, so ##Samples is 102 while
##AnalyzedSamples is 100, and the covariance file holds V / 100.
The seqMeta study is written by make_seqmeta_example.R (run after this).
"""

import math
import random
import struct

random.seed(20261215)

N = 100
VARIANTS = [("1", 1000, "A", "G", 0.08), ("1", 1500, "C", "T", 0.03),
            ("1", 2200, "G", "A", 0.12), ("1", 2600, "T", "C", 0.05),
            ("1", 5000, "A", "C", 0.02), ("X", 3000, "G", "T", 0.10),
            ("X", 3400, "C", "A", 0.04)]
GENES = [("GENE_A", [0, 1, 2]), ("GENE_B", [2, 3, 4]), ("GENE_X", [5, 6])]

genotypes = [[sum(random.random() < v[4] for _ in range(2)) for v in VARIANTS]
             for _ in range(N)]
y = [0.4 * g[0] - 0.3 * g[2] + 0.5 * g[5] + random.gauss(0, 1.3)
     for g in genotypes]
y_mean = sum(y) / N
s2 = sum((v - y_mean) ** 2 for v in y) / (N - 1)
sey = math.sqrt(s2)

M = len(VARIANTS)
g_mean = [sum(g[j] for g in genotypes) / N for j in range(M)]
U = [sum(g[j] * (y[i] - y_mean) for i, g in enumerate(genotypes)) / s2
     for j in range(M)]
V = [[sum((g[j] - g_mean[j]) * (g[k] - g_mean[k]) for g in genotypes) / s2
      for k in range(M)] for j in range(M)]


def counts(j):
    hom_ref = sum(1 for g in genotypes if g[j] == 0)
    het = sum(1 for g in genotypes if g[j] == 1)
    hom_alt = sum(1 for g in genotypes if g[j] == 2)
    return hom_ref, het, hom_alt


def maf(j):
    _, het, hom_alt = counts(j)
    return (het + 2 * hom_alt) / (2.0 * N)


def num(x):
    return "%.6g" % x


def chrom_number(c):
    return "23" if c == "X" else c


def snp_id(j):
    return "%s:%d" % (VARIANTS[j][0], VARIANTS[j][1])


# Allele file (for MASS and seqMeta input to MetaSKAT or RAREMETAL).
with open("alleles.txt", "w") as f:
    f.write("#CHR:POS\tREF\tALT\n")
    for j, v in enumerate(VARIANTS):
        f.write("%s\t%s\t%s\n" % (snp_id(j), v[2], v[3]))

# MASS score file.
with open("mass_study.txt", "w") as f:
    f.write("#Samples=%d\n" % N)
    for gene, members in GENES:
        for j in members:
            hom_ref, het, hom_alt = counts(j)
            cells = [gene, "%s:%d" % (VARIANTS[j][0], VARIANTS[j][1]),
                     num(maf(j)), str(het + 2 * hom_alt), str(N),
                     str(hom_ref), str(het), str(hom_alt), num(U[j])]
            cells += [num(V[j][k]) for k in members]
            f.write("\t".join(cells) + "\n")

# RAREMETAL: group, score and covariance files. The group file has no header
# line: raremetal takes every line of it for a gene.
with open("raremetal_group.txt", "w") as f:
    for gene, members in GENES:
        f.write(gene + "\t" + "\t".join(
            "%s:%d:%s:%s" % VARIANTS[j][:4] for j in members) + "\n")

with open("raremetal_score.txt", "w") as f:
    f.write("##ProgramName=RareMetalWorker\n##Version=4.13.5\n")
    f.write("##Samples=102\n##AnalyzedSamples=100\n##Families=102\n"
            "##AnalyzedFamilies=100\n##Founders=102\n##AnalyzedFounders=100\n")
    f.write("#CHROM\tPOS\tREF\tALT\tN_INFORMATIVE\tFOUNDER_AF\tALL_AF\t"
            "INFORMATIVE_ALT_AC\tCALL_RATE\tHWE_PVALUE\tN_REF\tN_HET\tN_ALT\t"
            "U_STAT\tSQRT_V_STAT\tALT_EFFSIZE\tPVALUE\n")
    for j, v in enumerate(VARIANTS):
        hom_ref, het, hom_alt = counts(j)
        sv = math.sqrt(V[j][j])
        z = U[j] / sv
        p = math.erfc(abs(z) / math.sqrt(2))
        f.write("\t".join([chrom_number(v[0]), str(v[1]), v[2], v[3], str(N),
                           num(maf(j)), num(maf(j)), str(het + 2 * hom_alt),
                           "1", "1", str(hom_ref), str(het), str(hom_alt),
                           num(U[j]), num(sv), num(U[j] / V[j][j]), num(p)])
                + "\n")

with open("raremetal_cov.txt", "w") as f:
    f.write("#CHROM\tCURRENT_POS\tMARKERS_IN_WINDOW\tCOV_MATRICES\n")
    for j, v in enumerate(VARIANTS):
        window = [k for k in range(j, M) if VARIANTS[k][0] == v[0]
                  and VARIANTS[k][1] < v[1] + 1000000]
        f.write("%s\t%d\t%s,\t%s,\n" % (
            chrom_number(v[0]), v[1],
            ",".join(str(VARIANTS[k][1]) for k in window),
            ",".join(num(V[j][k] / N) for k in window)))


# MetaSKAT: .MInfo and .MSSD (CRC-32/MPEG-2 over each packed triangle).
def crc32_mpeg2(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


blocks = []
offset = 1
starts = []
for gene, members in GENES:
    floats = b"".join(struct.pack("<f", V[members[a]][members[b]])
                      for a in range(len(members))
                      for b in range(a, len(members)))
    blocks.append(struct.pack("<I", crc32_mpeg2(floats)) + floats)
    starts.append(offset)
    offset += len(blocks[-1])

with open("metaskat_study.MSSD", "wb") as f:
    f.write(bytes([0x11]))
    for block in blocks:
        f.write(block)

with open("metaskat_study.MInfo", "w") as f:
    rows = sum(len(m) for _, m in GENES)
    f.write("#N.ALL=%d\n#N=%d\n#nSets=%d\n#nSNPs=%d\n#nSNPs.unique=%d\n" %
            (N, N, len(GENES), rows, M))
    f.write("SetID SetID_numeric SNPID Score MAF MissingRate MajorAllele "
            "MinorAllele PASS StartPOS StartPOSPermu\n")
    for number, (gene, members) in enumerate(GENES, 1):
        for j in members:
            f.write("%s %d %s %s %s 0 %s %s PASS %d 0\n" % (
                gene, number, snp_id(j), num(U[j]), num(maf(j)),
                VARIANTS[j][2], VARIANTS[j][3], starts[number - 1]))

# Values the seqMeta object is made of; make_seqmeta_example.R reads them.
# seqMeta keeps the residual variance in its statistics: scores U * s2 and
# covariances V * s2, with sey = sqrt(s2).
with open("seqmeta_values.txt", "w") as f:
    f.write("gene\tvariant\tscore\tmaf\n")
    for gene, members in GENES:
        for j in members:
            f.write("%s\t%s\t%.17g\t%.17g\n" % (gene, snp_id(j), U[j] * s2,
                                               maf(j)))
with open("seqmeta_cov.txt", "w") as f:
    f.write("gene\trow\tcol\tcov\n")
    for gene, members in GENES:
        for a in members:
            for b in members:
                f.write("%s\t%s\t%s\t%.17g\n" % (gene, snp_id(a), snp_id(b),
                                                 V[a][b] * s2))
with open("seqmeta_sey.txt", "w") as f:
    f.write("%.17g\n" % sey)
