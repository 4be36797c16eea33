// R's serialization byte format as .RData files hold it: the file header,
// the version words, the header word of an item (type code, flag bits,
// levels), the special header types, the encoding bits of a string item,
// the NA values and the gzip layer around a compressed workspace. The
// reader and the writer take every such number from here; the numbers
// themselves are R's.

#ifndef CORVANE_RDATA_RDATA_FORMAT_H_
#define CORVANE_RDATA_RDATA_FORMAT_H_

#include <climits>
#include <cstdint>

namespace corvane {

// R's object type codes, as the low byte of an item's header word holds
// them; 26 stands for every pseudo type (header types 241 to 255). The
// underlying type is fixed so that any code read from a file, valid or not,
// can be held and printed.
enum Sexptype : int {
  SEXPTYPE_UNKNOWN = 0,
  SEXPTYPE_SYMBOL = 1,
  SEXPTYPE_PAIR_LIST = 2,
  SEXPTYPE_CLOSURE = 3,
  SEXPTYPE_ENVIRONMENT = 4,
  SEXPTYPE_PROMISE = 5,
  SEXPTYPE_LANGUAGE = 6,
  SEXPTYPE_SPECIAL = 7,
  SEXPTYPE_BUILTIN = 8,
  SEXPTYPE_STRING = 9,  // one string (CHARSXP)
  SEXPTYPE_BOOL_VECTOR = 10,
  SEXPTYPE_UNUSED_11 = 11,
  SEXPTYPE_UNUSED_12 = 12,
  SEXPTYPE_INT_VECTOR = 13,
  SEXPTYPE_REAL_VECTOR = 14,
  SEXPTYPE_COMPLEX_VECTOR = 15,
  SEXPTYPE_STRING_VECTOR = 16,
  SEXPTYPE_DOTS = 17,
  SEXPTYPE_ANY = 18,
  SEXPTYPE_LIST = 19,
  SEXPTYPE_EXPRESSION_VECTOR = 20,
  SEXPTYPE_BYTE_CODE = 21,
  SEXPTYPE_POINTER = 22,
  SEXPTYPE_WEAK = 23,
  SEXPTYPE_RAW_VECTOR = 24,
  SEXPTYPE_CLASS = 25,  // an S4 object
  SEXPTYPE_PSEUDO = 26,
};

namespace rdata_format {

// A workspace saved in XDR (big-endian binary) form starts "RDX2\n"; the
// serialized stream inside then starts "X\n" and three version words.
constexpr char kWorkspaceMagic[] = "RDX2\n";
constexpr int kWorkspaceMagicLength = 5;
constexpr char kXdrFormat[] = "X\n";
constexpr int kXdrFormatLength = 2;
// Both, as the file starts.
constexpr char kFileMagic[] = "RDX2\nX\n";
constexpr int kFileMagicLength = kWorkspaceMagicLength + kXdrFormatLength;
// The same for serialization version 3, which R's save() writes by default
// since R 3.6. A saveRDS() file holds the stream alone: "X\n" first.
constexpr char kWorkspaceMagic3[] = "RDX3\n";
constexpr char kFileMagic3[] = "RDX3\nX\n";

// The words after the magic: serialization format version, the R version
// that wrote the stream and the oldest R version that can read it (R
// versions packed as major * 65536 + minor * 256 + patch).
constexpr int32_t kFormatVersion2 = 2;
// Version 3 adds, after the three words, the length (0 to 63) and the bytes
// of the name of the writer's native encoding.
constexpr int32_t kFormatVersion3 = 3;
constexpr int32_t kMaxEncodingNameLength = 63;
constexpr int32_t kRVersion3_1_1 = 196865;
constexpr int32_t kRVersion2_3_0 = 131840;

// Widths of the XDR numbers: an integer, logical element or length word,
// and a real element.
constexpr int kRXDRIntegerBytes = 4;
constexpr int kRXDRDoubleBytes = 8;
// Where the top-level item starts: after the magic and the three words.
constexpr int64_t kTopLevelItemOffset =
    kFileMagicLength + 3 * kRXDRIntegerBytes;

// The header word of an item: type in bits 0-7, the object, attributes and
// tag flags in bits 8-10, levels (R's general-purpose bits) from bit 12.
constexpr int32_t kTypeMask = 0xFF;
constexpr int32_t kIsObjectBit = 1 << 8;
constexpr int32_t kHasAttributesBit = 1 << 9;
constexpr int32_t kHasTagBit = 1 << 10;
constexpr int kLevelsShift = 12;
// A reference word keeps its index in the bits above the type.
constexpr int kReferenceIndexShift = 8;

// Header types above R's object types. 238 to 240 announce an item in
// another form (ALTREP_SXP, ATTRLISTSXP, ATTRLANGSXP); 241 to 255 stand for
// no item of their own but for one of R's special values or a back
// reference, and 254 (NILVALUE_SXP) also ends a pair list.
constexpr int kAltrepType = 238;
constexpr int kAttributedPairListType = 239;
constexpr int kAttributedLanguageType = 240;
constexpr int kFirstPseudoType = 241;  // BASEENV_SXP
constexpr int kNilValueType = 254;
constexpr int kItemEndMarker = kNilValueType;
constexpr int kReferenceType = 255;    // REFSXP
constexpr int kLastPseudoType = 255;

// Levels of a string item (CHARSXP): the bits that name its encoding. Of a
// string's levels only these count.
constexpr int kBytesBit = 1 << 1;
constexpr int kLatin1Bit = 1 << 2;
constexpr int kUtf8Bit = 1 << 3;
constexpr int kEncodingBit4 = 1 << 4;
constexpr int kAsciiBit = 1 << 6;
constexpr int kStringEncodingBits =
    kBytesBit | kLatin1Bit | kUtf8Bit | kEncodingBit4 | kAsciiBit;
// Bits that a string's levels may carry and that are no encoding at all
// (cached, bit 7 and bit 16): such a string is not classified.
constexpr int kStringNonEncodingBits = (1 << 5) | (1 << 7) | (1 << 16);
// The S4 bit of an object's levels.
constexpr int kS4ObjectLevels = 1 << 4;

// Whole header words the writer emits.
// 00 04 00 09: a string in ASCII.
constexpr int32_t kAsciiStringHeader =
    SEXPTYPE_STRING | (kAsciiBit << kLevelsShift);
// 00 00 04 02: a pair-list cell with its tag.
constexpr int32_t kPairListCellHeader = SEXPTYPE_PAIR_LIST | kHasTagBit;
// 00 01 03 19: an S4 object, its slots following as attributes.
constexpr int32_t kS4ObjectHeader = SEXPTYPE_CLASS | kIsObjectBit |
                                    kHasAttributesBit |
                                    (kS4ObjectLevels << kLevelsShift);
// 00 00 00 01: a new symbol, its name following as a string item.
constexpr int32_t kSymbolWord = SEXPTYPE_SYMBOL;

// NA values: of an integer and a logical element the smallest integer, of
// a real element the NaN whose low word is 1954; a string element that is
// NA has the length -1.
constexpr int32_t kNaInteger = INT32_MIN;
constexpr int32_t kNaLogical = INT32_MIN;
constexpr uint64_t kNaRealBits = 0x7FF00000000007A2ull;
constexpr int32_t kNaStringLength = -1;

// A compressed workspace is a gzip member around the same bytes: it starts
// with the two magic bytes and the deflate method. zlib inflates it when
// asked for a gzip wrapper (window bits 15, plus 16).
constexpr unsigned char kGzipMagic1 = 0x1F;
constexpr unsigned char kGzipMagic2 = 0x8B;
constexpr unsigned char kGzipDeflateMethod = 8;
constexpr int kGzipWindowBits = 15 + 16;
// save() and saveRDS() also compress with bzip2 and xz, whose streams
// start with these bytes.
constexpr char kBzip2Magic[] = "BZh";
constexpr int kBzip2MagicLength = 3;
constexpr char kXzMagic[] = "\xFD" "7zXZ";  // and a zero byte
constexpr int kXzMagicLength = 6;

}  // namespace rdata_format
}  // namespace corvane

#endif  // CORVANE_RDATA_RDATA_FORMAT_H_
