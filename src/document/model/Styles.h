// Styles, the style list of a document and the process-wide style manager.
//
// A style is a named difference of character and paragraph attributes, based on another style
// of the same list, with a following style and an optional hot key. A paragraph names its
// style by index (paragraph attribute 14); index 0 is "Normal" in every document list. Styles
// that correspond to built-in styles carry the built-in style id (0-91, the rows of
// BuiltinStyleNames), so that readers, writers and generators find "Heading 3" whatever its
// name in the document.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/model/DocServices.h"
#include "document/model/Formats.h"
#include "foundation/ConstTables.h"
#include "foundation/MessageBoxes.h"

namespace qv {

class TDoc;
class TStrings;
class TStyleList;

// Built-in style ids the code refers to.
enum : int32_t {
  siNormal = 0,
  siHeading1 = 1,
  siHeading9 = 9,
  siIndex1 = 10,
  siToc1 = 19,
  siToc9 = 27,
  siFootnoteText = 29,
  siHeader = 31,
  siFooter = 32,
  siIndexHeading = 33,
  siEndnoteText = 43,
  siTocTitle = 91,
};

class TStyle {
 public:
  // A style of the list (not yet added): numbers -1, both differences unset, no list.
  explicit TStyle(TStyleList* owner);
  // A copy of the style (TStyle::Assign) for the list.
  TStyle(TStyleList* owner, const TStyle& source);
  TStyle(const TStyle&) = delete;
  TStyle& operator=(const TStyle&) = delete;

  // Copies style id, based on, next style, name, display name, hot key and both differences;
  // not the owner and not the source number.
  void Assign(const TStyle& source);

  bool IsHeading() const { return StyleId >= 1 && StyleId <= 9; }
  // Paragraph attribute 17 names a list definition.
  bool HasList() const { return ParDiff[paList] != 0 && ParDiff[paList] != kMixed; }
  // Ids 1-46 except 28 and 45: written in lower case by the RTF writer.
  bool HasLowerCaseName() const {
    return StyleId >= 1 && StyleId <= 46 && StyleId != 28 && StyleId != 45;
  }
  // The differences in words, with the parent's name in front when withBase is set, and the
  // hot key on a line of its own (through the style services).
  std::string Describe(bool withBase) const;

  TStyleList* Owner;
  int32_t SourceNumber = -1;  // the style's number in the file being read
  int32_t StyleId = -1;       // built-in style id 0-91; -1 for a user style
  std::string Name;           // as written to files
  std::string DisplayName;    // as shown in lists and questions
  int32_t BasedOn = -1;       // index of the parent in the same list; -1 none
  int32_t NextStyle = -1;     // index of the style a new paragraph after this one gets
  uint32_t HotKey = 0;        // key code; 0 none
  TCharFormat CharDiff;       // set attributes override the parent's
  TParFormat ParDiff;         // [14] always the style's own index in its list
  // Kept for the style dialogs and the Word formats.
  int32_t EditIndex = -1;   // the position before editing
  int32_t WorkValue = 0;    // a work value of the style dialogs
  std::string DocxStyleId;  // the style identifier of a DOCX file
  std::string WordText1;    // two further texts of the Word formats
  std::string WordText2;
  int32_t CharStyleNumber = -1;  // the RTF reader's number of a character style
  uint8_t WordFlags = 0;
};

// Flags of ResolveStyleFormats.
enum : uint32_t {
  rsfDifferencesOnly = 1,
  rsfKeepLanguage = 2,
  rsfListIndents = 4,  // a style with a list takes the indents of its list level
};

// The effective formats of a style: the defaults (or nothing with rsfDifferencesOnly) with the
// differences of its based-on chain merged root first. A based-on chain that loops is followed
// until it comes back to a style already taken. Either output may be null.
void ResolveStyleFormats(const TStyle& style, TCharFormat* charFormat, TParFormat* parFormat,
                         uint32_t flags);
// The effective formats of every style of a list, as ResolveStyleFormats gives them style by
// style, in time linear in the list (a chain's merge is reused by the styles based on it; a
// style whose chain loops is resolved on its own).
void ResolveStyleListFormats(const TStyleList& list, std::vector<TCharFormat>& charFormats,
                             std::vector<TParFormat>& parFormats, uint32_t flags);
// Copies every set attribute of the difference.
void MergeCharFormatDiff(TCharFormat& format, const TCharFormat& diff);
// Copies every set attribute 2-19; the first-line and left indents (0, 1) are merged so that
// a left indent given alone is the paragraph's leftmost edge (a hanging first line keeps its
// distance).
void MergeParFormatDiff(TParFormat& format, const TParFormat& diff);


struct TImportStylesInfo {
  int32_t Mode = 0;  // 0 keep destination styles of the same name; 1 may replace
  const TStyleList* Source = nullptr;
  std::vector<int32_t> Requested;  // source indexes, in order
  std::vector<int32_t> Added;      // destination indexes of appended styles
  std::vector<int32_t> Replaced;   // destination indexes of overwritten styles
  bool RequestedOnly = false;      // only requested styles may replace destination styles
};

class TStyleList {
 public:
  explicit TStyleList(TDoc* document = nullptr) : Document(document) {}
  TStyleList(const TStyleList&) = delete;
  TStyleList& operator=(const TStyleList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(styles_.size()); }
  TStyle& operator[](int32_t index) const { return *styles_[static_cast<size_t>(index)]; }
  // The style of an index; nullptr outside the list.
  TStyle* Item(int32_t index) const;

