// The state of one web-page write and the routines of the page frame, the head, the page's
// default formats and the body, which all share it. WriteHtml (HTML.h) makes one and runs it;
// tests reach the single conversions through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/model/Document.h"
#include "formats/rtf/Writer.h"
#include "formats/web/HTML.h"

namespace qv {

class TDocObject;
class TLine;

class THtmlWriter {
 public:
  explicit THtmlWriter(TWriteContext& context);
  ~THtmlWriter();
  THtmlWriter(const THtmlWriter&) = delete;
  THtmlWriter& operator=(const THtmlWriter&) = delete;

  // The whole page; raises on failure (WriteHtml catches).
  void WritePage();

  // ---- Page frame, head and defaults ----
  void WriteHead();
  void CollectDefaults();
  // The declarations of the paragraph format, without the final ";".
  std::string ParFormatToCss(const TParFormat& format) const;
  // Style-sheet mode: the declarations in open, close empty. Run mode: the opening and
  // closing markup of a run.
  void CharFormatToHtml(const TCharFormat& format, bool styleSheet, std::string& open,
                        std::string& close) const;
  int32_t ResolveAutoTextColor(int32_t color, int32_t par) const;
  // Space before and after resolved as layout placed the paragraph (an "Auto" space before
  // is 0 on its story's first paragraph).
  TParFormat ResolvedParFormat(int32_t par) const;

  void Write(std::string_view bytes);
  void WriteAttributeText(std::u16string_view text);

  // ---- Body ----
  void WriteBody();
  void WriteParagraphs(int32_t last);
  void WriteParagraph();
  void WriteTable();

  TWriteContext& Context;
  TDoc& Doc;
  TParFormat PageParFormat{};
  TCharFormat PageCharFormat{};
  std::string PageRule;
  std::vector<std::unique_ptr<TSymbolGlyph>> Glyphs;
  int32_t GlyphCounter = 0;
  bool CopyMode = false;        // a clipboard copy: fragment comments and file:// pictures
  int32_t BackgroundColor = kMixed;  // kMixed: none
  std::string PageFolder;       // with its final separator; empty for a page without a file
  std::string PicturesFolder;   // relative to the page, with its final separator or empty
  int32_t CurrentPar = 0;
  int32_t CurrentStory = 0;

 private:
  struct TParState;
  // Body helpers (HtmlBody.cpp).
  void FlushRun(TParState& state);
  void WalkStream(TParState& state);
  void ApplyAttribute(uint8_t code, int32_t value);
  void ApplyFollowingAttributeTags(TParState& state, int32_t offset);
  void FieldMark(TParState& state, TField* field, bool end, int32_t offset);
  void OpenLink(TParState& state, TField* field, int32_t offset);
  void WriteTab(TParState& state, int32_t position, uint8_t leaderByte);
  void WriteSymbolGlyph(TParState& state, char16_t code);
  void WriteObject(TParState& state, TDocObject* object, int32_t position);
  std::string NoteNumberText(const TField& reference) const;
  // The note whose text starts in the current paragraph, or nullptr.
  TField* NoteOfParagraph();
  // The number of that note's automatic reference, linked back to it, for its number mark.
  void WriteNoteNumberMark(TParState& state);
  std::string ResolveLinkTarget(const std::string& target) const;
  std::string CellWidthCss(int32_t width, bool percent, int32_t tableWidth) const;
  // A name relative to the page folder with the page's own separators.
  std::string LocalPath(const std::string& relative) const;
  // The folder the page's picture files go into, with its final separator: the page's own,
  // or for a page without a file (written to memory) a private temporary folder made on
  // first need, never the current folder. Empty when no such folder could be made: then
  // no picture file is written.
  const std::string& PictureFilesFolder();

  uint32_t CodePage_ = 1252;
  TCharFormat Current_{};
  bool InToc_ = false;
  int32_t FirstParOfStory_ = 0;
  bool SmartColors_ = false;
  bool PictureFolderTried_ = false;
  // Made on first need: each object's index in the document's object list, and the note
  // whose text starts in a paragraph.
  std::unordered_map<const TDocObject*, int32_t> ObjectNumbers_;
  std::unordered_map<int32_t, TField*> NoteByParagraph_;
};

}  // namespace qv
