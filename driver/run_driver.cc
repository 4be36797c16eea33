/*
 * Converts the blocks of a parsed script one after another and stops at the first failure. For
 * each block, RunBlocks settles the directory and index for default names, and ConvertBlock picks
 * a function by target format, which in turn picks the Corvane converter by source format. That
 * function also fills in the block's summary entry, printed only once the whole list has
 * succeeded. Two things are shared between blocks: the object naming the lists of left-out
 * variants, and the MASS script file, which must be emptied before the first conversion because
 * conversions append to it.
 */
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
  // Being sets, both lists print in sorted order rather than script order, and a name that occurs
  // twice prints once.
  std::set<std::string> inputs;
  std::set<std::string> outputs;
};

// kNoAlleles is kept apart from kFailed because RunBlocks then names the allele file in its
// message instead of the block number.
enum class BlockResult { kConverted, kFailed, kNoAlleles };

// Where a block's default-named outputs and run-level files go, the number
// that tells its default names apart, the target version they are written
// for, whether they are compressed, and who names its lists of left-out
// variants.
struct BlockOutputs {
  // File names are appended directly, so this must be empty or end in "/": "out/" gives
  // "out/mass_script.txt".
  std::string dir;
  // Counts converted blocks only, so it can be lower than the block number shown in messages.
  std::string index;
  // Only ToMetaSkat reads this.
  SoftwareVersion version;
  // Default RAREMETAL output names end in ".gz".
  bool bgzip = false;
  // Names the lists of left-out variants of every study of the run.
  LeftOutListNames* list_names = nullptr;
};

// An empty name means the script did not set that output.
std::string OrDefault(const std::string& given, const std::string& fallback) {
  return given.empty() ? fallback : given;
}

// Used for progress messages only. The spelling of MetaSKAT depends on the target, so this text
// cannot be replaced by TargetName without changing what is printed.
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

// The input file of a seqMeta block and the object it names, if any.
SeqMetaInput SeqMetaIn(const BlockInfo& block) {
  // The .RData file is binary, so the separator and comment settings of file_1 are not passed on.
  return {block.file_1.name, block.rdata_object};
}

// The version a RAREMETAL block is read as: its VERSION= when given, else
// the version its score file states on its "##Version=" line. Says which
// version was taken from the file, and warns when the two disagree. rvtests
// writes a date on that line and the newer layout, so a score file of
// rvtests is read in the newer layout unless VERSION= says otherwise.
SoftwareVersion RareMetalBlockVersion(const BlockInfo& block) {
  // The score file may be a list of several files; the first one stands for the study in messages.
  // The list must have at least one entry, and IsBlockComplete refuses a RAREMETAL block without
  // FILE_SCORE.
  const std::string score_file = SplitFileList(block.file_2)[0].name;
  // This has to come before the "##Version=" line is consulted, since for rvtests that line holds
  // a date and not a version.
  if (Corvane::IsRvtestsScoreFile(block.file_2)) {
    // A negative major number marks a block without VERSION=; zero counts as given.
    if (block.version.major >= 0) return block.version;
    SoftwareVersion newer;
    // The default version goes through its printed form to obtain a SoftwareVersion that can be
    // both shown and returned.
    ParseSoftwareVersion(PrintSoftwareVersion(RAREMETAL_VERSION), &newer);
    std::cout << "\nWARNING: RareMetal block has no VERSION; score file '"
              << score_file << "' was written by rvtests, so it is read in "
              << "the newer layout, as version " << PrintSoftwareVersion(newer)
              << "." << std::endl;
    return newer;
  }
  SoftwareVersion stated;
  // With no version in the file, the block's own is returned even when it is unset, so
  // IsNewRareMetalVersion can receive a negative major number.
  if (!Corvane::GetRareMetalFileVersion(block.file_2, &stated)) {
    return block.version;
  }
  const std::string from_file = PrintSoftwareVersion(stated);
  if (block.version.major < 0) {
    std::cout << "\nWARNING: RareMetal block has no VERSION; reading score "
              << "file '" << score_file << "' as version " << from_file
              << ", the version on its '##Version=' line." << std::endl;
    return stated;
  }
  const std::string given = PrintSoftwareVersion(block.version);
  // The printed forms are compared, so two versions that print alike raise no warning. On a real
  // difference the script wins over the file.
  if (given != from_file) {
    std::cout << "\nWARNING: RareMetal block has VERSION " << given
              << ", but score file '" << score_file << "' says version "
              << from_file << " on its '##Version=' line. Proceeding with "
              << "version " << given << "." << std::endl;
  }
  return block.version;
}

