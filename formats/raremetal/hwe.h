// Exact test of Hardy-Weinberg equilibrium for one variant from its three
// genotype counts, as written into the HWE_PVALUE column of RAREMETAL score
// files.

#ifndef CORVANE_FORMATS_RAREMETAL_HWE_H_
#define CORVANE_FORMATS_RAREMETAL_HWE_H_

namespace corvane {

// The exact Hardy-Weinberg p-value (Wigginton, Cutler and Abecasis, 2005) of
// `n_het` heterozygotes and `n_ref`, `n_alt` homozygotes of either kind: the
// total probability, given the number of copies of the rarer allele, of every
// heterozygote count no more likely than the observed one. Returns 1 when all
// three counts are 0 (nothing to test). Prints an error and returns -1 when a
// count is negative or the probabilities cannot be held in memory.
double GetSnpHWE(int n_het, int n_ref, int n_alt);

}  // namespace corvane

#endif  // CORVANE_FORMATS_RAREMETAL_HWE_H_
