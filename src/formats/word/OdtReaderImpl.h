// The OpenDocument reader's state and its steps, shared by the reader's files (body, fields
// and notes; styles, properties and page layout) and by their tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/model/Document.h"
#include "formats/rtf/LoadContext.h"
#include "formats/word/XML.h"

namespace qv {

// Automatic styles of "styles.xml" (headers and footers use them) carry this prefix.
inline constexpr std::string_view kOdfAutoPrefix = "_qvr_";

// One style as read: names, own formats and the resolved formats paragraphs take.
struct TOdfStyle {
  std::string OdfName;  // style:name (UTF-8), prefixed for automatic styles of styles.xml
  std::string DisplayName;
  std::string ParentName;
  std::string NextName;
  std::string MasterPageName;
  TCharFormat OwnChar;
  TParFormat OwnPar;
  TCharFormat ResolvedChar;
  TParFormat ResolvedPar;
  int32_t BasedOn = -1;  // named styles: index in the same list
};

// A list definition as read, with what the model's list level does not hold.
struct TOdfList {
  TAutoList* List = nullptr;
  std::string XmlId;
  std::string StyleName;
  std::array<bool, 9> LabelWidthMode{};  // the level's indents came from the label width
};

// Text of an attribute (UTF-8); empty when absent.
std::string OdfAttr(const TXML* node, std::string_view name);
bool OdfHasAttr(const TXML* node, std::string_view name);

class TOdtReader {
 public:
  explicit TOdtReader(TLoadContext& context);
  ~TOdtReader();
  TOdtReader(const TOdtReader&) = delete;
  TOdtReader& operator=(const TOdtReader&) = delete;

  // ---- Package ----
  // The entry parsed (kept until the read ends); EmptyXmlNode() when missing or empty.
  TXML* LoadEntry(const std::string& name);
  // Extracts the package entry named by a reference into a new temporary file with the same
  // extension; empty when the reference leaves the package or the entry cannot be extracted.
  std::string ExtractReference(std::string_view reference);

  // ---- Steps ----
  void Read();  // steps 2-6; raises on failure
  void ReadSettings(const TXML* settings);
  void ReadMeta(const TXML* meta);
  void RemoveTrailingSectionParagraph();
  void LinkOutlineTargets();
  void FixChapterFields();

  // ---- Styles (OdtStyles.cpp) ----
  void ReadStyles();
  void ReadStyle(const TXML* element, bool automatic, bool prefix);
  // The index of the style of that name in the list (from the last); -1 when none.
  int32_t FindStyle(const std::vector<TOdfStyle>& list, bool prefix, const std::string& name) const;
  void ReadProperties(const TXML* element, TParFormat* par, TCharFormat* chars);
  void MakeTabsAbsolute(TParFormat& format) const;
  void ReadListStyle(const TXML* element, TOdfList& list);
  void ReadListLevelPosition(const TXML* element, TOdfList& list, int32_t level);
  std::u16string DatePicture(const std::string& name) const;
  void ReadColumns(const TXML* properties, TSection& section) const;
  void ApplyMasterPage(const std::string& name, TSection& section);
  void ReadHeaderFooter(const TXML* element, int32_t variant, TSection& section,
                        const TSection* previous);
  std::string FontNameOf(const std::string& styleFontName) const;
  // The list style element of that name (text:list-style, then text:outline-style) in the
  // content's automatic styles, then in the styles' office:styles.
  const TXML* FindListStyleElement(const std::string& name) const;

  // ---- Body (OdtReader.cpp) ----
  void Walk(const TXML* element);
  void ReadParagraph(const TXML* element);
  void ReadList(const TXML* element);
  void ReadListItem(const TXML* element);
  void ReadNote(const TXML* element, int32_t noteClass);
  void ReadNoteCitation(const TXML* citation, bool automatic);
  void ReadSection(const TXML* element);
  void ReadTableElement(const TXML* element);
  void ReadPicture(const TXML* frame);
  void ReadHyperlink(const TXML* element);
  void ReadSpan(const TXML* element);
  void ReadToc(const TXML* element);
  void ReadBookmark(const TXML* element, int kind);  // 0 empty, 1 start, 2 end
  bool ReadField(const TXML* element);               // false: not a field element
  TField* StartField(int32_t code, std::u16string instruction);
  void FinishField(const TXML* element, TField* field);
  void AppendText(std::u16string_view text);
  void AppendSpecial(uint8_t code);
  void AppendTagOnly(uint8_t code, uint32_t value);
  void EmitCharFormat();
  void EndParagraph();  // paragraph mark and a new current paragraph
  TPar* NewParagraph(const TParFormat& format);
  void CountParagraph();
  // Moves the document's paragraphs from first on into the story list.
  void MoveToStory(int32_t first, int32_t story);
  void MakeSectionBreak(TPar& par, TSection& section);
  TSection& LastSection() const;
  void FlushDeferred();

  TLoadContext& Context;
  TDoc& Doc;

  std::vector<TXML*> Trees;
  TXML* ContentRoot;
  TXML* StylesRoot;

  int32_t Mode = 0;  // 0 main text, 1 footnote, 2 endnote, 3 header/footer
  TCharFormat RunFormat{};
  TCharFormat BaseFormat{};
  TCharFormat LastWritten{};
  bool InParagraph = false;
  std::vector<const TXML*> Deferred;
  bool FlushingDeferred = false;
  TOdfList* CurrentList = nullptr;
  int32_t ListDepth = -1;
  bool InListItem = false;
  bool InListHeader = false;
  std::string PendingMasterPage;
  bool HasHeldNoteMark = false;
  TMemory HeldText;
  TMemory HeldCodes;
  bool InSection = false;
  bool InToc = false;
  int32_t TocLevels = 9;
  bool ChapterSeen = false;
  bool TabsRelativeToIndent = true;
  bool FirstParagraphDone = false;  // a main-text paragraph has been started

  std::vector<TOdfStyle> NamedPar;  // parallel to the document's style list
  std::vector<TOdfStyle> NamedText;
  std::vector<TOdfStyle> AutoPar;
  std::vector<TOdfStyle> AutoText;
  std::vector<std::unique_ptr<TOdfList>> Lists;
  TOdfList* LastUsedList = nullptr;  // the list of the latest list paragraph
  std::unordered_map<std::string, TOdfList*> LastUsedListByStyle;
  std::unordered_map<std::string, int32_t> OpenBookmarks;  // name -> field handle
  std::vector<TField*> Hyperlinks;                          // in document order
  std::unordered_set<std::string> BookmarkNames;            // names of the bookmarks made
  // A bookmark of that name exists (made by this read, or taken by the paste target).
  bool BookmarkNameTaken(const std::string& name) const;
  std::unordered_map<const TSection*, std::string> SectionMasters;  // master page names

  int64_t ParagraphBudget = 0;  // paragraphs the read may still make
};

}  // namespace qv
