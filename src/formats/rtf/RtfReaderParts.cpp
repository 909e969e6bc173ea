// The RTF reader's destinations: which words open a destination group and how each is read
// (fields, bookmarks, notes, headers and footers, pictures, objects, index entries, the
// document's properties and the system's own groups).
#include <algorithm>
#include <array>
#include <cstdio>

#include "document/model/DocPictures.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "document/structure/FieldIndex.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/LoadInput.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/rtf/RtfDialect.h"
#include "formats/rtf/RtfReaderImpl.h"
#include "document/model/DocPictures.h"
#include "foundation/CodePages.h"
#include "foundation/DateTime.h"
#include "foundation/FileUtils.h"
#include "foundation/ProgramFolders.h"

namespace qv {

namespace {

// A destination's kind is what ReadDestination switches on. dNone has to stay 0, because the
// lookup table starts zero-filled and a zero entry means that the word opens no destination. The
// digit in the header and footer names is the slot handed to ReadHeaderFooter.
enum TDestination : uint8_t {
  dNone = 0,
  dSkip,
  dAuthor, dSubject, dTitle, dKeywords, dComments, dOperator,
  dCreated, dRevised, dPrinted,
  dParse,
  dFontTable, dColorTable, dStyleSheet,
  dField, dFieldInstruction, dFieldResult,
  dBookmarkStart, dBookmarkEnd,
  dFootnote,
  dHeader1, dHeader0, dHeader4, dFooter3, dFooter2, dFooter5,
  dPicture, dObject, dObjectData, dObjectClass, dObjectName, dResult, dPictureProperties,
  dJpegData, dShapeInstructions,
  dList, dListLevel, dLevelText, dListOverride, dOverrideLevel, dListPicture, dListTable,
  dNumbering, dNumberingAfter, dNumberingBefore,
  dUserProperties, dUserPropertiesWide,
  dIndexEntry,
  dAutosavedFormat, dAutosavedName,
};

// One control word, without its backslash, and the kind of group it opens. Several words may share
// a kind: "header" and "headerr" both lead to slot 1, so in one section the later of the two
// groups takes the slot.
struct TDestinationRow {
  const char* Word;
  uint8_t Kind;
};

// clang-format off
constexpr TDestinationRow kDestinations[] = {
    {"author", dAuthor}, {"subject", dSubject}, {"title", dTitle}, {"keywords", dKeywords},
    {"doccomm", dComments}, {"operator", dOperator}, {"creatim", dCreated},
    {"revtim", dRevised}, {"printim", dPrinted}, {"info", dParse},
    {"listoverridetable", dParse}, {"shppict", dParse}, {"fonttbl", dFontTable},
    {"colortbl", dColorTable}, {"stylesheet", dStyleSheet}, {"field", dField},
    {"fldinst", dFieldInstruction}, {"fldrslt", dFieldResult}, {"bkmkstart", dBookmarkStart},
    {"bkmkend", dBookmarkEnd}, {"footnote", dFootnote}, {"header", dHeader1},
    {"headerr", dHeader1}, {"headerl", dHeader0}, {"headerf", dHeader4}, {"footer", dFooter3},
    {"footerr", dFooter3}, {"footerl", dFooter2}, {"footerf", dFooter5}, {"pict", dPicture},
    {"object", dObject}, {"objdata", dObjectData}, {"objclass", dObjectClass},
    {"objname", dObjectName}, {"result", dResult}, {"picprop", dPictureProperties},
    {"jpegdata", dJpegData}, {"shpinst", dShapeInstructions}, {"list", dList},
    {"listlevel", dListLevel}, {"leveltext", dLevelText}, {"listoverride", dListOverride},
    {"lfolevel", dOverrideLevel}, {"listpicture", dListPicture}, {"listtable", dListTable},
    {"pn", dNumbering}, {"pntxta", dNumberingAfter}, {"pntxtb", dNumberingBefore},
    {"upr", dUserProperties}, {"ud", dUserPropertiesWide}, {"xe", dIndexEntry},
    {"autosavedorigfmt", dAutosavedFormat}, {"autosavedorigname", dAutosavedName},
    {"aftncn", dSkip}, {"aftnsep", dSkip}, {"aftnsepc", dSkip}, {"annotation", dSkip},
    {"atnauthor", dSkip}, {"atnicn", dSkip}, {"atnid", dSkip}, {"atnref", dSkip},
    {"atntime", dSkip}, {"atrfend", dSkip}, {"atrfstart", dSkip}, {"buptim", dSkip},
    {"comment", dSkip}, {"company", dSkip}, {"datafield", dSkip}, {"do", dSkip},
    {"dptxbxtext", dSkip}, {"falt", dSkip}, {"file", dSkip}, {"filetbl", dSkip},
    {"fnetwork", dSkip}, {"fontemb", dSkip}, {"fontfile", dSkip}, {"ftncn", dSkip},
    {"ftnsep", dSkip}, {"ftnsepc", dSkip}, {"generator", dSkip}, {"levelnumbers", dSkip},
    {"listtext", dSkip}, {"nextfile", dSkip}, {"nonshppict", dSkip}, {"objalias", dSkip},
    {"objsect", dSkip}, {"objtime", dSkip}, {"pnseclvl", dSkip}, {"pntext", dSkip},
    {"private1", dSkip}, {"revtbl", dSkip}, {"rxe", dSkip}, {"sp", dSkip}, {"tc", dSkip},
    {"template", dSkip}, {"txe", dSkip},
};
// clang-format on

const std::array<uint8_t, kRtfWordCount>& Destinations() {
  // Built once, on the first call, so that each later lookup is an array access by control word
  // index instead of a text search. A word that LookupControlWord doesn't know gives a negative
  // index and is left out, so a new row has an effect only if the control word table holds its
  // word too.
  static const std::array<uint8_t, kRtfWordCount> table = [] {
    std::array<uint8_t, kRtfWordCount> t{};
    for (const TDestinationRow& row : kDestinations) {
      const int32_t index = LookupControlWord(row.Word);
      if (index >= 0) t[static_cast<size_t>(index)] = row.Kind;
    }
    return t;
  }();
  return table;
}

// An index outside the table, such as the negative one for an unknown word, counts as dNone, so
// callers can pass a token's index on without testing it first.
uint8_t DestinationOf(int32_t index) {
  return index >= 0 && index < kRtfWordCount ? Destinations()[static_cast<size_t>(index)] : static_cast<uint8_t>(dNone);
}


// Counts depth for the destination routines, also when they raise.
class TDepth {
 public:
  explicit TDepth(int32_t& depth) : depth_(depth) { ++depth_; }
  ~TDepth() { --depth_; }
  TDepth(const TDepth&) = delete;
  TDepth& operator=(const TDepth&) = delete;

