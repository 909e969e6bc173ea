// The DOCX reader's body, continued: DrawingML and VML pictures, horizontal lines, footnotes
// and endnotes, headers and footers, text boxes and section properties.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "document/editing/PictureFiles.h"
#include "document/model/DocPictures.h"
#include "document/structure/FieldIndex.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/rtf/RtfPictures.h"
#include "formats/word/Docx.h"
#include "formats/word/DocxBody.h"
#include "formats/word/Zip.h"
#include "foundation/FormatText.h"
#include "foundation/ProgramFolders.h"

namespace qv {

namespace {

// The result of GetAttr is not looked at, so an attribute it does not fill comes back as empty
// text; callers compare with "t" or "External" and cannot tell absent from empty.
std::string DocxPartAttr(const TXML* element, std::string_view name) {
  std::u16string value;
  element->GetAttr(name, value);
  return WideToSystemText(value);
}

// The default serves twice: for an attribute that is absent and for one whose text is no integer.
int32_t DocxPartAttrInt(const TXML* element, std::string_view name, int32_t def) {
  std::u16string value;
  if (!element->GetAttr(name, value)) return def;
  return TextToIntDef(WideToSystemText(value), def);
}

// a * b / c rounded, saturated to 32 bits; c > 0.
int64_t DocxScaleRounded(int64_t a, int64_t b, int64_t c) {
  const int64_t product = a * b;
  // Integer division cuts toward zero, so half the divisor is added away from zero first: 7 / 2
  // gives (7 + 1) / 2 = 4 and -7 / 2 gives (-7 - 1) / 2 = -4.
  const int64_t q = product >= 0 ? (product + c / 2) / c : (product - c / 2) / c;
  return std::clamp<int64_t>(q, INT32_MIN, INT32_MAX);
}

// The extension of a package entry for its temporary file: letters and digits only, else "tmp".
std::string DocxPictureExtension(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder, not to the file: "a.b/image" gives "tmp",
  // while "media/image1.png" gives "png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "tmp";
  const std::string ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 10) return "tmp";
  for (char c : ext)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return "tmp";
  return ext;
}

// Sets the picture budget's keep-file flag for one load and puts the previous state back.
class TDocxKeepFileScope {
 public:
  // The old flag is read in the initialiser, before the body sets the new one. The destructor puts
  // it back on an exception too.
  TDocxKeepFileScope() : previous_(PictureMemory().KeepFile()) { PictureMemory().SetKeepFile(true); }
  ~TDocxKeepFileScope() { PictureMemory().SetKeepFile(previous_); }
  TDocxKeepFileScope(const TDocxKeepFileScope&) = delete;
  TDocxKeepFileScope& operator=(const TDocxKeepFileScope&) = delete;

 private:
  bool previous_;
};

// A length of a VML style ("1in", "72pt", "1.5in") in EMU; false when it is no number. The
// number is read with "." as its decimal separator whatever the locale.
bool DocxVmlLength(std::string_view value, int32_t& emu) {
  // The unit is the last two characters, so at least one more must stand before it; a bare "0" or
  // "in" is refused and emu stays untouched.
  if (value.size() <= 2) return false;
  const std::string_view unit = value.substr(value.size() - 2);
  const std::string_view number = value.substr(0, value.size() - 2);
  double x = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), x);
  // The number must use up everything before the unit: "1.5in" passes, "1.5 in" fails on the space
  // left over.
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(x)) return false;
  // 12700 EMU make a point and 72 points an inch, so "1in" and "72pt" both give 914400.
  const double scaled = x * 12700.0 * (unit == "in" ? 72.0 : 1.0);
  // The clamp comes before the conversion because a double outside the integer's range has no
  // defined result when converted.
  emu = static_cast<int32_t>(std::llround(std::clamp(scaled, -2147483647.0, 2147483647.0)));
  return true;
}

std::string_view DocxTrimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

int32_t DocxAbsolute(int32_t v) {
  // The absolute value of INT32_MIN does not fit in 32 bits, so the largest value stands for it.
  return v == INT32_MIN ? INT32_MAX : std::abs(v);
}

}  // namespace

// ---- Pictures ----

