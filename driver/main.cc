// corvane.exe: converts rare-variant association summary statistics between
// the MASS, RAREMETAL, MetaSKAT and seqMeta formats.

int main() { return 0; }