// The input files of a RAREMETAL block.
RareMetalInput RareMetalFiles(const BlockInfo& block) {
  RareMetalInput input;
  // Finding the version consults the score file and may print a warning, so call this function
  // once per block or the warning repeats.
  input.is_new_version = IsNewRareMetalVersion(RareMetalBlockVersion(block));
  input.group_file = block.file_1;
  input.score_file = block.file_2;
  input.cov_file = block.file_3;
  return input;
}

// The input files of a RAREMETAL block as the summary names them, each file
// of a split study on its own.
std::set<std::string> RareMetalInputNames(const BlockInfo& block) {
  // The group file is a single name, while score and covariance files may be lists. A study with
  // two of each yields five names.
  std::set<std::string> names = {block.file_1.name};
  for (const FileInfo* list : {&block.file_2, &block.file_3}) {
    for (const FileInfo& file : SplitFileList(*list)) names.insert(file.name);
  }
  return names;
}

// Reads the allele file that MASS and seqMeta blocks need for targets that
// must name both alleles of every variant.
bool ReadAlleles(const BlockInfo& block, AlleleFile* alleles) {
  // The meaning of file_2 depends on the format: it is the allele file only in MASS and seqMeta
  // blocks, the score file in RAREMETAL blocks and the .MSSD file in MetaSKAT blocks.
  return Corvane::GetAllelesFromAlleleFile(block.file_2, alleles);
}

BlockResult ToMass(const BlockInfo& block, const BlockOutputs& out,
                   SummaryEntry* entry) {
  // With directory "out/" and index "2" the default is "out/mass_score_file2.txt".
  const std::string score_file =
      OrDefault(block.out_file_1, out.dir + "mass_score_file" + out.index +
                                      ".txt");
  // Keep this name equal to the one RunBlocks passes to StartMassScript, which empties the file
  // that the converters append to.
  const std::string script_file = out.dir + "mass_script.txt";
  bool ok = false;
  // The lists are requested under the study's final output name, so that name must be settled
  // first.
  LeftOutLists lists = out.list_names->ForStudy(score_file, out.index);
  switch (block.software) {
    case METASKAT:
      ok = Corvane::MetaSkatToMass(block.rescale, block.file_1,
                                   block.file_2.name, script_file, score_file,
                                   &lists);
      entry->inputs = {block.file_1.name, block.file_2.name};
      break;
    case RAREMETAL:
      ok = Corvane::RareMetalToMass(RareMetalFiles(block), block.rescale,
                                    script_file, score_file, &lists);
      entry->inputs = RareMetalInputNames(block);
      break;
    case SEQMETA:
      ok = Corvane::SeqMetaToMass(block.rescale, SeqMetaIn(block),
                                  script_file, score_file, &lists);
      entry->inputs = {block.file_1.name};
      break;
    // A MASS block never gets here, because RunBlocks skips blocks already in the target format.
    // Any other value leaves ok false and is reported as a failure.
    default:
      break;
  }
  entry->outputs = {score_file};
  // Read `written` only after the converter has run, since the converter is what receives the
  // lists. The same order holds in the other three target functions.
  entry->outputs.insert(lists.written.begin(), lists.written.end());
  return ok ? BlockResult::kConverted : BlockResult::kFailed;
}