  // Appends the style (taking ownership); sets its owner and paragraph attribute 14 to its
  // index, which it returns.
  int32_t Add(std::unique_ptr<TStyle> style);
  // Frees the styles and copies those of the other list.
  void Assign(const TStyleList& list);
  // Removes the style: children get its parent, indexes above it move down, next styles
  // equal to it become 0. Index 0 ("Normal") is never deleted (a model check; nothing happens
  // in release builds). Paragraphs are not renumbered here.
  void Delete(int32_t index);
  // Imports styles of info.Source (see TImportStylesInfo); with ask, a style that would
  // replace one of the destination asks first. False when the user cancels (the list is then
  // unchanged).
  bool Import(TImportStylesInfo& info, bool ask);

  // Look-ups; -1 when none.
  int32_t FindByName(const std::string& name) const;      // name, no case, from the end
  int32_t FindByAlias(const std::string& name) const;     // display name, no case, from the end
  int32_t FindById(int32_t styleId) const;                // from the end
  int32_t FindByHotKey(uint32_t key) const;               // from the end
  int32_t FindByList(int32_t list, int32_t level) const;  // attributes 17 and 18, from the start
  bool HotKeyInUse(uint32_t key) const { return key != 0 && FindByHotKey(key) >= 0; }

  // Indexes of the parent, grandparent and so on (ends before a style met twice).
  std::vector<int32_t> AncestorChain(int32_t index) const;
  // Styles based on the style, in list order, each followed by its own descendants when
  // recursive (a style is listed once).
  std::vector<int32_t> Descendants(int32_t index, bool recursive) const;
  // Clears the strings and adds every display name with its index as the object.
  void GetNames(TStrings& strings) const;

  TDoc* Document;

 private:
  std::vector<std::unique_ptr<TStyle>> styles_;
};

class TStyleManager {
 public:
  // Builds the template list of built-in styles; "Normal" gets the font registration given.
  explicit TStyleManager(int32_t normalFontIndex);
  TStyleManager(const TStyleManager&) = delete;
  TStyleManager& operator=(const TStyleManager&) = delete;

  const TStyleList& Template() const { return template_; }
  // The template style of a built-in id; nullptr when the template has none.
  const TStyle* TemplateStyle(int32_t styleId) const;

  // Gives every style of the list its built-in id by its name (letters without case) and the
  // built-in names; user styles get their name as display name. Nothing while suspended.
  void AssignStyleIds(TStyleList& list) const;
  // Imports the template's "Normal" (mode 0, no question): a list without it gets it.
  void AddBuiltinStyles(TStyleList& list) const;

  bool Suspended = false;  // set by the format palette while it loads its own document

 private:
  TStyleList template_;
};

// The process-wide style manager. Start-up makes it after the font manager with the "Arial"
// registration; made on first use, it takes the installed font manager's "Arial" (font index
// 0 without a font manager). FreeStyleManager frees it.
TStyleManager& CreateStyleManager(int32_t normalFontIndex);
TStyleManager& StyleManager();
void FreeStyleManager();

// What styles ask of higher layers; each installed at start-up, stand-ins in tests.
struct TStyleServices {
  // The replace question of an import (a confirmation with Yes, No, Yes to All, No to All and
  // Cancel); returns a modal result. Without it every question is answered Cancel, as a
  // silenced message box answers.
  std::function<int(const std::string& text)> AskReplace;
  // DescribeFormat: the attributes in words, joined by the separator; flags 1 (absolute font
  // and size) and 8 (no-break spaces). Without it a description is empty.
  std::function<std::string(const TCharFormat&, const TParFormat&, const std::string& separator,
                            uint32_t flags)>
      DescribeFormat;
  // The hot-key manager's text of a key; empty when it has none.
  std::function<std::string(uint32_t key)> HotKeyText;
  // For rsfListIndents: the first-line and left indents of a list definition's level (level
  // 0 of a simple list, else the style's level); false when the list is unknown.
  std::function<bool(int32_t list, int32_t styleLevel, int32_t& firstIndent, int32_t& leftIndent)>
      ListLevelIndents;
};
// Installs the services; returns the previous ones.
TStyleServices SetStyleServices(TStyleServices services);
const TStyleServices& StyleServices();

// The style manager's part in a document's life (TDoc makes, fills and frees its style list
// through it): start-up installs it with SetDocStyles(&StyleManagerDocStyles()).
IDocStyles& StyleManagerDocStyles();

}  // namespace qv