 private:
  // A reference to the reader's own counter, so the guard must not outlive the reader it counts
  // for.
  int32_t& depth_;
};

// The shape property's value: a number, 1 when the text holds none.
int32_t ShapeValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // A single sign is consumed here, and text[i++] both reads it and steps past it. "-12abc" gives
  // -12, because reading stops at the first character that is no digit.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    // Digits stop counting once the value has reached INT32_MAX, so the 64-bit sum can't overflow
    // however long the text is. The value stays below 2147483647 * 10 before the check ends the
    // growth, and Saturate32 then brings the result into 32 bits.
    if (value < INT32_MAX) value = value * 10 + (text[i] - '0');
  }
  if (!digits) return 1;
  return Saturate32(negative ? -value : value);
}

// The offset of the field mark of the field in the stream, searched from the end; -1 none.
int32_t FindFieldMark(const TPar& par, uint8_t code, uint32_t handle) {
  const uint8_t* text = par.Text.Data();
  // The search goes back byte by byte and may land inside a tag's value or in run text, so the
  // fixed bytes at 0, 2 and 7 are tested together with the code before the handle is compared.
  // Starting at the end finds a recently opened field quickly. A stream shorter than one tag
  // starts below 0 and gives -1.
  for (int32_t at = par.Text.Count() - kTagSize; at >= 0; --at)
    if (text[at] == 0 && text[at + 1] == code && text[at + 2] == 0 && text[at + 7] == 1 &&
        TagValue(text + at) == handle)
      return at;
  return -1;
}

}  // namespace

bool TRtfReader::IsDestination(int32_t index) {
  return DestinationOf(index) != dNone;
}

// Called after the word that opens the group has been read; whichever branch is taken has to
// consume the group to its closing brace, or the caller would read the rest as its own content. At
// the depth limit the group is skipped whole, which bounds the recursion through nested
// destinations.
void TRtfReader::ReadDestination(const TRtfToken& word) {
  if (depth_ >= kRtfMaxDepth) {
    SkipGroup();
    return;
  }
  TDepth depth(depth_);
  switch (DestinationOf(word.Index)) {
    case dAuthor:
    case dSubject:
    case dTitle:
    case dKeywords:
    case dComments:
    case dOperator:
      ReadDocumentText(DestinationOf(word.Index));
      return;
    case dCreated:
    case dRevised:
    case dPrinted:
      ReadDate(DestinationOf(word.Index));
      return;
    case dParse:
      --depth_;
      ParseGroupBody(nullptr, true);
      ++depth_;
      return;
    case dFontTable:
      ReadFontTable();
      return;
    case dColorTable:
      ReadColorTable();
      return;
    case dStyleSheet:
      ReadStyleSheet();
      return;
    case dField:
      ReadField();
      return;
    case dFieldInstruction:
      ReadFieldInstruction();
      return;
    case dFieldResult:
      --depth_;
      ParseGroupBody(nullptr, true);
      ++depth_;
      return;
    case dBookmarkStart:
      ReadBookmarkStart();
      return;
    case dBookmarkEnd:
      ReadBookmarkEnd();
      return;
    case dFootnote:
      ReadNote();
      return;
    case dHeader1:
      ReadHeaderFooter(1);
      return;
    case dHeader0:
      ReadHeaderFooter(0);
      return;
    case dHeader4:
      ReadHeaderFooter(4);
      return;
    case dFooter3:
      ReadHeaderFooter(3);
      return;
    case dFooter2:
      ReadHeaderFooter(2);
      return;
    case dFooter5:
      ReadHeaderFooter(5);
      return;
    case dPicture:
      ReadPicture();
      return;
    case dObject:
      ReadObject();
      return;
    case dShapeInstructions:
      ReadShapeInstructions();
      return;
    case dList:
      ReadList();
      return;
    case dListLevel:
      ReadListLevel();
      return;
    case dListOverride:
      ReadListOverride();
      return;
    case dListPicture:
      ReadListPictures();
      return;
    case dListTable:
      ReadListTable();
      return;
    case dNumbering:
      ReadOldNumbering();
      return;
    case dUserProperties:
      ReadUserProperties();
      return;
    case dUserPropertiesWide:
      ReadUserPropertiesWide();
      return;
    case dIndexEntry:
      ReadIndexEntry();
      return;
    case dAutosavedFormat:
    case dAutosavedName:
      ReadAutosaved(DestinationOf(word.Index));
      return;
    default:
      // Skipped destinations, and those that only count inside another group (object
      // parts, picture properties, list levels, numbering texts) met elsewhere.
      SkipGroup();
      return;
  }
}

// ---- Fields ----

void TRtfReader::ReadField() {
  // A field has no own instruction or result object while it is read: ParseGroupBody comes back
  // through ReadDestination to ReadFieldInstruction, which leaves the field in field_, and then to
  // the result group, which is parsed as ordinary text. This method supplies what is missing and
  // closes the field. Fields inside another field's instruction are skipped.
  if (flags_ & (rfFieldInstruction | rfSkipText)) {
    SkipGroup();
    return;
  }
  // A field may lie inside another one's result, so the outer field's values are put aside here
  // and come back at the end or when parsing raises.
  TField* savedField = field_;
  const bool savedLocked = fieldLocked_;
  const uint16_t savedToc = flags_ & rfTocResult;
  field_ = nullptr;
  fieldLocked_ = false;
  // These three values show afterwards whether the group brought any content. Length counts
  // positions, and a field's start mark is a tag without a position, so the mark alone leaves the
  // length unchanged.
  TPar* startPar = ctx_.CurrentParagraph;
  const int32_t parCount = doc_.ParCount();
  const int32_t length = startPar->Length();
  ++fieldDepth_;
  try {
    // ReadDestination has already counted this level. It is given back for ParseGroupBody and
    // taken again on both ways out, so that the TDepth guard in ReadDestination lowers the count
    // it raised.
    --depth_;
    ParseGroupBody(nullptr, true);
    ++depth_;
  } catch (...) {
    ++depth_;
    --fieldDepth_;
    field_ = savedField;
    fieldLocked_ = savedLocked;
    throw;
  }
  --fieldDepth_;
  if (TField* field = field_) {
    field->Locked = fieldLocked_ ? 1 : 0;
    bool dropped = false;
    if (doc_.ParCount() == parCount && ctx_.CurrentParagraph == startPar && startPar->Length() == length) {
      switch (field->FieldCode) {
        case kFieldIndexEntry:
          break;
        case kFieldSymbol:
          InsertSymbolResult(*field);
          break;
        case kFieldIncludePicture:
          InsertPlaceholderPicture();
          break;
        case 77:  // PRIVATE
          dropped = true;
          break;
        case kFieldHyperlink:
          dropped = !MovePictureIntoLink(*field);
          break;
        default: {
          const uint8_t mark = '?';
          AppendRun(&mark, 1);
          break;
        }
      }
    }
    // The field leaves the open list before it may be deleted below, so the list keeps no pointer
    // to a deleted field.
    RemoveOpenField(field);
    if (dropped) {
      TPar& par = *ctx_.CurrentParagraph;
      // A field is dropped only when the paragraph is still the one it began in, so its start mark
      // is looked for there. The mark goes first, then the document's entry and last the object,
      // since the mark's handle refers to the object.
      const int32_t at = FindFieldMark(par, tcFieldStart, field->Handle());
      if (at >= 0) {
        par.Text.DeleteBytes(at, kTagSize);
        NoteFieldMarks(doc_, par, -1);
      }
      doc_.Fields.Remove(field);
      delete field;
    } else {
      TPar* target = ctx_.CurrentParagraph;
      // When the result ended with a paragraph break, the current paragraph is empty and the end
      // mark belongs at the end of the one before; otherwise the field would reach into the next
      // paragraph. The index is checked against the document because a paragraph's Index is
      // trusted only if the document holds that paragraph there.
      if (target->Length() == 0 && doc_.ParCount() > 1 && field->FieldCode != kFieldIndexEntry &&
          target->Index > 0 && target->Index < doc_.ParCount() && doc_.Par(target->Index) == target)
        target = doc_.Par(target->Index - 1);
      AppendTag(target->Text, tcFieldEnd, field->Handle());
      NoteFieldMarks(doc_, *target, 1);
      target->Flags &= static_cast<uint16_t>(~pfNormalized);
    }
  }
  field_ = savedField;
  fieldLocked_ = savedLocked;
  // Put back the outer field's state, so that a table of contents inside this field doesn't leave
  // its flag set for the text that follows.
  flags_ = static_cast<uint16_t>((flags_ & ~rfTocResult) | savedToc);
}

