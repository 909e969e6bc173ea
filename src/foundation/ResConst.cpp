/*
 * Supplies read-only tables for the user interface and one lookup, FieldDisplayName, over a
 * private table of field names. The tables hold only numbers and pointers to string literals, so
 * nothing has to be freed and a text pointer stays valid for the whole run. InsertableFields leans
 * on the lookup: a row with an empty Name takes its caption from FieldDisplayName, so its code
 * needs a row in kFieldDisplayRows. The array sizes come from constants in the header, which have
 * to change together with the rows.
 */
#include "foundation/ResConst.h"

namespace qv {

// Red sits in the lowest byte, the reverse of web notation: web FFD700 (gold) is written 0x00D7FF
// here, and 0xFF0000 is blue. A new row goes where its number belongs, not its name, to keep the
// rising order. Because each value appears once, colours with two web keywords have one row, such
// as "Aqua" for cyan and "Magenta" for fuchsia. If kPredefinedColorCount is smaller than the
// number of rows, the code does not compile; if it is larger, the array ends in black entries
// whose Name is null.
const std::array<TPredefinedColor, kPredefinedColorCount> PredefinedColors = {{
    {0x000000, "Black"},
    {0x000080, "Maroon"},
    {0x00008B, "Dark Red"},
    {0x0000FF, "Red"},
    {0x0045FF, "Orange Red"},
    {0x006400, "Dark Green"},
    {0x008000, "Green"},
    {0x008080, "Olive"},
    {0x008CFF, "Dark Orange"},
    {0x00A5FF, "Orange"},
    {0x00D7FF, "Gold"},
    {0x00FC7C, "Lawn Green"},
    {0x00FF00, "Lime"},
    {0x00FF7F, "Chartreuse"},
    {0x00FFFF, "Yellow"},
    {0x0B86B8, "Dark Golden Rod"},
    {0x13458B, "Saddle Brown"},
    {0x1E69D2, "Chocolate"},
    {0x20A5DA, "Golden Rod"},
    {0x2222B2, "Fire Brick"},
    {0x228B22, "Forest Green"},
    {0x238E6B, "Olive Drab"},
    {0x2A2AA5, "Brown"},
    {0x2D52A0, "Sienna"},
    {0x2F6B55, "Dark Olive Green"},
    {0x2FFFAD, "Green Yellow"},
    {0x32CD32, "Lime Green"},
    {0x32CD9A, "Yellow Green"},
    {0x3C14DC, "Crimson"},
    {0x3F85CD, "Peru"},
    {0x4763FF, "Tomato"},
    {0x4F4F2F, "Dark Slate Gray"},
    {0x507FFF, "Coral"},
    {0x578B2E, "Sea Green"},
    {0x5C5CCD, "Indian Red"},
    {0x60A4F4, "Sandy Brown"},
    {0x696969, "Dim Gray"},
    {0x6BB7BD, "Dark Khaki"},
    {0x701919, "Midnight Blue"},
    {0x71B33C, "Medium Sea Green"},
    {0x7280FA, "Salmon"},
    {0x7A96E9, "Dark Salmon"},
    {0x7AA0FF, "Light Salmon"},
    {0x7FFF00, "Spring Green"},
    {0x800000, "Navy"},
    {0x800080, "Purple"},
    {0x808000, "Teal"},
    {0x808080, "Gray"},
    {0x8080F0, "Light Coral"},
    {0x82004B, "Indigo"},
    {0x8515C7, "Medium Violet Red"},
    {0x87B8DE, "Burly Wood"},
    {0x8B0000, "Dark Blue"},
    {0x8B008B, "Dark Magenta"},
    {0x8B3D48, "Dark Slate Blue"},
    {0x8B8B00, "Dark Cyan"},
    {0x8CB4D2, "Tan"},
    {0x8CE6F0, "Khaki"},
    {0x8F8FBC, "Rosy Brown"},
    {0x8FBC8F, "Dark Sea Green"},
    {0x908070, "Slate Gray"},
    {0x90EE90, "Light Green"},
    {0x9314FF, "Deep Pink"},
    {0x9370DB, "Pale Violet Red"},
    {0x98FB98, "Pale Green"},
    {0x993366, "Rebecca Purple"},
    {0x998877, "Light Slate Gray"},
    {0x9AFA00, "Medium Spring Green"},
    {0xA09E5F, "Cadet Blue"},
    {0xA9A9A9, "Dark Gray"},
    {0xAAB220, "Light Sea Green"},
    {0xAACD66, "Medium Aqua Marine"},
    {0xAAE8EE, "Pale Golden Rod"},
    {0xADDEFF, "Navajo White"},
    {0xB3DEF5, "Wheat"},
    {0xB469FF, "Hot Pink"},
    {0xB48246, "Steel Blue"},
    {0xB5E4FF, "Moccasin"},
    {0xB9DAFF, "Peach Puff"},
    {0xC0C0C0, "Silver"},
    {0xC1B6FF, "Light Pink"},
    {0xC4E4FF, "Bisque"},
    {0xCBC0FF, "Pink"},
    {0xCC3299, "Dark Orchid"},
    {0xCCD148, "Medium Turquoise"},
    {0xCD0000, "Medium Blue"},
    {0xCD5A6A, "Slate Blue"},
    {0xCDEBFF, "Blanched Almond"},
    {0xCDFAFF, "Lemon Chiffon"},
    {0xD0E040, "Turquoise"},
    {0xD1CE00, "Dark Turquoise"},
    {0xD2FAFA, "Light Golden Rod Yellow"},
    {0xD30094, "Dark Violet"},
    {0xD355BA, "Medium Orchid"},
    {0xD3D3D3, "Light Gray"},
    {0xD4FF7F, "Aquamarine"},
    {0xD5EFFF, "Papaya Whip"},
    {0xD670DA, "Orchid"},
    {0xD7EBFA, "Antique White"},
    {0xD8BFD8, "Thistle"},
    {0xDB7093, "Medium Purple"},
    {0xDCDCDC, "Gainsboro"},
    {0xDCF5F5, "Beige"},
    {0xDCF8FF, "Cornsilk"},
    {0xDDA0DD, "Plum"},
    {0xDEC4B0, "Light Steel Blue"},
    {0xE0FFFF, "Light Yellow"},
    {0xE16941, "Royal Blue"},
    {0xE1E4FF, "Misty Rose"},
    {0xE22B8A, "Blue Violet"},
    {0xE6D8AD, "Light Blue"},
    {0xE6E0B0, "Powder Blue"},
    {0xE6F0FA, "Linen"},
    {0xE6F5FD, "Old Lace"},
    {0xEBCE87, "Sky Blue"},
    {0xED9564, "Cornflower Blue"},
    {0xEE687B, "Medium Slate Blue"},
    {0xEE82EE, "Violet"},
    {0xEEEEAF, "Pale Turquoise"},
    {0xEEF5FF, "Sea Shell"},
    {0xF0FAFF, "Floral White"},
    {0xF0FFF0, "Honey Dew"},
    {0xF0FFFF, "Ivory"},
    {0xF5F0FF, "Lavender Blush"},
    {0xF5F5F5, "White Smoke"},
    {0xFACE87, "Light Sky Blue"},
    {0xFAE6E6, "Lavender"},
    {0xFAFAFF, "Snow"},
    {0xFAFFF5, "Mint Cream"},
    {0xFF0000, "Blue"},
    {0xFF00FF, "Magenta"},
    {0xFF901E, "Dodger Blue"},
    {0xFFBF00, "Deep Sky Blue"},
    {0xFFF8F0, "Alice Blue"},
    {0xFFF8F8, "Ghost White"},
    {0xFFFF00, "Aqua"},
    {0xFFFFE0, "Light Cyan"},
    {0xFFFFF0, "Azure"},
    {0xFFFFFF, "White"},
}};

namespace {

struct TFieldDisplayRow {
  int32_t Code;
  const char* Name;
};

// Holds only the codes that have a display name; the gaps, such as 11, 12 and 14, are answered by
// the empty text in FieldDisplayName. Some codes have a name here but no row in InsertableFields:
// 13, 57, 88 and 90.
constexpr TFieldDisplayRow kFieldDisplayRows[] = {
    {10, "Style Reference"},
    {13, "TOC"},
    {15, "Document Title"},
    {16, "Document Subject"},
    {17, "Document Author"},
    {18, "Document Keywords"},
    {19, "Document Comments"},
    {20, "Last Saved By"},
    {21, "Creation Date"},
    {22, "Last Save Date"},
    {23, "Print Date"},
    {26, "Page Count"},
    {27, "Word Count"},
    {28, "Character Count"},
    {29, "Document Filename"},
    {31, "Current Date"},
    {32, "Current Time"},
    {33, "Current Page Number"},
    {37, "Page Reference"},
    {57, "Symbol"},
    {65, "Number of Current Section"},
    {66, "Section Page Count"},
    {69, "Document File Size"},
    {72, "Note Reference"},
    {88, "Hyperlink"},
    {90, "List Element"},
};

}  // namespace

// Scans the rows from the top and returns the first match, so the order of the rows does not
// matter but a second row with the same code would never be reached. Code 29 gives "Document
// Filename"; codes 14, -1 and 500 match no row and give an empty text, never null, so the result
// can be used as a string without a check.
const char* FieldDisplayName(int32_t fieldCode) {
  for (const TFieldDisplayRow& row : kFieldDisplayRows)
    if (row.Code == fieldCode) return row.Name;
  return "";
}

// A field code alone does not identify a row: 10, 29 and 69 each occur twice and differ in Switch,
// so 69 with no switch is the size in bytes and 69 with \k the size in kilobytes. Both rows of 69
// and of 10 carry their own Name, while the plain row of 29 falls back to "Document Filename" and
// only its \p row is named. The rows are not sorted by code, so a search has to look at each row.
// In memory a switch is two characters, one backslash and a letter.
const std::array<TInsertableFieldInfo, kInsertableFieldCount> InsertableFields = {{
    {15, "", frkText, "", "The document title as found in the \"File | Properties...\" dialog"},
    {16, "", frkText, "", "The document subject as found in the \"File | Properties...\" dialog"},
    {19, "", frkText, "", "The comments found in the \"File | Properties...\" dialog"},
    {18, "", frkText, "", "The keywords found in the \"File | Properties...\" dialog"},
    {17, "", frkText, "", "The author's name as found in the \"File | Properties...\" dialog"},
    {20, "", frkText, "", "The name of the user who last saved the document"},
    {29, "", frkText, "", "The document filename (not including path)"},
    {29, "\\p", frkText, "Document Filename (including path)",
     "The document filename (including path)"},
    {69, "", frkNumber, "Document File Size (in bytes)", "The document size in bytes"},
    {69, "\\k", frkNumber, "Document File Size (in kilobytes)", "The document size in kilobytes"},
    {21, "", frkDate, "",
     "The date and time when the document was first saved (\"Created\" item in the \"Tools | Word "
     "Count...\" dialog)"},
    {22, "", frkDate, "",
     "The date and time when the document was last saved (\"Modified\" item in the \"Tools | Word "
     "Count...\" dialog)"},
    {23, "", frkDate, "",
     "The date and time when the document was last printed (\"Last printed\" item in the \"Tools | "
     "Word Count...\" dialog)"},
    {31, "", frkDate, "", "The system current date"},
    {32, "", frkTime, "", "The system current time"},
    {26, "", frkNumber, "",
     "The document total number of pages (as found in the \"Tools | Word Count...\" dialog)"},
    {27, "", frkNumber, "",
     "The document total number of words (as found in the \"Tools | Word Count...\" dialog)"},
    {28, "", frkNumber, "",
     "The document total number of characters (as found in the \"Tools | Word Count...\" "
     "dialog)"},
    {33, "", frkNumber, "", "The number of the corresponding page"},
    {65, "", frkNumber, "", "The number of the corresponding section"},
    {66, "", frkNumber, "", "The total number of pages in the current section"},
    {37, "", frkBookmarkPage, "", "Number of the page containing the bookmark specified below"},
    {10, "", frkStyleReference, "Style Reference (without numbering)",
     "Contents of the closest paragraph with style as specified below (without its automatic "
     "number, if any)"},
    {10, "\\n", frkStyleReference, "Style Reference (numbering only)",
     "Number of the closest paragraph with style as specified below (without its trailing "
     "periods, if any)"},
    {72, "", frkNoteNumber, "", "Number of a footnote or endnote"},
}};

// Language 12 has a row here and another in AutoCorrectLangFlags. FlagBit has to be read together
// with the table it comes from, since 1 here and 1 there describe different options.
const std::array<TLangFlagBit, kSpellLangFlagCount> SpellLangFlags = {{
    {12, 1, "Accept unaccented uppercase words (EDITION) as correctly spelt"},
}};

// The escapes are single Windows-1252 bytes: E6 is the ae ligature, 9C the oe ligature, AA and BA
// the raised a and o of ordinals. They are not valid UTF-8 and need converting before they reach
// UTF-8 output. A hexadecimal escape takes in every hexadecimal digit that follows it, so a text
// where a digit or a letter from a to f comes next has to be split into two literals; here a quote
// follows each one.
const std::array<TLangFlagBit, kAutoCorrectLangFlagCount> AutoCorrectLangFlags = {{
    {12, 3, "Replace \"ae\" with \"\xE6\", \"oe\" with \"\x9C\""},
    {10, 1, "Replace \"a\" and \"o\" in ordinals with \"\xAA\" and \"\xBA\" (\"1o\" >> \"1\xBA\")"},
}};

// The texts have no separators, so only its position tells one colour from the next, and a digit
// added or lost shifts all that follow. Lengths differ: "Coconut Nature" has 72 digits, or 9
// colours, and "Deep Blue" has 112, or 14, so a reader cannot count on a fixed number. Adjacent
// literals are joined by the compiler, and the line breaks fall inside a colour: the first line of
// "Deep Blue" holds 93 digits, which is eleven colours and five digits of the twelfth.
const std::array<TBuiltinColorScheme, kBuiltinColorSchemeCount> BuiltinColorSchemes = {{
    {"Standard", ""},
    {"Deep Blue",
     "00FFFF0000FFCC9900FFFFFF0080000000E0C1B800F1A99400FFFFFF00CA0E0400B8941600C4B65500FD1C540000F"
     "FFF00808080FFFFFFFF"},
    {"Mustard Mood",
     "00FF0000FFFFFFFF00FFFF000099C6C8006262620000800000C0C0C000ABB72000BBE16A00D9D373000000FFFFFFF"
     "FFF0000FFFFFFFFFFFF"},
    {"Tomato Rhapsody",
     "00D6D66DFFFFFFFF00FFFFFF000404DB00FFFFFF000000800000FFFF0031B5CC003AB14D0097CC80000112E200000"
     "0000000FFFF00FFFF00"},
    {"Cucumber Paradise",
     "00800000FFFFFFFF008000000094B8270000FFFF00EEC41C00808000007ABB4F006488700086DF6C0080000000000"
     "00000808080000000FF"},
    {"Titanic Silence",
     "00800000FFFFFFFF0080000000C0C0C00040404000DDDFDB008080000097919100B3ACAC00CBC9C90068686800FF0"
     "00000FFFFFF000000FF"},
    {"Lilac Mist",
     "FFFFFFFFFFFFFFFFFFFFFFFF00F1C5C60049370C00EB7A9E00CD3A6A00E3C99DFFFFFFFF00C5B127FFFFFFFFFFFFF"
     "FFF00FFFF00"},
    {"Marevoy Wind",
     "FFFFFFFFFFFFFFFFFFFFFFFF00E4DF0EFFFFFFFF0096833400FF000000DAC52C00B8AB34FFFFFFFFFFFFFFFFFFFFF"
     "FFFFFFFFFFFFFFFFFFF"},
    {"Sleepwalker's Fantasy",
     "00FFFFFF000000000000FFFF0000000000E3FFE30080800000C9C9C900B0AE4600000000008080800000FF0000FFF"
     "FFF0017D8E80000FF80"},
    {"Arctic Kiss",
     "00000000FFFFFFFF00FF000000FCF3E40026151100F1C29400CD917E00FD8E8800E7BE3400FFFFFF00FD1C5400000"
     "00000C0C0C0FFFFFFFF"},
    {"Desert Soul",
     "00455EA5FFFFFFFF001313D700D1F8FC006800D000A4AA55FFFFFFFF00B7C0E100788CC700C9F3F5"},
    {"Shark Mouth",
     "00B12E79FFFFFFFF000000FF00D0CCB0000606FF00BFCCFDFFFFFFFF00D5ACB500FFFFFF007791F7FFFFFFFFFFFFF"
     "FFFFFFFFFFF00FFFF00"},
    {"Green Dream",
     "00000000FFFFFFFF0000000000E4FFD90080800000D2D1BDFFFFFFFF000BE005003AA63500FFFFFFFFFFFFFFFFFFF"
     "FFFFFFFFFFF000000FF"},
    {"Coconut Nature", "00FFCC9900CC99FF00FFFFFF0040008000DCABDE007B8E8100FFFFFF00007DC80000B1EC"},
    {"Last Day of Pompeii",
     "FFFFFFFFFFFFFFFF000000CA00ADB0CD002D2D5E00B0D8FFFFFFFFFF000E25F300DBFFFF00B1B7FE00C5254500000"
     "000"},
    {"Simply Pink",
     "003F4594FFFFFFFF00FF000000EBD7FF003D67E700B4B4CD001C768C0033BBFD00007AF400FFFFFF0000000000000"
     "000"},
    {"Plum Aroma",
     "00D9D9FF00FFFFCC0000FF00009E6F0C0011F10500C5B57E007B063500FF9C3900D96C0000EAD2C80000000000000"
     "000"},
}};

}  // namespace qv
