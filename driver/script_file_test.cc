/*
 * Pins down how a study script becomes a list of blocks, down to the exact text printed for
 * warnings and errors. Small helpers write a script to a scratch file, parse it while standard
 * output is captured, and flatten the resulting blocks into strings, so a test can compare whole
 * blocks and messages at once. The value decoding, default separators and completeness check that
 * parsing relies on are also called directly, mostly through tables of cases. Line numbers, block
 * numbers and message wording are compared literally, so a change to a message in the parser has
 * to be made here as well.
 */
#include "driver/script_file.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_testing::CaptureStdout;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;

// Follows the offending value in the warning. In this literal only `\\s` is a backslash and a
// letter; `\t` and `\n` are a real tab and a real new line, so the expected output contains those
// bytes and breaks across lines there.
const char kEscapeWarningEnd[] =
    "' in script file; the escape character is unsupported by Corvane, and is "
    "unlikely to work correctly. Please update script file (and make "
    "appropriate changes to other input files) to either not use escaped "
    "characters, or use one of the supported escape characters: ''\\s' "
    "(space), '\t' (tab), or '\n' (new-line).\n";

// The outcome of parsing one script written to a scratch file.
struct Parsed {
  // What ParseScriptFile returned. When it is false the blocks are not to be used, so the failure
  // tests look only at `printed`.
  bool ok = false;
  std::vector<BlockInfo> blocks;
  // Warnings and errors in the order they were printed; empty after a quiet parse.
  std::string printed;
};

// The script's path is not kept in the result, so a test whose expected message contains the path,
// such as the one for unopenable scripts, has to call ParseScriptFile itself.
Parsed Parse(const std::string& script, Software target) {
  ScratchDir dir;
  const std::string path = dir.File("script.txt");
  WriteFile(path, script);
  Parsed parsed;
  // Started only after the script is written and read before it goes out of scope, so the text
  // covers the ParseScriptFile call alone.
  CaptureStdout capture;
  parsed.ok = ParseScriptFile(path, target, &parsed.blocks);
  parsed.printed = capture.Text();
  return parsed;
}

// The quotes around each value make an empty separator, a space and a tab tell apart in a failure
// message: sep '' is not sep ' '.
std::string Describe(const FileInfo& file) {
  return "'" + file.name + "' sep '" + file.delimiter + "' comment '" +
         file.comment_char + "'";
}

// Every field of a block in one line, so whole blocks compare at once.
std::string Describe(const BlockInfo& block) {
  // The format appears as its enum number: 0 unset, 1 MASS, 2 METASKAT, 3 RAREMETAL, 4 SEQMETA.
  // Renumbering the enum therefore breaks the expected strings. std::to_string gives a double six
  // decimals, so a rescale of 1/4 reads 0.250000. The field rdata_object is left out of the line;
  // its own test at the end reads it directly.
  return "software " + std::to_string(block.software) + "; file_1 " +
         Describe(block.file_1) + "; file_2 " + Describe(block.file_2) +
         "; file_3 " + Describe(block.file_3) + "; version " +
         PrintSoftwareVersion(block.version) + "; rescale " +
         std::to_string(block.rescale) + "; window " +
         std::to_string(block.window_size) + "; out '" + block.out_file_1 +
         "', '" + block.out_file_2 + "'";
}

// Keeps script order and yields one string per block, so comparing two lists also catches a
// missing, extra or misplaced block.
std::vector<std::string> Describe(const std::vector<BlockInfo>& blocks) {
  std::vector<std::string> described;
  for (const BlockInfo& block : blocks) described.push_back(Describe(block));
  return described;
}

// The tab and '#' come from FileInfo's own defaults, since BlockInfo sets neither. They are what a
// file still shows when neither its format's defaults nor a key has touched it, as the unnamed
// file_3 entries in later tests do.
TEST(ScriptFileTest, BlockInfoDefaults) {
  const BlockInfo block;
  EXPECT_EQ(
      "software 0; file_1 '' sep '\t' comment '#'; file_2 '' sep '\t' comment "
      "'#'; file_3 '' sep '\t' comment '#'; version Unknown; rescale "
      "1.000000; window 1000000; out '', ''",
      Describe(block));
}

