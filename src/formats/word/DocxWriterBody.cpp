// The DOCX writer's body: paragraphs, runs, fields, bookmarks, notes with their parts,
// section properties with the header and footer parts, pictures, and tables.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "document/model/DocPictures.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"
#include "formats/rtf/Writer.h"
#include "formats/word/Docx.h"
#include "formats/word/DocxWriter.h"
#include "formats/word/DocxWriterState.h"
#include "foundation/AtomicFile.h"
#include "foundation/CodePages.h"
#include "platform/locale/CodePageConversion.h"
#include "foundation/ICommandManager.h"
#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/WinHelpers.h"

namespace qv {
namespace docxout {

namespace {

constexpr std::string_view kHeaderType = "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
constexpr std::string_view kFooterType = "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml";
constexpr std::string_view kFootnotesType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml";
constexpr std::string_view kEndnotesType = "application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml";
constexpr std::string_view kDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kDrawingPicture = "http://schemas.openxmlformats.org/drawingml/2006/picture";

constexpr int32_t kMaxRangeDepth = 3;

TDocPos DocxPosAt(int32_t par, int32_t offset) {
  TDocPos pos{};
  pos.Par = par;
  pos.Offset = offset;
  return pos;
}

// value x multiplier / divisor for positive divisors, rounded, in 64 bits.
int64_t DocxMulDiv(int64_t value, int64_t multiplier, int64_t divisor) {
  // Adding half the divisor rounds to the nearest whole number, and negative products are turned
  // positive first so that halves move away from zero on both sides: 7 x 1 / 2 gives 4 and -7 x 1
  // / 2 gives -4.
  const int64_t product = value * multiplier;
  return product >= 0 ? (product + divisor / 2) / divisor : -((-product + divisor / 2) / divisor);
}

// The whole paragraphs of a story range (a field's range may end at offset 0 of the paragraph
// after its last one); false when the range lies outside the document.
bool DocxWholeParagraphs(const TDoc& doc, TDocRange range, TDocRange& out) {
  // A range from 5:3 to 8:0 becomes 5:0 to the end of paragraph 7. A range inside one paragraph
  // keeps that paragraph even when it ends at offset 0. The output is set only when the function
  // returns true.
  if (range.End.Par > range.Start.Par && range.End.Offset == 0) --range.End.Par;
  if (range.Start.Par < 0 || range.End.Par >= doc.ParCount() || range.Start.Par > range.End.Par) return false;
  out.Start = DocxPosAt(range.Start.Par, 0);
  out.End = DocxPosAt(range.End.Par, doc.ParLength(range.End.Par));
  return true;
}

// Looks at direct children only. Notes, headers, footers and cells must not be left without a
// block, so their writers use this to decide whether to add an empty paragraph.
bool DocxHasParagraph(const TXML* element) {
  for (int32_t i = 0; i < element->Count(); ++i)
    if (element->Child(i)->Name == "w:p" || element->Child(i)->Name == "w:tbl") return true;
  return false;
}

// Run properties alone do not count as content. CurrentRun uses this to drop such a run before it
// starts the next one.
bool IsEmptyRun(const TXML* node) {
  return node->Name == "w:r" && (node->Count() == 0 || (node->Count() == 1 && node->Child(0)->Name == "w:rPr"));
}

}  // namespace

// ---- Ranges and paragraphs ----

void TDocxWriter::WriteDocxRange(const TDocRange& range, TXML* root, TXML* container) {
  // A note or header reached again from inside itself (a damaged document) is not followed:
  // the body, a header and a note in it are as deep as ranges go.
  if (RangeDepth >= kMaxRangeDepth) return;
  // The depth goes down again on leaving the function in whatever way, an exception included.
  struct TDepth {
    int32_t& Depth;
    explicit TDepth(int32_t& depth) : Depth(depth) { ++Depth; }
    ~TDepth() { --Depth; }
  } depth(RangeDepth);
  // A picture's relationship must sit in the part that shows it, so the part being written is
  // noted here for SavePictureFile and put back at the end, when the outer part goes on.
  TXML* previousPart = RelationshipPart;
  RelationshipPart = root;
  // A note, header or footer written in the middle of a paragraph has a scan of its own: its
  // fields neither end nor defer those of the paragraph that refers to it.
  TParagraphState saved = std::move(P);
  P = TParagraphState{};
  // WriteDocxParagraph compares its paragraph with this to know where fields still open have to be
  // closed.
  P.RangeLastPar = range.End.Par;
  const bool main = range.Start.Par >= 0 && range.Start.Par < Doc.ParCount() &&
                    Doc.StoryOfParagraph(range.Start.Par) == stMain;
  WriteDocxBlock(range, container);
  // A section that ends at a break has its properties inside its last paragraph. The one that ends
  // the range gets them here, as the last child of the container, provided the range takes in that
  // section's very end. A saved selection gets none.
  if (main && !CommandManager().HasFlag(cmfSavingSelection) && range.End.Par >= 0 && range.End.Par < Doc.ParCount()) {
    TSection* section = Doc.SectionOfParagraph(range.End.Par);
    if (section && section->LastPar == range.End.Par && range.End.Offset >= Doc.ParLength(range.End.Par))
      WriteSectionProperties(section, container);
  }
  P = std::move(saved);
  RelationshipPart = previousPart;
}

// Writes the blocks of a range in order, for the body, notes, headers, footers and cells alike.
// The range is a copy whose start moves forward: past a table by WriteDocxTable, else by one
// paragraph. An empty range writes nothing, which is why callers that need a paragraph check for
// one afterwards.
void TDocxWriter::WriteDocxBlock(TDocRange range, TXML* container) {
  while (CompareDocPos(range.Start, range.End) < 0) {
    const int32_t p = range.Start.Par;
    if (p < 0 || p >= Doc.ParCount()) break;
    // Inside a cell the depth is above zero, so the cell's own table paragraphs are written as
    // paragraphs instead of starting the same table again.
    if (Ctx.TablesAsTables && TableDepth == 0 && IsTableParagraph(Doc, p)) {
      const TDocPos before = range.Start;
      WriteDocxTable(range, container);
      if (container == Body) FlushBody();
      if (CompareDocPos(before, range.Start) < 0) continue;
      // A table paragraph without a row to write goes out as a paragraph.
    }
    // Only the last paragraph is cut at the range's end offset. The range's start offset counts
    // for the first one, since the start moves to offset 0 of the next paragraph below.
    const int32_t to = p == range.End.Par ? range.End.Offset : Doc.ParLength(p);
    WriteDocxParagraph(p, range.Start.Offset, to, container);
    if (container == Body && TableDepth == 0) FlushBody();
    if (p >= range.End.Par) break;
    range.Start = DocxPosAt(p + 1, 0);
  }
}

// The text is a byte sequence in which a nonzero byte is a character and a zero byte opens a tag
// of kTagSize bytes with a code and a value. The bytes are walked three times: up to the start to
// learn the format in force, on to the end to find the stopping point, and then from start to stop
// to write. The state in P links this method with the run and field writers.
void TDocxWriter::WriteDocxParagraph(int32_t p, int32_t start, int32_t end, TXML* container) {
  TPar& par = *Doc.Par(p);
  // Stays ahead of taking the text's pointer and count below, which a later change to the text
  // would leave stale.
  par.Normalize();
  TXML* paragraph = container->AddWChild("p");
  const int32_t style = par.Format[paStyle];
  TParFormat format = par.Format;
  // Only what differs from the style is to be written. The style's own number is set again after
  // the clearing so that the reference to it remains, and the table nesting is marked as having no
  // value.
  ClearParFormatDefaults(format, StylePars(style));
  format[paStyle] = style;
  format[paTableNesting] = kMixed;
  P.Paragraph = paragraph;
  P.ParProps = WriteParagraphProperties(format, paragraph);
  // The properties element has to be the paragraph's first child, yet section properties and the
  // paragraph mark's format come later. So it is made now in any case and taken out at the end if
  // nothing went in.
  if (!P.ParProps) P.ParProps = paragraph->AddWChild("pPr");
  P.Style = style;
  P.Story = Doc.StoryOfParagraph(p);
  P.LastOfRange = p == P.RangeLastPar;
  P.PendingRun = nullptr;
  P.PastParagraphMark = false;

  const uint8_t* text = par.Text.Data();
  const int32_t n = par.Text.Count();
  // The format in force at the start: the attribute tags of the positions before it.
  P.CurrentFormat = Doc.DefaultCharFormat;
  int32_t i = 0;
  int32_t pos = 0;
  // Steps over one element and keeps two counts, the byte index and the document position, since
  // zero-width tags take bytes but no position. For "a", a zero-width tag and "b" the index goes
  // 1, 1 + kTagSize, 2 + kTagSize while the position goes 1, 1, 2. A tag cut off by the end of the
  // text moves the index to the end.
  auto consume = [&](int32_t& at, int32_t& position, bool apply) {
    if (text[at] != 0) {
      ++at;
      ++position;
      return;
    }
    if (at + kTagSize > n) {
      at = n;
      return;
    }
    const uint8_t code = text[at + 1];
    if (apply && IsAttributeTag(code)) P.CurrentFormat[code] = static_cast<int32_t>(TagValue(text + at));
    if (!IsZeroWidthTag(code)) ++position;
    at += kTagSize;
  };
  while (i < n && pos < start) consume(i, pos, true);
  // Text bytes are converted by the code page of the font in force, so it is worked out here and
  // again at a font change.
  P.CodePage = FontCodePage(P.CurrentFormat[caFont]);
  // The end: behind the element before the end offset and the field ends right after it.
  int32_t stop = i;
  // Attributes are not applied in this pass: the writing loop starts from the format at the start
  // offset and applies the tags itself as it meets them.
  for (int32_t at = pos; stop < n && at < end;) consume(stop, at, false);
  while (stop + kTagSize <= n && text[stop] == 0 && text[stop + 1] == tcFieldEnd) stop += kTagSize;

  std::vector<TField*> deferred;
  // Field ends held back by the previous paragraph are written at the head of this one.
  // PastParagraphMark has been reset by now; otherwise WriteFieldMark would put them off once
  // more.
  deferred.swap(P.DeferredEnds);
  for (TField* field : deferred) WriteFieldMark(false, field);

  while (i < stop) {
    if (text[i] != 0) {
      // Kept to at least one byte so that the loop moves on, and to the stop so that text behind
      // the range is left out.
      const int32_t run = std::max(1, std::min(TextRunLength(text + i, stop - i), stop - i));
      std::string bytes;
      // Control bytes below 32 are dropped, as XML text admits few of them. A stretch made of
      // nothing else opens no run. The rest is converted in one go, since taking single bytes
      // would break double-byte characters.
      for (int32_t k = 0; k < run; ++k)
        if (text[i + k] >= 32) bytes.push_back(static_cast<char>(text[i + k]));
      if (!bytes.empty()) CurrentText()->Text += AnsiToWideInCodePage(bytes, P.CodePage);
      i += run;
      continue;
    }
    if (i + kTagSize > n) break;
    const uint8_t code = text[i + 1];
    const uint32_t value = TagValue(text + i);
    i += kTagSize;
    if (IsAttributeTag(code)) {
      P.CurrentFormat[code] = static_cast<int32_t>(value);
      // Ends the current run, so the next text opens one with the new format. Several attribute
      // tags in a row cost nothing, because a run is made when there is something to put in it.
      P.PendingRun = nullptr;
      if (code == caFont) P.CodePage = FontCodePage(P.CurrentFormat[caFont]);
      continue;
    }
    switch (code) {
      case tcSpecial: {
        auto brk = [&](const char* type) { CurrentRun()->AddWChild("br")->AddWAttr("type", type); };
        auto append = [&](char16_t c) { CurrentText()->Text += c; };
        switch (value) {
          case pcColumnBreak: brk("column"); break;
          case pcLineBreak: brk("textWrapping"); break;
          case pcPageBreak: brk("page"); break;
          case pcTab: CurrentRun()->AddWChild("tab"); break;
          case pcNbHyphen: CurrentRun()->AddWChild("noBreakHyphen"); break;
          case pcOptHyphen: CurrentRun()->AddWChild("softHyphen"); break;
          case pcNbSpace: append(0x00A0); break;
          case pcEmDash: append(0x2014); break;
          case pcEnDash: append(0x2013); break;
          case pcEnSpace: append(0x2002); break;
          case pcEmSpace: append(0x2003); break;
          case pcQuarterEmSpace: append(0x2005); break;
          // The mark inside a note's own text differs by the kind of note, which the story tells.
          // In other stories it writes nothing.
          case pcNoteMark:
            if (P.Story == stFootnotes)
              CurrentRun()->AddWChild("footnoteRef");
            else if (P.Story == stEndnotes)
              CurrentRun()->AddWChild("endnoteRef");
            break;
          // These marks write nothing themselves. They record that the paragraph's content is
          // over, so a field end met behind them goes to the next paragraph.
          case pcParMark:
          case pcSectionBreak:
          case pcCellEnd:
          case pcRowEnd: P.PastParagraphMark = true; break;
          default: break;
        }
        break;
      }
      // One tag holds one UTF-16 unit. A character outside the basic plane comes as two tags, such
      // as D83D and DE00 for U+1F600, and the halves meet in the same text element.
      case tcUtf16: CurrentText()->Text += static_cast<char16_t>(value & 0xFFFF); break;
      case tcSectionBreak:
        P.PastParagraphMark = true;
        // Section properties inside a paragraph's properties make that paragraph the last of its
        // section.
        if (TSection* section = HandleTo<TSection>(value)) WriteSectionProperties(section, P.ParProps);
        break;
      case tcCellEnd:
      case tcRowEnd: P.PastParagraphMark = true; break;
      case tcPicture:
      case tcObject:
        if (TDocObject* object = HandleTo<TDocObject>(value)) WriteDocxPicture(*object, CurrentRun());
        break;
      case tcFieldStart: {
        TField* field = HandleTo<TField>(value);
        if (!field) break;
        // The reference is written as soon as its start tag is met, before the loop reaches the
        // attributes behind the tag. They are read ahead here so that the reference's run already
        // has their format. The loop then applies the same values again, which changes nothing.
        if (field->EntryType == etNoteReference)
          for (int32_t k = i; k + kTagSize <= n && text[k] == 0 && IsAttributeTag(text[k + 1]); k += kTagSize)
            P.CurrentFormat[text[k + 1]] = static_cast<int32_t>(TagValue(text + k));
        WriteFieldMark(true, field);
        break;
      }
      case tcFieldEnd:
        if (TField* field = HandleTo<TField>(value)) WriteFieldMark(false, field);
        break;
      default: break;
    }
  }
  // Fields that run on past the range are closed in its last paragraph, the latest opened first.
  // LastOfRange keeps WriteFieldMark from deferring them, so the list shrinks with each call and
  // the loop ends.
  if (P.LastOfRange)
    while (!P.OpenFieldsOut.empty()) WriteFieldMark(false, P.OpenFieldsOut.back());

  // What is in force after the last element is the format of the paragraph mark, stored as run
  // properties within the paragraph's properties and again without what the style supplies.
  TCharFormat mark = P.CurrentFormat;
  ClearCharFormatDefaults(mark, StyleChars(style));
  mark[caCharStyle] = kMixed;
  WriteRunProperties(mark, P.ParProps);
  // Taken out if it got neither children nor attributes. It is unlinked before it is freed, so the
  // paragraph keeps no pointer to it.
  if (P.ParProps->Count() == 0 && P.ParProps->FirstAttr < 0 && paragraph->Count() > 0 &&
      paragraph->Child(0) == P.ParProps) {
    paragraph->Delete(0);
    P.ParProps->FreeTree();
  }
  P.ParProps = nullptr;
  P.PendingRun = nullptr;
  // Notes, headers and footers do not count towards the progress display.
  if (P.Story == stMain) {
    ++Ctx.ParagraphsWritten;
    ShowSaveProgress(Ctx);
  }
}

// Returns the open run, or starts one in the current format. PendingRun stays valid while nothing
// that shapes a run changes, so code that changes the format, the field-code flag or the reference
// flags sets it to null.
TXML* TDocxWriter::CurrentRun() {
  if (P.PendingRun) return P.PendingRun;
  TXML* paragraph = P.Paragraph;
  if (paragraph->Count() > 0) {
    TXML* last = paragraph->Child(paragraph->Count() - 1);
    // A run that got no content is replaced, not left behind as an empty element.
    if (IsEmptyRun(last)) {
      paragraph->Delete(paragraph->Count() - 1);
      last->FreeTree();
    }
  }
  TXML* run = paragraph->AddWChild("r");
  P.PendingRun = run;
  TCharFormat base = StyleChars(P.Style);
  int32_t referenceStyle = -1;
  if (P.InFootnoteRef)
    referenceStyle = FootnoteRefStyle;
  else if (P.InEndnoteRef)
    referenceStyle = EndnoteRefStyle;
  // Inside a note reference the reference style is laid over the paragraph style before comparing,
  // so what it already supplies is not repeated on the run. Without a usable style index the run
  // is compared with the paragraph style alone.
  if (referenceStyle >= 0 && Doc.Styles && referenceStyle < Doc.Styles->Count())
    MergeCharFormatDiff(base, (*Doc.Styles)[referenceStyle].CharDiff);
  else
    referenceStyle = -1;
  TCharFormat format = P.CurrentFormat;
  ClearCharFormatDefaults(format, base);
  format[caCharStyle] = referenceStyle >= 0 ? referenceStyle : kMixed;
  // Runs that hold field characters and instructions go without a font.
  if (P.FieldCodeRun) format[caFont] = kMixed;
  WriteRunProperties(format, run);
  return run;
}

// Text joins the last text element only if that is the run's last child. "a", a tab and "b" thus
// give text, tab, text in the right order, not "ab" with the tab behind it.
TXML* TDocxWriter::CurrentText() {
  TXML* run = CurrentRun();
  if (run->Count() > 0 && run->Child(run->Count() - 1)->Name == "w:t") return run->Child(run->Count() - 1);
  return run->AddWChild("t");
}

// ---- Fields, bookmarks, notes ----

void TDocxWriter::WriteFieldMark(bool start, TField* field) {
  // This refers to a member of P, and WriteNoteReference moves P away and back while writing the
  // note. By the time the field is added below, the member holds this paragraph's list again.
  auto& open = P.OpenFieldsOut;
  if (start) {
    // Only a field whose start was written can be ended: a second start is ignored here, and below
    // so is an end without a start, as when the range begins inside the field.
    if (std::find(open.begin(), open.end(), field) != open.end()) return;
    switch (field->EntryType) {
      case etField: {
        // The field characters get a run of their own. PendingRun is cleared before it, so that
        // they do not join earlier text, and after it, so that the result text does not join them.
        P.PendingRun = nullptr;
        P.FieldCodeRun = true;
        TXML* run = CurrentRun();
        TXML* begin = run->AddWChild("fldChar");
        begin->AddWAttr("fldCharType", "begin");
        if (field->Locked) begin->AddWAttr("fldLock", "1");
        run->AddWChild("instrText")->Text = u" " + field->Instruction + u" ";
        // An index entry has no result to show, so it goes without the separator between
        // instruction and result.
        if (field->FieldCode != kFieldIndexEntry) run->AddWChild("fldChar")->AddWAttr("fldCharType", "separate");
        P.FieldCodeRun = false;
        P.PendingRun = nullptr;
        break;
      }
      case etBookmark: {
        TXML* mark = P.Paragraph->AddWChild("bookmarkStart");
        mark->AddWAttr("id", Num(FieldIds.count(field) ? FieldIds[field] : 0));
        mark->AddAttrW("w:name", field->Instruction);
        P.PendingRun = nullptr;
        break;
      }
      case etNoteReference: WriteNoteReference(field); break;
      // The story decides which flag is raised; while it is up, CurrentRun gives the number the
      // matching reference style. The field's end lowers it.
      case etNoteNumber:
        (P.Story == stEndnotes ? P.InEndnoteRef : P.InFootnoteRef) = true;
        P.PendingRun = nullptr;
        break;
      default: break;
    }
    open.push_back(field);
    return;
  }
  const auto it = std::find(open.begin(), open.end(), field);
  if (it == open.end()) return;
  // An end behind the paragraph mark is kept for the next paragraph. The field stays in the open
  // list, so that the later call still finds its start. In the range's last paragraph there is no
  // next one, so the end is written at once.
  if (P.PastParagraphMark && !P.LastOfRange) {
    if (std::find(P.DeferredEnds.begin(), P.DeferredEnds.end(), field) == P.DeferredEnds.end())
      P.DeferredEnds.push_back(field);
    return;
  }
  open.erase(it);
  switch (field->EntryType) {
    case etField:
      P.PendingRun = nullptr;
      P.FieldCodeRun = true;
      CurrentRun()->AddWChild("fldChar")->AddWAttr("fldCharType", "end");
      P.FieldCodeRun = false;
      P.PendingRun = nullptr;
      break;
    case etBookmark:
      P.Paragraph->AddWChild("bookmarkEnd")->AddWAttr("id", Num(FieldIds.count(field) ? FieldIds[field] : 0));
      // Text behind the end must not join the run before it, inside the bookmark.
      P.PendingRun = nullptr;
      break;
    case etNoteReference:
    case etNoteNumber:
      P.InFootnoteRef = false;
      P.InEndnoteRef = false;
      P.PendingRun = nullptr;
      break;
    default: break;
  }
}

// Writes the note's text into the notes part and then the reference into the current paragraph,
// both with the same id. The part is made at the first note of its kind. A reference without a
// note text counts as a footnote and gets an empty note.
void TDocxWriter::WriteNoteReference(TField* reference) {
  TField* noteText = reference->NoteTextField();
  const bool endnote = noteText && noteText->IsEndnote;
  const size_t kind = endnote ? 1 : 0;
  TXML*& root = endnote ? EndnotesRoot : FootnotesRoot;
  const char* noteName = endnote ? "endnote" : "footnote";
  if (!root) {
    const std::string file = endnote ? "endnotes.xml" : "footnotes.xml";
    root = NewPart(endnote ? "w:endnotes" : "w:footnotes", "word/" + file);
    root->PreserveSpace = 1;
    AddDocumentNamespaces(root);
    AddOverride("/word/" + file, endnote ? kEndnotesType : kFootnotesType);
    // The relationship belongs to the main document, even if the reference stands in another part.
    AddRelationship(DocumentRoot, endnote ? kRelEndnotes : kRelFootnotes, file);
    // The two separator notes take the ids 0 and 1 that the settings refer to, so ordinary notes
    // count from 2.
    for (int32_t s = 0; s < 2; ++s) {
      TXML* separator = root->AddWChild(noteName);
      separator->AddWAttr("type", s == 0 ? "separator" : "continuationSeparator");
      separator->AddWAttr("id", Num(s));
      TXML* paragraph = separator->AddWChild("p");
      TXML* spacing = paragraph->AddWChild("pPr")->AddWChild("spacing");
      spacing->AddWAttr("after", "0");
      spacing->AddWAttr("line", "240");
      spacing->AddWAttr("lineRule", "auto");
      paragraph->AddWChild("r")->AddWChild(s == 0 ? "separator" : "continuationSeparator");
    }
    NoteCounter[kind] = 2;
  }
  // The id is taken before the note's text is written, so a note met inside that text gets a later
  // one.
  const int32_t id = NoteCounter[kind]++;
  TXML* note = root->AddWChild(noteName);
  note->AddWAttr("id", Num(id));
  if (noteText) {
    TDocRange range;
    GetFieldRange(Doc, *noteText, range);
    TDocRange whole;
    if (DocxWholeParagraphs(Doc, range, whole)) WriteDocxRange(whole, root, note);
  }
  if (!DocxHasParagraph(note)) note->AddWChild("p");
  // WriteDocxRange has restored P by now. The open run is dropped and the flag raised before the
  // next one starts, so the reference gets a fresh run in the reference style. The flag stays up
  // until the field ends, covering a custom mark's text as well.
  P.PendingRun = nullptr;
  (endnote ? P.InEndnoteRef : P.InFootnoteRef) = true;
  TXML* element = CurrentRun()->AddWChild(endnote ? "endnoteReference" : "footnoteReference");
  // A mark that is not automatic is ordinary text behind the reference; this attribute tells the
  // reader not to number the note itself.
  if (!reference->Automatic) element->AddWAttr("customMarkFollows", "1");
  element->AddWAttr("id", Num(id));
}

// ---- Sections, headers and footers ----

void TDocxWriter::WriteSectionProperties(TSection* section, TXML* parent) {
  TXML* sectPr = parent->AddWChild("sectPr");
  const TPageSetup& ps = section->PageSetup;
  TXML* size = sectPr->AddWChild("pgSz");
  size->AddWAttr("w", Num(ps.PageWidth));
  size->AddWAttr("h", Num(ps.PageHeight));
  if (ps.Landscape) size->AddWAttr("orient", "landscape");
  TXML* margins = sectPr->AddWChild("pgMar");
  margins->AddWAttr("top", Num(ps.MarginTop));
  margins->AddWAttr("right", Num(ps.MarginRight));
  margins->AddWAttr("bottom", Num(ps.MarginBottom));
  margins->AddWAttr("left", Num(ps.MarginLeft));
  margins->AddWAttr("header", Num(ps.HeaderDistance));
  margins->AddWAttr("footer", Num(ps.FooterDistance));
  if (ps.TitlePage) sectPr->AddWChild("titlePg");
  const TSectFormat& f = section->Format;
  TXML* cols = sectPr->AddWChild("cols");
  if (f.EqualWidths == 0) cols->AddWAttr("equalWidth", "0");
  if (f.LineBetween != 0) cols->AddWAttr("sep", "1");
  cols->AddWAttr("space", Num(f.ColumnSpacing));
  if (f.ColumnCount > 1) {
    cols->AddWAttr("num", Num(f.ColumnCount));
    if (f.EqualWidths == 0) {
      // The column count is capped at kMaxColumns, so that the loop stays within the stored
      // columns. The space after a column is left out for the last one: three columns give two
      // spaces.
      const int32_t count = std::min(f.ColumnCount, kMaxColumns);
      for (int32_t c = 0; c < count; ++c) {
        TXML* col = cols->AddWChild("col");
        col->AddWAttr("w", Num(f.Columns[static_cast<size_t>(c)].Width));
        if (c + 1 < count) col->AddWAttr("space", Num(f.Columns[static_cast<size_t>(c)].SpaceAfter));
      }
    }
  }
  // The break that starts a section is kept by the section before it.
  const TSection* previous = nullptr;
  // Finds the nearest section before this one by first paragraph, without relying on the order of
  // the list. With sections starting at paragraphs 0, 10 and 25, the one at 25 finds the one at
  // 10.
  for (int32_t s = 0; s < Doc.SectionCount(); ++s) {
    const TSection* other = Doc.SectionAt(s);
    if (other && other != section && other->FirstPar < section->FirstPar &&
        (!previous || other->FirstPar > previous->FirstPar))
      previous = other;
  }
  // The format states with a section how it begins, so the kind is taken from the previous
  // section's break. The first section writes none, nor does a break kind outside these three,
  // which leaves the format's default of a new page.
  if (previous) {
    const char* type = nullptr;
    switch (previous->Format.BreakKind) {
      case sbContinuous: type = "continuous"; break;
      case sbEvenPage: type = "evenPage"; break;
      case sbOddPage: type = "oddPage"; break;
      default: break;
    }
    if (type) sectPr->AddWChild("type")->AddWAttr("val", type);
  }
  if (section->PageSetup.SuppressEndnotes) sectPr->AddWChild("noEndnote");
  TXML* numbers = sectPr->AddWChild("pgNumType");
  static constexpr const char* kPageFormats[] = {"decimal", "lowerLetter", "upperLetter", "lowerRoman", "upperRoman"};
  numbers->AddWAttr("fmt", section->PageNumberFormat <= pnUpperRoman ? kPageFormats[section->PageNumberFormat] : "decimal");
  // A start of -1 writes no attribute, and the numbering runs on from the section before.
  if (section->PageNumberStart != -1) numbers->AddWAttr("start", Num(section->PageNumberStart));
  WriteNoteSettings(section->FootnoteSettings, sectPr->AddWChild("footnotePr"));
  WriteNoteSettings(section->EndnoteSettings, sectPr->AddWChild("endnotePr"));
  for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot) WriteHeaderFooterPart(section, slot, sectPr);
}

// Slots 0, 1 and 4 are headers and the others footers; 0 and 2 serve even pages, 1 and 3 the
// default, and the rest the first page. The part is linked twice: by a relationship of the main
// document, and by a reference in the section's properties that carries its id.
void TDocxWriter::WriteHeaderFooterPart(TSection* section, int32_t slot, TXML* sectPr) {
  TField* field = section->HeaderFooter(slot);
  if (!field) return;
  if ((Ctx.Options.Options & soCopy) && Doc.IsHeaderFooterEdited()) return;
  const TDocRange& written = Ctx.Options.Range;
  // Nothing for a section that ends before the written range starts.
  if (written.Start.Par > section->LastPar) return;
  // A section without a reference takes over the header of the section before it. An empty one is
  // therefore skipped only if its section starts at or before the written range, where there is
  // nothing to take over; in later sections it has to be written to stop the earlier header.
  if (IsEmptyParagraphField(Doc, *field) && section->FirstPar <= written.Start.Par) return;
  const bool header = slot == 0 || slot == 1 || slot == 4;
  const int32_t number = header ? HeaderCounter++ : FooterCounter++;
  const std::string file = std::string(header ? "header" : "footer") + Num(number) + ".xml";
  TXML* root = NewPart(header ? "w:hdr" : "w:ftr", "word/" + file);
  root->PreserveSpace = 1;
  AddDocumentNamespaces(root);
  AddOverride("/word/" + file, header ? kHeaderType : kFooterType);
  const std::string id = AddRelationship(DocumentRoot, header ? kRelHeader : kRelFooter, file);
  TXML* reference = sectPr->AddWChild(header ? "headerReference" : "footerReference");
  reference->AddWAttr("type", slot == 0 || slot == 2 ? "even" : slot == 1 || slot == 3 ? "default" : "first");
  reference->AddAttr("r:id", id);
  TDocRange range;
  GetFieldRange(Doc, *field, range);
  TDocRange whole;
  // The new root is both the container and the part that owns the relationships of pictures in it.
  if (DocxWholeParagraphs(Doc, range, whole)) WriteDocxRange(whole, root, root);
  if (!DocxHasParagraph(root)) root->AddWChild("p");
}

// ---- Pictures ----

std::string TDocxWriter::SavePictureFile(TDocObject& object) {
  TDocObjectImage& image = object.Image();
  const bool jpeg = image.Kind == ikJpeg;
  const std::string bytes = image.Kind == ikMetafile ? image.GetPngData() : image.ReadData();
  if (image.Kind == ikMetafile && PictureMemory().Exceeded()) image.LoadOrUnload(true);
  const size_t hash = std::hash<std::string>{}(bytes);
  std::string target;
  for (const TSavedPicture& saved : SavedPictures) {
    // Size and hash are cheap to test, so a saved file is read back only when both agree.
    if (saved.Size != bytes.size() || saved.Hash != hash) continue;
    // The same bytes saved before: the file is shared (compared whole, never by hash alone).
    std::ifstream in(saved.File, std::ios::binary);
    const std::string existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (existing == bytes) {
      target = saved.Target;
      break;
    }
  }
  if (target.empty()) {
    ++PictureCounter;
    const TDocxDefault row = jpeg ? ddJpeg : ddPng;
    AddDefault(row);
    // Pictures go straight to the package folder, while the other parts wait for the saving loop.
    // The folder may not exist at the first picture.
    const std::string folder = Folder + "word/media";
    ForceFolders(folder);
    const std::string file = "image" + Num(PictureCounter) + (jpeg ? ".jpeg" : ".png");
    const std::string path = folder + "/" + file;
    if (!SaveBytesAtomically(path, bytes.data(), bytes.size()))
      throw Exception("The picture file cannot be saved.");
    // The target is relative to the "word" folder, where the document, notes, headers and footers
    // lie.
    target = "media/" + file;
    SavedPictures.push_back({bytes.size(), hash, target, path});
  }
  return AddRelationship(RelationshipPart ? RelationshipPart : DocumentRoot, kRelImage, target);
}

void TDocxWriter::WritePictureVml(TDocObject& object, TXML* parent) {
  const TDocObjFormatParams& format = object.Format;
  // Sizes are in twips, twenty to a point: a scaled width of 1440 gives 72 points.
  const double width = ScalePercent(format.Width, format.ScaleX) * 0.05;
  const double height = ScalePercent(format.Height, format.ScaleY) * 0.05;
  TXML* shape = parent->AddWChild("pict")->AddChild("v:shape");
  shape->AddAttr("style", "width:" + DocxPointsText(width) + "pt;height:" + DocxPointsText(height) + "pt");
  const std::string id = SavePictureFile(object);
  TXML* data = shape->AddChild("v:imagedata");
  data->AddAttr("r:id", id);
  data->AddAttr("o:title", "");
  if (format.GetProperty(spidLockAspectRatio) != 0) {
    TXML* lock = shape->AddChild("o:lock");
    lock->AddAttr("v:ext", "edit");
    lock->AddAttr("aspectratio", "t");
  }
}

void TDocxWriter::WriteDocxPicture(TDocObject& object, TXML* run) {
  const TDocObjFormatParams& format = object.Format;
  // A horizontal rule has no picture data and is written as a drawn rectangle. A width or height
  // of zero or less is left out of the style: 1440 and 30 give "width:72pt;height:1.5pt", and a
  // height of 30 alone gives "height:1.5pt".
  if (object.IsHorizontalRule()) {
    TXML* rect = run->AddWChild("pict")->AddChild("v:rect");
    std::string style;
    const int32_t width = format.GetProperty(spidWidthHR);
    const int32_t height = format.GetProperty(spidHeightHR);
    if (width > 0) style = "width:" + DocxPointsText(width * 0.05) + "pt";
    if (height > 0) style += (style.empty() ? "" : ";") + ("height:" + DocxPointsText(height * 0.05) + "pt");
    if (!style.empty()) rect->AddAttr("style", style);
    const int32_t percent = format.GetProperty(spidPercentHR);
    if (percent >= 0) rect->AddAttr("o:hrpct", Num(percent));
    const int32_t align = format.GetProperty(spidAlignHR);
    rect->AddAttr("o:hralign", align == 1 ? "center" : align == 2 ? "right" : "left");
    rect->AddAttr("o:hrstd", "t");
    rect->AddAttr("o:hrnoshade", "t");
    rect->AddAttr("o:hr", "t");
    rect->AddAttr("fillcolor", "#" + DocxColorText(format.GetProperty(spidFillColor)));
    rect->AddAttr("stroked", "f");
    return;
  }
  // A fit scale that is set replaces both scales, so the picture keeps its proportions.
  const bool fit = format.FitToPage != 0 && format.FitScale != 0;
  const int32_t scaleX = fit ? format.FitScale : format.ScaleX;
  const int32_t scaleY = fit ? format.FitScale : format.ScaleY;
  // Drawings are measured in EMU, 12700 to a point, and a point is 20 twips: 1440 twips give
  // 914400. The product can pass 32 bits, so DocxMulDiv works in 64.
  const std::string cx = Num(DocxMulDiv(ScalePercent(format.Width, scaleX), 12700, 20));
  const std::string cy = Num(DocxMulDiv(ScalePercent(format.Height, scaleY), 12700, 20));
  const std::string id = SavePictureFile(object);
  TXML* inl = run->AddWChild("drawing")->AddChild("wp:inline");
  TXML* extent = inl->AddChild("wp:extent");
  extent->AddAttr("cx", cx);
  extent->AddAttr("cy", cy);
  TXML* docPr = inl->AddChild("wp:docPr");
  // The counter runs through the whole package, so no two drawings share an id.
  docPr->AddAttr("id", Num(++DrawingCounter));
  docPr->AddAttr("name", "");
  TXML* graphic = inl->AddChild("a:graphic");
  // The drawing prefixes are not among the namespaces on the part roots, so they are declared
  // where they are used.
  graphic->AddAttr("xmlns:a", kDrawingMain);
  TXML* graphicData = graphic->AddChild("a:graphicData");
  graphicData->AddAttr("uri", kDrawingPicture);
  TXML* pic = graphicData->AddChild("pic:pic");
  pic->AddAttr("xmlns:pic", kDrawingPicture);
  TXML* nv = pic->AddChild("pic:nvPicPr");
  TXML* cNvPr = nv->AddChild("pic:cNvPr");
  cNvPr->AddAttr("id", "0");
  cNvPr->AddAttr("name", "");
  nv->AddChild("pic:cNvPicPr")->AddChild("a:picLocks")->AddAttr(
      "noChangeAspect", format.GetProperty(spidLockAspectRatio) != 0 ? "1" : "0");
  TXML* blipFill = pic->AddChild("pic:blipFill");
  blipFill->AddChild("a:blip")->AddAttr("r:embed", id);
  blipFill->AddChild("a:srcRect");
  blipFill->AddChild("a:stretch")->AddChild("a:fillRect");
  TXML* spPr = pic->AddChild("pic:spPr");
  spPr->AddAttr("bwMode", "auto");
  TXML* xfrm = spPr->AddChild("a:xfrm");
  TXML* off = xfrm->AddChild("a:off");
  off->AddAttr("x", "0");
  off->AddAttr("y", "0");
  TXML* ext = xfrm->AddChild("a:ext");
  // The same size as in the extent above; the frame and the picture in it have to agree.
  ext->AddAttr("cx", cx);
  ext->AddAttr("cy", cy);
  TXML* geometry = spPr->AddChild("a:prstGeom");
  geometry->AddAttr("prst", "rect");
  geometry->AddChild("a:avLst");
  spPr->AddChild("a:noFill");
  // The drawing holds just the resulting size, so the wish to fit the page is carried as an item
  // of the program's own.
  if (format.FitToPage) AddItem(inl, kQvrZoomToFitPage, "1");
}

// ---- Tables ----

void TDocxWriter::WriteTwipsWidth(int32_t value, TXML* element) {
  element->AddWAttr("type", "dxa");
  element->AddWAttr("w", Num(value));
}

void TDocxWriter::WriteBorder(const TTableBorder& border, TXML* element) {
  const std::string_view name = FindDocxName(DocxBorderTypes(), border.Style);
  if (!name.empty()) element->AddWAttr("val", name);
  // Border widths are written in eighths of a point: 10 twips, half a point, give 4. The division
  // drops the remainder, so 1 or 2 twips give 0.
  element->AddWAttr("sz", Num(border.Width * 8 / 20));
  element->AddWAttr("color", DocxColorText(border.Color));
}

// Without a base row the properties are those of the table. With one they are a later row's
// exceptions, and padding and alignment are written only where they differ from it.
void TDocxWriter::WriteTableProperties(const TTableRow* base, const TTableRow& row, TXML* element) {
  TXML* margins = element->AddWChild("tblCellMar");
  const std::pair<const char*, int32_t TRowFormat::*> sides[] = {{"left", &TRowFormat::PaddingLeft},
                                                                 {"right", &TRowFormat::PaddingRight},
                                                                 {"top", &TRowFormat::PaddingTop},
                                                                 {"bottom", &TRowFormat::PaddingBottom}};
  for (const auto& [name, member] : sides)
    if (!base || base->*member != row.*member) WriteTwipsWidth(row.*member, margins->AddWChild(name));
  if (!base || base->RowAlignment != row.RowAlignment) {
    const char* align = row.RowAlignment == 1 ? "center" : row.RowAlignment == 2 ? "right" : "left";
    element->AddWChild("jc")->AddWAttr("val", align);
  }
  if (row.PreferredWidth != 0) {
    TXML* width = element->AddWChild("tblW");
    width->AddWAttr("type", "pct");
    width->AddWAttr("w", Num(row.PreferredWidth));
  }
  // An automatic colour has to be written if the base row has another one, or the row would show
  // the table's colour.
  if (row.BackColor != kAutoColor || (base && base->BackColor != row.BackColor))
    element->AddWChild("shd")->AddWAttr("fill", DocxColorText(row.BackColor));
}

// Writes the rows that start at the range's start as one table and moves the start behind them.
// Rows are gathered first, because the table's indent and column grid depend on all of them. If no
// row can be gathered, nothing is written and the start stays where it is, which tells
// WriteDocxBlock to fall back to a paragraph.
void TDocxWriter::WriteDocxTable(TDocRange& range, TXML* container) {
  struct TRowOut {
    TTableRow* Row;
    TDocRange Range;  // the row's paragraphs inside the written range
    int32_t EndPar;   // the row-end paragraph
  };
  std::vector<TRowOut> rows;
  for (int32_t p = range.Start.Par; p >= 0 && p < Doc.ParCount() && IsTableParagraph(Doc, p);) {
    if (!rows.empty() && CompareDocPos(DocxPosAt(p, 0), range.End) >= 0) break;
    TDocRange rowRange;
    GetRowRange(Doc, p, rowRange);
    TTableRow* row = GetRowFormat(Doc, p);
    // A row without a format, or with a range that ends before this paragraph or outside the
    // document, stops the gathering; going on could repeat the same paragraph for ever.
    if (!row || rowRange.End.Par < p || rowRange.End.Par >= Doc.ParCount()) break;
    TDocRange inside;
    if (!IntersectDocRanges(&inside, rowRange, range)) break;
    rows.push_back({row, inside, rowRange.End.Par});
    p = rowRange.End.Par + 1;
  }
  if (rows.empty()) return;

  // While this is raised, WriteDocxBlock writes the cells' contents as plain paragraphs and
  // flushes nothing.
  ++TableDepth;
  TXML* table = container->AddWChild("tbl");
  TXML* tblPr = table->AddWChild("tblPr");
  // The first row stands for the whole table, and later rows state their exceptions to it.
  WriteTableProperties(nullptr, *rows.front().Row, tblPr);
  int32_t minLeft = rows.front().Row->LeftEdge;
  for (const TRowOut& r : rows) minLeft = std::min(minLeft, r.Row->LeftEdge);
  WriteTwipsWidth(minLeft, tblPr->AddWChild("tblInd"));
  tblPr->AddWChild("tblLayout")->AddWAttr("type", "fixed");
  std::vector<TTableRow*> rowFormats;
  for (const TRowOut& r : rows) rowFormats.push_back(r.Row);
  const std::vector<int32_t> grid = GetTableColumnGrid(Doc, rows.front().Range.Start.Par, &rowFormats, false);
  TXML* tblGrid = table->AddWChild("tblGrid");
  // The grid holds column edges, so a column's width is the distance between two neighbours: edges
  // 0, 1000 and 3000 give widths 1000 and 2000. The test adds to k instead of subtracting from the
  // size, which would wrap round for an empty grid.
  for (size_t k = 0; k + 1 < grid.size(); ++k) tblGrid->AddWChild("gridCol")->AddWAttr("w", Num(grid[k + 1] - grid[k]));
  // Relies on the edges being in rising order. An edge on the grid gives its own index, a value
  // between two edges the index of the higher one.
  auto gridIndex = [&grid](int32_t x) {
    return static_cast<int32_t>(std::lower_bound(grid.begin(), grid.end(), x) - grid.begin());
  };

  for (size_t r = 0; r < rows.size(); ++r) {
    const TTableRow& row = *rows[r].Row;
    TXML* tr = table->AddWChild("tr");
    if (r > 0) WriteTableProperties(rows.front().Row, row, tr->AddWChild("tblPrEx"));
    TXML* trPr = tr->AddWChild("trPr");
    const int32_t cells = std::clamp(row.CellCount, 0, kMaxCells);
    // A row that starts to the right of the table's first edge skips grid columns: a left edge at
    // grid index 1 skips one. At the right, with four edges and the last cell ending at index 2, 4
    // - 1 - 2 leaves one column to skip.
    const int32_t before = gridIndex(row.LeftEdge);
    if (before > 0) trPr->AddWChild("gridBefore")->AddWAttr("val", Num(before));
    const int32_t lastRight = cells > 0 ? row.Cells[static_cast<size_t>(cells - 1)].RightEdge : row.LeftEdge;
    const int32_t after = static_cast<int32_t>(grid.size()) - 1 - gridIndex(lastRight);
    if (after > 0) trPr->AddWChild("gridAfter")->AddWAttr("val", Num(after));
    if (row.LeftEdge != minLeft) WriteTwipsWidth(row.LeftEdge, trPr->AddWChild("wBefore"));
    TXML* height = trPr->AddWChild("trHeight");
    // The sign holds the rule: 400 means at least 400, -400 exactly 400, and 0 a height that
    // follows the content. The negation is done in 64 bits, where the lowest 32-bit value does not
    // overflow.
    height->AddWAttr("val", Num(row.Height < 0 ? -int64_t{row.Height} : row.Height));
    height->AddWAttr("hRule", row.Height == 0 ? "auto" : row.Height < 0 ? "exact" : "atLeast");
    if (row.KeepTogether) trPr->AddWChild("cantSplit");
    if (row.HeaderRow) trPr->AddWChild("tblHeader");

    const TDocRange& inside = rows[r].Range;
    // Goes from cell to cell, stopping before the row-end paragraph, which is no cell, and at the
    // end of the written part. A cell range that ends before the current paragraph breaks the
    // loop, which could not move on otherwise.
    for (int32_t q = inside.Start.Par; q < rows[r].EndPar && q <= inside.End.Par;) {
      TDocRange cellRange;
      GetCellRange(Doc, q, cellRange);
      TDocRange cellPart;
      if (cellRange.End.Par < q || !IntersectDocRanges(&cellPart, cellRange, inside)) break;
      // Kept within the row's cells, so a cell too many in the text uses the last cell's format
      // instead of reading past them.
      const int32_t index = std::clamp(GetCellIndex(Doc, q), 0, std::max(cells - 1, 0));
      const TTableCell& cell = row.Cells[static_cast<size_t>(index)];
      TXML* tc = tr->AddWChild("tc");
      TXML* tcPr = tc->AddWChild("tcPr");
      // Counts the grid columns between the cell's two edges: from index 1 to index 3 spans two. A
      // span of one is the default and is left out.
      const int32_t span = gridIndex(cell.RightEdge) - gridIndex(row.CellLeft(index));
      if (span > 1) tcPr->AddWChild("gridSpan")->AddWAttr("val", Num(span));
      TXML* margins = tcPr->AddWChild("tcMar");
      // A padding of kMixed means the cell has none of its own, so the table's or row's margin
      // applies.
      const std::pair<const char*, int32_t> paddings[] = {{"left", cell.PaddingLeft},
                                                          {"right", cell.PaddingRight},
                                                          {"top", cell.PaddingTop},
                                                          {"bottom", cell.PaddingBottom}};
      for (const auto& [name, value] : paddings)
        if (value != kMixed) WriteTwipsWidth(value, margins->AddWChild(name));
      // The value is empty because the item's presence is the message.
      if (cell.RelativeWidth) AddItem(tcPr, kQvrCellRelativeWidth, "");
      // Cells merged downwards stay separate cells in the format: the first restarts the merge and
      // those below continue it.
      if (cell.MergeMember) tcPr->AddWChild("vMerge")->AddWAttr("val", cell.MergeFirst ? "restart" : "continue");
      tcPr->AddWChild("vAlign")->AddWAttr(
          "val", cell.VerticalAlignment == 1 ? "center" : cell.VerticalAlignment == 2 ? "bottom" : "top");
      TXML* borders = tcPr->AddWChild("tcBorders");
      const std::pair<const char*, int32_t> sides[] = {{"left", bsLeft}, {"right", bsRight}, {"top", bsTop},
                                                       {"bottom", bsBottom}};
      for (const auto& [name, side] : sides)
        WriteBorder(cell.Borders[static_cast<size_t>(side)], borders->AddWChild(name));
      if (cell.BackColor != kAutoColor) tcPr->AddWChild("shd")->AddWAttr("fill", DocxColorText(cell.BackColor));
      WriteDocxBlock(cellPart, tc);
      // The format demands a paragraph in a cell, also when the written part of the cell is empty.
      if (!DocxHasParagraph(tc)) tc->AddWChild("p");
      q = cellRange.End.Par + 1;
    }
  }
  --TableDepth;
  // The start moves to the end of what was written, and on to the next paragraph if that was a
  // paragraph's end. After the document's last paragraph the number equals the paragraph count, at
  // which the loop in WriteDocxBlock stops.
  range.Start = rows.back().Range.End;
  if (range.Start.Par < Doc.ParCount() && range.Start.Offset >= Doc.ParLength(range.Start.Par))
    range.Start = DocxPosAt(range.Start.Par + 1, 0);
}

}  // namespace docxout
}  // namespace qv
