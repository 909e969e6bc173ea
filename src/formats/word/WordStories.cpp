// The stories of a Word binary document and the marks placed in them: bookmarks, note
// references and note texts, header and footer texts, text boxes and fields.
//
// Every PLC's entry count comes from its block length, every index it gives (a bookmark's
// end index, a note's number) is checked against its table, and marks are looked up through
// sorted copies of the PLCs, so damaged orders cost no more than sound ones.
#include <algorithm>

#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/word/WordReaderState.h"
#include "foundation/CodePages.h"
#include "foundation/Constant.h"

namespace qv {

namespace {

uint16_t StoryU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t StoryU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

constexpr int32_t kNoWordEvent = INT32_MAX;

}  // namespace

void ParseWordPlc(const std::string& block, size_t dataSize, TWordPlc& plc) {
  plc = TWordPlc();
  plc.DataSize = dataSize;
  if (block.size() < 8) return;
  const size_t n = (block.size() - 4) / (4 + dataSize);
  if (n == 0) return;
  const auto* p = reinterpret_cast<const uint8_t*>(block.data());
  for (size_t i = 0; i <= n; ++i) {
    const auto cp = static_cast<int32_t>(StoryU32(p + 4 * i));
    plc.Cps.push_back(cp);
    plc.Sorted.emplace_back(cp, static_cast<int32_t>(i));
  }
  std::sort(plc.Sorted.begin(), plc.Sorted.end());
  plc.Data = block.substr(4 * (n + 1), n * dataSize);
}

int32_t TWordPlc::NextAtOrAfter(int32_t cp) const {
  const auto it = std::lower_bound(Sorted.begin(), Sorted.end(), std::make_pair(cp, INT32_MIN));
  return it == Sorted.end() ? kNoWordEvent : it->first;
}

void TWordPlc::IndexesAt(int32_t cp, std::vector<int32_t>& out) const {
  out.clear();
  for (auto it = std::lower_bound(Sorted.begin(), Sorted.end(), std::make_pair(cp, INT32_MIN));
       it != Sorted.end() && it->first == cp; ++it)
    out.push_back(it->second);
}

namespace {

int32_t StoryBaseOf(const TWordReader& reader) { return reader.StoryBase[static_cast<size_t>(reader.Story)]; }

// The paragraph before the current one, or the current one when it is the first.
TPar& PreviousWordPar(TWordReader& reader) {
  TPar& par = WordPar(reader);
  return par.Index > 0 ? *reader.Doc.Par(par.Index - 1) : par;
}

void AppendWordTagTo(TPar& par, uint8_t code, uint32_t value) {
  AppendTag(par.Text, code, value);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

// Removes the paragraph before the current one and returns it to the pool.
void DropPreviousWordPar(TWordReader& reader) {
  TDoc& doc = reader.Doc;
  TPar& par = WordPar(reader);
  if (par.Index <= 0) return;
  const int32_t at = par.Index - 1;
  TPar* gone = doc.Par(at);
  doc.Paragraphs.Delete(at);
  PutPar(gone);
  par.Index = at;
}

}  // namespace

void NextWordEvent(TWordReader& reader, int32_t cp) {
  const int32_t base = StoryBaseOf(reader);
  int64_t next = kNoWordEvent;
  auto take = [&next](int64_t v) {
    if (v < next) next = v;
  };
  auto absolute = [&](const TWordPlc& plc) {
    const int32_t v = plc.NextAtOrAfter(static_cast<int32_t>(std::min<int64_t>(int64_t{cp} + base, INT32_MAX)));
    if (v != kNoWordEvent) take(int64_t{v} - base);
  };
  absolute(reader.Bkf);
  absolute(reader.Bkl);
  if (reader.Story == wsMain) {
    take(reader.FndRef.NextAtOrAfter(cp));
    take(reader.EndRef.NextAtOrAfter(cp));
  }
  if (reader.Story == wsFootnotes) take(reader.FndTxt.NextAtOrAfter(cp));
  if (reader.Story == wsEndnotes) take(reader.EndTxt.NextAtOrAfter(cp));
  if (reader.Story == wsHeaders) {
    const auto it = std::lower_bound(reader.HeaderCps.begin(), reader.HeaderCps.end(), cp);
    if (it != reader.HeaderCps.end()) take(*it);
  }
  if (reader.Story == wsTextBoxes) take(reader.Txbx.NextAtOrAfter(cp));
  if (reader.Story == wsHeaderTextBoxes) take(reader.HdrTxbx.NextAtOrAfter(cp));
  reader.NextEvent = static_cast<int32_t>(std::min<int64_t>(next, kNoWordEvent));
}

namespace {

void BookmarkEvents(TWordReader& reader, int32_t c) {
  TDoc& doc = reader.Doc;
  const int32_t at = static_cast<int32_t>(std::min<int64_t>(int64_t{c} + StoryBaseOf(reader), INT32_MAX));
  std::vector<int32_t>& hits = reader.PendingEvents;
  reader.Bkf.IndexesAt(at, hits);
  for (const int32_t j : hits) {
    if (j >= reader.Bkf.Count() || static_cast<size_t>(j) >= reader.Bookmarks.size()) continue;
    TField* mark = reader.Bookmarks[static_cast<size_t>(j)];
    if (!mark || mark->SourceId != 0) continue;
    const int32_t endIndex = StoryU16(reader.Bkf.Entry(j));
    mark->SourceIndex = endIndex;
    reader.OpenBookmarks[endIndex] = mark;
    if (reader.Story == wsHeaders) continue;
    mark->SourceId = 1;  // placed
    MakeDocPos(doc.ParCount() - 1, WordPar(reader).Length(), mark->Start);
    AppendWordTag(reader, tcFieldStart, mark->Handle());
  }
  reader.Bkl.IndexesAt(at, hits);
  for (const int32_t j : hits) {
    const auto open = reader.OpenBookmarks.find(j);
    if (open == reader.OpenBookmarks.end()) continue;
    TField* mark = open->second;
    reader.OpenBookmarks.erase(open);
    if (reader.Story == wsHeaders || mark->SourceId != 1) {
      if (mark->SourceId == 1) continue;  // placed elsewhere: its end is lost with the story
      // Bookmarks of headers and footers are dropped; their slot stays empty until the
      // field index is rebuilt.
      const int32_t index = doc.Fields.IndexOf(mark);
      if (index >= 0) doc.Fields.Put(index, nullptr);
      for (TField*& b : reader.Bookmarks)
        if (b == mark) b = nullptr;
      delete mark;
      continue;
    }
    mark->SourceId = 2;  // ended
    TPar& par = WordPar(reader);
    TPar& target = (par.Length() > 0 || IsFieldAtParagraphStart(*mark, reader.Context)) ? par : PreviousWordPar(reader);
    AppendWordTagTo(target, tcFieldEnd, mark->Handle());
  }
}

// Note references; true when one was met (the other marks wait).
bool NoteReferenceEvents(TWordReader& reader, int32_t c) {
  if (reader.Story != wsMain || reader.Doc.Flag(dfPasteOutsideMain)) return false;
  bool met = false;
  for (const bool endnotes : {false, true}) {
    const TWordPlc& plc = endnotes ? reader.EndRef : reader.FndRef;
    std::vector<TField*>& list = endnotes ? reader.EndnoteRefs : reader.FootnoteRefs;
    std::vector<int32_t>& hits = reader.PendingEvents;
    plc.IndexesAt(c, hits);
    for (const int32_t j : hits) {
      if (j >= plc.Count()) continue;
      met = true;
      if (reader.Composed[wcDeleted] == 1) {
        list.push_back(nullptr);
        continue;
      }
      auto* ref = new TField(etNoteReference);
      ref->Automatic = plc.DataSize >= 2 && StoryU16(plc.Entry(j)) != 0 ? 1 : 0;
      reader.Doc.Fields.Add(ref);
      list.push_back(ref);
      AppendWordTag(reader, tcFieldStart, ref->Handle());
      reader.LastNoteRef = ref;
      reader.NotePending = true;
      reader.NotePendingEnd = c + 1;
    }
  }
  return met;
}

void NoteTextEvents(TWordReader& reader, int32_t c) {
  const bool endnotes = reader.Story == wsEndnotes;
  if (reader.Story != wsFootnotes && !endnotes) return;
  const TWordPlc& plc = endnotes ? reader.EndTxt : reader.FndTxt;
  std::vector<TField*>& refs = endnotes ? reader.EndnoteRefs : reader.FootnoteRefs;
  std::vector<TField*>& texts = endnotes ? reader.EndnoteTexts : reader.FootnoteTexts;
  std::vector<int32_t> hits;
  plc.IndexesAt(c, hits);
  for (const int32_t j : hits) {
    if (j > 0 && static_cast<size_t>(j - 1) < texts.size() && texts[static_cast<size_t>(j - 1)])
      AppendWordTagTo(PreviousWordPar(reader), tcFieldEnd, texts[static_cast<size_t>(j - 1)]->Handle());
    if (j >= plc.Count()) continue;
    // The text table ends with the last note's end and one more position after it (as Word
    // writes it): an entry past the references starts no note, it only ends the one before.
    if (static_cast<size_t>(j) >= refs.size()) continue;
    TField* ref = refs[static_cast<size_t>(j)];
    auto* text = new TField(etNoteText);
    text->IsEndnote = endnotes ? 1 : 0;
    if (ref) {
      text->RefMark = ref->Handle();
      ref->NoteText = text->Handle();
    }
    reader.Doc.Fields.Add(text);
    if (texts.size() <= static_cast<size_t>(j)) texts.resize(static_cast<size_t>(j) + 1, nullptr);
    texts[static_cast<size_t>(j)] = text;
    AppendWordTag(reader, tcFieldStart, text->Handle());
  }
}

void CloseWordHeaderField(TWordReader& reader) {
  if (!reader.OpenHeaderField) return;
  // Each header or footer text ends with one more paragraph mark that only parts it from the
  // next; the empty paragraph it makes (its mark alone) is not the text's own, also after a
  // one-paragraph text.
  const int32_t added = WordPar(reader).Index - reader.HeaderFieldPar;
  if (added > 2 || (added == 2 && PreviousWordPar(reader).Length() <= 1)) DropPreviousWordPar(reader);
  AppendWordTagTo(PreviousWordPar(reader), tcFieldEnd, reader.OpenHeaderField->Handle());
  reader.OpenHeaderField = nullptr;
}

// Header entries; true when one was met.
bool HeaderEvents(TWordReader& reader, int32_t c) {
  if (reader.Story != wsHeaders) return false;
  const auto range = std::equal_range(reader.HeaderCps.begin(), reader.HeaderCps.end(), c);
  if (range.first == range.second) return false;
  CloseWordHeaderField(reader);
  // Of the entries at this CP only the last begins a story of any length.
  const auto i = static_cast<int32_t>(range.second - reader.HeaderCps.begin()) - 1;
  const int32_t section = i / 6;
  if (range.second != reader.HeaderCps.end() && section < reader.Doc.SectionCount()) {
    auto* entry = new TField(etHeaderFooterText);
    reader.Doc.Fields.Add(entry);
    reader.Doc.SectionAt(section)->HeaderFooters[static_cast<size_t>(i % 6)] = entry->Handle();
    AppendWordTag(reader, tcFieldStart, entry->Handle());
    reader.OpenHeaderField = entry;
    reader.HeaderFieldPar = WordPar(reader).Index;
  }
  return true;
}

void TextBoxEvents(TWordReader& reader, int32_t c) {
  const bool header = reader.Story == wsHeaderTextBoxes;
  if (reader.Story != wsTextBoxes && !header) return;
  const TWordPlc& plc = header ? reader.HdrTxbx : reader.Txbx;
  auto& boxes = header ? reader.HeaderTextBoxes : reader.TextBoxes;
  std::vector<int32_t> hits;
  plc.IndexesAt(c, hits);
  TDoc& doc = reader.Doc;
  for (const int32_t k : hits) {
    if (k < 1 || doc.ParCount() < 2) continue;
    const auto j = static_cast<size_t>(k - 1);
    if (boxes.size() <= j) boxes.resize(j + 1);
    std::vector<TPar*>& box = boxes[j];
    TPar* current = &WordPar(reader);
    for (int32_t i = 0; i < doc.ParCount() - 1; ++i) box.push_back(doc.Par(i));
    doc.Paragraphs.SetCount(0);
    doc.Paragraphs.Add(current);
    current->Index = 0;
  }
}

}  // namespace

void HandleWordEvents(TWordReader& reader) {
  const int32_t c = reader.Cp;
  if (reader.NotePending && c == reader.NotePendingEnd) {
    if (!reader.Doc.Flag(dfPasteOutsideMain) && reader.LastNoteRef)
      AppendWordTag(reader, tcFieldEnd, reader.LastNoteRef->Handle());
    reader.NotePending = false;
  }
  if (reader.NextEvent < 0) NextWordEvent(reader, c);
  if (c != reader.NextEvent) return;
  BookmarkEvents(reader, c);
  if (!NoteReferenceEvents(reader, c)) {
    NoteTextEvents(reader, c);
    if (!HeaderEvents(reader, c)) TextBoxEvents(reader, c);
  }
  NextWordEvent(reader, c + 1);
}

uint8_t WordFieldType(const TWordReader& reader, int32_t cp) {
  const TWordPlc& plc = reader.Fields;
  thread_local std::vector<int32_t> hits;
  plc.IndexesAt(cp, hits);
  // The last entry at that CP (the indexes come ascending).
  for (auto it = hits.rbegin(); it != hits.rend(); ++it)
    if (*it < plc.Count() && plc.DataSize >= 2) return plc.Entry(*it)[1];
  return 255;
}

// Whether the field whose end character sits at the CP is locked (fLocked, bit 0x10 of the
// end mark's flags in the field table).
static bool WordFieldEndLocked(const TWordReader& reader, int32_t cp) {
  const TWordPlc& plc = reader.Fields;
  if (plc.DataSize < 2) return false;
  thread_local std::vector<int32_t> hits;
  plc.IndexesAt(cp, hits);
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    if (*it >= plc.Count()) continue;
    const uint8_t* entry = plc.Entry(*it);
    if ((entry[0] & 0x1F) == 0x15) return (entry[1] & 0x10) != 0;
  }
  return false;
}

bool WordInInstruction(const TWordReader& reader) {
  const int32_t n = std::min(reader.FieldDepth, kWordFieldDepth);
  for (int32_t i = 0; i < n; ++i)
    if (reader.FieldLevels[static_cast<size_t>(i)].InInstruction) return true;
  return false;
}

void AppendWordInstruction(TWordReader& reader, int32_t from, int32_t to) {
  if (reader.FieldDepth < 1 || reader.FieldDepth > kWordFieldDepth || from >= to) return;
  std::u16string& out = reader.FieldLevels[static_cast<size_t>(reader.FieldDepth - 1)].Instruction;
  if (out.size() > 4096) return;  // an instruction that long is damage; the rest is left out
  if (!reader.Piece.EightBit) {
    for (int32_t i = from; i < to; ++i)
      out.push_back(static_cast<char16_t>(StoryU16(reader.PieceUnits + 2 * i)));
    return;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(reader.PieceBytes.data() + from),
                               static_cast<size_t>(to - from));
  out += AnsiToWideInCodePage(bytes, DefaultCodePage);
}

namespace {

bool EnclosingInstructionOpen(const TWordReader& reader) {
  const int32_t n = std::min(reader.FieldDepth, kWordFieldDepth) - 1;
  for (int32_t i = 0; i < n; ++i)
    if (reader.FieldLevels[static_cast<size_t>(i)].InInstruction) return true;
  return false;
}

std::string WordFontName(int32_t index) {
  TFontManager* fonts = FontManager();
  if (!fonts || index < 0 || index >= fonts->RegistrationCount()) return std::string();
  return fonts->FontDisplayName(index);
}

void AppendWordSymbolChar(TWordReader& reader, int32_t h) {
  if (h > 255) {
    AppendWordUtf16(reader, static_cast<char16_t>(h));
    return;
  }
  TPar& par = WordPar(reader);
  const auto b = static_cast<uint8_t>(h);
  par.Text.AppendByte(b);
  par.Codes.AppendByte(b);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

void WordFieldBegin(TWordReader& reader, int32_t p, int32_t& consumed) {
  const int32_t d = reader.FieldDepth;
  ++reader.FieldDepth;
  if (d >= kWordFieldDepth) return;
  reader.FieldStack.push_back(nullptr);
  TWordFieldLevel& level = reader.FieldLevels[static_cast<size_t>(d)];
  level.StartCp = reader.Cp;
  level.Instruction.clear();
  level.InInstruction = true;
  int32_t q = p + 1;
  auto unitAt = [&reader](int32_t i) -> uint32_t {
    return reader.Piece.EightBit ? reader.PieceBytes[static_cast<size_t>(i)] : StoryU16(reader.PieceUnits + 2 * i);
  };
  while (q < reader.PieceCount && (unitAt(q) < 19 || unitAt(q) > 21)) ++q;
  AppendWordInstruction(reader, p + 1, q);
  consumed = q - (p + 1);
}

void WordFieldSeparator(TWordReader& reader) {
  const int32_t depth = reader.FieldDepth;
  if (depth < 1 || depth > kWordFieldDepth) return;
  TWordFieldLevel& level = reader.FieldLevels[static_cast<size_t>(depth - 1)];
  level.InInstruction = false;
  if (EnclosingInstructionOpen(reader) || reader.FieldStack.empty() || reader.FieldStack.back()) return;
  reader.FieldStack.back() = ParseFieldInstruction(reader.Context, level.Instruction,
                                                   WordFieldType(reader, level.StartCp), reader.Story == wsHeaders);
}

void WordFieldEnd(TWordReader& reader) {
  const int32_t depth = reader.FieldDepth;
  if (depth < 1) return;
  if (depth > kWordFieldDepth) {
    --reader.FieldDepth;
    return;
  }
  TWordFieldLevel& level = reader.FieldLevels[static_cast<size_t>(depth - 1)];
  TDoc& doc = reader.Doc;
  if (depth == 1 && level.InInstruction && WordFieldType(reader, level.StartCp) == kFieldSymbol &&
      !reader.FieldStack.empty() && !reader.FieldStack.back()) {
    reader.FieldStack.back() = ParseFieldInstruction(reader.Context, level.Instruction, kFieldSymbol, false);
    std::u16string fontName;
    std::u16string instruction = level.Instruction;
    instruction.erase(0, std::min(instruction.find_first_not_of(u' '), instruction.size()));
    const int32_t ch = ParseSymbolInstruction(instruction, fontName);
    if (ch >= 32 && ch <= 0xFFFF) {
      TFontManager* fonts = FontManager();
      const int32_t runFont = reader.Written[caFont];
      if (fonts && !fontName.empty()) {
        const int32_t font = fonts->RegisterFont(WideToSystem(fontName), CodePageToCharset(DefaultCodePage), true);
        AppendWordTag(reader, caFont, static_cast<uint32_t>(font));
      }
      AppendWordSymbolChar(reader, ch);
      if (fonts && !fontName.empty() && runFont != kMixed) AppendWordTag(reader, caFont, static_cast<uint32_t>(runFont));
    }
  }
  level.InInstruction = false;
  if (!reader.FieldStack.empty()) {
    if (EnclosingInstructionOpen(reader)) {
      // A field inside another field's instruction makes no field of its own.
      if (!reader.FieldStack.back()) reader.FieldStack.pop_back();
    } else {
      TField* field = reader.FieldStack.back();
      if (!field)
        field = ParseFieldInstruction(reader.Context, level.Instruction, kFieldCodeFromName, reader.Story == wsHeaders);
      if (field) {
        field->Locked = WordFieldEndLocked(reader, reader.Cp) ? 1 : 0;
        TPar& par = WordPar(reader);
        const bool index = field->IsIndexEntry();
        if (!index && field->Start.Par == doc.ParCount() - 1 && field->Start.Offset == par.Length()) {
          par.Text.AppendByte(32);
          par.Codes.AppendByte(32);
        }
        TPar& target = (par.Length() > 0 || doc.ParCount() == 1 || index) ? par : PreviousWordPar(reader);
        AppendWordTagTo(target, tcFieldEnd, field->Handle());
        reader.Context.OpenFields.Remove(field);
      }
      reader.FieldStack.pop_back();
    }
  }
  StartWordParagraph(reader);
  if (reader.NotePending) reader.NotePendingEnd = reader.Cp + 1;
  reader.FieldDepth = std::max(depth - 1, 0);
}

void WordSymbolOrSpecial(TWordReader& reader, int32_t p, uint32_t ch) {
  const TWordCharProps& c = reader.Composed;
  if (reader.CharProps[wcSymbol] == kMixed) {
    if (reader.Piece.EightBit || !reader.Word97()) return;
    const uint8_t code = SpecialCharCode(static_cast<char16_t>(ch));
    if (code != 255) AppendWordSpecial(reader, code);
    return;
  }
  const auto value = static_cast<uint32_t>(c[wcSymbol]);
  int32_t h = static_cast<int32_t>(value >> 16);
  if (value == 0) h = static_cast<int32_t>(ch);
  (void)p;
  if (h < 32) return;
  const uint32_t ftc = value & 0xFFFF;
  int32_t font = c[caFont];
  if (ftc < reader.Fonts.size()) font = reader.Fonts[ftc];
  auto* field = new TField(etField, kFieldSymbol);
  field->Instruction = BuildSymbolInstruction(h, SystemToWide(WordFontName(font)));
  reader.Doc.Fields.Add(field);
  AppendWordTag(reader, tcFieldStart, field->Handle());
  AppendWordSymbolChar(reader, h);
  AppendWordTag(reader, tcFieldEnd, field->Handle());
}

}  // namespace

int32_t HandleWordSpecialChar(TWordReader& reader, int32_t p) {
  const uint32_t ch = reader.Piece.EightBit ? reader.PieceBytes[static_cast<size_t>(p)]
                                            : StoryU16(reader.PieceUnits + 2 * p);
  int32_t consumed = 0;
  switch (ch) {
    case 1: ReadWordInlinePicture(reader, nullptr, 0, nullptr); break;
    case 2: AppendWordSpecial(reader, pcNoteMark); break;
    case 8:
      if (reader.Word97()) ReadWordDrawnObject(reader);
      break;
    case 19: WordFieldBegin(reader, p, consumed); break;
    case 20: WordFieldSeparator(reader); break;
    case 21: WordFieldEnd(reader); break;
    case 9: case 13: case 17: case 18: case 31: case 32: case 40:
      WordSymbolOrSpecial(reader, p, ch);
      break;
    default:
      if (ch >= 42) WordSymbolOrSpecial(reader, p, ch);
      break;
  }
  return consumed;
}

// ---- Headers ----

void NormalizeWordHeaders(TWordReader& reader) {
  TWordPlc plc;
  ParseWordPlc(reader.PlcfHdd, 0, plc);
  std::vector<int32_t> cps = plc.Cps;
  if (cps.empty()) {
    reader.HeaderCps.clear();
    return;
  }
  if (reader.Word97()) {
    // Word 97 lists all six slots of every group.
  } else {
    std::vector<int32_t> out;
    size_t at = 0;
    auto next = [&]() { return at < cps.size() ? cps[at] : cps.back(); };
    auto slot = [&](bool present) {
      if (present && at < cps.size())
        out.push_back(cps[at++]);
      else
        out.push_back(next());
    };
    for (const uint8_t bit : {0x20, 0x40, 0x80}) slot((reader.HeaderBits & bit) != 0);
    while (out.size() < 6) out.push_back(next());
    const int32_t sections = reader.Sed.Count();
    for (int32_t s = 0; s < sections && at < cps.size(); ++s) {
      const int32_t bits = WordSectionHeaderBits(reader, s);
      for (int32_t k = 0; k < 6; ++k) slot((bits >> k) & 1);
    }
    while (at < cps.size()) out.push_back(cps[at++]);
    cps = std::move(out);
  }
  if (cps.size() <= 6) {
    reader.HeaderCps.clear();
    return;
  }
  cps.erase(cps.begin(), cps.begin() + 6);
  // Entries out of order are damage: the ones that would go back are raised to their
  // predecessor, so the table stays ordered for the look-ups.
  for (size_t i = 1; i < cps.size(); ++i) cps[i] = std::max(cps[i], cps[i - 1]);
  reader.HeaderCps = std::move(cps);
}

// ---- The story loop ----

namespace {

void MoveStoryParagraphs(TWordReader& reader, int32_t first, int32_t story) {
  TDoc& doc = reader.Doc;
  TPar* current = &WordPar(reader);
  const int32_t last = doc.ParCount() - 1;
  if (first >= last) return;
  std::unique_ptr<TList>& list = reader.Context.StoryLists[static_cast<size_t>(story)];
  if (!list) list = std::make_unique<TList>();
  for (int32_t i = first; i < last; ++i) list->Add(doc.Par(i));
  doc.Paragraphs.SetCount(first);
  doc.Paragraphs.Add(current);
  current->Index = first;
}

// Removes every paragraph before the current one and empties it (text left behind by a
// text-box story that no text box took).
void ClearBeforeMainText(TWordReader& reader) {
  TDoc& doc = reader.Doc;
  TPar* current = &WordPar(reader);
  for (int32_t i = 0; i < doc.ParCount() - 1; ++i) PutPar(doc.Par(i));
  doc.Paragraphs.SetCount(0);
  doc.Paragraphs.Add(current);
  current->Index = 0;
  current->Text.Clear();
  current->Codes.Clear();
  reader.Written = DefaultCharFormat();
}

void ReadOneWordStory(TWordReader& reader, int32_t story) {
  TDoc& doc = reader.Doc;
  static constexpr TFibField kFieldPlcs[] = {fib::kPlcfFldMom, fib::kPlcfFldFtn, fib::kPlcfFldHdr, {0, 0},
                                             fib::kPlcfFldEdn, fib::kPlcfFldTxbx, fib::kPlcfFldHdrTxbx};
  std::string block;
  reader.ReadTableBlock(kFieldPlcs[story], block);
  ParseWordPlc(block, 2, reader.Fields);
  reader.Story = story;
  reader.NextEvent = -1;
  reader.FieldDepth = 0;
  reader.FieldStack.clear();
  const int32_t first = WordPar(reader).Index;
  {
    TFlagScope flags(doc);
    if (story == wsTextBoxes || story == wsHeaderTextBoxes)
      flags.On(dfNoTables);
    else if (story != wsMain)
      flags.Off(dfNoTables);
    ReadWordStoryPieces(reader);
  }
  reader.CellsInRow = 0;
  reader.NotePending = false;
  switch (story) {
    case wsMain:
      if (doc.SectionCount() > 0) ReadWordSection(reader, *doc.SectionAt(doc.SectionCount() - 1), -1);
      if (reader.StoryLength[wsHeaders] > 0) NormalizeWordHeaders(reader);
      break;
    case wsFootnotes:
    case wsEndnotes: {
      const int32_t n = doc.ParCount();
      TPar& last = WordPar(reader);
      if (last.Length() == 0 && n >= 2 && n - 2 >= first) {
        // The empty paragraph left before the story's end, unless a note text ends in it.
        const TPar& before = *doc.Par(n - 2);
        bool noteEnd = false;
        if (before.Text.Count() >= kTagSize) {
          const uint8_t* tag = before.Text.Data() + before.Text.Count() - kTagSize;
          if (tag[1] == tcFieldEnd) {
            const auto* f = HandleTo<TField>(TagValue(tag));
            noteEnd = f && f->EntryType == etNoteText;
          }
        }
        if (!noteEnd && before.Length() == 0) DropPreviousWordPar(reader);
      }
      MoveStoryParagraphs(reader, first, story == wsFootnotes ? rsFootnotes : rsEndnotes);
      break;
    }
    case wsHeaders:
      CloseWordHeaderField(reader);
      MoveStoryParagraphs(reader, first, rsHeadersFooters);
      break;
    default: ClearBeforeMainText(reader); break;
  }
}

// A document that ends with a section break ends with a paragraph mark instead.
void FixTrailingSectionBreak(TWordReader& reader) {
  TDoc& doc = reader.Doc;
  TPar& current = WordPar(reader);
  if (current.Length() != 0 || doc.ParCount() < 2) return;
  TPar& before = *doc.Par(doc.ParCount() - 2);
  TSection* ending = before.SectionBreak();
  if (!ending || doc.SectionCount() < 2 || before.Length() == 0) return;
  doc.Paragraphs.Delete(doc.ParCount() - 1);
  PutPar(&current);
  reader.Context.CurrentParagraph = &before;
  reader.Sprms.CurrentParagraph = &before;
  // The break tag is the last of the stream but for field marks behind it.
  uint8_t* data = before.Text.Data();
  int32_t end = before.Text.Count();
  while (TagEndsAt(data, end) && data[end - kTagSize + 1] != tcSectionBreak) end -= kTagSize;
  if (TagEndsAt(data, end)) WriteTag(data + end - kTagSize, tcSpecial, pcParMark);
  before.Codes.Data()[before.Length() - 1] = pcParMark;
  before.Flags &= static_cast<uint16_t>(~pfNormalized);
  TSection* last = doc.SectionAt(doc.SectionCount() - 1);
  doc.Sections.Delete(doc.SectionCount() - 1);
  ending->AssignFormat(*last);
  delete last;
}

// The main text ends with its last paragraph (the empty one after its last mark goes, its
// field marks moving to the paragraph before); the note and header/footer paragraphs
// follow it, and the story counts say where each story lies.
void AppendWordStoryLists(TWordReader& reader) {
  TDoc& doc = reader.Doc;
  TPar* current = &WordPar(reader);
  if (current->Length() == 0 && doc.ParCount() > 1) {
    TPar& before = *doc.Par(doc.ParCount() - 2);
    if (before.Length() > 0 && before.Codes.Data()[before.Length() - 1] != pcSectionBreak) {
      const TMemory& text = current->Text;
      for (int32_t at = 0; at + kTagSize <= text.Count(); at += kTagSize) {
        const uint8_t code = text.Data()[at + 1];
        if (text.Data()[at] == 0 && (code == tcFieldStart || code == tcFieldEnd))
          AppendWordTagTo(before, code, TagValue(text.Data() + at));
      }
      doc.Paragraphs.Delete(doc.ParCount() - 1);
      PutPar(current);
      reader.Context.CurrentParagraph = &before;
      reader.Sprms.CurrentParagraph = &before;
    }
  }
  doc.StoryCounts = {doc.ParCount(), 0, 0, 0};
  for (int32_t s = 0; s < 3; ++s) {
    std::unique_ptr<TList>& list = reader.Context.StoryLists[static_cast<size_t>(s)];
    if (!list) continue;
    for (int32_t i = 0; i < list->Count(); ++i) {
      auto* par = list->GetAs<TPar>(i);
      par->Index = doc.ParCount();
      doc.Paragraphs.Add(par);
    }
    doc.StoryCounts[static_cast<size_t>(s + 1)] = list->Count();
    list.reset();
  }
}

}  // namespace

void ReadWordStories(TWordReader& reader) {
  TDoc& doc = reader.Doc;
  static constexpr TFibField kLengths[kWordStoryCount] = {fib::kCcpText, fib::kCcpFtn,  fib::kCcpHdd,
                                                          fib::kCcpAtn,  fib::kCcpEdn,  fib::kCcpTxbx,
                                                          fib::kCcpHdrTxbx};
  int64_t base = 0;
  for (int32_t s = 0; s < kWordStoryCount; ++s) {
    const auto length = static_cast<int32_t>(reader.FibU32(kLengths[s]));
    if (length < 0 || base + length > INT32_MAX / 2) throw EWordFileError("story lengths");
    reader.StoryLength[static_cast<size_t>(s)] = length;
    reader.StoryBase[static_cast<size_t>(s)] = static_cast<int32_t>(base);
    base += length;
  }
  ParseWordPlc(reader.PlcfBkf, 4, reader.Bkf);
  ParseWordPlc(reader.PlcfBkl, 0, reader.Bkl);
  ParseWordPlc(reader.PlcffndRef, 2, reader.FndRef);
  ParseWordPlc(reader.PlcffndTxt, 0, reader.FndTxt);
  ParseWordPlc(reader.PlcfendRef, 2, reader.EndRef);
  ParseWordPlc(reader.PlcfendTxt, 0, reader.EndTxt);
  ParseWordPlc(reader.PlcftxbxTxt, 22, reader.Txbx);
  ParseWordPlc(reader.PlcfHdrtxbxTxt, 22, reader.HdrTxbx);
  std::string sed;
  reader.ReadTableBlock(fib::kPlcfSed, sed);
  ParseWordPlc(sed, 12, reader.Sed);
  reader.ReadTableBlock(fib::kClx, reader.Clx);
  ReadWordBinTables(reader);
  if (doc.ParCount() == 0) {
    TPar* par = GetPar(&doc);
    par->Index = 0;
    doc.Paragraphs.Add(par);
  }
  reader.Context.CurrentParagraph = doc.Par(doc.ParCount() - 1);
  reader.Sprms.CurrentParagraph = reader.Context.CurrentParagraph;
  reader.Written = DefaultCharFormat();
  ResetWordCharProps(reader.CharProps);
  reader.StyleChars.fill(kMixed);
  ComposeWordProps(reader, wcfAll);
  for (const int32_t story : {wsTextBoxes, wsHeaderTextBoxes, wsMain, wsFootnotes, wsEndnotes, wsHeaders}) {
    if (story != wsMain && story != wsTextBoxes && story != wsHeaderTextBoxes && doc.Flag(dfPasteOutsideMain))
      continue;
    if (story != wsMain && reader.StoryLength[static_cast<size_t>(story)] == 0) continue;
    ReadOneWordStory(reader, story);
  }
  FixTrailingSectionBreak(reader);
  AppendWordStoryLists(reader);
  // Text boxes never anchored go.
  for (auto* boxes : {&reader.TextBoxes, &reader.HeaderTextBoxes}) {
    for (auto& box : *boxes)
      for (TPar* par : box) PutPar(par);
    boxes->clear();
  }
}

}  // namespace qv