TEST(ScriptFileTest, StripQuotesDecodesQuotesAndEscapes) {
  struct Case { const char* value; const char* decoded; bool warns; };
  // Quotes come off before escapes are decoded: '\t' in quotes first becomes a backslash and a t,
  // then a tab. The empty check also follows the stripping, which is why a quoted empty value
  // turns into a space just like a bare one. Only a backslash in first place matters, so a\t
  // passes without a warning.
  const Case kCases[] = {
      {"a.txt", "a.txt", false},
      {"\"a.txt\"", "a.txt", false},
      {"'a.txt'", "a.txt", false},
      {"\"\"a\"\"", "\"a\"", false},  // only one pair is removed
      {"\"a'", "\"a'", false},        // quotes must match
      {"\"", "\"", false},            // one character is not a pair
      {"", " ", false},
      {"\"\"", " ", false},
      {"''", " ", false},
      {"\\t", "\t", false},
      {"'\\t'", "\t", false},
      {"\"\\t\"", "\t", false},
      {"\\n", "\n", false},
      {"\\s", " ", false},
      {"\"\\s\"", " ", false},
      {"\\|", "\\|", true},
      {"'\\tab'", "\\tab", true},
      {"a\\t", "a\\t", false},  // a backslash elsewhere is plain text
  };
  for (const Case& c : kCases) {
    // A fresh capture for each case keeps one case's warning out of the next comparison.
    CaptureStdout capture;
    EXPECT_EQ(c.decoded, StripQuotes(c.value)) << c.value;
    // The warning quotes the value after its quotes are removed, so the decoded text serves here
    // as well: '\tab' in quotes is reported as \tab without them.
    const std::string warning = c.warns ? "\nWARNING: Found string '" +
                                              std::string(c.decoded) +
                                              kEscapeWarningEnd
                                        : "";
    EXPECT_EQ(warning, capture.Text()) << c.value;
  }
}

TEST(ScriptFileTest, FillDefaultFileSettingsSetsOnlyTheFormatsFiles) {
  // The three strings are the tail of what Describe gives for a file; the name part is added in
  // the comparisons because these files are unnamed.
  struct Case {
    Software software;
    const char* file_1;
    const char* file_2;
    const char* file_3;
  };
  // Files a format does not read as delimited text keep what they held.
  const Case kCases[] = {
      {MASS, "sep '\t' comment '#'", "sep '\t' comment '#'",
       "sep 'x' comment 'x'"},
      {METASKAT, "sep ' ' comment '#'", "sep 'x' comment 'x'",
       "sep 'x' comment 'x'"},
      // An empty separator: the group file splits at runs of blanks.
      {RAREMETAL, "sep '' comment '#'", "sep '\t' comment '#'",
       "sep '\t' comment '#'"},
      {SEQMETA, "sep 'x' comment 'x'", "sep '\t' comment '#'",
       "sep 'x' comment 'x'"},
  };
  for (const Case& c : kCases) {
    BlockInfo block;
    block.software = c.software;
    // Pointers, so that the loop changes the block's own files and not copies. The value "x" is
    // not a default of any format in the table, so finding it afterwards proves that the file was
    // left alone.
    for (FileInfo* file : {&block.file_1, &block.file_2, &block.file_3}) {
      file->delimiter = "x";
      file->comment_char = "x";
    }
    FillDefaultFileSettings(&block);
    EXPECT_EQ("'' " + std::string(c.file_1), Describe(block.file_1))
        << c.software;
    EXPECT_EQ("'' " + std::string(c.file_2), Describe(block.file_2))
        << c.software;
    EXPECT_EQ("'' " + std::string(c.file_3), Describe(block.file_3))
        << c.software;
  }
}

