// The DOCX reader's body read step by step: the main part's elements are read as the parser
// meets them, with no tree for a block. Each element is read by the same steps as in the tree
// read (DocxBody.cpp, DocxTables.cpp): what the tree read does before an element's children
// happens at its start tag, what it does after them at its end. Property blocks and the
// elements read from their properties are parsed whole and read as trees; so is an element
// whose properties the tree read would look up among children that come only after other
// content (the step-by-step read cannot look back).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/editing/EditServices.h"
#include "formats/rtf/LoadInput.h"
#include "formats/word/DocxBody.h"

namespace qv {

void TDocxBody::ReadPulledBody(const TXmlByteSource& source, size_t bytes) {
  StartBody();
  IEditShell* shell = LoadProgressShown() ? EditShell() : nullptr;
  const auto total = static_cast<int64_t>(std::max<size_t>(bytes, 1));
  TXmlMemo memo;
  memo.Elements = {{"w:r", "w:rPr"}, {"w:p", "w:pPr"}, {"w:tc", "w:tcPr"}};
  memo.PlainText = {"w:t"};
  // A cell block stands for itself only where PullTableCell allows it (its record depends on
  // the table's style, known only there).
  memo.Find = [this](std::string_view block) -> const void* {
    if (!CellMemoOpen && block.substr(0, 7) == "<w:tcPr") return nullptr;
    return FindMemo(block);
  };
  {
    TXmlPull pull(source, &memo);
    if (pull.Open(kDocxBody)) {
      struct TPullReset {
        TXmlPull*& Target;
        ~TPullReset() { Target = nullptr; }
      } reset{Pull};
      Pull = &pull;
      for (;;) {
        const TXmlPull::TStep step = pull.Next();
        if (step == TXmlPull::xpEnd) break;
        if (step == TXmlPull::xpItem) {
          pull.Release(pull.Item());
          continue;
        }
        PullElement();
        // The loader's bar counts the file's bytes: the bytes of document.xml read so far move it.
        if (shell && Context.FileSize > 0)
          shell->SetProgress(static_cast<int32_t>(std::min<int64_t>(
              Context.FileSize * std::min<int64_t>(static_cast<int64_t>(pull.Offset()), total) / total, INT32_MAX)));
      }
      pull.Leave();
    }
  }
  recentMemo_.fill({});
  memo_.clear();
  memoBytes_ = 0;
  EndBody();
}

void TDocxBody::PullChildren() {
  for (;;) {
    const TXmlPull::TStep step = Pull->Next();
    if (step == TXmlPull::xpEnd) return;
    // An extension item is read as an element without children: nothing.
    if (step == TXmlPull::xpItem) {
      Pull->Release(Pull->Item());
      continue;
    }
    PullElement();
  }
}

void TDocxBody::PullElement() {
  // An element the memo names is parsed as the tree parse makes it (a block met before stands
  // for itself without children).
  const std::string_view name = Pull->Name();
  // (The memo names property blocks only.)
  if (name.size() > 2 && name.substr(name.size() - 2) == "Pr" && Pull->ChildMemoNamed()) {
    PullAsTree();
    return;
  }
  if (name == "w:p")
    PullParagraph();
  else if (name == "w:r") {
    // A run is small: read from its element, as the tree read reads it (the common shape
    // straight from the input).
    if (!PullPlainRun()) PullAsTree();
  }
  else if (name == "w:t")
    PullText();
  else if (name == "w:fldSimple")
    PullSimpleField(false);
  else if (name == "w:hyperlink")
    PullSimpleField(true);
  else if (name == "w:tbl")
    PullTable();
  else if (name == "w:tr")
    PullTableRow();
  else if (name == "w:tc")
    PullTableCell();
  else if (name == "w:bookmarkStart" || name == "w:bookmarkEnd" || name == "w:sectPr")
    PullAsTree();
  else
    PullContainer();
}

void TDocxBody::PullAsTree() {
  TXML* element = Pull->Capture();
  ReadDocxElement(element);
  Pull->Release(element);
}

void TDocxBody::PullContainer() {
  Pull->Enter();
  PullChildren();
  Pull->Leave();
}

bool TDocxBody::PullLeading(std::initializer_list<std::string_view> names, std::vector<TXML*>& held) {
  uint32_t found = 0;
  for (;;) {
    const TXmlPull::TStep step = Pull->Next();
    if (step == TXmlPull::xpItem) {
      Pull->Release(Pull->Item());
      continue;
    }
    if (step != TXmlPull::xpChild) break;
    const std::string_view name = Pull->Name();
    uint32_t bit = 1;
    bool wanted = false;
    for (const std::string_view n : names) {
      if (n == name && (found & bit) == 0) {
        wanted = true;
        break;
      }
      bit <<= 1;
    }
    if (!wanted) break;
    found |= bit;
    TXML* child = Pull->Capture();
    // Kept over the steps that follow: made independent of the input's window, its bytes (the
    // memo's key of a paragraph's properties, needed only while the memo does not know them)
    // kept aside.
    // (A slot given back keeps its memory for the next block.)
    const std::string_view raw = child->Memo == nullptr ? child->Raw : std::string_view();
    if (pulledRawCount_ < pulledRaw_.size())
      pulledRaw_[pulledRawCount_].assign(raw);
    else
      pulledRaw_.emplace_back(raw);
    const std::string& kept = pulledRaw_[pulledRawCount_++];
    TXmlPull::Detach(child);
    if (child->Memo == nullptr) child->Raw = kept;
    held.push_back(child);
  }
  uint32_t bit = 1;
  for (const std::string_view n : names) {
    if ((found & bit) == 0 && Pull->HasChildAhead(n)) return false;
    bit <<= 1;
  }
  return true;
}

void TDocxBody::ReleaseHeld(std::vector<TXML*>& held) {
  for (size_t k = held.size(); k-- > 0;) {
    Pull->Release(held[k]);
    --pulledRawCount_;
  }
  held.clear();
}

void TDocxBody::PullParagraph() {
  if (S.InParagraph) {
    Pull->Release(Pull->Capture());
    return;
  }
  const bool content = Pull->Enter();
  TXML* p = Pull->Current();
  // Content that opens with a block met shortly before: the block stands for itself, as the
  // parse would make it a stand-in (it parses alike at this depth).
  if (content) {
    const std::string_view in = Pull->Ahead();
    if (in.substr(0, 6) == "<w:pPr")
      if (const TDocxMemoEntry* kept = RecentMemoAt(in))
        if (Pull->Depth() + kept->Tags <= kXmlMaxDepth) {
          Pull->Skip(kept->Bytes.size());
          TDocxParagraphRead read;
          BeginParagraphWith(EmptyXmlNode(), kept, read);
          PullChildren();
          EndParagraph(read);
          Pull->Leave();
          return;
        }
  }
  std::vector<TXML*> held;
  const size_t rawKept = pulledRawCount_;
  if (content && !PullLeading({"w:pPr"}, held)) {
    Pull->Complete();
    ReadParagraph(p);
    Pull->Leave();
    pulledRawCount_ = rawKept;
    return;
  }
  TDocxParagraphRead read;
  BeginParagraph(p, read);
  PullChildren();
  EndParagraph(read);
  ReleaseHeld(held);
  Pull->Leave();
}

bool TDocxBody::PullPlainRun() {
  // The shape: "<w:r>", a run block met shortly before or none, "<w:t>" or
  // "<w:t xml:space="preserve">", plain text, "</w:t></w:r>". The parse would make of it a run
  // of a stand-in block (the block parses alike at this depth) and a text kept as its plain
  // bytes (trimmed unless spaces are kept), and ReadRun would read that.
  if (XmlOdfSpaces || XmlTextNodes) return false;
  const std::string_view in = Pull->Ahead();
  constexpr std::string_view kRun = "<w:r>";
  constexpr std::string_view kText = "<w:t>";
  constexpr std::string_view kKeptText = "<w:t xml:space=\"preserve\">";
  constexpr std::string_view kEnd = "</w:t></w:r>";
  if (in.substr(0, kRun.size()) != kRun) return false;
  size_t at = kRun.size();
  const int32_t depth = Pull->Depth();  // the run's is one more, the text's two
  const TDocxMemoEntry* props = nullptr;
  if (in.substr(at, 6) == "<w:rPr") {
    props = RecentMemoAt(in.substr(at));
    if (!props || depth + 2 + props->Tags > kXmlMaxDepth) return false;
    at += props->Bytes.size();
  }
  if (depth + 2 > kXmlMaxDepth) return false;
  bool keepSpaces;
  if (in.substr(at, kText.size()) == kText) {
    at += kText.size();
    keepSpaces = Pull->Current()->PreserveSpace != 0;
  } else if (in.substr(at, kKeptText.size()) == kKeptText) {
    at += kKeptText.size();
    keepSpaces = true;
  } else {
    return false;
  }
  const size_t length = XmlPlainTextLength(in.substr(at));
  if (in.substr(at + length, kEnd.size()) != kEnd) return false;
  std::string_view text = in.substr(at, length);
  if (XmlTrimText && !keepSpaces) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  // As ReadRun and ReadRunChild.
  S.RunFormat = S.ParagraphBaseFormat;
  if (S.TableDepth == 1) AddTableRunProperties(S.RunFormat);
  if (props) {
    S.RunFormat.fill(kMixed);
    if (S.TableDepth == 1) AddTableRunProperties(S.RunFormat);
    ApplyRunSets(S.RunFormat, *props);
  }
  EmitRunFormat();
  static const std::u16string kNoUnits;
  ReadTextOf(text, kNoUnits);
  Pull->Skip(at + length + kEnd.size());
  return true;
}

void TDocxBody::PullText() {
  // A text is read from its own characters only (its children are not read): parsed whole, it
  // is one node.
  TXML* t = Pull->Capture();
  ReadText(t);
  Pull->Release(t);
}

void TDocxBody::PullSimpleField(bool hyperlink) {
  Pull->Enter();
  TDocxFieldRead read;
  if (hyperlink)
    BeginHyperlink(Pull->Current(), read);
  else
    BeginSimpleField(Pull->Current(), read);
  PullChildren();
  if (hyperlink)
    EndHyperlink(read);
  else
    EndSimpleField(read);
  Pull->Leave();
}

void TDocxBody::PullTable() {
  if (Doc.Flag(dfNoTables)) {
    PullContainer();
    return;
  }
  const bool content = Pull->Enter();
  TXML* tbl = Pull->Current();
  std::vector<TXML*> held;
  const size_t rawKept = pulledRawCount_;
  if (content && !PullLeading({"w:tblPr", "w:tblGrid"}, held)) {
    Pull->Complete();
    ReadTable(tbl);
    Pull->Leave();
    pulledRawCount_ = rawKept;
    return;
  }
  TDocxTableRead read;
  BeginTable(tbl, read);
  for (TXML* child : held) ReadDocxElement(child);
  PullChildren();
  EndTable(read);
  ReleaseHeld(held);
  Pull->Leave();
}

void TDocxBody::PullTableRow() {
  if (S.TableDepth != 1 || !S.TableBaseRow) {
    PullContainer();
    return;
  }
  if (S.CurrentRow) {
    Pull->Release(Pull->Capture());
    return;
  }
  const bool content = Pull->Enter();
  TXML* tr = Pull->Current();
  std::vector<TXML*> held;
  const size_t rawKept = pulledRawCount_;
  if (content && !PullLeading({"w:tblPrEx", "w:trPr"}, held)) {
    Pull->Complete();
    ReadTableRow(tr);
    Pull->Leave();
    pulledRawCount_ = rawKept;
    return;
  }
  TDocxRowRead read;
  BeginTableRow(tr, read);
  for (TXML* child : held) ReadDocxElement(child);
  PullChildren();
  EndTableRow(read);
  ReleaseHeld(held);
  Pull->Leave();
}

void TDocxBody::PullTableCell() {
  if (S.TableDepth != 1) {
    PullContainer();
    return;
  }
  if (!S.CurrentRow) {
    Pull->Release(Pull->Capture());
    return;
  }
  const bool content = Pull->Enter();
  TXML* tc = Pull->Current();
  // No table style: the cell's record follows from its block's bytes alone, and content that
  // opens with a block met shortly before passes over it (the parse would make a stand-in).
  if (content && S.TableStyleChain.empty()) {
    const std::string_view in = Pull->Ahead();
    if (in.substr(0, 7) == "<w:tcPr")
      if (const TDocxMemoEntry* kept = RecentMemoAt(in))
        if (Pull->Depth() + kept->Tags <= kXmlMaxDepth) {
          Pull->Skip(kept->Bytes.size());
          TDocxCellRead read;
          BeginTableCellWith(EmptyXmlNode(), kept, read);
          PullChildren();
          EndTableCell(read);
          Pull->Leave();
          return;
        }
  }
  std::vector<TXML*> held;
  const size_t rawKept = pulledRawCount_;
  CellMemoOpen = S.TableStyleChain.empty();
  bool leading = true;
  try {
    leading = !content || PullLeading({"w:tcPr"}, held);
  } catch (...) {
    CellMemoOpen = false;
    throw;
  }
  CellMemoOpen = false;
  if (!leading) {
    Pull->Complete();
    ReadTableCell(tc);
    Pull->Leave();
    pulledRawCount_ = rawKept;
    return;
  }
  TDocxCellRead read;
  BeginTableCell(tc, read);
  for (TXML* child : held) ReadDocxElement(child);
  PullChildren();
  EndTableCell(read);
  ReleaseHeld(held);
  Pull->Leave();
}

}  // namespace qv
