#include "driver/run_driver.h"

#include <fstream>
#include <iostream>
#include <set>

#include "core/string_utils.h"
#include "engine/corvane.h"

namespace corvane {

namespace {

using string_utils::StringUtils;

// Input and output names of one converted block.
struct SummaryEntry {
  std::set<std::string> inputs;
  std::set<std::string> outputs;
};

enum class BlockResult { kConverted, kFailed, kNoAlleles };

// Where a block's default-named outputs and run-level files go, the number
// that tells its default names apart, the target version they are written
// for, whether they are compressed, and who names its lists of left-out
// variants.
struct BlockOutputs {
  std::string dir;
  std::string index;
  SoftwareVersion version;
  // Default RAREMETAL output names end in ".gz".
  bool bgzip = false;
  // Names the lists of left-out variants of every study of the run.
  LeftOutListNames* list_names = nullptr;
};

std::string OrDefault(const std::string& given, const std::string& fallback) {
  return given.empty() ? fallback : given;
}

std::string SourceName(Software source, Software target) {
  switch (source) {
    case MASS:
      return "MASS";
    case METASKAT:
      return target == MASS ? "MetaSKAT" : "METASKAT";
    case RAREMETAL:
      return "RAREMETAL";
    case SEQMETA:
      return "SeqMeta";
    default:
      return "";
  }
  return "";
}

std::string TargetName(Software target) {
  switch (target) {
    case MASS:
      return "MASS";
    case METASKAT:
      return "METASKAT";
    case RAREMETAL:
      return "RAREMETAL";
    case SEQMETA:
      return "SEQMETA";
    default:
      return "";
  }
  return "";
}

std::string SkipText(Software target) {
  if (target == MASS) return "Skipping conversion from MASS to MASS for ";
  return "Skipping conversion from " + TargetName(target) + " to " +
         TargetName(target) + " for ";
}

// Reads the allele file that MASS and seqMeta blocks need for targets that
// must name both alleles of every variant.
bool ReadAlleles(const BlockInfo& block, AlleleMap* alleles) {
  return Corvane::GetAllelesFromAlleleFile(block.file_2, alleles);
}

BlockResult ToMass(const BlockInfo& block, const BlockOutputs& out,
                   SummaryEntry* entry) {
  const std::string score_file =
      OrDefault(block.out_file_1, out.dir + "mass_score_file" + out.index +
                                      ".txt");
  const std::string script_file = out.dir + "mass_script.txt";
  bool ok = false;
  LeftOutLists lists = out.list_names->ForStudy(score_file, out.index);
  switch (block.software) {
    case METASKAT:
      ok = Corvane::MetaSkatToMass(block.rescale, block.file_1,
                                   block.file_2.name, script_file, score_file,
                                   &lists);
      entry->inputs = {block.file_1.name, block.file_2.name};
      break;
    case RAREMETAL:
      ok = Corvane::RareMetalToMass(
          IsNewRareMetalVersion(block.version), block.rescale, block.file_1,
          block.file_2, block.file_3, script_file, score_file, &lists);
      entry->inputs = {block.file_1.name, block.file_2.name,
                       block.file_3.name};
      break;
    case SEQMETA:
      ok = Corvane::SeqMetaToMass(block.rescale, block.file_1.name, script_file,
                                  score_file, &lists);
      entry->inputs = {block.file_1.name};
      break;
    default:
      break;
  }
  entry->outputs = {score_file};
  entry->outputs.insert(lists.written.begin(), lists.written.end());
  return ok ? BlockResult::kConverted : BlockResult::kFailed;
}

BlockResult ToMetaSkat(const BlockInfo& block, const BlockOutputs& out,
                       SummaryEntry* entry) {
  MetaSkatOutputs files;
  files.minfo_file = OrDefault(block.out_file_1,
                               out.dir + "meta_skat_" + out.index + ".MInfo");
  files.mssd_file = OrDefault(block.out_file_2,
                              out.dir + "meta_skat_" + out.index + ".MSSD");
  files.version = out.version;
  bool ok = false;
  AlleleMap alleles;
  LeftOutLists lists = out.list_names->ForStudy(files.minfo_file, out.index);
  switch (block.software) {
    case MASS:
      if (!ReadAlleles(block, &alleles)) return BlockResult::kNoAlleles;
      ok = Corvane::MassToMetaSkat(block.rescale, alleles, block.file_1, files,
                                   &lists);
      entry->inputs = {block.file_1.name};
      break;
    case RAREMETAL:
      ok = Corvane::RareMetalToMetaSkat(
          IsNewRareMetalVersion(block.version), block.rescale, block.file_1,
          block.file_2, block.file_3, files, &lists);
      entry->inputs = {block.file_1.name, block.file_2.name,
                       block.file_3.name};
      break;
    case SEQMETA:
      if (!ReadAlleles(block, &alleles)) return BlockResult::kNoAlleles;
      ok = Corvane::SeqMetaToMetaSkat(block.rescale, alleles, block.file_1.name,
                                      files, &lists);
      entry->inputs = {block.file_1.name};
      break;
    default:
      break;
  }
  entry->outputs = {files.minfo_file, files.mssd_file};
  entry->outputs.insert(lists.written.begin(), lists.written.end());
  return ok ? BlockResult::kConverted : BlockResult::kFailed;
}

BlockResult ToRareMetal(const BlockInfo& block, const BlockOutputs& out,
                        SummaryEntry* entry) {
  // A name ending in ".gz" makes the writer compress and index the file.
  const std::string extension = out.bgzip ? ".txt.gz" : ".txt";
  const std::string score_file = OrDefault(
      block.out_file_1, out.dir + "raremetal_score_" + out.index + extension);
  const std::string cov_file = OrDefault(
      block.out_file_2, out.dir + "raremetal_cov_" + out.index + extension);
  const std::string score_list = out.dir + "score_files.txt";
  const std::string cov_list = out.dir + "cov_files.txt";
  bool ok = false;
  AlleleMap alleles;
  LeftOutLists lists = out.list_names->ForStudy(score_file, out.index);
  switch (block.software) {
    case MASS:
      if (!ReadAlleles(block, &alleles)) return BlockResult::kNoAlleles;
      ok = Corvane::MassToRareMetal(block.window_size, block.rescale, alleles,
                                    block.file_1, score_list, cov_list,
                                    score_file, cov_file, &lists);
      entry->inputs = {block.file_1.name};
      break;
    case METASKAT:
      ok = Corvane::MetaSkatToRareMetal(
          block.window_size, block.rescale, block.file_1, block.file_2.name,
          score_list, cov_list, score_file, cov_file, &lists);
      entry->inputs = {block.file_1.name, block.file_2.name};
      break;
    case SEQMETA:
      if (!ReadAlleles(block, &alleles)) return BlockResult::kNoAlleles;
      ok = Corvane::SeqMetaToRareMetal(block.window_size, block.rescale,
                                       alleles, block.file_1.name, score_list,
                                       cov_list, score_file, cov_file, &lists);
      entry->inputs = {block.file_1.name};
      break;
    default:
      break;
  }
  entry->outputs = {score_file, cov_file};
  entry->outputs.insert(lists.written.begin(), lists.written.end());
  return ok ? BlockResult::kConverted : BlockResult::kFailed;
}

BlockResult ToSeqMeta(const BlockInfo& block, const BlockOutputs& out,
                      SummaryEntry* entry) {
  const std::string rdata_file = OrDefault(
      block.out_file_1, out.dir + "seqMeta_" + out.index + ".RData");
  bool ok = false;
  LeftOutLists lists = out.list_names->ForStudy(rdata_file, out.index);
  switch (block.software) {
    case MASS:
      ok = Corvane::MassToSeqMeta(block.rescale, block.file_1, rdata_file,
                                  &lists);
      entry->inputs = {block.file_1.name};
      break;
    case METASKAT:
      ok = Corvane::MetaSkatToSeqMeta(block.rescale, block.file_1,
                                      block.file_2.name, rdata_file, &lists);
      entry->inputs = {block.file_1.name, block.file_2.name};
      break;
    case RAREMETAL:
      ok = Corvane::RareMetalToSeqMeta(
          IsNewRareMetalVersion(block.version), block.rescale, block.file_1,
          block.file_2, block.file_3, rdata_file, &lists);
      entry->inputs = {block.file_1.name, block.file_2.name,
                       block.file_3.name};
      break;
    default:
      break;
  }
  entry->outputs = {rdata_file};
  entry->outputs.insert(lists.written.begin(), lists.written.end());
  return ok ? BlockResult::kConverted : BlockResult::kFailed;
}

BlockResult ConvertBlock(const BlockInfo& block, Software target,
                         const BlockOutputs& out, SummaryEntry* entry) {
  switch (target) {
    case MASS:
      return ToMass(block, out, entry);
    case METASKAT:
      return ToMetaSkat(block, out, entry);
    case RAREMETAL:
      return ToRareMetal(block, out, entry);
    case SEQMETA:
      return ToSeqMeta(block, out, entry);
    default:
      return BlockResult::kFailed;
  }
  return BlockResult::kFailed;
}

// Creates or empties the MASS script file, which each converted study then
// appends to.
bool StartMassScript(const std::string& script_file) {
  std::ofstream script(script_file, std::ios::trunc);
  if (!script.is_open()) {
    std::cout << "ERROR in trying to write file '" << script_file
              << "': Unable to open file. Make sure directory exists."
              << std::endl;
    return false;
  }
  return true;
}

void PrintSummary(const std::vector<SummaryEntry>& summary) {
  std::cout << "\n\nDONE! Converted:\n\n";
  for (const SummaryEntry& entry : summary) {
    std::cout << "\t" << StringUtils::Join(entry.inputs, ", ") << "  ->\n\t"
              << StringUtils::Join(entry.outputs, ", ") << "\n\n";
  }
  std::cout << std::flush;
}

}  // namespace

int RunBlocks(const std::vector<BlockInfo>& blocks,
              const RunSettings& settings) {
  const Software target = settings.target;
  int block_num = 1;
  int num_skipped = 0;
  bool mass_script_started = false;
  std::vector<SummaryEntry> summary;
  LeftOutListNames list_names;
  for (const BlockInfo& block : blocks) {
    BlockOutputs out;
    out.dir = block.out_file_1.empty() ? settings.output_dir
                                       : GetDirectory(block.out_file_1);
    out.index = StringUtils::Itoa(block_num - num_skipped);
    out.version = settings.target_version;
    out.bgzip = settings.bgzip;
    out.list_names = &list_names;
    if (target == MASS && !mass_script_started) {
      mass_script_started = true;
      if (!StartMassScript(out.dir + "mass_script.txt")) {
        std::cout << "ERROR in converting file block " << block_num
                  << " of script file. Aborting." << std::endl;
        return -1;
      }
    }
    if (block.software == target) {
      std::cout << "\n" << SkipText(target) << "file block " << block_num
                << " of script file" << std::endl;
      ++block_num;
      ++num_skipped;
      continue;
    }
    const std::string source = SourceName(block.software, target);
    std::cout << "\nConverting " << source << " files in block " << block_num
              << " of script file to " << TargetName(target) << " format..."
              << std::endl;
    SummaryEntry entry;
    switch (ConvertBlock(block, target, out, &entry)) {
      case BlockResult::kConverted:
        break;
      case BlockResult::kNoAlleles:
        std::cout << "ERROR: Unable to Get Allele Information from the "
                  << "provided file '" << block.file_2.name << "'. Aborting."
                  << std::endl;
        return -1;
      case BlockResult::kFailed:
        std::cout << "ERROR in converting file block " << block_num
                  << " of script file. Aborting." << std::endl;
        return -1;
    }
    summary.push_back(entry);
    std::cout << "Done converting " << source << " files in block "
              << block_num << " of script file to " << TargetName(target)
              << " format." << std::endl;
    ++block_num;
  }
  PrintSummary(summary);
  return 0;
}

}  // namespace corvane