// The files are checked in order: a RAREMETAL block naming nothing complains about FILE_GROUP
// only. For MASS and seqMeta the target matters too, because the same block without an allele file
// is complete for MASS but not for METASKAT. A surplus third file is refused even if the needed
// ones are there.
TEST(ScriptFileTest, IsBlockCompleteReportsFirstMissingFile) {
  struct Case {
    Software software;
    const char* file_1;
    const char* file_2;
    const char* file_3;
    Software target;
    const char* printed;  // empty when complete
  };
  const Case kCases[] = {
      {MASS, "m", "", "", SEQMETA, ""},
      {MASS, "m", "", "", MASS, ""},
      {MASS, "m", "", "", METASKAT,
       "ERROR: Missing 'ALLELE_FILE' in Mass block, which is mandatory when "
       "converting MASS to RareMetal or MetaSKAT.\n"},
      {MASS, "m", "", "", RAREMETAL,
       "ERROR: Missing 'ALLELE_FILE' in Mass block, which is mandatory when "
       "converting MASS to RareMetal or MetaSKAT.\n"},
      {MASS, "m", "a", "", RAREMETAL, ""},
      {MASS, "", "a", "", SEQMETA, "ERROR: Missing 'FILE' in Mass block.\n"},
      {MASS, "m", "a", "c", SEQMETA,
       "ERROR: At most two input files expected for MASS.\n"},
      {RAREMETAL, "g", "s", "c", MASS, ""},
      {RAREMETAL, "", "", "", MASS,
       "ERROR: Missing 'FILE_GROUP' in RareMetal block.\n"},
      {RAREMETAL, "g", "", "c", MASS,
       "ERROR: Missing 'FILE_SCORE' in RareMetal block.\n"},
      {RAREMETAL, "g", "s", "", MASS,
       "ERROR: Missing 'FILE_COV' in RareMetal block.\n"},
      {SEQMETA, "r", "", "", MASS, ""},
      {SEQMETA, "", "", "", MASS,
       "ERROR: Missing 'FILE_RDATA' in seqMeta block.\n"},
      {SEQMETA, "r", "", "", METASKAT,
       "ERROR: Missing 'ALLELE_FILE' in SeqMeta block, which is mandatory "
       "when converting SeqMeta to RareMetal or MetaSKAT.\n"},
      {SEQMETA, "r", "a", "c", RAREMETAL,
       "ERROR: At most two input files expected for seqMeta.\n"},
      {METASKAT, "i", "d", "", MASS, ""},
      {METASKAT, "", "d", "", MASS,
       "ERROR: Missing 'FILE_MInfo' in MetaSKAT block.\n"},
      {METASKAT, "i", "", "", MASS,
       "ERROR: Missing 'FILE_MSSD' in MetaSKAT block.\n"},
      {METASKAT, "i", "d", "c", MASS,
       "ERROR: Only two input files expected for MetaSKAT.\n"},
  };
  for (const Case& c : kCases) {
    BlockInfo block;
    block.software = c.software;
    block.file_1.name = c.file_1;
    block.file_2.name = c.file_2;
    block.file_3.name = c.file_3;
    CaptureStdout capture;
    // The expected result is derived from the message: no text means complete, and a failure has
    // to explain itself.
    EXPECT_EQ(std::string(c.printed).empty(), IsBlockComplete(c.target, &block))
        << Describe(block) << " to " << c.target;
    EXPECT_EQ(c.printed, capture.Text())
        << Describe(block) << " to " << c.target;
  }
  // With no block there is nothing that could be missing, so the answer is true whatever the
  // target.
  EXPECT_TRUE(IsBlockComplete(METASKAT, nullptr));
}

TEST(ScriptFileTest, PrintScriptFilePointsToDocumentation) {
  CaptureStdout capture;
  PrintScriptFile();
  // The address is set when building. The comparison below would hold for an empty one as well, so
  // that is ruled out first.
  EXPECT_NE("", std::string(kScriptDocumentationUrl));
  EXPECT_EQ("\nSee documentation at:\n\t" +
                std::string(kScriptDocumentationUrl) +
                "\nfor proper format of script file.\n",
            capture.Text());
}