// One side of a picture shown `extent` EMU long: its scale against the picture's own size.
// The scale holds 1..1000 %; a side shown more than ten times its own size (a small bitmap
// written larger, whose file carries no size of its own) or below 1 % of it takes the shown
// length as its own size at 100 %, so that the picture keeps the size it was written with.
static void DocxFitPictureSide(int32_t extent, int32_t& size, int32_t& scale) {
  // An extent of 0 means that no length was given, and a size of 0 cannot be divided by; both
  // leave the side as the picture's loader set it.
  if (extent == 0 || size <= 0) return;
  // The size is in twips of 635 EMU, and 1440 / 9144 equals 100 / 635, so the quotient is a
  // percentage. A side of 2880 twips shown 914400 EMU long gives 50.
  const int64_t percent = DocxScaleRounded(extent, 1440, int64_t{size} * 9144);
  if (extent > 0 && (percent > 1000 || percent < 1)) {
    // A side of 15 twips shown 914400 EMU long would need 9600 %; it becomes 1440 twips at 100 %
    // instead. The new size is held to 1..31680 twips.
    size = static_cast<int32_t>(std::clamp<int64_t>(DocxScaleRounded(extent, 1, 635), 1, 31680));
    scale = 100;
    return;
  }
  // A negative extent skips the branch above and ends here at 1 %.
  scale = static_cast<int32_t>(std::clamp<int64_t>(percent, 1, 1000));
}

void TDocxBody::ApplyPictureScale(TDocObject& picture) {
  // Each side is fitted by itself: one may get a new own size while the other only gets a scale.
  DocxFitPictureSide(PictureWidth, picture.Format.Width, picture.Format.ScaleX);
  DocxFitPictureSide(PictureHeight, picture.Format.Height, picture.Format.ScaleY);
}

void TDocxBody::AppendPicture(TDocObject* picture) {
  if (!picture) return;
  // The tag that names the object by its handle goes in ahead of the pcPicture code it belongs to.
  // A null picture adds neither.
  AppendTagOnly(tcPicture, picture->Handle());
  Context.CurrentParagraph->Codes.AppendByte(pcPicture);
}

void TDocxBody::ReadDrawing(const TXML* drawing) {
  const TXML* frame = drawing->FindChild("wp:inline");
  if (frame == EmptyXmlNode()) frame = drawing->FindChild("wp:anchor");
  if (frame == EmptyXmlNode()) return;
  const TXML* extent = frame->FindChild("wp:extent");
  // The shown size travels to ApplyPictureScale through these two members, not through arguments;
  // a missing attribute gives 0, which leaves that side unscaled.
  PictureWidth = DocxPartAttrInt(extent, "cx", 0);
  PictureHeight = DocxPartAttrInt(extent, "cy", 0);
  const TXML* blip = frame->FindChild("a:graphic")
                         ->FindChild("a:graphicData")
                         ->FindChild("pic:pic")
                         ->FindChild("pic:blipFill")
                         ->FindChild("a:blip");
  if (TDocObject* picture = ReadDocxPicture(blip)) {
    ApplyPictureScale(*picture);
    if (frame->FindChild(kQvrZoomToFitPage) != EmptyXmlNode()) picture->Format.FitToPage = 1;
    AppendPicture(picture);
  }
  // Cleared after use: ReadVmlPicture sets them only when a style declares a size, so a leftover
  // would be applied to a later picture or line.
  PictureWidth = 0;
  PictureHeight = 0;
}