BlockResult ToMetaSkat(const BlockInfo& block, const BlockOutputs& out,
                       SummaryEntry* entry) {
  MetaSkatOutputs files;
  // Index "1" under "out/" gives "out/meta_skat_1.MInfo" and "out/meta_skat_1.MSSD". Each name
  // falls back on its own, so a script may set just one of them.
  files.minfo_file = OrDefault(block.out_file_1,
                               out.dir + "meta_skat_" + out.index + ".MInfo");
  files.mssd_file = OrDefault(block.out_file_2,
                              out.dir + "meta_skat_" + out.index + ".MSSD");
  files.version = out.version;
  bool ok = false;
  AlleleFile alleles;
  LeftOutLists lists = out.list_names->ForStudy(files.minfo_file, out.index);
  switch (block.software) {
    case MASS:
      // Returning here leaves the entry empty, which does no harm because RunBlocks ends the run
      // without using it.
      if (!ReadAlleles(block, &alleles)) return BlockResult::kNoAlleles;
      ok = Corvane::MassToMetaSkat(block.rescale, alleles, block.file_1, files,
                                   &lists);
      entry->inputs = {block.file_1.name};
      break;
    case RAREMETAL:
      // RAREMETAL input needs no separate allele file, unlike the MASS and seqMeta cases around
      // it.
      ok = Corvane::RareMetalToMetaSkat(RareMetalFiles(block), block.rescale,
                                        files, &lists);
      entry->inputs = RareMetalInputNames(block);
      break;
    case SEQMETA:
      if (!ReadAlleles(block, &alleles)) return BlockResult::kNoAlleles;
      ok = Corvane::SeqMetaToMetaSkat(block.rescale, alleles, SeqMetaIn(block),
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
  RareMetalOutput output;
  // The extension affects default names only: with bgzip, index "2" gives
  // "raremetal_score_2.txt.gz", while a name set in the script is used exactly as written.
  output.score_out = OrDefault(
      block.out_file_1, out.dir + "raremetal_score_" + out.index + extension);
  output.cov_out = OrDefault(
      block.out_file_2, out.dir + "raremetal_cov_" + out.index + extension);
  // These two names carry no index, so blocks that share a directory also share these files. They
  // are not named in the summary.
  output.score_list = out.dir + "score_files.txt";
  output.cov_list = out.dir + "cov_files.txt";
  bool ok = false;
  AlleleFile alleles;
  LeftOutLists lists = out.list_names->ForStudy(output.score_out, out.index);
  switch (block.software) {
    case MASS:
      if (!ReadAlleles(block, &alleles)) return BlockResult::kNoAlleles;
      // The window size is passed on only by conversions to RAREMETAL; the other targets ignore
      // WINDOW_SIZE.
      ok = Corvane::MassToRareMetal(block.window_size, block.rescale, alleles,
                                    block.file_1, output, &lists);
      entry->inputs = {block.file_1.name};
      break;
    case METASKAT:
      ok = Corvane::MetaSkatToRareMetal(block.window_size, block.rescale,
                                        block.file_1, block.file_2.name,
                                        output, &lists);
      entry->inputs = {block.file_1.name, block.file_2.name};
      break;
    case SEQMETA:
      if (!ReadAlleles(block, &alleles)) return BlockResult::kNoAlleles;
      ok = Corvane::SeqMetaToRareMetal(block.window_size, block.rescale,
                                       alleles, SeqMetaIn(block), output,
                                       &lists);
      entry->inputs = {block.file_1.name};
      break;
    default:
      break;
  }
  entry->outputs = {output.score_out, output.cov_out};
  entry->outputs.insert(lists.written.begin(), lists.written.end());
  return ok ? BlockResult::kConverted : BlockResult::kFailed;
}

BlockResult ToSeqMeta(const BlockInfo& block, const BlockOutputs& out,
                      SummaryEntry* entry) {
  // A seqMeta study is one file, such as "seqMeta_1.RData", so out_file_2 has no effect for this
  // target.
  const std::string rdata_file = OrDefault(
      block.out_file_1, out.dir + "seqMeta_" + out.index + ".RData");
  bool ok = false;
  LeftOutLists lists = out.list_names->ForStudy(rdata_file, out.index);
  switch (block.software) {
    // No allele file is read for this target, which agrees with IsBlockComplete demanding one only
    // for RAREMETAL and MetaSKAT.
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
      ok = Corvane::RareMetalToSeqMeta(RareMetalFiles(block), block.rescale,
                                       rdata_file, &lists);
      entry->inputs = RareMetalInputNames(block);
      break;
    default:
      break;
  }
  entry->outputs = {rdata_file};
  entry->outputs.insert(lists.written.begin(), lists.written.end());
  return ok ? BlockResult::kConverted : BlockResult::kFailed;
}

// The target is chosen first because it decides the output names; each function then switches on
// the source format.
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
  // Opening with trunc is all that is needed: it creates the file or drops the content of an
  // earlier run, and the stream closes on return. A missing directory is not created, so the open
  // fails.
  std::ofstream script(script_file, std::ios::trunc);
  if (!script.is_open()) {
    std::cout << "ERROR in trying to write file '" << script_file
              << "': Unable to open file. Make sure directory exists."
              << std::endl;
    return false;
  }
  return true;
}

// With no entries, only the heading is printed, which is what a script without blocks or with
// nothing but skipped blocks ends with.
void PrintSummary(const std::vector<SummaryEntry>& summary) {
  std::cout << "\n\nDONE! Converted:\n\n";
  for (const SummaryEntry& entry : summary) {
    std::cout << "\t" << StringUtils::Join(entry.inputs, ", ") << "  ->\n\t"
              << StringUtils::Join(entry.outputs, ", ") << "\n\n";
  }
  std::cout << std::flush;
}

}  // namespace