TEST(ScriptFileTest, ParseScriptFileReadsEveryKeyIntoItsBlock) {
  // The target is RAREMETAL, so the MASS and seqMeta blocks must name an allele file; the MASS
  // block is checked when the next SOFTWARE line arrives. MASS_OUT_FILE and SCORE_OUT_FILE fill
  // the same field, and the later line wins: out_file_1 ends as out/score.txt, not first.txt. The
  // script also mixes upper and lower case in the SOFTWARE, allele and MInfo keys and in the
  // format names.
  const Parsed parsed = Parse(
      "# two studies\n"
      "SOFTWARE=RAREMETAL\n"
      "VERSION=4.13.5\n"
      "FILE_GROUP=g.txt\nFILE_GROUP_SEP=,\nFILE_GROUP_COMMENT=%\n"
      "FILE_SCORE=s.txt\nFILE_SCORE_SEP=;\nFILE_SCORE_COMMENT=@\n"
      "FILE_COV=c.txt\nFILE_COV_SEP=:\nFILE_COV_COMMENT=!\n"
      "WINDOW_SIZE=-1\n"
      "RESCALE=1/4\n"
      "MASS_OUT_FILE=first.txt\n"
      "COV_OUT_FILE=cov.txt\n"
      "SCORE_OUT_FILE=out/score.txt\n"
      "\n"
      "software=mass\n"
      "FILE=m.txt\nFILE_SEP=,\nFILE_COMMENT=%\n"
      "Allele_File=a.txt\nALLELE_SEP=;\nALLELE_COMMENT=@\n"
      "RDATA_OUT_FILE=x.RData\n"
      "Software=MetaSKAT\n"
      "FILE_MInfo=i.MInfo\nFILE_MINFO_SEP=,\nFILE_MInfo_COMMENT=%\n"
      "FILE_MSSD=d.MSSD\nMSSD_OUT_FILE=y.MSSD\nMINFO_OUT_FILE=y.MInfo\n"
      "SOFTWARE=seqMeta\n"
      "FILE_RDATA=r.RData\nFILE_RDATA_SEP=,\nFILE_RDATA_COMMENT=%\n"
      "ALLELE_FILE=a2.txt\n",
      RAREMETAL);
  EXPECT_TRUE(parsed.ok);
  EXPECT_EQ("", parsed.printed);
  // A separator key replaces the format's default: the MetaSKAT .MInfo file ends with ',' where
  // FillDefaultFileSettings alone would give a space. Its .MSSD file has no such key here and
  // keeps the tab.
  const std::vector<std::string> kExpected = {
      "software 3; file_1 'g.txt' sep ',' comment '%'; file_2 's.txt' sep ';' "
      "comment '@'; file_3 'c.txt' sep ':' comment '!'; version 4.13.5; "
      "rescale 0.250000; window -1; out 'out/score.txt', 'cov.txt'",
      "software 1; file_1 'm.txt' sep ',' comment '%'; file_2 'a.txt' sep ';' "
      "comment '@'; file_3 '' sep '\t' comment '#'; version Unknown; rescale "
      "1.000000; window 1000000; out 'x.RData', ''",
      "software 2; file_1 'i.MInfo' sep ',' comment '%'; file_2 'd.MSSD' sep "
      "'\t' comment '#'; file_3 '' sep '\t' comment '#'; version Unknown; "
      "rescale 1.000000; window 1000000; out 'y.MInfo', 'y.MSSD'",
      "software 4; file_1 'r.RData' sep ',' comment '%'; file_2 'a2.txt' sep "
      "'\t' comment '#'; file_3 '' sep '\t' comment '#'; version Unknown; "
      "rescale 1.000000; window 1000000; out '', ''",
  };
  EXPECT_EQ(kExpected, Describe(parsed.blocks));
}