// The element's own name decides which attribute holds the relation's id. An embedded part is
// extracted to a temporary file and loaded as a picture object, which the caller scales. A linked
// one is written into the text as a field right here, so null does not always mean that nothing
// was added.
TDocObject* TDocxBody::ReadDocxPicture(const TXML* element) {
  std::u16string id;
  if (element->Name == "a:blip") {
    // The embedded part comes first; the link is used only when r:embed is absent or empty.
    if (!element->GetAttr("r:embed", id) || id.empty()) element->GetAttr("r:link", id);
  } else if (element->Name == "v:imagedata") {
    element->GetAttr("r:id", id);
  }
  const TXML* relation = FindRelation(id);
  std::u16string target;
  if (relation == EmptyXmlNode() || !relation->GetAttr("Target", target)) return nullptr;
  if (DocxPartAttr(relation, "TargetMode") == "External") {
    // Recorded only: whether a linked picture is fetched is decided after the load.
    std::u16string path;
    path.reserve(target.size());
    for (size_t i = 0; i < target.size(); ++i) {
      // Only the escaped space is turned back, "my%20pic.png" into "my pic.png". The step of 2 and
      // the loop's own increment pass over its three characters.
      if (target.compare(i, 3, u"%20") == 0) {
        path += u' ';
        i += 2;
      } else {
        path += target[i];
      }
    }
    auto* field = new TField(etField, kFieldIncludePicture);
    field->Instruction = u"INCLUDEPICTURE \"" + path + u"\"";
    Doc.Fields.Add(field);
    TPar& par = *Context.CurrentParagraph;
    // The start is taken before anything of the field is appended, so it is the position where the
    // field's one-space result will stand.
    MakeDocPos(par.Index, par.Length(), field->Start);
    AppendTagOnly(tcFieldStart, field->Handle());
    AppendBytes(" ", 1);
    AppendTagOnly(tcFieldEnd, field->Handle());
    return nullptr;
  }
  // A relation's target is relative to the folder of the part being read: within
  // "word/document.xml" it starts from "word". ReadNote and ReadHeaderFooter therefore switch
  // R.CurrentPart while they read.
  const std::string& partName = R.CurrentPart->FileName;
  const size_t slash = partName.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : partName.substr(0, slash);
  std::string name;
  if (!Context.Zip || !ResolveDocxPartName(folder, WideToSystemText(target), name)) return nullptr;
  const std::string entry = Context.UnpackFolder + "/" + name;
  const int32_t index = Context.Zip->IndexOf(entry);
  if (index < 0) return nullptr;
  // The unpacked size is counted before the temporary file is made, so if the count ends the load
  // by an exception, no file is left behind.
  CountOutput(Context.Zip->File(index).UncompressedSize);
  const std::string file = CreateUniqueTempFile("." + DocxPictureExtension(name));
  if (file.empty()) return nullptr;
  if (!Context.Zip->ExtractFile(entry, file)) {
    // A failed extraction may leave part of the file, and no picture exists that would own it.
    std::remove(file.c_str());
    return nullptr;
  }
  TDocPicture* picture;
  {
    // The inner block limits the keep-file state to this one load; it is back to its old value
    // before the file's fate is decided below.
    TDocxKeepFileScope keep;
    picture = LoadPictureFile(Doc, file, kPictureDetect, kPictureQuiet | kPictureUndecoded);
  }
  // The picture keeps the extracted file as its data; one that made a copy, or none, leaves it.
  if (!picture || picture->PictureFile() != file) std::remove(file.c_str());
  return picture;
}

// Both kinds of shape are tried, v:shape first. The size is read before the picture because
// ApplyPictureScale and the horizontal line both take it from PictureWidth and PictureHeight. A
// shape with neither a readable picture nor o:hr gives null.
TDocObject* TDocxBody::ReadVmlPicture(const TXML* element) {
  const TXML* shape = element->FindChild("v:shape");
  if (shape == EmptyXmlNode()) shape = element->FindChild("v:rect");
  if (shape == EmptyXmlNode()) return nullptr;
  // 1. The size from the style's declarations.
  const std::string style = DocxPartAttr(shape, "style");
  size_t at = 0;
  while (at < style.size()) {
    size_t end = style.find(';', at);
    if (end == std::string::npos) end = style.size();
    const std::string_view declaration(style.data() + at, end - at);
    // Moved on before the checks below, so that a declaration without a colon can be skipped by
    // continue without stopping the loop on it.
    at = end + 1;
    const size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = DocxTrimmed(declaration.substr(0, colon));
    const std::string_view value = DocxTrimmed(declaration.substr(colon + 1));
    int32_t emu = 0;
    // A length that cannot be read keeps what was there, and of two readable declarations with the
    // same name the later one wins.
    if (name == "width" && DocxVmlLength(value, emu)) PictureWidth = emu;
    if (name == "height" && DocxVmlLength(value, emu)) PictureHeight = emu;
  }
  // 2. The picture.
  TDocObject* result = ReadDocxPicture(shape->FindChild("v:imagedata"));
  if (result) {
    ApplyPictureScale(*result);
    const bool locked = DocxPartAttr(shape->FindChild("o:lock"), "aspectratio") == "t";
    result->Format.SetProperty(spidLockAspectRatio, locked ? 1 : 0);
  } else if (DocxPartAttr(shape, "o:hr") == "t") {
    // 3. A horizontal line.
    auto* line = new TDocPicture(&Doc);
    Doc.AddObject(line);
    TDocObjFormatParams& format = line->Format;
    if (PictureWidth != 0) {
      // EMU to twips: 914400 * 20 / 12700 = 1440. The product is formed in 64 bits, since a large
      // EMU length times 20 overflows 32.
      format.SetProperty(spidWidthHR, static_cast<int32_t>(int64_t{PictureWidth} * 20 / 12700));
      format.SetProperty(spidHeightHR, static_cast<int32_t>(int64_t{PictureHeight} * 20 / 12700));
    } else {
      format.SetProperty(spidPercentHR, 1000);
    }
    std::u16string text;
    // Set after the branch above, so a percentage given in the shape replaces the 1000 used when
    // no width was given.
    if (shape->GetAttr("o:hrpct", text)) format.SetProperty(spidPercentHR, TextToIntDef(WideToSystemText(text), kMixed));
    const std::string align = DocxPartAttr(shape, "o:hralign");
    format.SetProperty(spidAlignHR, align == "center" ? 1 : align == "right" ? 2 : 0);
    const std::string fill = DocxPartAttr(shape, "fillcolor");
    // Only the six characters after "#" are used; whatever follows them is ignored, and a fill
    // that does not begin with "#" is left out.
    if (fill.size() > 6 && fill[0] == '#') format.SetProperty(spidFillColor, ParseDocxColor(fill.substr(1, 6)));
    // The defaults are worked out on a copy, so the loop below can write into the format without
    // changing the container it walks.
    TShapeProperties properties(format.Shape.begin(), format.Shape.end());
    InitHorizontalLineParams(properties);
    for (const auto& [property, value] : properties) format.SetProperty(property, value);
    // Comes last, after the size, alignment and colour have all been set on the format.
    line->MakeFillPicture();
    result = line;
  }
  PictureWidth = 0;
  PictureHeight = 0;
  return result;
}