// A failure returns at once without a summary, and files written by earlier blocks stay on disk.
int RunBlocks(const std::vector<BlockInfo>& blocks,
              const RunSettings& settings) {
  const Software target = settings.target;
  // Starts at 1, like the block numbers ParseScriptFile uses in its errors, so both refer to the
  // same block.
  int block_num = 1;
  int num_skipped = 0;
  bool mass_script_started = false;
  std::vector<SummaryEntry> summary;
  // Declared outside the loop because one object must serve every study, and because each
  // BlockOutputs holds a pointer to it.
  LeftOutListNames list_names;
  for (const BlockInfo& block : blocks) {
    BlockOutputs out;
    // An output name set in the script also moves the block's other files: if only MINFO_OUT_FILE
    // is given, the default .MSSD file goes to that file's directory and not to the run's output
    // directory.
    out.dir = block.out_file_1.empty() ? settings.output_dir
                                       : GetDirectory(block.out_file_1);
    // Skipped blocks leave no gap in default names. For target RAREMETAL and blocks MASS,
    // RAREMETAL, MetaSKAT, the third block gets 3 - 1 = 2.
    out.index = StringUtils::Itoa(block_num - num_skipped);
    out.version = settings.target_version;
    out.bgzip = settings.bgzip;
    out.list_names = &list_names;
    // Runs once, before the skip test, so even a script made up only of MASS blocks leaves an
    // empty mass_script.txt. Emptying it again for a later block would lose the studies already
    // appended.
    if (target == MASS && !mass_script_started) {
      mass_script_started = true;
      if (!StartMassScript(out.dir + "mass_script.txt")) {
        std::cout << "ERROR in converting file block " << block_num
                  << " of script file. Aborting." << std::endl;
        return -1;
      }
    }
    // Both counters rise together, so their difference, and with it the next block's index, is
    // unaffected.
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
    // Only converted blocks reach this line; skipped and failed ones have already left the loop
    // body.
    summary.push_back(entry);
    std::cout << "Done converting " << source << " files in block "
              << block_num << " of script file to " << TargetName(target)
              << " format." << std::endl;
    // Must follow the message above, which still needs the current block's number.
    ++block_num;
  }
  PrintSummary(summary);
  return 0;
}

}  // namespace corvane