TEST(ScriptFileTest, ParseScriptFileCompactsAndDecodesValues) {
  // `name` and `delimiter` are the expected values of file_1, the file that FILE and FILE_SEP set
  // in a MASS block.
  struct Case {
    const char* line;  // inside a MASS block
    const char* name;
    const char* delimiter;
    const char* printed;
  };
  // Whitespace is dropped from the whole line, even inside quotes, before the value is decoded:
  // "my file.txt" becomes myfile.txt. A quoted blank separator shrinks to an empty pair of quotes,
  // which decodes to a space again, so it still works. The line is split at its first '=', so
  // FILE=a=b names the file a=b.
  const Case kCases[] = {
      {"  FILE = \"my file.txt\"  ", "myfile.txt", "\t", ""},
      {"FILE=a=b", "a=b", "\t", ""},
      {"FILE_SEP=\\t", "", "\t", ""},
      {"FILE_SEP='\\t'", "", "\t", ""},
      {"FILE_SEP=\"\\t\"", "", "\t", ""},
      {"FILE_SEP=\\s", "", " ", ""},
      {"FILE_SEP=", "", " ", ""},
      {"FILE_SEP=\" \"", "", " ", ""},
      {"FILE_SEP=,", "", ",", ""},
      {"FILE_SEP=\\|", "", "\\|",
       "\nWARNING: Found string '\\|' in script file; the escape character "
       "is unsupported by Corvane, and is unlikely to work correctly. Please "
       "update script file (and make appropriate changes to other input "
       "files) to either not use escaped characters, or use one of the "
       "supported escape characters: ''\\s' (space), '\t' (tab), or '\n' "
       "(new-line).\n"},
  };
  for (const Case& c : kCases) {
    // Most cases set no FILE at all. That still parses because the only block is closed by the end
    // of the file, which does not check it for completeness.
    const Parsed parsed = Parse("SOFTWARE=MASS\n" + std::string(c.line),
                                SEQMETA);
    EXPECT_TRUE(parsed.ok) << c.line;
    EXPECT_EQ(c.printed, parsed.printed) << c.line;
    // An ASSERT, since the lines below index the first block and must not run on an empty list.
    ASSERT_EQ(1u, parsed.blocks.size()) << c.line;
    EXPECT_EQ(c.name, parsed.blocks[0].file_1.name) << c.line;
    EXPECT_EQ(c.delimiter, parsed.blocks[0].file_1.delimiter) << c.line;
  }
}

TEST(ScriptFileTest, ParseScriptFileReadsCrLfLikeLf) {
  // A carriage return left on a line would do harm here: the quoted empty separator would no
  // longer end in a quote, and the blank line would no longer be blank.
  const std::string kLines[] = {"SOFTWARE=RAREMETAL", "FILE_GROUP=g.txt",
                                "FILE_SCORE_SEP=''", "FILE_SCORE=s.txt",
                                "FILE_COV=c.txt", "  ", "SOFTWARE=MASS",
                                "FILE=m.txt"};
  std::string lf;
  std::string crlf;
  for (const std::string& line : kLines) {
    lf += line + "\n";
    crlf += line + "\r\n";
  }
  const Parsed from_lf = Parse(lf, SEQMETA);
  const Parsed from_crlf = Parse(crlf, SEQMETA);
  EXPECT_TRUE(from_lf.ok);
  EXPECT_TRUE(from_crlf.ok);
  // Two empty lists would compare equal too, so the count is checked before the two parses are
  // compared.
  EXPECT_EQ(2u, from_lf.blocks.size());
  EXPECT_EQ(" ", from_crlf.blocks[0].file_2.delimiter);
  EXPECT_EQ(Describe(from_lf.blocks), Describe(from_crlf.blocks));
}

TEST(ScriptFileTest, ParseScriptFileSucceedsWithoutBlocksAndOnLastLine) {
  struct Case { const char* script; size_t num_blocks; };
  const Case kCases[] = {
      {"", 0},
      {"# nothing to convert\n\n \t \n", 0},
      {"SOFTWARE=MASS\nFILE=m.txt", 1},  // no final new line
      // The last block is closed by the end of the file, which does not test
      // it: its conversion reports the missing file.
      {"SOFTWARE=RAREMETAL\nFILE_GROUP=g.txt\n", 1},
  };
  for (const Case& c : kCases) {
    // Converting to MASS needs no allele file, so the MASS case is complete with FILE alone.
    const Parsed parsed = Parse(c.script, MASS);
    EXPECT_TRUE(parsed.ok) << c.script;
    EXPECT_EQ("", parsed.printed) << c.script;
    EXPECT_EQ(c.num_blocks, parsed.blocks.size()) << c.script;
  }
}

