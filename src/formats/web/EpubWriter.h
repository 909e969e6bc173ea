// The state of one EPUB package pass: the chapter list, the class levels with their
// frequency lists, the pictures, the style lists and the manifest items, shared by the
// package routines (EpubPackage.cpp) and the chapter writer (EpubChapters.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/model/Document.h"
#include "document/model/FrequencyList.h"
#include "formats/web/Ebook.h"

namespace qv {

class TAutoList;

// A character format as the chapters use it: the prepared format and a line height
// (kMixed none).
struct TEbookCharKey {
  TCharFormat Format{};
  int32_t LineHeight = kMixed;
};

struct TEbookChapter {
  std::string Name;        // "001.html"; "#" while merged; "001.html#ncx12" once named
  int32_t FirstPar = 0;
  int64_t Size = 0;        // positions
  std::u16string Title;
  bool Picture = false;    // a fit-to-page picture paragraph on its own
  bool NewPage = false;
  bool Merged = false;
  bool SplitForSize = false;
  bool Notes = false;
  int32_t Heading = 9;     // heading level of the first paragraph (9 none)
};

struct TEbookLevel {
  TFrequencyMemList Pars{static_cast<int32_t>(sizeof(TParFormat))};
  TFrequencyMemList Chars{static_cast<int32_t>(sizeof(TEbookCharKey))};
  TEbookCharKey Base{};
  int32_t BaseSize = 24;  // half-points
  std::vector<bool> NoClass;  // per character class: no span (the base, or nothing to declare)
};

struct TEbookManifestItem {
  std::string Id, Href, MediaType;
};

class TEbookPackage {
 public:
  TEbookPackage(TDoc& doc, const TSaveDocAsEbook_Options& options);
  ~TEbookPackage();
  TEbookPackage(const TEbookPackage&) = delete;
  TEbookPackage& operator=(const TEbookPackage&) = delete;

  // One pass: the working folder, all files, the zip. Raises on failure.
  TEbookPackageResult Write(int64_t limit, const std::string& bookFile);

  // ---- Chapters (EpubChapters.cpp) ----
  int64_t WriteChapter(int32_t index);
  void WriteParagraphs(int32_t last);
  void WriteTable();
  std::string NoteLinkTarget(const TField& entry) const;
  std::string BookmarkLinkTarget(const std::u16string& name) const;
  std::string NoteMarkText(const TField& reference) const;
  bool IsHtmlListItem(int32_t par) const;
  TParFormat ListItemFormat(int32_t par) const;

  // ---- Shared facts ----
  int32_t HeadingLevelOf(int32_t par) const;  // 1..9 relative, 0 no heading
  bool IsHiddenHeading(int32_t par) const;
  bool IsPictureParagraph(int32_t par) const;
  TDocObject* LeadingObject(int32_t par) const;
  bool StartsOnNewPage(int32_t par) const;
  TParFormat ClassParFormat(int32_t par, bool pictureChapter) const;
  TEbookCharKey PrepareCharFormat(const TCharFormat& format, int32_t par) const;
  int32_t ResolveAutoColor(int32_t color, int32_t par) const;
  int32_t ChapterOfParagraph(int32_t par) const;  // unmerged chapter holding it; -1 none
  std::string LevelName(int32_t level) const;
  std::string OpsPath(const std::string& relative) const { return Ops + "/" + relative; }

  TDoc& Doc;
  TSaveDocAsEbook_Options Meta;
  std::string Folder;  // the working folder, without separator
  std::string Ops;
  std::string Language = "en";
  int64_t Limit = INT32_MAX;
  std::vector<TEbookChapter> Chapters;  // with a closing entry of no name
  TEbookLevel Levels[10];
  TFrequencyMemList ListFormats{static_cast<int32_t>(sizeof(TParFormat))};
  std::set<const TAutoList*> HtmlLists;
  std::vector<std::string> CellStyles, RuleStyles;
  std::vector<TEbookManifestItem> Images;
  // Copied font files: the @font-face rule and the file name below "fonts/".
  std::vector<std::pair<std::string, std::string>> FontFiles;
  std::vector<std::string> ImageFiles;  // paths of the image files written, to reuse equal ones
  int32_t ImageCounter = 0;
  std::vector<std::pair<std::string, std::string>> Glyphs;  // key, file name
  std::set<int32_t> NcxAnchors;  // first paragraphs of merged chapters
  int32_t MinHeadingId = 10;
  bool AllSingleSpacing = true;
  bool SaveFonts = false;
  std::string OpenBrace, CloseBrace;
  // The guide's targets: the table of contents (its bookmark, else the TOC field, which
  // then gets an anchor of its own) and the start of the text.
  const TField* TocTarget = nullptr;
  const TField* StartTarget = nullptr;
  TDocObject* Cover = nullptr;
  int32_t CoverPar = -1;
  bool CoverFit = false;
  int32_t MainLast = 0;
  int32_t NotesFirst = 0, NotesLast = -1;

  // The current chapter.
  std::string Out;
  std::string PendingAnchors;
  int32_t CurrentPar = 0;
  int32_t CurrentChapter = 0;
  bool PictureChapter = false;
  bool CoverChapter = false;
  int32_t OpenListLevel = -1;
  std::vector<int32_t> OpenListFormats;  // per open level: its number format
  std::vector<bool> OpenListOrdered;
  int32_t PreviousListNumber = 0;
  const TAutoList* OpenList = nullptr;

 private:
  struct TParState;
  void WriteParagraph();
  void WalkStream(TParState& state);
  void FlushRun(TParState& state);
  void WriteRun(TParState& state, const std::u16string& text, const TCharFormat& format);
  void FieldMark(TParState& state, TField* field, bool end, int32_t offset);
  void ApplyAttribute(TParState& state, uint8_t code, int32_t value);
  void ApplyFollowingAttributeTags(TParState& state, int32_t offset);
  void WriteObject(TParState& state, TDocObject& object);
  std::string WritePicture(TDocObject& object, bool cover);
  std::string WriteGlyph(const TCharFormat& format, char16_t code);
  void CloseLists(int32_t downTo);
  void OpenListItem(int32_t par);

  void FindGuideTargets();
  void DecideCover();
  void FindChapters();
  void MergeChapters();
  void CountFormats();
  void CopyFonts();
  void WriteStyleSheet();
  void WritePackageDocument(const std::vector<std::string>& files, const std::string& identifier);
  void WriteNcx(const std::string& identifier);
  mutable std::unordered_map<int32_t, TField*> noteByPar_;
};

}  // namespace qv
