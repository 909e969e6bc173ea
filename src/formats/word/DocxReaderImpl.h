// The DOCX reader's state and its steps, shared by the reader's files (package and settings;
// properties, styles and numbering) and by their tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/model/Formats.h"
#include "document/model/Lists.h"
#include "document/model/Sections.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "formats/rtf/LoadContext.h"
#include "formats/word/XML.h"

namespace qv {

class TDoc;

// The element of the main part whose blocks the body reader reads.
inline constexpr std::string_view kDocxBody = "w:body";

// The content-type prefix of the entries the reader asks for by suffix.
inline constexpr std::string_view kDocxTypePrefix = "application/vnd.openxmlformats-officedocument.";

// A name from the package (an entry name, or a relationship target relative to the folder of
// the entry that names it) as an entry name below the package root: "\" read as "/", "." and
// ".." steps resolved, a leading "/" meaning the package root. False for a name that climbs
// above the root, begins with "//" or a drive letter, holds a zero byte or is empty.
bool ResolveDocxPartName(std::string_view folder, std::string_view name, std::string& out);

// The state of one read. Trees are freed when it ends, however it ends.
class TDocxReader {
 public:
  explicit TDocxReader(TLoadContext& context);
  ~TDocxReader();
  TDocxReader(const TDocxReader&) = delete;
  TDocxReader& operator=(const TDocxReader&) = delete;

  // ---- Package ----
  // The entry whose Override has the content type prefix + suffix (kDocxTypePrefix when the
  // prefix is null), with its relationships; EmptyXmlNode() when none or empty. trim: element
  // text is trimmed while the entry is parsed (the text entries).
  // streamBody: the entry is the main part, whose body is read later block by block
  // (LoadPackageEntry).
  TXML* LoadPart(std::string_view suffix, bool trim, const std::string_view* prefix = nullptr,
                 bool streamBody = false);
  // The internal target of the relationship id of CurrentPart, with its relationships.
  TXML* LoadRelPart(std::string_view id, bool trim);
  // The entry of that name below the package root, parsed, kept and given its relationships;
  // EmptyXmlNode() when the archive lists no such entry or it holds no element. A listed
  // entry that cannot be extracted raises. streamBody: the tree ends with the root's first
  // w:body (empty; what follows it is not read), and the entry is kept in MainEntry for the
  // body's read, which inflates and parses it again piece by piece and reads each block as
  // soon as it is complete, so neither the body's bytes nor its tree ever stand whole.
  TXML* LoadPackageEntry(const std::string& name, bool trim, bool withRels, bool streamBody = false);

  // ---- Steps ----
  void ReadSettings();
  void ReadProperties();
  void ReadNumbering();
  void ReadStyles();

  // ---- Property readers ----
  void ReadParagraphProperties(TParFormat& format, const TXML* pPr, bool applyListLevel);
  void ReadRunProperties(TCharFormat& format, const TXML* rPr);
  void ReadTabs(TParFormat& format, const TXML* tabs);
  // w:rFonts: the ASCII font, the theme font, the East Asian font for an East Asian hint.
  void ReadFonts(TCharFormat& format, const TXML* rFonts);
  // 0 or 1; a 1 is 129 while a style's run properties are read.
  int32_t ReadOnOff(const TXML* element) const;
  void ReadListLevel(TAutoList& list, const TXML* lvl);
  // The list definition of the document with that number (the last one); nullptr when none.
  TAutoList* FindListByNumber(int32_t number) const;
  // The style of that DOCX id in the document's list (the last one); -1 when none.
  int32_t DocStyleIndex(const std::string& id) const;
  // The same among the character styles (the context's ReaderStyles).
  int32_t CharStyleIndex(const std::string& id) const;

  TLoadContext& Context;
  TDoc& Doc;

  std::vector<TXML*> Trees;  // every tree loaded, freed last to first
  TXML* ContentTypesTree;
  TXML* MainPart;
  TXML* FootnotesPart;
  TXML* EndnotesPart;
  TXML* CurrentPart;  // the entry whose relationships resolve ids
  TXML* StylesTree;
  TXML* NumberingTree;
  int32_t MainEntry = -1;     // the archive entry of the main part whose body waits to be read
  std::string MainEntryName;  // its name in the package
  bool MainTrim = false;  // the main part's element text is trimmed

  std::string MinorFont;     // theme fonts, 8-bit
  std::string MajorFont;
  std::string EastAsiaFont;  // the first East Asian font met in run properties
  TNoteSettings FootnoteSettings = kDefaultFootnoteSettings;
  TNoteSettings EndnoteSettings = kDefaultEndnoteSettings;
  std::unique_ptr<TStyleList> NumberingStyles;
  bool StyleRunProps = false;  // a style's run properties are being read

  // Abstract list definitions of numbering.xml, in order, each with its style link.
  struct TAbstractList {
    std::unique_ptr<TAutoList> List;
    std::string StyleLink;
  };
  std::vector<TAbstractList> AbstractLists;
  // Style links of the document's list definitions made from numbering.xml.
  std::vector<std::pair<TAutoList*, std::string>> ListStyleLinks;

 private:
  // Entries parsed so far, by name and parse options.
  std::unordered_map<std::string, TXML*> loaded_;
  // Look-ups kept as styles and lists are added (the last of an id or number wins).
  std::unordered_map<std::string, int32_t> docStyleIds_;
  std::unordered_map<std::string, int32_t> charStyleIds_;
  std::unordered_map<int32_t, TAutoList*> listsByNumber_;
};

// The entry's bytes as an XML source; what cannot be inflated raises ("Cannot read" the
// name, and why), when the stream opens and when a piece fails. The stream must outlive the
// source.
class TZipEntryStream;
TXmlByteSource DocxEntrySource(TZipEntryStream& stream, const std::string& name);

// ---- Value parsers ----

// w:val as 8-bit text; empty when absent.
std::string GetDocxVal(const TXML* element);
// "auto" and text that is no hexadecimal number give the automatic colour; RRGGBB gives the
// colour with red in the low byte.
int32_t ParseDocxColor(std::string_view text);
// The highlight colour of that name; the automatic colour when none.
int32_t ParseHighlight(std::string_view text);
// w:fill (w:color for "solid") as a colour; false, colour unchanged, when the attribute is
// absent.
bool ReadShading(const TXML* element, int32_t& color);
// The attribute's on/off value into out, only when present.
void ReadDocxOnOffAttr(const TXML* element, std::string_view attr, uint8_t& out);
// An extension item's value as an integer; def when absent or not a number.
int32_t DocxItemInt(const TXML* element, std::string_view item, int32_t def);

// The children of a w:footnotePr or w:endnotePr element into the note settings; the start
// number is kept within 1 .. kMaxNoteStartNumber.
inline constexpr int32_t kMaxNoteStartNumber = 16383;
void ReadNoteSettings(TNoteSettings& settings, const TXML* element);

// ---- Formats ----

// Fills the target's unset values from the source; tab tables are merged: the target's stops
// win, the source's add the positions the target has no stop at (a clear stop of the target
// so suppresses the source's stop at its position).
void MergeParFormatWithTabs(TParFormat& target, const TParFormat& source);
// Drops the clear stops (kind 5) from the format's tab table.
void RemoveClearTabs(TParFormat& format);
inline constexpr int32_t kClearTabKind = 5;
// The index of the last style whose DOCX id equals id; -1 for an empty id or when none.
int32_t FindStyleById(const TStyleList& styles, std::string_view id);

}  // namespace qv