// Reads the instruction as plain text and turns it into the field that ReadField finishes. It
// counts only directly within a field that has none yet: a second instruction finds field_ set and
// is skipped. The flag set while reading makes ReadField and ReadIndexEntry skip groups nested in
// the instruction.
void TRtfReader::ReadFieldInstruction() {
  if (fieldDepth_ == 0 || field_ || (flags_ & rfFieldInstruction)) {
    SkipGroup();
    return;
  }
  flags_ |= rfFieldInstruction;
  std::u16string instruction;
  // The character state is saved around the text, so formatting words inside the instruction don't
  // reach the field's result. The same pattern guards the document properties and autosaved names
  // below.
  PushState();
  try {
    ReadGroupText(instruction);
  } catch (...) {
    PopState();
    flags_ &= static_cast<uint16_t>(~rfFieldInstruction);
    throw;
  }
  PopState();
  FinishGroup();
  flags_ &= static_cast<uint16_t>(~rfFieldInstruction);
  field_ = ParseFieldInstruction(ctx_, instruction, kFieldCodeFromName,
                                 (flags_ & rfHeaderFooter) != 0);
  // SourceIndex is the field's place in OpenFields counted from 1, and the new field is taken to
  // be the last entry. Without a field, ReadField finds field_ null and adds no end mark, so the
  // result stays as ordinary text.
  if (field_) field_->SourceIndex = ctx_.OpenFields.Count();
  if (field_ && field_->FieldCode == kFieldToc) flags_ |= rfTocResult;
}

// Lets a hyperlink without a result enclose the picture just before it. Returns false, and the
// caller then drops the field, when the paragraph's last position is no picture, a mark can't be
// found or another link ends in between, since the picture may already belong to that link.
bool TRtfReader::MovePictureIntoLink(TField& field) {
  TPar& par = *ctx_.CurrentParagraph;
  const int32_t length = par.Length();
  if (length == 0 || par.Codes.Data()[length - 1] != pcPicture) return false;
  const int32_t start = FindFieldMark(par, tcFieldStart, field.Handle());
  const int32_t picture = par.StreamOffset(length - 1);
  if (start < 0 || picture < 0 || picture > start) return false;
  // No HYPERLINK field may end between the picture and the field start.
  const uint8_t* text = par.Text.Data();
  // The picture is the paragraph's last position, so what lies between it and the start mark is
  // whole tags, and the loop can go from tag to tag.
  for (int32_t at = picture + kTagSize; at + kTagSize <= start; at += kTagSize) {
    if (text[at + 1] != tcFieldEnd) continue;
    const TField* ended = HandleTo<TField>(TagValue(text + at));
    if (ended && ended->EntryType == etField && ended->FieldCode == kFieldHyperlink) return false;
  }
  // The tag is copied out first because deleting it changes the buffer that text points into. With
  // 8-byte tags, a picture at 0 and the start mark at 8: the deletion brings the mark to 0, and
  // the insertion at 8 puts the picture behind it. Codes stays as it is, because the order of
  // positions doesn't change.
  uint8_t tag[kTagSize];
  std::copy(text + picture, text + picture + kTagSize, tag);
  par.Text.DeleteBytes(picture, kTagSize);
  par.Text.InsertBytes(tag, start, kTagSize);  // the start mark moved down by one tag
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
  return true;
}

void TRtfReader::InsertSymbolResult(TField& field) {
  std::u16string fontName;
  int32_t code = ParseSymbolInstruction(field.Instruction, fontName);
  // Run bytes below 32 would be confused with tags in the stream, so a missing or low code becomes
  // 32, a blank.
  code = std::max(code, 32);
  const int32_t current = cf_[caFont];
  int32_t font = current;
  if (TFontManager* fonts = FontManager(); fonts && !fontName.empty())
    font = fonts->RegisterFont(WideToSystem(fontName), DefaultCharset, false);
  // The font changes only in the stream: cf_ keeps the current font, and the second tag below
  // switches the text back to it. With no font name or no font manager, both tags name the same
  // font.
  AppendTagOnly(caFont, static_cast<uint32_t>(font));
  // Codes up to 255 are one byte in the symbol font, so 183 is appended as the byte 183. From 256
  // on the code is taken as a UTF-16 unit, cut to its low 16 bits: 8226 goes in as the character
  // U+2022.
  if (code >= 256) {
    AppendUtf16(static_cast<char16_t>(code & 0xFFFF));
  } else {
    const auto byte = static_cast<uint8_t>(code);
    AppendRun(&byte, 1);
  }
  AppendTagOnly(caFont, static_cast<uint32_t>(current));
}