// ---- Stories ----

void TDocxBody::CloseStoryFields(int32_t openBefore) {
  TList& open = Context.OpenFields;
  TPar& par = *Context.CurrentParagraph;
  // Innermost first, so that the end tags nest properly. With openBefore = 2 and four open fields,
  // entry 3 is closed, then entry 2; the two opened outside the story stay open.
  for (int32_t i = open.Count() - 1; i >= openBefore; --i) {
    auto* field = open.GetAs<TField>(i);
    if (!field) continue;
    AppendTag(par.Text, tcFieldEnd, field->Handle());
    // AppendTag writes the tag straight into the text, so the added field mark is reported
    // separately.
    NoteFieldMarks(Doc, par, 1);
    openIndex_.erase(field);
  }
  if (open.Count() > openBefore) open.SetCount(openBefore);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

namespace {

// The field tags of the paragraph's text, appended to the target's text (the paragraph they
// come from goes: the marks noted there are the target's now).
void DocxMoveFieldTags(TDoc& doc, const TPar& from, TPar& to) {
  const uint8_t* text = from.Text.Data();
  for (int32_t at = 0; at + kTagSize <= from.Text.Count(); at += kTagSize) {
    if (text[at] != 0) break;  // a paragraph without positions holds tags only
    const uint8_t code = text[at + 1];
    // Other tags, such as those for character formats, are dropped: they would have nothing left
    // to act on.
    if (code == tcFieldStart || code == tcFieldEnd) AppendTag(to.Text, code, TagValue(text + at));
  }
  to.Flags &= static_cast<uint16_t>(~pfNormalized);
  NoteFieldMarks(doc, to, 0);
}

}  // namespace

// Ends the story's last paragraph. One with content gets its paragraph mark; an empty one after
// others is removed and its field tags move to the paragraph before, which becomes the current
// one. False means that the story is a single empty paragraph, which is left in place for the
// caller to fill or remove.
bool TDocxBody::FinishStoryParagraphs() {
  TPar* trailing = Context.CurrentParagraph;
  if (trailing->Length() > 0) {
    AppendSpecial(pcParMark);
    return true;
  }
  const int32_t index = Doc.ParCount() - 1;
  if (index <= S.StoryFirst || Doc.Par(index) != trailing) return false;
  TPar* previous = Doc.Par(index - 1);
  // The tags must be moved before PutPar gives the paragraph back; a field that started or ended
  // there would otherwise lose that mark.
  DocxMoveFieldTags(Doc, *trailing, *previous);
  Doc.Paragraphs.Delete(index);
  PutPar(trailing);
  Context.CurrentParagraph = previous;
  return true;
}

// Stories are read at the end of the document's own paragraph list, then cut off here. If the main
// text has 40 paragraphs and a note added two, those two go to the story's list and the count
// returns to 40. The paragraphs change lists; they are not copied.
void TDocxBody::MoveToStory(int32_t first, int32_t story) {
  std::unique_ptr<TList>& list = Context.StoryLists[static_cast<size_t>(story)];
  if (!list) list = std::make_unique<TList>();
  for (int32_t i = first; i < Doc.ParCount(); ++i) list->Add(Doc.Par(i));
  Doc.Paragraphs.SetCount(first);
}

const TXML* TDocxBody::FindNote(const TXML* part, const std::string& id) {
  // A part's notes are indexed at the first lookup and found by id afterwards, so many references
  // do not scan the part again and again.
  auto [entry, made] = notesById_.try_emplace(part);
  if (made)
    for (int32_t i = 0; i < part->Count(); ++i) {
      const TXML* note = part->Child(i);
      if (note->Name != "w:footnote" && note->Name != "w:endnote") continue;
      std::string noteId;
      note->GetWAttrStr("id", noteId);
      // emplace keeps the first note when an id occurs twice.
      entry->second.emplace(noteId, note);
    }
  const auto found = entry->second.find(id);
  return found == entry->second.end() ? EmptyXmlNode() : found->second;
}

namespace {

// A fresh text state for a story that starts at the paragraph index.
TDocxTextState DocxStoryState(const TLoadContext& context, int32_t first) {
  TDocxTextState state;
  state.StoryFirst = first;
  state.WrittenFormat = DefaultCharFormat();
  state.ParagraphBaseFormat = context.DefaultCharFormat;
  state.RunFormat = context.DefaultCharFormat;
  return state;
}

}  // namespace

// Kind 1 is a footnote, 2 an endnote. The reference goes into the current paragraph; the note's
// text is read as a story of its own at the end of the paragraph list and moved to its story list.
// The text state, current paragraph and current part are swapped for that time and put back
// afterwards.
void TDocxBody::ReadNote(const TXML* reference, int32_t kind) {
  if (!InMainPart() || Doc.Flag(dfPasteOutsideMain)) return;
  // A note belongs to one reference: a later reference to a note already read adds nothing
  // (a custom mark after it stays as text), so a package cannot multiply one note by
  // referencing it again and again.
  std::string id;
  reference->GetWAttrStr("id", id);
  // Footnotes and endnotes keep separate sets, so the same id may be used once in each.
  if (!notesRead_[kind == 1 ? 0 : 1].insert(id).second) return;
  TFlagScope flags(Doc);
  flags.Off(dfNoTables);
  // The reference.
  uint8_t custom = 0;
  ReadDocxOnOffAttr(reference, "customMarkFollows", custom);
  auto* mark = new TField(etNoteReference);
  mark->Automatic = custom ? 0 : 1;
  Doc.Fields.Add(mark);
  {
    TPar& par = *Context.CurrentParagraph;
    MakeDocPos(par.Index, par.Length(), mark->Start);
  }
  AppendTagOnly(tcFieldStart, mark->Handle());
  // An automatic reference is complete with its one mark. A custom one stays open, as its mark is
  // text that follows in the run.
  if (!custom) {
    AppendSpecial(pcNoteMark);
    AppendTagOnly(tcFieldEnd, mark->Handle());
  }
  // The note's text.
  const TXML* part = kind == 1 ? R.FootnotesPart : R.EndnotesPart;
  const TXML* note = FindNote(part, id);
  auto* text = new TField(etNoteText);
  text->RefMark = mark->Handle();
  text->IsEndnote = kind == 2 ? 1 : 0;
  mark->NoteText = text->Handle();
  Doc.Fields.Add(text);
  TDocxTextState saved = std::move(S);
  TPar* mainPar = Context.CurrentParagraph;
  TXML* savedPart = R.CurrentPart;
  // The count taken now is the index that the paragraph appended below will get, hence the story's
  // first.
  S = DocxStoryState(Context, Doc.ParCount());
  R.CurrentPart = const_cast<TXML*>(part);
  const int32_t openBefore = Context.OpenFields.Count();
  AppendReaderParagraph(Context, Context.DefaultParFormat);
  AppendTagOnly(tcFieldStart, text->Handle());
  ReadDocxBlock(note, false);
  CloseStoryFields(openBefore);
  // A note without content, or whose id was not found, still gets one paragraph holding a space,
  // so its end tag follows a finished paragraph.
  if (!FinishStoryParagraphs()) {
    AppendBytes(" ", 1);
    AppendSpecial(pcParMark);
  }
  TPar& last = *Context.CurrentParagraph;
  AppendTag(last.Text, tcFieldEnd, text->Handle());
  NoteFieldMarks(Doc, last, 1);
  CountOutput(int64_t{last.Text.Count()} + last.Codes.Count());
  // Must run before the saved state returns, because StoryFirst is read from the note's own state.
  MoveToStory(S.StoryFirst, kind == 1 ? rsFootnotes : rsEndnotes);
  S = std::move(saved);
  Context.CurrentParagraph = mainPar;
  R.CurrentPart = savedPart;
  if (custom) {
    // The mark that follows ends the reference; a reference still waiting is ended first.
    if (S.PendingNoteRef) AppendTagOnly(tcFieldEnd, S.PendingNoteRef->Handle());
    S.PendingNoteRef = mark;
  }
}

void TDocxBody::ReadHeaderFooter(int32_t slot, const std::string& id) {
  if (Doc.Flag(dfPasteOutsideMain) || Doc.Flag(dfPasteIntoTable) || !InMainPart()) return;
  TFlagScope flags(Doc);
  flags.Off(dfNoTables);
  // Loaded while the main part is still current, and before any state is swapped, so the early
  // return has nothing to restore.
  TXML* part = R.LoadRelPart(id, true);
  if (part == EmptyXmlNode()) return;
  TDocxTextState saved = std::move(S);
  TPar* mainPar = Context.CurrentParagraph;
  TXML* savedPart = R.CurrentPart;
  S = DocxStoryState(Context, Doc.ParCount());
  R.CurrentPart = part;
  InHeaderFooter = true;
  // Held here until the story proves to have content. If it has none, the entry is freed on
  // return, and its start tag goes with the paragraphs deleted below.
  auto entry = std::make_unique<TField>(etHeaderFooterText);
  const int32_t openBefore = Context.OpenFields.Count();
  AppendReaderParagraph(Context, Context.DefaultParFormat);
  AppendTagOnly(tcFieldStart, entry->Handle());
  ReadDocxBlock(part, false);
  CloseStoryFields(openBefore);
  bool any = FinishStoryParagraphs();
  // A lone paragraph that holds more than the entry's start (fields' marks) is kept too.
  if (!any && Context.CurrentParagraph->Text.Count() > kTagSize) {
    AppendSpecial(pcParMark);
    any = true;
  }
  const int32_t first = S.StoryFirst;
  if (any) {
    TPar& last = *Context.CurrentParagraph;
    AppendTag(last.Text, tcFieldEnd, entry->Handle());
    NoteFieldMarks(Doc, last, 1);
    CountOutput(int64_t{last.Text.Count()} + last.Codes.Count());
    TSection& section = *Doc.SectionAt(Doc.SectionCount() - 1);
    section.HeaderFooters[static_cast<size_t>(slot)] = entry->Handle();
    Doc.Fields.Add(entry.release());
    MoveToStory(first, rsHeadersFooters);
  } else {
    // Backwards, so that a deletion does not shift the indexes still to be visited.
    for (int32_t i = Doc.ParCount() - 1; i >= first; --i) {
      // The marks noted there go with the paragraph.
      NoteFieldMarks(Doc, *Doc.Par(i), -CountFieldMarks(*Doc.Par(i)));
      PutPar(Doc.Par(i));
      Doc.Paragraphs.Delete(i);
    }
  }
  S = std::move(saved);
  Context.CurrentParagraph = mainPar;
  R.CurrentPart = savedPart;
  InHeaderFooter = false;
}

// Unlike notes and headers, a text box's text joins the main flow. Its paragraphs are read behind
// the enclosing one, then the first is merged into that one. If the enclosing paragraph is 5 and
// the box gives 6 and 7, then 6 merges into 5, 7 becomes 6, and a new 7 takes the rest of the
// enclosing paragraph.
void TDocxBody::ReadTextBox(const TXML* content) {
  TFlagScope flags(Doc);
  flags.On(dfNoTables);
  TPar* enclosing = Context.CurrentParagraph;
  const int32_t first = Doc.ParCount();
  const bool inParagraph = S.InParagraph;
  const int32_t storyFirst = S.StoryFirst;
  const TCharFormat runFormat = S.RunFormat;
  const TCharFormat baseFormat = S.ParagraphBaseFormat;
  // The box stands inside an open paragraph, and paragraphs met while this flag is set are
  // skipped.
  S.InParagraph = false;
  S.StoryFirst = first;
  AppendReaderParagraph(Context, enclosing->Format);
  ReadDocxBlock(content, false);
  if (!FinishStoryParagraphs()) {
    // Nothing was read: the trailing paragraph goes, its field marks staying where it stood.
    TPar* trailing = Context.CurrentParagraph;
    DocxMoveFieldTags(Doc, *trailing, *enclosing);
    Doc.Paragraphs.Delete(Doc.ParCount() - 1);
    PutPar(trailing);
  }
  S.InParagraph = inParagraph;
  S.StoryFirst = storyFirst;
  S.RunFormat = runFormat;
  S.ParagraphBaseFormat = baseFormat;
  // The paragraph read for the box was removed above, so the enclosing one goes on as if there had
  // been no box.
  if (Doc.ParCount() <= first) {
    Context.CurrentParagraph = enclosing;
    return;
  }
  // The text box's first paragraph ends the enclosing one; the others follow it, and the rest
  // of the enclosing paragraph goes into a new one.
  const int32_t nesting = enclosing->Format[paTableNesting];
  for (int32_t i = first; i < Doc.ParCount(); ++i) Doc.Par(i)->Format[paTableNesting] = nesting;
  TPar* box = Doc.Par(first);
  const TCharFormat& defaults = DefaultCharFormat();
  // The box's text was written on the assumption that a paragraph starts with default formatting.
  // Without these resets, bold text before the box would run on into it.
  for (int32_t a = 0; a < kCharAttrCount; ++a)
    AppendTag(enclosing->Text, static_cast<uint8_t>(a), static_cast<uint32_t>(defaults[static_cast<size_t>(a)]));
  enclosing->Text.AppendMemory(box->Text);
  enclosing->Codes.AppendMemory(box->Codes);
  NoteFieldMarks(Doc, *enclosing, 0);  // the box's marks, noted there, are the enclosing's now
  // The merged paragraph ends with the box's paragraph mark, so it takes that paragraph's format.
  enclosing->Format = box->Format;
  enclosing->Flags &= static_cast<uint16_t>(~pfNormalized);
  Doc.Paragraphs.Delete(first);
  PutPar(box);
  // The deletion moved every later paragraph down by one, so their stored indexes are set again.
  for (int32_t i = first; i < Doc.ParCount(); ++i) Doc.Par(i)->Index = i;
  AppendReaderParagraph(Context, enclosing->Format);
  // The new paragraph starts from the defaults; saying so makes EmitRunFormat write out the run
  // format restored above.
  S.WrittenFormat = DefaultCharFormat();
  EmitRunFormat();
}

// ---- Sections ----

void TDocxBody::ReadSectionProperties(const TXML* sectPr) {
  TSection& section = *Doc.SectionAt(Doc.SectionCount() - 1);
  TPageSetup& page = section.PageSetup;
  // The document-wide note settings come first; w:footnotePr and w:endnotePr children then change
  // them for this section alone.
  section.FootnoteSettings = R.FootnoteSettings;
  section.EndnoteSettings = R.EndnoteSettings;
  for (int32_t i = 0; i < sectPr->Count(); ++i) {
    const TXML* child = sectPr->Child(i);
    const std::string_view name = child->Name;
    std::string value;
    if (name == "w:cols") {
      TSectFormat& format = section.Format;
      uint8_t flag = 0;
      if (child->GetWAttrStr("equalWidth", value)) {
        ReadDocxOnOffAttr(child, "equalWidth", flag);
        format.EqualWidths = flag;
      }
      child->GetWAttrStr("num", value);
      format.ColumnCount = std::clamp(TextToIntDef(value, 1), 1, kMaxColumns);
      if (child->GetWAttrStr("sep", value)) {
        ReadDocxOnOffAttr(child, "sep", flag);
        format.LineBetween = flag;
      }
      child->GetWAttrStr("space", value);
      format.ColumnSpacing = TextToIntDef(value, 720);
      // For unequal columns the w:col records decide, not "num": with num = 3 and two records of
      // nonzero width the count becomes 2, and with none it becomes 1.
      if (format.EqualWidths == 0) {
        int32_t columns = 0;
        for (int32_t k = 0; k < child->Count() && columns < kMaxColumns; ++k) {
          const TXML* col = child->Child(k);
          if (col->Name != "w:col") continue;
          col->GetWAttrStr("w", value);
          const int32_t width = TextToIntDef(value, 0);
          if (width == 0) continue;
          col->GetWAttrStr("space", value);
          TColumnRecord& record = format.Columns[static_cast<size_t>(columns++)];
          record.Width = width;
          record.SpaceAfter = TextToIntDef(value, 720);
        }
        format.ColumnCount = std::max(1, columns);
      }
    } else if (name == "w:endnotePr") {
      ReadNoteSettings(section.EndnoteSettings, child);
    } else if (name == "w:footnotePr") {
      ReadNoteSettings(section.FootnoteSettings, child);
    } else if (name == "w:headerReference" || name == "w:footerReference") {
      std::string type;
      const std::string id = DocxPartAttr(child, "r:id");
      if (!child->GetWAttrStr("type", type) || id.empty()) continue;
      const bool header = name == "w:headerReference";
      // Headers use slot 0 for even pages, 1 for the default and 4 for the first page; footers use
      // 2, 3 and 5. A type other than "even" or "first" counts as the default.
      const int32_t slot = type == "even" ? (header ? 0 : 2) : type == "first" ? (header ? 4 : 5) : (header ? 1 : 3);
      ReadHeaderFooter(slot, id);
    } else if (name == "w:pgMar") {
      // The top and bottom margins lose their sign; the other distances are stored as written.
      if (child->GetWAttrStr("bottom", value)) page.MarginBottom = DocxAbsolute(TextToIntDef(value, 1440));
      if (child->GetWAttrStr("footer", value)) page.FooterDistance = TextToIntDef(value, 720);
      if (child->GetWAttrStr("header", value)) page.HeaderDistance = TextToIntDef(value, 720);
      if (child->GetWAttrStr("left", value)) page.MarginLeft = TextToIntDef(value, 1800);
      if (child->GetWAttrStr("right", value)) page.MarginRight = TextToIntDef(value, 1800);
      if (child->GetWAttrStr("top", value)) page.MarginTop = DocxAbsolute(TextToIntDef(value, 1440));
      section.OwnPageSettings = 1;
    } else if (name == "w:pgNumType") {
      child->GetWAttrStr("start", value);
      section.PageNumberStart = TextToIntDef(value, -1);
      child->GetWAttrStr("fmt", value);
      section.PageNumberFormat = value == "lowerLetter"   ? pnLowerLetter
                                 : value == "upperLetter" ? pnUpperLetter
                                 : value == "lowerRoman"  ? pnLowerRoman
                                 : value == "upperRoman"  ? pnUpperRoman
                                                          : pnDecimal;
    } else if (name == "w:pgSz") {
      child->GetWAttrStr("h", value);
      // The fallback size is 12240 by 15840 twips, which is 8.5 by 11 inches.
      page.PageHeight = TextToIntDef(value, 15840);
      if (child->GetWAttrStr("orient", value) && value == "landscape") page.Landscape = 1;
      child->GetWAttrStr("w", value);
      page.PageWidth = TextToIntDef(value, 12240);
      section.OwnPageSettings = 1;
    } else if (name == "w:titlePg") {
      page.TitlePage = static_cast<uint8_t>(R.ReadOnOff(child) != 0);
    } else if (name == "w:noEndnote") {
      page.SuppressEndnotes = static_cast<uint8_t>(R.ReadOnOff(child) != 0);
    } else if (name == "w:type") {
      // The type tells how this section begins, but the break is stored with the section it ends,
      // the one before. A first section has none before it, so its type is passed over.
      if (Doc.SectionCount() < 2) continue;
      const std::string kind = GetDocxVal(child);
      Doc.SectionAt(Doc.SectionCount() - 2)->Format.BreakKind = kind == "continuous" ? sbContinuous
                                                                : kind == "evenPage" ? sbEvenPage
                                                                : kind == "oddPage"  ? sbOddPage
                                                                                     : sbNewPage;
    }
  }
}

}  // namespace qv
