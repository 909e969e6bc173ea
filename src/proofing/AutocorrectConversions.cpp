#include "proofing/AutocorrectConversions.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/content/ListOperations.h"
#include "document/content/TableCells.h"
#include "document/editing/EditServices.h"
#include "document/editing/Formatting.h"
#include "document/editing/ListFormatting.h"
#include "document/editing/Paste.h"
#include "document/editing/TextInput.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FieldResults.h"
#include "document/model/FontIndexInfo.h"
#include "document/model/FontManager.h"
#include "document/model/TabManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "formats/rtf/RtfPictures.h"
#include "platform/locale/Collation.h"
#include "foundation/Memory.h"
#include "foundation/Options.h"
#include "foundation/TextUtils.h"
#include "proofing/AutocorrectEngine.h"
#include "proofing/ListGallery.h"

namespace qv {

namespace {

constexpr int32_t kAcSymbolCharset = 2;
constexpr int32_t kInch = 1440;
constexpr int32_t kAcSingleBorder = 1;

bool AcvIsDash(char16_t c) {
  return c == u'-' || c == u'\u2014' || c == u'\u2013' || c == pcEmDash || c == pcEnDash;
}
bool AcvIsLongDash(char16_t c) { return c != u'-' && AcvIsDash(c); }
bool AcvIsBlank(char16_t c) { return c == u' ' || c == pcTab; }

// The character format of the character at the offset.
TCharFormat AcvFormatAt(TDoc& doc, int32_t par, int32_t offset) {
  return CharFormatAtOffset(doc, par, std::min(offset + 1, doc.ParLength(par)));
}

bool AcvInContentsField(TDoc& doc, const TDocPos& pos) {
  const TFieldCodeSet none;
  return FindInnermostField(doc, pos, nullptr, none, kFieldToc, etField) != nullptr;
}

// ---- Lists ----

// An equal definition of the document that no style uses, else the new one added; the list
// that the paragraphs are to take.
TAutoList* AcvAdoptList(TDoc& doc, std::unique_ptr<TAutoList> list) {
  for (int32_t i = 0; i < doc.Lists.Count(); ++i) {
    TAutoList* other = doc.Lists.GetAs<TAutoList>(i);
    if (other && ListDefinitionsEqual(*other, *list, 0) && !IsListUsedByStyle(doc, *other)) return other;
  }
  TAutoList* added = list.release();
  doc.Lists.Add(added);
  return added;
}

// Applies the list to one paragraph through the selection model, keeping the document's
// caret and selection as they were (moved back with text deleted before the caret).
void AcvApplyToParagraph(TDoc& doc, TAutoList& list, int32_t par) {
  TCompoundFragment saved;
  saved.Assign(*doc.Selection);
  TDocPos caret = doc.Caret;
  const int32_t before = doc.ParLength(par);
  doc.Selection->SetSingle(par, 0, par, 0);
  doc.Caret = DocPosAt(par, 0);
  ApplyListFormat(doc, list);
  const int32_t removed = before - doc.ParLength(par);
  if (caret.Par == par) caret.Offset = std::max(0, caret.Offset - removed);
  if (removed > 0) saved.ShiftForInsertDelete(DocPosAt(par, 0), removed, 0);
  doc.Caret = caret;
  doc.Selection->Assign(saved);
  doc.CurrentPostActions().Selection->Assign(saved);
}

// Applies the list to the paragraph and, while typing, to the new paragraph after it; the
// position moves back by the text removed before it.
void AcvApplyAndRecord(TDoc& doc, TDocPos& pos, uint32_t flags, TAutoList& list) {
  const int32_t par = pos.Par;
  const int32_t before = doc.ParLength(par);
  AcvApplyToParagraph(doc, list, par);
  if ((flags & acfTyping) != 0 && par + 1 < doc.ParCount() &&
      doc.StoryOfParagraph(par + 1) == doc.StoryOfParagraph(par))
    AcvApplyToParagraph(doc, list, par + 1);
  const int32_t removed = before - doc.ParLength(par);
  pos.Offset = std::max(0, pos.Offset - removed);
  RecordAutocorrectChange(doc, DocPosAt(par, 0), DocPosAt(par, std::max(removed, 0)), flags);
}

// A copy of the gallery's default list of the kind, made for the document.
std::unique_ptr<TAutoList> AcvGalleryCopy(TDoc& doc, const TAutoList* source) {
  if (!source) return nullptr;
  auto list = std::make_unique<TAutoList>();
  list->AssignToDocument(*source, doc);
  return list;
}

// The paragraph holds a column, line, page or section break followed by the same two
// characters as its start: a list typed by hand inside one paragraph.
bool AcvHasInnerLabel(const TDoc& doc, int32_t par) {
  const TPar* p = doc.Par(par);
  const uint8_t* codes = p->Codes.Data();
  const int32_t length = p->Length();
  for (int32_t o = 0; o + 2 < length; ++o) {
    const uint8_t c = codes[o];
    if (c != pcColumnBreak && c != pcLineBreak && c != pcPageBreak && c != pcSectionBreak) continue;
    if (doc.CharAt(par, o + 1) == doc.CharAt(par, 0) && doc.CharAt(par, o + 2) == doc.CharAt(par, 1)) return true;
  }
  return false;
}

// A picture at the start followed (after a tab or space) by a letter or digit, borderless and
// at most an inch each way: it becomes the bullet of a new list.
bool AcvPictureBullet(TDoc& doc, TDocPos& pos, uint32_t flags) {
  const int32_t par = pos.Par;
  const int32_t text = doc.ParLength(par) - 1;
  if (text < 2 || doc.Par(par)->Codes.Data()[0] != pcPicture) return false;
  int32_t next = 1;
  if (AcvIsBlank(doc.CharAt(par, 1))) next = 2;
  if (next >= text || !IsCharAlphaNumericW(doc.CharAt(par, next))) return false;
  TDocObject* picture = ObjectAt(doc, DocPosAt(par, 0));
  if (!picture || picture->Format.GetProperty(spidLine) == 1) return false;
  int sx = 100;
  int sy = 100;
  picture->GetScale(sx, sy);
  if (picture->Format.Width * sx / 100 > kInch || picture->Format.Height * sy / 100 > kInch) return false;
  const TAutoList* bullets = GalleryDefaultList(lkBulleted);
  if (!bullets) return false;
  TAutoList source;
  source.Assign(*bullets);
  source.Levels[0].PictureBullet = picture->Handle();
  auto list = std::make_unique<TAutoList>();
  list->AssignToDocument(source, doc);
  list->Levels[0].StartValue = kMixed;
  // The picture and its blank go; the list's bullet shows in their place.
  DeleteFragment(doc, nullptr, DocPosAt(par, 0), DocPosAt(par, next), 0);
  pos.Offset = std::max(0, pos.Offset - next);
  TAutoList* used = AcvAdoptList(doc, std::move(list));
  AcvApplyAndRecord(doc, pos, flags, *used);
  RecordAutocorrectChange(doc, DocPosAt(par, 0), DocPosAt(par, next), flags);
  return true;
}

// A bullet character, a blank and a letter or digit.
bool AcvCharacterBullet(TDoc& doc, TDocPos& pos, uint32_t flags) {
  const int32_t par = pos.Par;
  const int32_t text = doc.ParLength(par) - 1;
  if (text < 3) return false;
  const char16_t c = doc.CharAt(par, 0);
  if (!AcvIsBlank(doc.CharAt(par, 1)) || !IsCharAlphaNumericW(doc.CharAt(par, 2))) return false;
  const TCharFormat format = AcvFormatAt(doc, par, 0);
  const bool symbolFont = format[caFont] != kMixed && FontIndexInfo().CharSet(format[caFont]) == kAcSymbolCharset;
  const bool privateUse = c >= 0xE000 && c <= 0xF8FF;
  const bool dash = c == u'\u2014' || c == pcEmDash || c == u'\u2013' || c == pcEnDash;
  if (!symbolFont && !privateUse && !dash && c != u'*' && c != u'-' && c != u'>') return false;
  if (AcvHasInnerLabel(doc, par)) return false;
  std::unique_ptr<TAutoList> list = AcvGalleryCopy(doc, GalleryDefaultList(lkBulleted));
  if (!list) return false;
  TListLevel& level = list->Levels[0];
  if (symbolFont || privateUse) {
    for (int32_t a = 0; a < kCharAttrCount; ++a)
      if (format[a] != kMixed) level.CharFormat[a] = format[a];
    level.Text = std::u16string(1, c);
    level.PictureBullet = 0;
  } else if (c != u'*') {
    if (c == u'>') {
      level.Text = u"\uF0D8";
      if (TFontManager* fonts = FontManager()) level.CharFormat[caFont] = fonts->RegisterFont("Wingdings", kAcSymbolCharset, false);
    } else {
      level.Text = c == u'-' ? u"-" : (c == u'\u2013' || c == pcEnDash) ? u"\u2013" : u"\u2014";
      level.CharFormat[caFont] = kMixed;
    }
    level.PictureBullet = 0;
  }
  TAutoList* used = AcvAdoptList(doc, std::move(list));
  AcvApplyAndRecord(doc, pos, flags, *used);
  return true;
}

// The list of the paragraph (nullptr none).
TAutoList* AcvListOf(const TDoc& doc, int32_t par) {
  const int32_t handle = doc.Par(par)->Format[paList];
  return handle > 0 && handle != kMixed ? HandleTo<TAutoList>(static_cast<uint32_t>(handle)) : nullptr;
}

// A typed number or letter label: continues a matching list above, else starts a new one.
bool AcvTypedLabel(TDoc& doc, TDocPos& pos, uint32_t flags) {
  const int32_t par = pos.Par;
  const int32_t text = doc.ParLength(par) - 1;
  int32_t blank = 0;
  while (blank < text && blank <= 12 && !AcvIsBlank(doc.CharAt(par, blank))) ++blank;
  if (blank == 0 || blank > 12 || blank >= text) return false;
  std::u16string label;
  for (int32_t o = 0; o < blank; ++o) label.push_back(doc.CharAt(par, o));
  std::u16string pattern;
  std::vector<int32_t> formats;
  std::vector<int32_t> values;
  if (!ParseTypedListLabel(label, pattern, formats, values) || formats.empty()) return false;
  // A list above in the same story, judged at its nearest paragraph, that this label continues.
  const int32_t storyFirst = doc.StoryFirstParagraph(doc.StoryOfParagraph(par));
  std::vector<const TAutoList*> judged;
  for (int32_t q = par - 1; q >= storyFirst; --q) {
    TAutoList* list = AcvListOf(doc, q);
    if (!list || std::find(judged.begin(), judged.end(), list) != judged.end()) continue;
    judged.push_back(list);
    if (!list->IsSimple() || IsListUsedByStyle(doc, *list) || list->Levels[0].Text != pattern) continue;
    int32_t uses = 0;
    for (int32_t r = 0; r <= q; ++r) uses += AcvListOf(doc, r) == list;
    for (size_t k = 0; k < formats.size(); ++k) {
      if (list->Levels[0].NumberFormat != formats[k] || list->Levels[0].StartValue + uses != values[k]) continue;
      AcvApplyAndRecord(doc, pos, flags, *list);
      return true;
    }
  }
  // A new list: the candidate of value 1, else the first of value 0.
  size_t chosen = formats.size();
  for (size_t k = 0; k < formats.size() && chosen == formats.size(); ++k)
    if (values[k] == 1) chosen = k;
  for (size_t k = 0; k < formats.size() && chosen == formats.size(); ++k)
    if (values[k] == 0) chosen = k;
  if (chosen == formats.size()) return false;
  const int32_t format = formats[chosen];
  const TAutoList* source = GalleryDefaultList(lkNumbered);
  if (!source) return false;
  auto fits = [&](const TAutoList* l, bool withPattern) {
    return l->Levels[0].NumberFormat == format && (!withPattern || l->Levels[0].Text == pattern);
  };
  if (!fits(source, true)) {
    const std::vector<TAutoList*>& numbered = ListGalleryState().Kinds[lkNumbered];
    auto it = std::find_if(numbered.begin(), numbered.end(), [&](const TAutoList* l) { return fits(l, true); });
    if (it == numbered.end())
      it = std::find_if(numbered.begin(), numbered.end(), [&](const TAutoList* l) { return fits(l, false); });
    if (it != numbered.end()) source = *it;
  }
  std::unique_ptr<TAutoList> list = AcvGalleryCopy(doc, source);
  list->Levels[0].StartValue = values[chosen];
  list->Levels[0].NumberFormat = format;
  list->Levels[0].Text = pattern;
  TAutoList* added = list.release();
  doc.Lists.Add(added);
  AcvApplyAndRecord(doc, pos, flags, *added);
  return true;
}

// ---- Tables ----

// The columns of a text row: each the number of tabs before its closing border sign. Empty
// when the paragraph is no such row.
std::vector<int32_t> AcvParseTextRow(const TDoc& doc, int32_t par) {
  std::vector<int32_t> columns;
  const int32_t text = doc.ParLength(par) - 1;
  auto border = [&](int32_t o) { return doc.CharAt(par, o) == u'+' || doc.CharAt(par, o) == u'|'; };
  if (text < 3 || !border(0)) return {};
  int32_t o = 1;
  while (o < text) {
    int32_t tabs = 0;
    while (o < text && doc.CharAt(par, o) == pcTab) {
      ++tabs;
      ++o;
    }
    if (tabs == 0 || o >= text || !border(o)) return {};
    columns.push_back(tabs);
    ++o;
    if (static_cast<int32_t>(columns.size()) == kMaxTextTableColumns) {
      // Past the last column only tabs and border signs may follow, so that no text is lost.
      for (; o < text; ++o)
        if (doc.CharAt(par, o) != pcTab && !border(o)) return {};
      break;
    }
  }
  return columns;
}

void AcvCopyCell(TTableCell& cell, const TTableCell& model) {
  cell.PaddingLeft = model.PaddingLeft;
  cell.PaddingTop = model.PaddingTop;
  cell.PaddingRight = model.PaddingRight;
  cell.PaddingBottom = model.PaddingBottom;
  cell.VerticalAlignment = model.VerticalAlignment;
  cell.Borders = model.Borders;
  cell.BackColor = model.BackColor;
  cell.PatternColor = model.PatternColor;
  cell.Shading = model.Shading;
}

}  // namespace

void AutocorrectAutoList(TDoc& doc, TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  (void)data;
  const int32_t par = pos.Par;
  if (pos.Offset != doc.ParLength(par) - 1 || AcvListOf(doc, par)) return;
  if (AcvInContentsField(doc, DocPosAt(par, 0))) return;
  if (AcvPictureBullet(doc, pos, flags)) return;
  if (AcvCharacterBullet(doc, pos, flags)) return;
  AcvTypedLabel(doc, pos, flags);
}

void AutocorrectTextTable(TDoc& doc, TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  (void)data;
  const int32_t par = pos.Par;
  if ((flags & acfTyping) == 0 || doc.ParLength(par) < 4) return;
  const TParFormat& format = doc.Par(par)->Format;
  if (format[paTableNesting] > 0 && format[paTableNesting] != kMixed) return;
  const std::vector<int32_t> columns = AcvParseTextRow(doc, par);
  if (columns.empty()) return;
  // Column edges from the tab stops in order, each used once; 180 twips once they run out.
  const int32_t left = (format[paLeftIndent] == kMixed ? 0 : format[paLeftIndent]) +
                       (format[paFirstIndent] == kMixed ? 0 : format[paFirstIndent]);
  const TTabTable& tabs = TabManager().PrepareParagraphTabs(*doc.Par(par));
  std::vector<int32_t> stops;
  for (uint32_t stop : tabs.Stops())
    if (TabStopKind(stop) != tkBar) stops.push_back(TabStopPosition(stop));
  std::sort(stops.begin(), stops.end());
  TRowFormat row;
  row.LeftEdge = left;
  row.PaddingLeft = 108;
  row.PaddingRight = 108;
  row.CellCount = static_cast<int32_t>(columns.size());
  size_t next = 0;
  bool runOut = false;
  int32_t edge = left;
  for (size_t c = 0; c < columns.size(); ++c) {
    int32_t end = edge + 180;
    if (!runOut) {
      int32_t needed = columns[c];
      while (next < stops.size() && needed > 0) {
        if (stops[next] > edge && --needed == 0) end = stops[next];
        ++next;
      }
      if (needed > 0) runOut = true;
    }
    if (runOut) end = edge + 180;
    TTableCell& cell = row.Cells[c];
    cell.RightEdge = end;
    for (TTableBorder& border : cell.Borders) {
      border.Width = 10;
      border.Style = kAcSingleBorder;
      border.Color = kAutoColor;
    }
    edge = end;
  }
  // The default table format gives height, margins, alignment, borders and shading.
  const std::vector<TRowFormat> defaults = LoadDefaultTableFormat(nullptr);
  if (!defaults.empty() && defaults.front().CellCount > 0) {
    const TRowFormat& model = defaults.front();
    row.Height = model.Height;
    row.PaddingLeft = model.PaddingLeft;
    row.PaddingTop = model.PaddingTop;
    row.PaddingRight = model.PaddingRight;
    row.PaddingBottom = model.PaddingBottom;
    const int32_t cells = model.CellCount;
    const auto count = static_cast<int32_t>(columns.size());
    for (int32_t c = 0; c < count; ++c) {
      const int32_t from = c == 0 ? 0 : c == count - 1 ? cells - 1 : std::max(0, std::min(c, cells - 2));
      AcvCopyCell(row.Cells[static_cast<size_t>(c)], model.Cells[static_cast<size_t>(from)]);
    }
  }
  DeleteFragment(doc, nullptr, DocPosAt(par, 0), DocPosAt(par, doc.ParLength(par) - 1), 0);
  TCompoundFragment saved;
  saved.Assign(*doc.Selection);
  doc.Caret = DocPosAt(par, 0);
  doc.Selection->SetSingle(par, 0, par, 0);
  const std::vector<TRowFormat> images{row};
  const int32_t parsBefore = doc.ParCount();
  if (!InsertTable(doc, 1, static_cast<int32_t>(columns.size()), true, &images)) return;
  const int32_t added = doc.ParCount() - parsBefore;
  // The table's paragraphs: no indents, left aligned.
  TParFormat plain = MixedParFormat();
  plain[paFirstIndent] = 0;
  plain[paLeftIndent] = 0;
  plain[paRightIndent] = 0;
  plain[paAlignment] = 0;
  TDocRange cells{DocPosAt(par, 0), DocPosAt(par + std::max(added, 0), 0)};
  FormatParagraphs(doc, nullptr, &cells, plain);
  AutocorrectRunState().Report.TableMade = true;
  pos = DocPosAt(par, 0);
  RecordAutocorrectChange(doc, pos, pos, flags);
}

void AutocorrectHorizontalLine(TDoc& doc, TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  (void)data;
  const int32_t par = pos.Par;
  const int32_t text = doc.ParLength(par) - 1;
  // Three or more dashes, or an em or en dash and one more dash; nothing else, so that no
  // text is lost with the line.
  if (text < 2) return;
  for (int32_t o = 0; o < text; ++o)
    if (!AcvIsDash(doc.CharAt(par, o))) return;
  if (text == 2 && !AcvIsLongDash(doc.CharAt(par, 0))) return;
  DeleteFragment(doc, nullptr, DocPosAt(par, 0), DocPosAt(par, text), 0);
  TDocObjFormatParams params;
  params.ParsePictureProperties(Options().Internal.HRProps + "{\\sp{\\sn fHorizRule}{\\sv 1}}");
  TShapeProperties properties(params.Shape.begin(), params.Shape.end());
  properties[spHorizRule] = 1;
  InitHorizontalLineParams(properties);
  for (const auto& [id, value] : properties) params.SetProperty(id, value);
  std::string shape;
  params.WriteShapeProperties(shape);
  const std::string rtf = "{\\rtf1\\ansi{\\pict{\\*\\picprop" + shape + "}}}";
  TMemory memory;
  memory.AppendBuffer(rtf.data(), static_cast<int32_t>(rtf.size()));
  TPasteData paste;
  paste.Source = psMemory;
  paste.Mode = pmPaste;
  paste.Memory = &memory;
  TCompoundFragment saved;
  saved.Assign(*doc.Selection);
  const TDocPos caret = doc.Caret;
  doc.Caret = DocPosAt(par, 0);
  doc.Selection->SetSingle(par, 0, par, 0);
  IEditShell* shell = EditShell();
  const bool inserting = shell && shell->InsertingClip();
  if (shell) shell->SetInsertingClip(true);
  Paste(doc, paste);
  if (shell) shell->SetInsertingClip(inserting);
  const int32_t length = doc.ParLength(par);
  doc.Caret = caret.Par == par ? DocPosAt(par, std::min(caret.Offset, length - 1)) : caret;
  pos = DocPosAt(par, std::max(length - 1, 0));
  RecordAutocorrectChange(doc, DocPosAt(par, 0), pos, flags);
}

}  // namespace qv