// Gives a picture field without a result something visible to hold: one white pixel with a goal
// size of 1440 twips, an inch, each way. The document's Objects list takes the pointer once it is
// released, and the stream refers to it by handle.
void TRtfReader::InsertPlaceholderPicture() {
  auto picture = std::make_unique<TRtfPicture>();
  picture->Kind = rpPng;
  picture->Data = WhitePixelPng();
  picture->GoalWidth = 1440;
  picture->GoalHeight = 1440;
  picture->Image().Kind = ikPng;
  picture->Image().StoreData("", picture->Data.data(), picture->Data.size());
  picture->FillFormat();
  picture->Doc = &doc_;
  TRtfPicture* p = picture.release();
  doc_.Objects.Add(p);
  TPar& par = *ctx_.CurrentParagraph;
  AppendTag(par.Text, tcPicture, p->Handle());
  par.Codes.AppendByte(pcPicture);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

// Keeps the rule that RemoveOpenField relies on: an open field's SourceIndex is its place in
// OpenFields plus 1. Thus 0 is free to mean that the field isn't open, which ReadBookmarkEnd
// tests.
void TRtfReader::AddOpenField(TField* field) {
  ctx_.OpenFields.Add(field);
  field->SourceIndex = ctx_.OpenFields.Count();
}

// Closes a field without a search, by its stored place, and leaves a null there so the other
// fields' places stay right. Code that walks OpenFields therefore has to pass over nulls. A field
// whose entry doesn't match, one closed already for instance, is left alone.
void TRtfReader::RemoveOpenField(TField* field) {
  const int32_t at = field->SourceIndex - 1;
  if (at < 0 || at >= ctx_.OpenFields.Count() || ctx_.OpenFields.Get(at) != field) return;
  ctx_.OpenFields.Put(at, nullptr);
  field->SourceIndex = 0;
  ++openHoles_;
  TList& open = ctx_.OpenFields;
  // Compacting waits for 1024 holes that make up at least half of the list, which keeps its cost
  // small per closed field. With 1024 holes, 2048 entries are compacted, but 3000 are not, since
  // 2048 < 3000.
  if (openHoles_ < 1024 || openHoles_ * 2 < open.Count()) return;
  // Compaction keeps the list proportional to the fields still open.
  int32_t to = 0;
  for (int32_t from = 0; from < open.Count(); ++from) {
    auto* f = open.GetAs<TField>(from);
    if (!f) continue;
    // The write place never passes the read place, so fields can be moved down in the same list;
    // ++to then yields the new place counted from 1.
    open.Put(to, f);
    f->SourceIndex = ++to;
  }
  open.SetCount(to);
  openHoles_ = 0;
}

// ---- Bookmarks ----

void TRtfReader::ReadBookmarkStart() {
  std::u16string name;
  ReadGroupText(name);
  FinishGroup();
  const std::string name8 = WideToSystem(name);
  // The first bookmark of a name wins. A repeated name, one in use in the document or one in a
  // header or footer makes no field, and its text is consumed without a trace.
  if ((flags_ & rfHeaderFooter) || bookmarks_.Find(name8) ||
      BookmarkExists(doc_, name8, ctx_.Request.BookmarkNamesInUse))
    return;
  auto* mark = new TField(etBookmark);
  mark->Instruction = name;
  doc_.Fields.Add(mark);
  AddOpenField(mark);
  TPar& par = *ctx_.CurrentParagraph;
  // The start position is the paragraph's length, that is, just behind the text read so far, and
  // is taken before more text arrives.
  MakeDocPos(par.Index, par.Length(), mark->Start);
  AppendTagOnly(tcFieldStart, mark->Handle());
  NoteFieldMarks(doc_, par, 1);
  bookmarks_.Add(mark, name8);
}

void TRtfReader::ReadBookmarkEnd() {
  std::u16string name;
  ReadGroupText(name);
  FinishGroup();
  if (flags_ & rfSkipText) return;
  // Both forms of the name are passed, because different UTF-16 names can turn into the same 8-bit
  // system text, and such an end must not close the other bookmark.
  TField* mark = bookmarks_.FindExact(WideToSystem(name), name);
  if (!mark || mark->SourceIndex == 0) return;  // never opened, or closed already
  TPar* target = ctx_.CurrentParagraph;
  // As with fields, an end in a still empty paragraph moves to the paragraph before. A bookmark
  // that began in this very paragraph is the exception, since its end mark would come before its
  // start mark.
  if (target->Length() == 0 && mark->Start.Par != target->Index && target->Index > 0 &&
      target->Index < doc_.ParCount() && doc_.Par(target->Index) == target)
    target = doc_.Par(target->Index - 1);
  AppendTag(target->Text, tcFieldEnd, mark->Handle());
  NoteFieldMarks(doc_, *target, 1);
  target->Flags &= static_cast<uint16_t>(~pfNormalized);
  RemoveOpenField(mark);
}

// ---- Notes, headers and footers ----

void TRtfReader::MoveToStory(int32_t first, int32_t story) {
  // A story's paragraphs are first read at the end of the main document's list, then handed over
  // here. SetCount only shortens that list; the paragraphs live on in the story's list, which is
  // made on first use.
  std::unique_ptr<TList>& list = ctx_.StoryLists[static_cast<size_t>(story)];
  if (!list) list = std::make_unique<TList>();
  for (int32_t i = first; i < doc_.ParCount(); ++i) list->Add(doc_.Par(i));
  doc_.Paragraphs.SetCount(first);
}

// Opens a story, such as a note or header, by appending a new paragraph at the document's end,
// which begins with the entry's start mark. Everything it replaces is returned in the save record,
// which has to go to EndStory. BeginStory pushes the state and EndStory pops it, so the two must
// come in pairs.
TRtfReader::TStorySave TRtfReader::BeginStory(uint32_t entry, uint16_t flag) {
  PushState();
  // ParCount is taken before the new paragraph is appended, so save.First is the index of the
  // story's first paragraph. The row is moved, not copied, and row_ has to be set afresh before it
  // is used again.
  TStorySave save{ctx_.CurrentParagraph, std::move(row_), cell_, cellCount_, doc_.ParCount()};
  ++storyDepth_;
  row_ = TRowDefinition();
  SelectBorder(nullptr);
  InitCell(cell_);
  cellCount_ = 0;
  TParFormat format = ctx_.DefaultParFormat;
  format[paWidowControl] = widowDefault_ ? 1 : 0;
  TPar* par = AppendReaderParagraph(ctx_, format);
  par->Text.Clear();
  par->Codes.Clear();
  TakeSpareBuffers(*par);
  par->Flags = 0;
  AppendTag(par->Text, tcFieldStart, entry);
  NoteFieldMarks(doc_, *par, 1);
  const TCharFormat& defaults = ctx_.DefaultCharFormat;
  // The new stream starts from the default character format, while cf_ still holds the format
  // around the note. Attributes that differ get a tag at the start, so the story's text begins
  // with the format in cf_.
  for (int32_t a = kCharAttrCount - 1; a >= 0; --a) {
    const auto i = static_cast<size_t>(a);
    if (cf_[i] != defaults[i]) AppendTag(par->Text, static_cast<uint8_t>(a), static_cast<uint32_t>(cf_[i]));
  }
  flags_ |= flag;
  return save;
}

// Puts back what BeginStory saved. The story's paragraphs have to be moved out of the document's
// list beforehand, because from here on the main text's paragraph is current again.
void TRtfReader::EndStory(TStorySave& save) {
  --storyDepth_;
  // Paragraphs left behind by a failed read go with the story's scratch state.
  row_ = std::move(save.Row);
  cell_ = save.Cell;
  cellCount_ = save.CellCount;
  SelectBorder(nullptr);
  // The spare buffers go back while CurrentParagraph still points at the story's last paragraph;
  // after the next line it would be out of reach.
  if (ctx_.CurrentParagraph != save.Paragraph) ReturnSpareBuffers(*ctx_.CurrentParagraph);
  ctx_.CurrentParagraph = save.Paragraph;
  PopState();
}

// Parses the group's content into the story that BeginStory opened. If that raises, the paragraphs
// from save.First on are taken out of the document, from the last down so the remaining indexes
// stay valid, and the exception goes on to the caller.
void TRtfReader::ReadStoryBody(TStorySave& save) {
  try {
    ParseGroupContent();
  } catch (...) {
    // The story's paragraphs are the document's until they are moved; put back the state.
    for (int32_t i = doc_.ParCount() - 1; i >= save.First; --i) {
      PutPar(doc_.Par(i));
      doc_.Paragraphs.Delete(i);
    }
    EndStory(save);
    throw;
  }
}

namespace {

// Attribute and field tags behind the position that a note's reference encloses, at most. Each
// note on the same position adds its end mark there and moves them all to insert its start
// mark; a file that stacks many notes on one character gives the later ones a mark of their
// own instead.
constexpr int32_t kMaxTagsBehindNoteMark = 1024;

// The stream offset of the paragraph's last position, as StreamOffset gives it, found from the
// end: only the attribute and field tags behind that position are passed over, not the whole
// paragraph (a paragraph may hold many notes). Run bytes are 32 and up and every tag ends with
// the byte 1, so the byte before an end says what ends there. -1 when there is no position or
// more than kMaxTagsBehindNoteMark tags follow it.
int32_t NoteMarkOffset(const TPar& par) {
  if (par.Length() == 0) return -1;
  const uint8_t* t = par.Text.Data();
  int32_t end = par.Text.Count();
  for (int32_t tags = 0; end >= kTagSize && t[end - 1] == 1 && IsZeroWidthTag(t[end - kTagSize + 1]);
       ++tags) {
    if (tags == kMaxTagsBehindNoteMark) return -1;
    end -= kTagSize;
  }
  // The position ends with a tag of its own, such as a picture, or with a run byte. For the run
  // "AB" followed by one 8-byte attribute tag, the count of 10 goes down to 2, the byte before it
  // is no tag end, and the result is 1, the offset of B.
  return end >= kTagSize && t[end - 1] == 1 ? end - kTagSize : std::max(end - 1, 0);
}

}  // namespace

// Makes two linked fields: a reference around the last position of the main text, and the note's
// text, whose paragraphs go to the footnote or endnote story. Each holds the other's handle.
void TRtfReader::ReadNote() {
  if ((flags_ & rfSkipText) || doc_.Flag(dfPasteOutsideMain)) {
    SkipGroup();
    return;
  }
  TFlagScope flagScope(doc_);
  // A note may hold tables even when it lies in a text box, where ReadShapeInstructions turns them
  // off.
  flagScope.Off(dfNoTables);
  TPar& main = *ctx_.CurrentParagraph;
  int32_t markAt = NoteMarkOffset(main);
  // With no usable character before the note, a note mark is added to carry the reference. Its tag
  // is then the last thing in the stream, hence the offset of one tag from the end.
  if (markAt < 0) {
    AppendSpecial(pcNoteMark);
    markAt = main.Text.Count() - kTagSize;
  }
  const int32_t length = main.Length();
  // The note is numbered automatically if it is attached to a note mark; any other character
  // there, an asterisk for example, serves as the reader's own mark.
  const bool automatic = main.Codes.Data()[length - 1] == pcNoteMark;
  auto* reference = new TField(etNoteReference);
  reference->Automatic = automatic ? 1 : 0;
  doc_.Fields.Add(reference);
  // The start mark is inserted right before the position and the end mark goes to the very end,
  // behind any tags that follow it. That adds two field marks to the paragraph.
  InsertTag(main.Text, markAt, tcFieldStart, reference->Handle());
  AppendTag(main.Text, tcFieldEnd, reference->Handle());
  NoteFieldMarks(doc_, main, 2);
  main.Flags &= static_cast<uint16_t>(~pfNormalized);
  auto* text = new TField(etNoteText);
  text->RefMark = reference->Handle();
  reference->NoteText = text->Handle();
  doc_.Fields.Add(text);
  const uint16_t endnoteBefore = flags_ & rfEndnote;
  // Cleared so that the flag found after the body comes from this group alone; it decides between
  // footnote and endnote. The outer value is put back once the paragraphs have been moved.
  flags_ &= static_cast<uint16_t>(~rfEndnote);
  TStorySave save = BeginStory(text->Handle(), 0);
  ReadStoryBody(save);
  CloseOpenRow();
  // Taken after CloseOpenRow, since closing a row may make another paragraph current. The note
  // then ends with a paragraph mark and outside tables.
  TPar& last = *ctx_.CurrentParagraph;
  AppendSpecial(pcParMark);
  AppendTag(last.Text, tcFieldEnd, text->Handle());
  NoteFieldMarks(doc_, last, 1);
  last.Format[paTableNesting] = 0;
  const bool endnote = (flags_ & rfEndnote) != 0;
  text->IsEndnote = endnote ? 1 : 0;
  MoveToStory(save.First, endnote ? rsEndnotes : rsFootnotes);
  flags_ = static_cast<uint16_t>((flags_ & ~rfEndnote) | endnoteBefore);
  EndStory(save);
}

// Reads the group as a story and hangs it on the current section under the given slot, 0 to 5.
// Headers inside headers are skipped, as are those met when pasting outside the main text or into
// a table.
void TRtfReader::ReadHeaderFooter(int32_t slot) {
  if (doc_.Flag(dfPasteOutsideMain) || doc_.Flag(dfPasteIntoTable) || (flags_ & rfHeaderFooter)) {
    SkipGroup();
    return;
  }
  TFlagScope flagScope(doc_);
  flagScope.Off(dfNoTables);
  auto* entry = new TField(etHeaderFooterText);
  const uint16_t before = flags_ & rfHeaderFooter;
  TStorySave save = BeginStory(entry->Handle(), rfHeaderFooter);
  ReadStoryBody(save);
  CloseOpenRow();
  flags_ = static_cast<uint16_t>((flags_ & ~rfHeaderFooter) | before);
  const int32_t count = doc_.ParCount() - save.First;
  if (count > 1) {
    TPar* last = doc_.Par(doc_.ParCount() - 1);
    TPar* previous = doc_.Par(doc_.ParCount() - 2);
    // The group's closing \par leaves an empty paragraph behind; one that holds text is
    // the header's own and stays, and so does the one after a table's last row.
    const uint8_t previousEnd =
        previous->Length() > 0 ? previous->Codes.Data()[previous->Length() - 1] : 0;
    const bool previousInTable = previous->Format[paTableNesting] != 0 ||
                                 previousEnd == pcCellEnd || previousEnd == pcRowEnd;
    if (!previousInTable && last->Length() == 0) {
      previous->Text.AppendMemory(last->Text);  // its marks and formats, no position
      NoteFieldMarks(doc_, *previous, 0);
      doc_.Paragraphs.Delete(doc_.ParCount() - 1);
      PutPar(last);
      ctx_.CurrentParagraph = previous;
    }
  }
  if (doc_.ParCount() > save.First) {
    TPar& last = *doc_.Par(doc_.ParCount() - 1);
    ctx_.CurrentParagraph = &last;
    // A table's row end or an existing paragraph mark already finishes the story; anything else,
    // an empty paragraph included, gets a paragraph mark, so that the story has a proper last
    // position to hold its end mark.
    const uint8_t end = last.Length() > 0 ? last.Codes.Data()[last.Length() - 1] : 0;
    if (end != pcParMark && end != pcRowEnd) AppendSpecial(pcParMark);
    // A story ends outside tables unless its last paragraph is a row end.
    if (end != pcRowEnd) last.Format[paTableNesting] = 0;
    AppendTag(last.Text, tcFieldEnd, entry->Handle());
    NoteFieldMarks(doc_, last, 1);
    doc_.Fields.Add(entry);
    TSection& section = CurrentSection();
    // The section stores the handle, so a later group for the same slot in this section replaces
    // the earlier one.
    section.HeaderFooters[static_cast<size_t>(slot)] = entry->Handle();
    MoveToStory(save.First, rsHeadersFooters);
  } else {
    delete entry;
  }
  EndStory(save);
}

// ---- Pictures and objects ----

void TRtfReader::ReadPicture() {
  // picture_ tells HandleControlWord which picture the size and type words belong to; it is set
  // back on both ways out, because the picture it points to is freed if it isn't handed on.
  auto picture = std::make_unique<TRtfPicture>();
  TRtfPicture* saved = picture_;
  picture_ = picture.get();
  std::string jpeg;
  bool hasJpeg = false;
  try {
    ReadGroupItems(
        [&](const TRtfToken& token, bool hasWord) {
          if (hasWord && RtfWordIs(token, "picprop")) {
            ReadPictureProperties(*picture);
          } else if (hasWord && RtfWordIs(token, "jpegdata")) {
            picture->Kind = rpJpeg;
            hasJpeg = true;
            ReadHexData(jpeg);
            FinishGroup();
          } else {
            SkipGroup();
          }
        },
        [this](const TRtfToken& token) {
          // Words that don't describe a picture are ignored, so character formatting within the
          // group can't change the text around it.
          if (IsPictureWord(token.Index)) HandleControlWord(token);
        },
        [&](int32_t c) {
          if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            ReadHexData(picture->Data);
          else
            SkipItem(c);
        });
  } catch (...) {
    picture_ = saved;
    throw;
  }
  picture_ = saved;
  if (hasJpeg && !jpeg.empty()) picture->Data = std::move(jpeg);
  // A picture directly inside an object becomes that object's appearance: it gets no tag in the
  // text, and a later one replaces it.
  if (object_ && !saved) {
    object_->Picture = std::move(picture);
    return;
  }
  // The two flags are tested first, so data is not stored for a picture that won't be used. If any
  // test fails, the picture is freed on return.
  if ((flags_ & rfSkipText) || (flags_ & rfStyle) || !FinishPicture(*picture)) return;
  TRtfPicture* p = picture.release();
  doc_.Objects.Add(p);
  // A list's picture is kept by the document's Objects but has no place in the text; its order in
  // listPictures_ follows the file.
  if (flags_ & rfListPicture) {
    listPictures_.push_back(p);
    return;
  }
  TPar& par = *ctx_.CurrentParagraph;
  // The tag in Text and the byte in Codes form one position and have to be added together, as
  // Length counts the codes. The same holds for objects.
  AppendTag(par.Text, tcPicture, p->Handle());
  par.Codes.AppendByte(pcPicture);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

void TRtfReader::ReadPictureProperties(TRtfPicture& picture) {
  const auto ignoreWord = [](const TRtfToken&) {};
  ReadGroupItems(
      [&](const TRtfToken& token, bool hasWord) {
        if (!hasWord || !RtfWordIs(token, "sp")) {
          SkipGroup();
          return;
        }
        std::string name;
        std::string value;
        // Name and value are collected first and evaluated after the group has ended, so their
        // order in it doesn't matter. A name without a known property number is passed over.
        ReadGroupItems(
            [&](const TRtfToken& part, bool partWord) {
              if (partWord && (RtfWordIs(part, "sn") || RtfWordIs(part, "sv"))) {
                std::string& out = RtfWordIs(part, "sn") ? name : value;
                out = ReadGroupText8();
                FinishGroup();
              } else {
                SkipGroup();
              }
            },
            ignoreWord);
        const int32_t id = ShapePropertyOfName(name);
        if (id >= 0) picture.Shape[id] = ShapeValue(value);
      },
      ignoreWord);
}

// Decides whether the picture can be shown and prepares it: size, format and stored image. False
// means that there is nothing to show and the caller must not insert it.
bool TRtfReader::FinishPicture(TRtfPicture& picture) {
  auto rule = picture.Shape.find(spHorizRule);
  // A horizontal rule is drawn from its shape properties, so it is accepted before the test for
  // missing image data.
  if (rule != picture.Shape.end() && rule->second != 0) {
    InitHorizontalLineParams(picture.Shape);
    picture.FillFormat();
    picture.Doc = &doc_;
    return true;
  }
  if (picture.Kind == rpNone || picture.Data.empty()) return false;
  if (picture.GoalWidth <= 0 || picture.GoalHeight <= 0) {
    int32_t w = 0;
    int32_t h = 0;
    bool sized = false;
    if (picture.Kind == rpJpeg || picture.Kind == rpPng) {
      sized = picture.Kind == rpJpeg ? JpegPixelSize(picture.Data, w, h) : PngPixelSize(picture.Data, w, h);
      if (sized) {
        // Pixels become twips at the screen's resolution, or 96 dpi if none is set: 200 pixels
        // give 200 * 1440 / 96 = 3000. The product is formed in 64 bits, since a large pixel count
        // times 1440 would overflow 32.
        const int32_t dpi = doc_.ScreenDpi > 0 ? doc_.ScreenDpi : 96;
        w = Saturate32(int64_t{w} * 1440 / dpi);
        h = Saturate32(int64_t{h} * 1440 / dpi);
      }
    } else {
      sized = MetafileTwipsSize(picture.Data, picture.Kind, w, h);
    }
    if (sized) {
      picture.GoalWidth = w;
      picture.GoalHeight = h;
      // The size just worked out is the picture's full size, so any scale read from the file is
      // replaced by 100 percent.
      picture.ScaleX = 100;
      picture.ScaleY = 100;
    }
  }
  picture.FillFormat();
  picture.Doc = &doc_;
  // The data goes to the picture's own temporary file.
  TDocObjectImage& image = picture.Image();
  image.Kind = picture.Kind == rpPng ? ikPng : picture.Kind == rpJpeg ? ikJpeg : ikMetafile;
  image.WmfBits = picture.Kind == rpWmf;
  if (picture.Kind == rpWmf) image.MapMode = picture.MapMode;
  image.StoreData("", picture.Data.data(), picture.Data.size());
  return true;
}

// Collects an object's class, name, data and picture, then adds it to the text as one position.
// Words inside go through object_, which holds a single object, so an object nested in another is
// skipped.
void TRtfReader::ReadObject() {
  if (object_) {
    SkipGroup();
    return;
  }
  auto object = std::make_unique<TRtfObject>();
  object_ = object.get();
  try {
    ReadGroupItems(
        [&](const TRtfToken& token, bool hasWord) {
          if (hasWord && RtfWordIs(token, "objclass")) {
            object->ClassName = ReadGroupText8();
            FinishGroup();
          } else if (hasWord && RtfWordIs(token, "objname")) {
            object->Name = ReadGroupText8();
            FinishGroup();
          } else if (hasWord && RtfWordIs(token, "objdata")) {
            ReadHexData(object->Data);
            FinishGroup();
          } else if (hasWord && RtfWordIs(token, "result")) {
            ReadObjectResult();
          } else if (hasWord && RtfWordIs(token, "pict")) {
            // ReadPicture is called here without ReadDestination, which would otherwise count the
            // level.
            TDepth depth(depth_);
            ReadPicture();
          } else {
            SkipGroup();
          }
        },
        [this](const TRtfToken& token) {
          if (IsObjectWord(token.Index)) HandleControlWord(token);
        });
  } catch (...) {
    object_ = nullptr;
    throw;
  }
  object_ = nullptr;
  // An object without data is dropped together with the picture of its result.
  if (object->Data.empty() || (flags_ & (rfSkipText | rfStyle))) return;
  if (object->Kind == 0) object->Kind = 1;
  TRtfObject* o = object.release();
  doc_.Objects.Add(o);
  TPar& par = *ctx_.CurrentParagraph;
  AppendTag(par.Text, tcObject, o->Handle());
  par.Codes.AppendByte(pcObject);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

// Looks for the picture that stands for the object, going down through nested result and shppict
// groups. ReadPicture finds object_ set and stores the picture there; other groups in the result
// are skipped.
void TRtfReader::ReadObjectResult() {
  TDepth depth(depth_);
  ReadGroupItems(
      [this](const TRtfToken& token, bool hasWord) {
        if (hasWord && RtfWordIs(token, "pict")) {
          TDepth inner(depth_);
          ReadPicture();
        } else if (hasWord && (RtfWordIs(token, "shppict") || RtfWordIs(token, "result"))) {
          ReadObjectResult();
        } else {
          SkipGroup();
        }
      },
      [](const TRtfToken&) {});
}

// ---- Index entries ----

void TRtfReader::ReadIndexEntry() {
  // Reads the entry with its own loop, because plain groups, the bold and italic words and the two
  // side texts have to be told apart while the text is gathered. The outcome is an XE field with
  // the same kind of instruction that a field group would give.
  if (flags_ & (rfFieldInstruction | rfHeaderFooter | rfSkipText)) {
    SkipGroup();
    return;
  }
  std::u16string text;
  std::u16string bookmark;
  std::u16string cross;
  bool bold = false;
  bool italic = false;
  // Counts the plain groups opened inside the entry, each with one saved state. A closing brace at
  // 0 ends the entry; if the input ends early, the loop after this one pops the states still open.
  int32_t local = 0;
  const auto codePage = [&] { return static_cast<uint32_t>(CodePageOfCurrentFont()); };
  while (!AtInputEnd()) {
    const int32_t c = Peek();
    if (c == '}') {
      Advance();
      if (local == 0) break;
      PopState();
      --local;
      continue;
    }
    if (c == '{') {
      if (depth_ + local >= kRtfMaxDepth) {
        SkipWholeGroup();
        continue;
      }
      TRtfToken token;
      bool ignorable = false;
      const bool hasWord = ReadGroupStart(token, ignorable);
      if (hasWord && (RtfWordIs(token, "rxe") || RtfWordIs(token, "txe"))) {
        std::u16string& out = RtfWordIs(token, "rxe") ? bookmark : cross;
        out.clear();
        ReadGroupText(out);
        FinishGroup();
      } else if (ignorable || (hasWord && IsDestination(token.Index))) {
        SkipGroup();
      } else {
        PushState();
        ++local;
      }
      continue;
    }
    if (c == '\\') {
      // Letters start a control word and an apostrophe a hex escape. Of the remaining symbols, the
      // escaped colon, backslash and braces are kept as text and the others are dropped. Peek
      // gives a negative value at the end of input, where there is just the backslash to pass.
      const int32_t b = Peek(1);
      if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
        TRtfToken token;
        ReadToken(token);
        if (RtfWordIs(token, "bxe")) {
          bold = true;
        } else if (RtfWordIs(token, "ixe")) {
          italic = true;
        } else if (token.Index == rwU) {
          uint32_t page = 0;
          char16_t wide = 0;
          ReadUnicodeChar(token.Param, page, wide);
          text.push_back(wide);
        }
      } else if (b == '\'') {
        const int32_t byte = ReadHexEscape();
        if (byte >= 32) text += AnsiToWideInCodePage(std::string(1, static_cast<char>(byte)), codePage());
      } else {
        Advance(b < 0 ? 1 : 2);
        if (b == ':' || b == '\\' || b == '{' || b == '}') text.push_back(static_cast<char16_t>(b));
      }
      continue;
    }
    Advance();
    if (c >= 32) text += AnsiToWideInCodePage(std::string(1, static_cast<char>(c)), codePage());
  }
  while (local-- > 0) PopState();
  if (text.empty()) return;
  // For the text Rome, a bookmark trip and bold, the instruction is XE "Rome" \r "trip" \b. The
  // texts are escaped, so that a quote or backslash in them doesn't end the argument early.
  std::u16string instruction = u"XE \"" + EscapeFieldArgument(text) + u"\"";
  if (!bookmark.empty()) instruction += u" \\r \"" + EscapeFieldArgument(bookmark) + u"\"";
  if (!cross.empty()) instruction += u" \\t \"" + EscapeFieldArgument(cross) + u"\"";
  if (bold) instruction += u" \\b";
  if (italic) instruction += u" \\i";
  TField* field = CreateReaderField(ctx_, kFieldIndexEntry, instruction, false);
  if (!field) return;
  // Made and closed here: the last open field.
  if (ctx_.OpenFields.Count() > 0 && ctx_.OpenFields.Last() == field)
    ctx_.OpenFields.SetCount(ctx_.OpenFields.Count() - 1);
  else
    ctx_.OpenFields.Remove(field);
  // An index entry has no result, so its end mark follows the start mark at once.
  AppendTagOnly(tcFieldEnd, field->Handle());
  NoteFieldMarks(doc_, *ctx_.CurrentParagraph, 1);
}

// ---- Document properties and the system's groups ----

void TRtfReader::ReadDocumentText(int32_t kind) {
  // Author and operator are stored as 8-bit system text, the others as UTF-16. If a group is
  // repeated, the last one counts.
  std::u16string text;
  PushState();
  try {
    ReadGroupText(text);
  } catch (...) {
    PopState();
    throw;
  }
  PopState();
  FinishGroup();
  TDocProps& props = doc_.Properties;
  switch (kind) {
    case dAuthor:
      props.Author = WideToSystem(text);
      break;
    case dSubject:
      props.Subject = text;
      break;
    case dTitle:
      props.Title = text;
      break;
    case dKeywords:
      props.Keywords = text;
      break;
    case dComments:
      props.Comments = text;
      break;
    case dOperator:
      props.LastAuthor = WideToSystem(text);
      break;
    default:
      break;
  }
}

void TRtfReader::ReadDate(int32_t kind) {
  // HandleControlWord fills date_ in the order year, month, day, hour, minute, second. Clearing it
  // first keeps parts of an earlier date out, and a missing time then reads as midnight.
  date_.fill(0);
  ReadGroupItems([this](const TRtfToken&, bool) { SkipGroup(); },
                 [this](const TRtfToken& token) { HandleControlWord(token); });
  TDateTime value = 0;
  const auto inRange = [](int32_t v, int32_t hi) { return v >= 0 && v <= hi; };
  // Either all the parts are valid or none is used: an hour of 24 makes the whole value the
  // current time, even with a valid day. The checks also come before the casts to 16 bits, which
  // would turn a negative number into a large one.
  if (TryMakeDate(date_[0], date_[1], date_[2], value) && inRange(date_[3], 23) &&
      inRange(date_[4], 59) && inRange(date_[5], 59))
    value += EncodeTimeValue(static_cast<uint16_t>(date_[3]), static_cast<uint16_t>(date_[4]),
                             static_cast<uint16_t>(date_[5]), 0);
  else
    value = CurrentDateTime();
  TDocProps& props = doc_.Properties;
  (kind == dCreated ? props.CreationTime : kind == dRevised ? props.RevisionTime : props.PrintTime) = value;
}

void TRtfReader::ReadUserProperties() {
  // The group holds the same content twice, first in 8-bit form and then in Unicode. Skipping the
  // first subgroup keeps the text from being read double; the second arrives at
  // ReadUserPropertiesWide through ReadPropertyGroup.
  bool first = true;
  ReadGroupItems(
      [&](const TRtfToken& token, bool hasWord) {
        if (first) {
          first = false;  // the 8-bit form
          SkipGroup();
        } else {
          ReadPropertyGroup(token, hasWord);
        }
      },
      [](const TRtfToken&) {});
}

void TRtfReader::ReadPropertyGroup(const TRtfToken& token, bool hasWord) {
  if (hasWord && IsDestination(token.Index))
    ReadDestination(token);
  else
    SkipGroup();
}

void TRtfReader::ReadUserPropertiesWide() {
  PushState();
  try {
    ReadGroupItems([this](const TRtfToken& token, bool hasWord) { ReadPropertyGroup(token, hasWord); },
                   [this](const TRtfToken& token) {
                     // Paragraph breaks and words that open destinations are not applied here, so
                     // property text can't start a new paragraph in the document; other words act
                     // on the state pushed above, which is popped at the end.
                     if (!IsDestination(token.Index) && token.Index != rwPar) HandleControlWord(token);
                   });
  } catch (...) {
    PopState();
    throw;
  }
  PopState();
}

// Reads a text box's content into the surrounding text instead of a story of its own. The row
// being built outside is put aside, so words in the box can't alter it, and tables are off for the
// duration.
void TRtfReader::ReadShapeInstructions() {
  TFlagScope flagScope(doc_);
  flagScope.On(dfNoTables);
  PushState();
  TPar* start = ctx_.CurrentParagraph;
  const int32_t first = start->Index;
  const int32_t nesting = start->Format[paTableNesting];
  TRowDefinition savedRow = std::move(row_);
  const TTableCell savedCell = cell_;
  const int32_t savedCount = cellCount_;
  row_ = TRowDefinition();
  SelectBorder(nullptr);
  InitCell(cell_);
  cellCount_ = 0;
  // Used on both ways out. The border selection is cleared as well, so that it doesn't refer to
  // the row or cell used inside the box.
  auto restore = [&] {
    row_ = std::move(savedRow);
    cell_ = savedCell;
    cellCount_ = savedCount;
    SelectBorder(nullptr);
  };
  try {
    ParseGroupContent();
  } catch (...) {
    restore();
    PopState();
    throw;
  }
  // Text boxes do not change the table structure around them.
  if (first >= 0 && first < doc_.ParCount() && doc_.Par(first) == start)
    for (int32_t p = first; p < doc_.ParCount(); ++p) doc_.Par(p)->Format[paTableNesting] = nesting;
  restore();
  PopState();
  // The current paragraph gets the outer nesting as well, even if the start paragraph is no longer
  // at its old index and the loop above didn't run.
  ctx_.CurrentParagraph->Format[paTableNesting] = nesting;
}

void TRtfReader::ReadAutosaved(int32_t kind) {
  std::u16string text;
  PushState();
  try {
    ReadGroupText(text);
  } catch (...) {
    PopState();
    throw;
  }
  PopState();
  FinishGroup();
  // The first kind of group holds the original file's extension, which picks the source format.
  // The second holds its name; an empty one means that the document had not been saved, so it gets
  // a new document's name.
  if (kind == dAutosavedFormat) {
    ctx_.SourceFormat = DocDispatcher().FormatOfExtension(WideToUtf8(text));
  } else {
    doc_.FileName = text.empty() ? doc_.NewDocumentFileName() : WideToUtf8(text);
  }
}

}  // namespace qv