TEST(ScriptFileTest, ParseScriptFileStopsAtFirstErrorWithLineAndBlock) {
  // A bad format name prints this command-line message first, even though the name came from a
  // script; the error with the line and block number follows it.
  const std::string kSoftwareError =
      "\nERROR Reading Command: After '--software' argument, expected one of "
      "the valid softwares:\nMASS, RareMetal, seqMeta, or MetaSKAT.\n";
  // Starts with the quote that closes the key's name. The key is reported in upper case however
  // the script spells it, as the Allele_File case shows.
  const std::string kAlleleAdvice =
      "' (Allele file should only be specified when converting MASS or "
      "SEQMETA to MetaSKAT or RareMetal).\n";
  // The members are std::string because some expected messages are joined at run time; a char
  // pointer into such a temporary would dangle.
  struct Case {
    std::string script;
    Software target;
    std::string printed;
  };
  const Case kCases[] = {
      // Blank, blank-looking and comment lines count in the line number.
      {"\n \t\n  # note\nSOFTWARE=MASS\nFILES=x.txt\n", SEQMETA,
       "ERROR in reading line 5 of Software block 1 of script file: Unable "
       "to parse line: 'FILES=x.txt'Aborting.\n"},
      {"SOFTWARE=MASS\nFILE\n", SEQMETA,
       "ERROR in reading line 2 of Software block 1 of script file: Unable "
       "to parse line: 'FILE'Aborting.\n"},
      {"SOFTWARE=MASS\nfile=m.txt\n", SEQMETA,
       "ERROR in reading line 2 of Software block 1 of script file: Unable "
       "to parse line: 'file=m.txt'Aborting.\n"},
      {"# header\nFILE=m.txt\nSOFTWARE=MASS\n", SEQMETA,
       "ERROR in reading line 2 of Software block 0 of script file: Found "
       "'FILE=m.txt' before any 'SOFTWARE' line; every setting must follow "
       "the SOFTWARE line of its block. Aborting.\n"},
      {"SOFTWARE=Mass_v7\n", SEQMETA,
       kSoftwareError +
           "ERROR in reading line 1 of Software block 1 of script file: "
           "Unable to parse Software 'Mass_v7'. Options are: MASS, METASKAT, "
           "RAREMETAL, or SEQMETA.Aborting.\n"},
      {"SOFTWARE=RAREMETAL\nFILE_GROUP=g\nFILE_SCORE=s\n\nSOFTWARE=MASS\n",
       SEQMETA,
       "ERROR: Missing 'FILE_COV' in RareMetal block.\n\nERROR in reading "
       "line 5 of Software block 2 of script file: Encountered new "
       "'SOFTWARE' tag, but not enough information was provided in the "
       "previous block. Aborting.\n"},
      {"SOFTWARE=MASS\nFILE=m\nSOFTWARE=MASS\n", METASKAT,
       "ERROR: Missing 'ALLELE_FILE' in Mass block, which is mandatory when "
       "converting MASS to RareMetal or MetaSKAT.\n\nERROR in reading line 3 "
       "of Software block 2 of script file: Encountered new 'SOFTWARE' tag, "
       "but not enough information was provided in the previous block. "
       "Aborting.\n"},
      {"SOFTWARE=RAREMETAL\nALLELE_FILE=a.txt\n", MASS,
       "ERROR in reading line 2 of Software block 1 of script file: "
       "Unexpected reference to 'ALLELE_FILE" + kAlleleAdvice},
      {"SOFTWARE=METASKAT\nAllele_File=a.txt\n", MASS,
       "ERROR in reading line 2 of Software block 1 of script file: "
       "Unexpected reference to 'ALLELE_FILE" + kAlleleAdvice},
      {"SOFTWARE=METASKAT\nALLELE_SEP=,\n", MASS,
       "ERROR in reading line 2 of Software block 1 of script file: "
       "Unexpected reference to 'ALLELE_SEP" + kAlleleAdvice},
      {"SOFTWARE=RAREMETAL\nALLELE_COMMENT=%\n", MASS,
       "ERROR in reading line 2 of Software block 1 of script file: "
       "Unexpected reference to 'ALLELE_COMMENT" + kAlleleAdvice},
      {"SOFTWARE=MASS\nVERSION=6.5\n", SEQMETA,
       "\nERROR: MASS Versions earlier than 7.0 are not supported.\nERROR on "
       "line 2 of Software block 1 of script file: Version 6.5 is not "
       "supported. Aborting.\n"},
      {"SOFTWARE=MASS\nVERSION=\"7.0\"\n", SEQMETA,
       "ERROR in reading line 2 of Software block 1 of script file: Unable "
       "to parse Version '\"7.0\"'. Aborting.\n"},
      {"SOFTWARE=MASS\nRESCALE=abc\n", SEQMETA,
       "ERROR in reading line 2 of Software block 1 of script file: Unable "
       "to parse RESCALE 'abc' as a numeric value.\n"},
      {"SOFTWARE=MASS\nRESCALE=\n", SEQMETA,
       "ERROR in reading line 2 of Software block 1 of script file: Unable "
       "to parse RESCALE '' as a numeric value.\n"},
      {"SOFTWARE=MASS\nWINDOW_SIZE=\"5000\"\n", SEQMETA,
       "ERROR in reading line 2 of Software block 1 of script file: Unable "
       "to parse WINDOW_SIZE: '\"5000\"' as an integer.\n"},
      {"SOFTWARE=MASS\r\nFILE=m\r\nSOFTWARE=SEQMETA\r\nWINDOW_SIZE=big\r\n",
       SEQMETA,
       "ERROR in reading line 4 of Software block 2 of script file: Unable "
       "to parse WINDOW_SIZE: 'big' as an integer.\n"},
  };
  for (const Case& c : kCases) {
    const Parsed parsed = Parse(c.script, c.target);
    EXPECT_FALSE(parsed.ok) << c.script;
    // Comparing the complete output also proves that parsing stopped there, since a second error
    // would add text.
    EXPECT_EQ(c.printed, parsed.printed) << c.script;
  }
}

