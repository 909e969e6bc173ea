/*
 * Holds the fixed vocabulary of a word processor and its file formats: field names, style names, a
 * 17-entry colour palette, underline codes and labels for the user interface. Nearly all of it is
 * constant arrays in which the position of an entry is its meaning, so reordering one changes what
 * existing indexes select. The few functions search these arrays and report a miss by a value of
 * their own: "?" for a field code, an empty string for a style name, -1 for an underline code.
 * Accented text is stored as single Windows-1252 bytes, not UTF-8, and has to be compared with
 * text in the same encoding.
 */
#include "foundation/ConstTables.h"

#include <cstdlib>

#include "foundation/ColorReduce.h"
#include "foundation/CompareText.h"

namespace qv {

// ---- Word fields -------------------------------------------------------------------------

namespace {

// Sparse source form of the field names: a row pairs a code with its text, so gaps in the
// numbering need no filler. WordFieldName expands the rows into an array indexed by code.
struct TFieldNameRow {
  // Becomes an array index without a range check, so it must be at least 0 and below
  // kWordFieldTypeCount.
  int32_t Code;
  const char* Name;
};

// The field types that have a name; every other code is "?".
constexpr TFieldNameRow kFieldNameRows[] = {
    {2, "BOOKMARK"},
    {3, "REF"},
    {4, "XE"},
    {5, "FTNREF"},
    {6, "SET"},
    {7, "IF"},
    {8, "INDEX"},
    {9, "TC"},
    {10, "STYLEREF"},
    {11, "RD"},
    {12, "SEQ"},
    {13, "TOC"},
    {14, "INFO"},
    {15, "TITLE"},
    {16, "SUBJECT"},
    {17, "AUTHOR"},
    {18, "KEYWORDS"},
    {19, "COMMENTS"},
    {20, "LASTSAVEDBY"},
    {21, "CREATEDATE"},
    {22, "SAVEDATE"},
    {23, "PRINTDATE"},
    {24, "REVNUM"},
    {25, "EDITTIME"},
    {26, "NUMPAGES"},
    {27, "NUMWORDS"},
    {28, "NUMCHARS"},
    {29, "FILENAME"},
    {30, "TEMPLATE"},
    {31, "DATE"},
    {32, "TIME"},
    {33, "PAGE"},
    {34, "="},
    {35, "QUOTE"},
    {37, "PAGEREF"},
    {38, "ASK"},
    {39, "FILLIN"},
    {41, "NEXT"},
    {42, "NEXTIF"},
    {43, "SKIPIF"},
    {44, "MERGEREC"},
    {45, "DDE"},
    {46, "DDEAUTO"},
    {48, "PRINT"},
    {49, "EQ"},
    {51, "MACROBUTTON"},
    {52, "AUTONUMOUT"},
    {53, "AUTONUMLGL"},
    {54, "AUTONUM"},
    {56, "LINK"},
    {57, "SYMBOL"},
    {58, "EMBED"},
    {59, "MERGEFIELD"},
    {60, "USERNAME"},
    {61, "USERINITIALS"},
    {62, "USERADDRESS"},
    {63, "BARCODE"},
    {64, "DOCVARIABLE"},
    {65, "SECTION"},
    {66, "SECTIONPAGES"},
    {67, "INCLUDEPICTURE"},
    {68, "INCLUDETEXT"},
    {69, "FILESIZE"},
    {70, "FORMTEXT"},
    {71, "FORMCHECKBOX"},
    {72, "NOTEREF"},
    {73, "TOA"},
    {74, "TA"},
    {75, "MERGESEQ"},
    {77, "PRIVATE"},
    {78, "DATABASE"},
    {79, "AUTOTEXT"},
    {80, "COMPARE"},
    {81, "ADDIN"},
    {83, "FORMDROPDOWN"},
    {84, "ADVANCE"},
    {85, "DOCPROPERTY"},
    {88, "HYPERLINK"},
    {89, "AUTOTEXTLIST"},
    {90, "LISTNUM"},
};

}  // namespace

// Returns the name for a field code and never nullptr: 33 gives "PAGE", while 36, which has no
// row, gives "?". The result points at a string literal, so the caller may keep it and must not
// free it.
const char* WordFieldName(int32_t fieldCode) {
  // Built by the lambda on the first call and kept for the life of the program; C++ makes this
  // initialisation happen once even when threads race to it. Later calls cost one array access
  // instead of a search through the rows.
  static const std::array<const char*, kWordFieldTypeCount> names = [] {
    std::array<const char*, kWordFieldTypeCount> table;
    // The array starts out uninitialised, so the fill has to come before the rows are copied in;
    // without it the codes that have no row would hold garbage pointers.
    table.fill("?");
    // A row whose code reached kWordFieldTypeCount would write past the end of the array. The
    // highest code now is 90, so a new row above it may need a larger count. If two rows shared a
    // code, the later one would win.
    for (const TFieldNameRow& row : kFieldNameRows) table[static_cast<size_t>(row.Code)] = row.Name;
    return table;
  }();
  // Codes outside the table get the same answer as gaps inside it. The test must precede the cast
  // below, which would turn a negative code into a huge index.
  if (fieldCode < 0 || fieldCode >= kWordFieldTypeCount) return "?";
  return names[static_cast<size_t>(fieldCode)];
}

// Both strings carry 4, the code that kFieldNameRows calls "XE", so the code alone does not pick
// one row. "E" is also the beginning of "EX": a search by prefix has to try the longer string
// first, as the order here does.
const std::array<TLocalFieldCodeStr, kLocalFieldCodeCount> LocalFieldCodeStrs = {{
    {4, "EX"},
    {4, "E"},
}};

// One row for each switch, with columns in the order English, French, German, Spanish. Some words
// repeat across columns, such as ORDINAL in three of them, so a matched word does not always
// identify its language. Some literals are cut in two because a hex escape takes in every hex
// digit that follows: written whole, the B after \xC1 in "AR\xC1" "BIGO" would become part of the
// escape.
const std::array<std::array<const char*, kFieldSwitchLanguageCount>, kFieldFormatSwitchCount>
    FieldFormatSwitches = {{
        {{"ALPHABETIC", "ALPHABETIQUE", "ALPHABETISCH", "ALFAB\xC9TICO"}},
        {{"ARABIC", "ARABE", "ARABISCH",
          "AR\xC1"
          "BIGO"}},
        {{"CAPS", "INITIALESMAJ", "INITIAL", "MAY\xDASCULAS"}},
        {{"CARDTEXT", "TEXTECARD", "GRUNDTEXT", "CARDTEXTO"}},
        {{"CHARFORMAT", "FORMATCAR", "ZEICHENFORMAT",
          "FORMATOCAR\xC1"
          "C"}},
        {{"DOLLARTEXT", "TEXTEMONNAIE", "W\xC4HRUNGSTEXT", "TEXTOMONEDA"}},
        {{"FIRSTCAP", "PREMIEREMAJ", "SATZANFANGGROSS", "PRIMERAMAY\xDAS"}},
        {{"HEXLOWER", "HEXMINUSCULE", "HEXKLEINBUCHSTABEN", "HEXMIN\xDAS"}},
        {{"MERGEFORMAT", "FUSIONFORMAT", "FORMATVERBINDEN", "COMFORMATO"}},
        {{"ORDINAL", "ORDINAL", "ORDNUNGSZAHL", "ORDINAL"}},
        {{"ORDTEXT", "TEXTEORD", "ORDTEXT", "ORDTEXTO"}},
        {{"ROMANUPPER", "ROMAINMAJUSCULE", "R\xD6MISCHGROSSBUCHSTABEN", "ROMANOMAY\xDAS"}},
    }};

// ---- Built-in styles -----------------------------------------------------------------------

const std::array<const char*, kBuiltinStyleCount> BuiltinStyleNames = {
    "Normal",                    // 0
    "Heading 1",                 // 1
    "Heading 2",                 // 2
    "Heading 3",                 // 3
    "Heading 4",                 // 4
    "Heading 5",                 // 5
    "Heading 6",                 // 6
    "Heading 7",                 // 7
    "Heading 8",                 // 8
    "Heading 9",                 // 9
    "Index 1",                   // 10
    "Index 2",                   // 11
    "Index 3",                   // 12
    "Index 4",                   // 13
    "Index 5",                   // 14
    "Index 6",                   // 15
    "Index 7",                   // 16
    "Index 8",                   // 17
    "Index 9",                   // 18
    "TOC 1",                     // 19
    "TOC 2",                     // 20
    "TOC 3",                     // 21
    "TOC 4",                     // 22
    "TOC 5",                     // 23
    "TOC 6",                     // 24
    "TOC 7",                     // 25
    "TOC 8",                     // 26
    "TOC 9",                     // 27
    "Normal Indent",             // 28
    "Footnote Text",             // 29
    "Annotation Text",           // 30
    "Header",                    // 31
    "Footer",                    // 32
    "Index Heading",             // 33
    "Caption",                   // 34
    "Table of Figures",          // 35
    "Envelope Address",          // 36
    "Envelope Return",           // 37
    "Footnote Reference",        // 38
    "Annotation Reference",      // 39
    "Line Number",               // 40
    "Page Number",               // 41
    "Endnote Reference",         // 42
    "Endnote Text",              // 43
    "Table of Authorities",      // 44
    "Macro Text",                // 45
    "TOA Heading",               // 46
    "List",                      // 47
    "List 2",                    // 48
    "List 3",                    // 49
    "List 4",                    // 50
    "List 5",                    // 51
    "List Bullet",               // 52
    "List Bullet 2",             // 53
    "List Bullet 3",             // 54
    "List Bullet 4",             // 55
    "List Bullet 5",             // 56
    "List Number",               // 57
    "List Number 2",             // 58
    "List Number 3",             // 59
    "List Number 4",             // 60
    "List Number 5",             // 61
    "Title",                     // 62
    "Closing",                   // 63
    "Signature",                 // 64
    "Default Paragraph Font",    // 65
    "Body Text",                 // 66
    "Body Text Indent",          // 67
    "List Continue",             // 68
    "List Continue 2",           // 69
    "List Continue 3",           // 70
    "List Continue 4",           // 71
    "List Continue 5",           // 72
    "Message Header",            // 73
    "Subtitle",                  // 74
    "Salutation",                // 75
    "Date",                      // 76
    "Body Text First Indent",    // 77
    "Body Text First Indent 2",  // 78
    "Note Heading",              // 79
    "Body Text 2",               // 80
    "Body Text 3",               // 81
    "Body Text Indent 2",        // 82
    "Body Text Indent 3",        // 83
    "Block Text",                // 84
    "Hyperlink",                 // 85
    "Followed Hyperlink",        // 86
    "Strong",                    // 87
    "Emphasis",                  // 88
    "Document Map",              // 89
    "Plain Text",                // 90
    "TOC Title",                 // 91
};

// Parallel to BuiltinStyleNames: the same position is the same style, for example 34 is "Caption"
// there and "L\xE9gende" here. A style inserted or moved in one array must be inserted or moved in
// the other, or TranslateBuiltInStyleName returns the wrong English name. Literals are split after
// an escape where the next letter, such as d or f, would otherwise be read as a hex digit.
const std::array<const char*, kBuiltinStyleCount> BuiltinStyleNamesFrench = {
    "Normal",                   // 0
    "Titre 1",                  // 1
    "Titre 2",                  // 2
    "Titre 3",                  // 3
    "Titre 4",                  // 4
    "Titre 5",                  // 5
    "Titre 6",                  // 6
    "Titre 7",                  // 7
    "Titre 8",                  // 8
    "Titre 9",                  // 9
    "Index 1",                  // 10
    "Index 2",                  // 11
    "Index 3",                  // 12
    "Index 4",                  // 13
    "Index 5",                  // 14
    "Index 6",                  // 15
    "Index 7",                  // 16
    "Index 8",                  // 17
    "Index 9",                  // 18
    "TM 1",                     // 19
    "TM 2",                     // 20
    "TM 3",                     // 21
    "TM 4",                     // 22
    "TM 5",                     // 23
    "TM 6",                     // 24
    "TM 7",                     // 25
    "TM 8",                     // 26
    "TM 9",                     // 27
    "Retrait normal",           // 28
    "Note de bas de page",      // 29
    "Annotation",               // 30
    "En-t\xEAte",               // 31
    "Pied de page",             // 32
    "Titre d'index",            // 33
    "L\xE9gende",               // 34
    "Table des illustrations",  // 35
    "Adresse destinataire",     // 36
    "Adresse exp\xE9"
    "diteur",                        // 37
    "Appel de note de bas de page",  // 38
    "Appel d'annotation",            // 39
    "Num\xE9ro de ligne",            // 40
    "Num\xE9ro de page",             // 41
    "Appel de note de fin",          // 42
    "Note de fin",                   // 43
    "Table de r\xE9"
    "f\xE9rences juridiques",  // 44
    "Texte de macro",          // 45
    "Titre de table de r\xE9"
    "f\xE9rences",              // 46
    "Liste",                    // 47
    "Liste 2",                  // 48
    "Liste 3",                  // 49
    "Liste 4",                  // 50
    "Liste 5",                  // 51
    "Liste \xE0 puces",         // 52
    "Liste \xE0 puces 2",       // 53
    "Liste \xE0 puces 3",       // 54
    "Liste \xE0 puces 4",       // 55
    "Liste \xE0 puces 5",       // 56
    "Liste \xE0 num\xE9ros",    // 57
    "Liste \xE0 num\xE9ros 2",  // 58
    "Liste \xE0 num\xE9ros 3",  // 59
    "Liste \xE0 num\xE9ros 4",  // 60
    "Liste \xE0 num\xE9ros 5",  // 61
    "Titre",                    // 62
    "Salutations",              // 63
    "Signature",                // 64
    "Police par d\xE9"
    "faut",                          // 65
    "Corps de texte",                // 66
    "Retrait corps de texte",        // 67
    "Liste continue",                // 68
    "Liste continue 2",              // 69
    "Liste continue 3",              // 70
    "Liste continue 4",              // 71
    "Liste continue 5",              // 72
    "En-t\xEAte de message",         // 73
    "Sous-titre",                    // 74
    "Salutation",                    // 75
    "Date",                          // 76
    "Retrait corps et 1re ligne",    // 77
    "Retrait corps et 1re ligne 2",  // 78
    "Titre de note",                 // 79
    "Corps de texte 2",              // 80
    "Corps de texte 3",              // 81
    "Retrait corps de texte 2",      // 82
    "Retrait corps de texte 3",      // 83
    "Normal centr\xE9",              // 84
    "Lien hypertexte",               // 85
    "Lien hypertexte suivi",         // 86
    "Gras",                          // 87
    "Italique",                      // 88
    "Plan de document",              // 89
    "Texte brut",                    // 90
    "Titre TM",                      // 91
};

// Maps a French built-in style name to its English one, ignoring case: "titre 1" matches position
// 1 and gives "Heading 1". Anything not in the French list gives an empty string, and that
// includes English names such as "Heading 2", so the caller must treat empty as "not translated"
// and not as a name.
std::string TranslateBuiltInStyleName(std::string_view name) {
  // Lowered once before the loop, since it is compared with up to kBuiltinStyleCount entries.
  const std::string lower = LowerCaseLocale(name);
  for (int i = 0; i < kBuiltinStyleCount; ++i) {
    std::string_view french = BuiltinStyleNamesFrench[static_cast<size_t>(i)];
    // Comparing lengths first avoids lowering most French names. The lengths are in bytes, so a
    // UTF-8 "L\xE9gende", with two bytes for the accented letter, would already fail here with 8
    // against 7.
    if (french.size() == name.size() && LowerCaseLocale(french) == lower)
      return BuiltinStyleNames[static_cast<size_t>(i)];
  }
  // An empty input also ends up here, because no French name is empty.
  return std::string();
}

// ---- Colour index ----------------------------------------------------------------------------

const std::array<TColorRef, kColorIndexCount> WordColorIndex = {
    kAutomaticColor, 0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF,
    0x800000,        0x808000, 0x008000, 0x800080, 0x000080, 0x008080, 0x808080, 0xC0C0C0,
};

// Returns the position in WordColorIndex of the palette colour closest to the given one. Position
// 0 is reserved for the automatic colour; any other colour gets 1 to 16. The excluded colour is
// not offered as a substitute for a different colour, but a colour equal to it may still match
// itself.
int NearestBasicColorIndex(TColorRef color, TColorRef excluded) {
  // The automatic colour is a marker, not a point in colour space, so it is answered before any
  // distance is measured.
  if (color == kAutomaticColor) return 0;
  int best = 1;
  // A negative value means no candidate has been measured yet, so the first entry that is not
  // skipped is accepted whatever its distance.
  int bestDistance = -1;
  // Starts at 1 to keep the automatic marker at position 0 out of the distance comparison.
  for (int i = 1; i < kColorIndexCount; ++i) {
    const TColorRef entry = WordColorIndex[static_cast<size_t>(i)];
    // With black excluded, 0x010101 must settle for another entry, while 0x000000 itself still
    // finds black at 1. Passing the same value for both arguments therefore switches the exclusion
    // off.
    if (entry == excluded && color != excluded) continue;
    const int distance = ColorDistance(color, entry);
    // The strict comparison keeps the lower position when two entries are equally far away.
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// True when the colour is not exactly one of the palette entries: 0x000080 is entry 13 and gives
// false, 0x000081 gives true. The automatic colour gives false, since it maps to 0 and entry 0
// holds that same value.
bool IsNonBasicColor(TColorRef color) {
  // The colour is passed as its own exclusion so that no entry is skipped. The test relies on
  // ColorDistance being smallest for equal colours; otherwise a palette colour could be matched to
  // a neighbour and reported as non-basic.
  return WordColorIndex[static_cast<size_t>(NearestBasicColorIndex(color, color))] != color;
}

// ---- Underline kinds -------------------------------------------------------------------------

const std::array<TUnderlineKind, kUnderlineKindCount> UnderlineKinds = {{
    {0, "not underline"},
    {1, "single underline"},
    {2, "word underline"},
    {3, "double underline"},
    {4, "dotted underline"},
    {6, "thick underline"},
    {7, "dash underline"},
    {9, "dash-dot underline"},
    {10, "dash-dot-dot underline"},
    {11, "wave underline"},
    {20, "thick dotted underline"},
    {23, "thick dash underline"},
    {25, "thick dash-dot underline"},
    {26, "thick dash-dot-dot underline"},
    {27, "heavy wave underline"},
    {39, "long dash underline"},
    {43, "double wave underline"},
    {55, "thick long dash underline"},
}};

// Converts an underline code to its position in UnderlineKinds. The codes have gaps, so the two
// differ from code 6 on: 6 is at position 5 and 55 at position 17.
int UnderlineKindPosition(int32_t code) {
  for (int i = 0; i < kUnderlineKindCount; ++i)
    if (UnderlineKinds[static_cast<size_t>(i)].Code == code) return i;
  // Codes in the gaps, such as 5 or 8, end here; check for -1 before using the result as an index.
  return -1;
}

// ---- Small lists -------------------------------------------------------------------------------

const std::array<const char*, kPictureExtensionCount> PictureExtensions = {
    "bmp", "emf", "wmf", "jpg", "gif", "png", "tif", "pcd", "pcx", "tga",
};

// Pairs by position with UnaccentedCapitals, 15 characters each: \xC9 is at position 4, where the
// other string has E. Only grave, acute and circumflex vowels are covered, so letters with a
// diaeresis, a tilde or a cedilla are not found. Add a letter to both strings at the same place.
const char* const AccentedCapitals = "\xC0\xC1\xC2\xC8\xC9\xCA\xCC\xCD\xCE\xD2\xD3\xD4\xD9\xDA\xDB";
const char* const UnaccentedCapitals = "AAAEEEIIIOOOUUU";

// In Windows-1252 these are the asterisk, dagger, double dagger and section sign. Where char is
// signed the last three are negative, so convert to unsigned char before comparing with a numeric
// character code.
const std::array<char, kCustomNoteMarkCount> CustomNoteMarks = {'*', '\x86', '\x87', '\xA7'};

const char* const PictureBulletsGroupName = "_PictureBullets";
// This and the next name carry no folder; opened as they stand, they would be looked up in the
// current directory.
const char* const NormalTemplateName = "Normal.rtf";
const char* const PlainTemplateName = "Plain.rtf";

// Format patterns that each take exactly one string argument. The first adds no word, so that
// alignment goes unnamed: "2 cm" stays "2 cm" with pattern 0 and becomes "2 cm right" with pattern
// 2.
const std::array<const char*, kTabAlignWordCount> TabAlignWords = {
    "%s", "%s centered", "%s right", "%s decimal", "%s bar",
};

// The ruler colours occupy positions 7 to 13. If kSchemeColorCount were raised without adding a
// name, the code would still compile and the last entry would be nullptr; the other pointer arrays
// sized by a count behave the same way.
const std::array<const char*, kSchemeColorCount> SchemeColorNames = {
    "Auto Text",
    "Selection",
    "Special Symbol",
    "Page Background",
    "Page Margin Border",
    "Interpage Space",
    "Page Border",
    "Ruler Background",
    "Ruler Left/Right Margin",
    "Ruler Core",
    "Ruler Text",
    "Ruler Tab Position",
    "Ruler Grayed Tab Position",
    "Ruler New Tab Position",
};

// Not sorted by size or system: millimetres come last, at 4, away from centimetres at 0.
const std::array<const char*, kUnitNameCount> UnitNames = {
    "Centimeters", "Inches", "Points", "Picas", "Millimeters",
};

const std::array<const char*, kDocFormatCount> DocFormatNames = {
    "Rich Text Format",   "MS Word DOC",   "MS Word DOCX", "OpenDocument ODF",
    "Encrypted Document", "Windows Write", "Plain Text",
};

// Parallel to DocFormatNames, linked by position only, since the wording differs: entry 6 is
// "Plain Text" there and "Text Files" here. Each entry is a complete pair of description and
// pattern separated by a bar, so joining several into one filter needs another bar between them.
const std::array<const char*, kDocFormatCount> DocFormatFilters = {
    "Rich Text Format (*.rtf)|*.rtf",    "MS Word DOC (*.doc)|*.doc",
    "MS Word DOCX (*.docx)|*.docx",      "OpenDocument ODF (*.odt)|*.odt",
    "Encrypted Documents (*.cod)|*.cod", "Windows Write (*.wri)|*.wri",
    "Text Files (*.txt)|*.txt",
};

// Even comes before odd, and the first-page pair is last. The step from a header to its footer is
// therefore not constant: 0 to 2 and 1 to 3, but 4 to 5.
const std::array<const char*, kHeaderFooterKindCount> HeaderFooterKindNames = {
    "Even Page Header", "Odd Page Header",   "Even Page Footer",
    "Odd Page Footer",  "First Page Header", "First Page Footer",
};

}  // namespace qv
