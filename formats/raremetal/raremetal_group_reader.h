// Reader of a RAREMETAL gene-grouping file: one gene per row, its name then
// its variants written CHR:POS:REF:ALT, CHR/POS/REF/ALT or CHR_POS_REF_ALT.
// An empty delimiter separates columns at any run of spaces or tabs.

#ifndef CORVANE_FORMATS_RAREMETAL_RAREMETAL_GROUP_READER_H_
#define CORVANE_FORMATS_RAREMETAL_RAREMETAL_GROUP_READER_H_

#include "core/dropped_variants.h"
#include "core/records.h"

namespace corvane {

// Adds every gene of `group_file` to *genes with its positions in row order.
// A variant on another contig (MT, unplaced or alternate contigs) is left
// out and added to *dropped as written, with its gene; a gene all of whose
// variants are left out stays with no positions. A gene named twice, a row
// without variants, or any other variant that is not four colon-separated
// parts with a valid chromosome and position fails: prints one ERROR line
// and returns false; genes added before the failure stay.
bool GetInfoFromRareMetalGroupFile(const FileInfo& group_file, GeneMap* genes,
                                   DroppedVariants* dropped);

}  // namespace corvane

#endif  // CORVANE_FORMATS_RAREMETAL_RAREMETAL_GROUP_READER_H_