TEST(ScriptFileTest, ParseScriptFileAcceptsVersionsAndQuotedNumbers) {
  // A MASS version above 7.0 only warns, unlike 6.5, which is refused. RESCALE accepts a quoted
  // number, whereas WINDOW_SIZE has to be bare.
  const Parsed parsed = Parse(
      "SOFTWARE=MASS\nVERSION=7.1\nRESCALE=\"2.5\"\nWINDOW_SIZE=5000\n",
      SEQMETA);
  EXPECT_TRUE(parsed.ok);
  EXPECT_EQ(
      "\nWARNING: Corvane assumes Mass version 7.0. Converting version 7.1 is "
      "not guarenteed to work...\n",
      parsed.printed);
  ASSERT_EQ(1u, parsed.blocks.size());
  EXPECT_EQ("7.1", PrintSoftwareVersion(parsed.blocks[0].version));
  // Exact comparison works because 2.5 has an exact binary form.
  EXPECT_EQ(2.5, parsed.blocks[0].rescale);
  EXPECT_EQ(5000, parsed.blocks[0].window_size);
}

TEST(ScriptFileTest, WindowSizeAndRescaleTakeOnlyUsableValues) {
  // `window_size` and `rescale` are compared only when `ok` is true; the zeros in the failing rows
  // are fillers.
  struct Case {
    const char* line;
    bool ok;
    int window_size;
    double rescale;
  };
  // A window may be written as a decimal or with an exponent as long as it comes to a whole number
  // that fits an int: 2.5E3 is 2500, but 1e-1 is 0.1 and 1e10 exceeds 2147483647. Below 1 only -1
  // is accepted, the mark for the default window. RESCALE must be finite and above zero, and may
  // be a fraction.
  const Case kCases[] = {
      {"WINDOW_SIZE=1e+05", true, 100000, 1.0},
      {"WINDOW_SIZE=2.5E3", true, 2500, 1.0},
      {"WINDOW_SIZE=100.0", true, 100, 1.0},
      {"WINDOW_SIZE=-1", true, -1, 1.0},
      {"WINDOW_SIZE=1", true, 1, 1.0},
      {"WINDOW_SIZE=0", false, 0, 0},
      {"WINDOW_SIZE=-2", false, 0, 0},
      {"WINDOW_SIZE=1.5", false, 0, 0},
      {"WINDOW_SIZE=1e-1", false, 0, 0},
      {"WINDOW_SIZE=5000abc", false, 0, 0},
      {"WINDOW_SIZE=1e10", false, 0, 0},
      {"WINDOW_SIZE=0x10", false, 0, 0},
      {"WINDOW_SIZE=inf", false, 0, 0},
      {"RESCALE=1/4", true, 1000000, 0.25},
      {"RESCALE=3e2", true, 1000000, 300.0},
      {"RESCALE=0", false, 0, 0},
      {"RESCALE=-2", false, 0, 0},
      {"RESCALE=nan", false, 0, 0},
      {"RESCALE=inf", false, 0, 0},
      {"RESCALE=1/0", false, 0, 0},
  };
  for (const Case& c : kCases) {
    const std::string line = c.line;
    const Parsed parsed = Parse("SOFTWARE=MASS\n" + line + "\n", SEQMETA);
    EXPECT_EQ(c.ok, parsed.ok) << line;
    // A line that parses must also leave the other setting at its default, hence both fields are
    // compared.
    if (c.ok) {
      ASSERT_EQ(1u, parsed.blocks.size());
      EXPECT_EQ(c.window_size, parsed.blocks[0].window_size) << line;
      EXPECT_EQ(c.rescale, parsed.blocks[0].rescale) << line;
      continue;
    }
    // The error repeats the value as written after '=', so the expected text can be built from the
    // case's own line. Its first letter is enough to tell the two keys apart.
    const size_t eq = line.find('=');
    const std::string value = line.substr(eq + 1);
    const std::string expected =
        line[0] == 'W' ? "Unable to parse WINDOW_SIZE: '" + value +
                             "' as an integer.\n"
                       : "Unable to parse RESCALE '" + value +
                             "' as a numeric value.\n";
    EXPECT_EQ("ERROR in reading line 2 of Software block 1 of script file: " +
                  expected,
              parsed.printed)
        << line;
  }
}

TEST(ScriptFileTest, ParseScriptFileReportsUnopenableScript) {
  ScratchDir dir;
  struct Case { std::string path; };
  // The second path is the scratch directory itself. On some platforms a directory can be opened
  // as a stream and fails only when read, so it is tested beside the missing file and must give
  // the same message.
  const Case kCases[] = {{dir.File("missing.txt")}, {dir.path()}};
  for (const Case& c : kCases) {
    std::vector<BlockInfo> blocks;
    CaptureStdout capture;
    EXPECT_FALSE(ParseScriptFile(c.path, MASS, &blocks)) << c.path;
    EXPECT_EQ("ERROR: Unable to open script file '" + c.path + "'. Aborting.\n",
              capture.Text());
  }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(ScriptFileTest, RdataObjectNamesTheSeqMetaObjectToRead) {
  // The target is MASS, so neither block needs an allele file, and the first one passes its check
  // when the second SOFTWARE line is read.
  const Parsed parsed = Parse(
      "SOFTWARE=seqMeta\nFILE_RDATA=r.RData\nRDATA_OBJECT='cohort 2'\n"
      "SOFTWARE=seqMeta\nFILE_RDATA=s.RData\n",
      MASS);
  ASSERT_TRUE(parsed.ok) << parsed.printed;
  ASSERT_EQ(2u, parsed.blocks.size());
  // Whitespace never reaches a value, as for every key.
  EXPECT_EQ("cohort2", parsed.blocks[0].rdata_object);
  // A setting belongs to its own block and does not carry over to the next; empty means that the
  // file's only object is read.
  EXPECT_EQ("", parsed.blocks[1].rdata_object);
}

}  // namespace
}  // namespace corvane
