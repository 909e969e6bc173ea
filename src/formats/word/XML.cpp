// The XML tree: nodes and their lookups, the parser and the writer.
#include "formats/word/XML.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/AtomicFile.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/Memory.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {

bool XmlTrimText = false;
bool XmlLineBreaks = false;
bool XmlTextNodes = false;
bool XmlOdfSpaces = false;

namespace {

constexpr uint32_t kSaturatedCode = 0x110000;  // above every character

// A node from the list pool when the pool's top list is a node, else a new one.
TXML* NewNode(std::string name) {
  TXML* node = nullptr;
  if (TList::PooledCount() > 0) {
    TList* list = TList::Acquire();
    node = dynamic_cast<TXML*>(list);
    if (node == nullptr) list->Release();
  }
  if (node == nullptr) node = new TXML;
  node->Name = std::move(name);
  node->Text.clear();
  node->FirstAttr = -1;
  node->LastAttr = -1;
  node->PreserveSpace = 0;
  node->FileName.clear();
  node->Rels = nullptr;
  node->IsComment = 0;
  node->Raw = {};
  node->Memo = nullptr;
  node->PlainText = {};
  return node;
}

void CheckChangeable(const TXML* node) {
  if (node == EmptyXmlNode()) throw EXmlMisuse("The shared empty XML node cannot be changed.");
}

bool IsBlank(uint8_t c) {
  return c == 9 || c == 10 || c == 13 || c == 32;
}

void AppendCode(std::u16string& target, uint32_t code) {
  if (code < 0x10000) {
    target += static_cast<char16_t>(code);
  } else {
    code -= 0x10000;
    target += static_cast<char16_t>(0xD800 + (code >> 10));
    target += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
}

// In place: the text's own bytes move only when it begins with spaces, which after one trim
// happens only to text that was empty before the last run. So trimming after every run of an
// element stays linear in its text.
void TrimSpaces(std::u16string& s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == u' ') --end;
  s.resize(end);
  size_t start = 0;
  while (start < end && s[start] == u' ') ++start;
  if (start > 0) s.erase(0, start);
}

bool KeepsOdfSpaces(const std::string& n) {
  if (n == "text:a" || n == "text:h" || n == "text:p" || n == "text:span" ||
      n == "text:bookmark" || n == "number:text")
    return true;
  if (n.size() >= 15 && n.compare(0, 14, "text:bookmark-") == 0 && (n[14] == 's' || n[14] == 'e'))
    return true;
  return n.size() >= 14 && n.compare(0, 13, "text:ref-poin") == 0;
}

}  // namespace

// The parser has a name outside the anonymous namespace because the step-by-step reader's
// state (TXmlParserCore) holds one; it is internal to this file all the same.
namespace xml_parse {

// The parser walks a buffer that ends with a zero byte; the first zero byte ends the input,
// and no step moves past it.
class TXmlParser {
 public:
  explicit TXmlParser(const uint8_t* text) : start_(text), p_(text) {}
  ~TXmlParser() {
    for (TXML* node : spare_) node->FreeTree();
  }
  TXmlParser(const TXmlParser&) = delete;
  TXmlParser& operator=(const TXmlParser&) = delete;

  // The children of the root's first child named container are handed to the sink one at a
  // time and freed (with a null sink the parse ends at the container's start tag); see
  // ParseXmlStreamed.
  void StreamChildren(std::string_view container, const TXmlChildSink* sink, const TXmlMemo* memo) {
    container_ = container;
    sink_ = sink;
    memo_ = memo != nullptr && !memo->Elements.empty() && memo->Find ? memo : nullptr;
    plainTextNames_ = memo != nullptr ? &memo->PlainText : nullptr;
    if (plainTextNames_ != nullptr && plainTextNames_->empty()) plainTextNames_ = nullptr;
  }

  // The first element at the top level, or nullptr.
  TXML* ParseDocument() { return ParseElement(nullptr, 1); }

  // The input comes from the source into the buffer (which the parser was made over), of
  // which done says whether it holds all.
  void UseSource(std::string* buffer, const TXmlByteSource* source, bool done, size_t window) {
    buf_ = buffer;
    source_ = source;
    sourceDone_ = done;
    window_ = std::max<size_t>(window, 2);
  }
  // The parse ended at the end of what was read, before the container's content began.
  bool CutBeforeStream() const { return Cut() && !streamed_; }
  bool SourceDone() const { return sourceDone_; }

 private:
  static bool Trims(const TXML* node) {
    if (!XmlOdfSpaces) return XmlTrimText && node->PreserveSpace == 0;
    return !KeepsOdfSpaces(node->Name);
  }

  // The scanning loops walk a local pointer and store the parse's place once: through p_
  // itself every step would be a store and a load, since a byte read may alias the member.
  void SkipPast(uint8_t c) {
    const uint8_t* q = p_;
    while (*q != 0 && *q != c) ++q;
    p_ = *q != 0 ? q + 1 : q;
  }

  // From an end tag's "<": past its ">" as SkipPast('>') goes, straight over "</name>" when it
  // names that element (a name holds no ">", so its ">" is the first one).
  void SkipEndTag(const std::string& name) {
    const uint8_t* q = p_ + 2;
    size_t i = 0;
    // Stops at the input's zero byte too: a name holds none.
    while (i < name.size() && q[i] == static_cast<uint8_t>(name[i])) ++i;
    if (i == name.size() && q[i] == '>') {
      p_ = q + i + 1;
      return;
    }
    SkipPast('>');
  }

  std::string_view ReadName() {
    const uint8_t* start = p_;
    const uint8_t* q = p_;
    while (*q != 0 && !IsBlank(*q) && *q != '/' && *q != '>') ++q;
    p_ = q;
    return {reinterpret_cast<const char*>(start), static_cast<size_t>(q - start)};
  }

  // Just past a "<": true at the start of a CDATA section, which ends at the first "]]>"
  // and may hold any "<" or ">" before it.
  bool AtCData() const {
    return p_[0] == '!' && std::strncmp(reinterpret_cast<const char*>(p_), "![CDATA[", 8) == 0;
  }

  // Passes over a CDATA section (its content is not kept) through its "]]>", or to the end
  // of the input.
  void SkipCData() {
    p_ += 8;
    while (*p_ != 0 && !(p_[0] == ']' && p_[1] == ']' && p_[2] == '>')) ++p_;
    if (*p_ != 0) p_ += 3;
  }

  // Markup passed over up to the ">" that balances it.
  void SkipMarkup() {
    int32_t level = 1;
    for (; *p_ != 0; ++p_) {
      if (*p_ == '<') {
        ++level;
      } else if (*p_ == '>' && --level == 0) {
        ++p_;
        return;
      }
    }
  }

  // The text of a comment up to its "-->" (consumed) or the end of the input.
  std::string_view ReadCommentText() {
    const uint8_t* start = p_;
    while (*p_ != 0 && !(p_[0] == '-' && p_[1] == '-' && p_[2] == '>')) ++p_;
    std::string_view text(reinterpret_cast<const char*>(start), static_cast<size_t>(p_ - start));
    if (*p_ != 0) p_ += 3;
    return text;
  }

  // An extension comment " qvr:name=value " becomes a child of the element being parsed.
  void ReadComment(TXML* parent) {
    const std::string_view text = ReadCommentText();
    if (parent == nullptr || text.size() < 5 || text.substr(1, 4) != "qvr:") return;
    const std::string_view inner = text.substr(1, text.size() - 2);
    const size_t eq = inner.find('=');
    if (eq == std::string_view::npos) return;
    TXML* item = parent->AddChild(std::string(inner.substr(0, eq)));
    item->Text = MultiByteToWide(CP_ACP, inner.substr(eq + 1));
    item->IsComment = 1;
  }

  void ReadEntity(std::u16string& target) {
    ++p_;  // "&"
    const uint8_t* start = p_;
    while (*p_ != 0 && *p_ != ';') ++p_;
    const std::string_view e(reinterpret_cast<const char*>(start), static_cast<size_t>(p_ - start));
    if (*p_ == ';') ++p_;
    if (e == "lt") {
      target += u'<';
    } else if (e == "gt") {
      target += u'>';
    } else if (e == "amp") {
      target += u'&';
    } else if (e == "apos") {
      target += u'\'';
    } else if (e == "quot") {
      target += u'"';
    } else if (e.size() >= 2 && e[0] == '#') {
      const bool hex = e[1] == 'x';
      const std::string_view digits = e.substr(hex ? 2 : 1);
      if (digits.empty()) return;
      uint32_t code = 0;
      for (const char c : digits) {
        uint32_t d;
        if (c >= '0' && c <= '9') {
          d = static_cast<uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
          d = static_cast<uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
          d = static_cast<uint32_t>(c - 'A' + 10);
        } else {
          return;
        }
        code = code * (hex ? 16 : 10) + d;
        if (code > kSaturatedCode) code = kSaturatedCode;
      }
      if (code >= 32 && code < kSaturatedCode) AppendCode(target, code);
    }
  }

  // Appends text up to the terminator or the end (neither consumed).
  void ReadText(std::u16string& target, uint8_t terminator, bool trim) {
    for (;;) {
      const uint8_t c = *p_;
      if (c == 0 || c == terminator) break;
      if (c < 0x80) {
        if (c == '&') {
          ReadEntity(target);
        } else if (c < 32) {
          if (c == 9) target += u'\t';
          ++p_;
        } else {
          const uint8_t* start = p_;
          const uint8_t* q = p_;
          while (*q >= 32 && *q < 0x80 && *q != '&' && *q != terminator) ++q;
          p_ = q;
          const size_t had = target.size();
          target.resize(had + static_cast<size_t>(q - start));
          std::copy(start, q, target.begin() + static_cast<ptrdiff_t>(had));
        }
        continue;
      }
      const int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
      if (length == 1) {  // a stray continuation byte or an impossible lead byte
        ++p_;
        continue;
      }
      uint32_t code = c & (0x7F >> length);
      int i = 1;
      for (; i < length && p_[i] != 0; ++i) code = code << 6 | (p_[i] & 0x3F);
      if (i < length) {  // cut short by the end of the input
        p_ += i;
        break;
      }
      p_ += length;
      if (length < 4) {
        target += static_cast<char16_t>(code);
      } else if (code >= 0x10000 && code < kSaturatedCode) {
        AppendCode(target, code);
      }
    }
    if (trim) TrimSpaces(target);
  }

  // The rest of a start tag after its name, through its ">"; false when it closed itself.
  bool SkipTagRest() {
    bool closed = false;
    while (*p_ != 0 && *p_ != '>') {
      if (*p_ == '"') {
        ++p_;
        while (*p_ != 0 && *p_ != '"') ++p_;
        if (*p_ != 0) ++p_;
        closed = false;
        continue;
      }
      closed = *p_ == '/';
      ++p_;
    }
    if (*p_ != 0) ++p_;
    return !closed;
  }

  // An element too deep to keep, from just after its name to its balancing end, counted
  // without recursion.
  void SkipElement() {
    int64_t open = SkipTagRest() ? 1 : 0;
    while (open > 0) {
      SkipPast('<');
      if (*p_ == 0) return;
      if (AtCData()) {
        SkipCData();
        continue;
      }
      if (*p_ == '/') {
        SkipPast('>');
        --open;
        continue;
      }
      const std::string_view name = ReadName();
      if (name == "!--") {
        ReadCommentText();
      } else if (name.empty() || name[0] == '!' || name[0] == '?') {
        SkipMarkup();
      } else if (SkipTagRest()) {
        ++open;
      }
    }
  }

  // A child element of the parent. Within the streamed container the nodes of the children
  // handed over come back (Recycle) with their strings' memory, so the blocks of a long part
  // cost no allocations of their own.
  TXML* AddChildNode(TXML* parent, std::string_view name) {
    if (spare_.empty()) return parent->AddChild(std::string(name));
    TXML* node = spare_.back();
    spare_.pop_back();
    // Kept nodes come back in the order of the block they served, which the next block mostly
    // repeats: the name is often the one the node has.
    if (node->Name != name) node->Name.assign(name);
    node->Text.clear();
    node->FirstAttr = -1;
    node->LastAttr = -1;
    node->PreserveSpace = 0;
    node->IsComment = 0;
    node->Raw = {};
    node->Memo = nullptr;
    node->PlainText = {};
    try {
      parent->Add(node);
    } catch (...) {
      node->FreeTree();
      throw;
    }
    return node;
  }

  // Keeps a handed-over subtree's nodes for AddChildNode (a text of more than
  // kXmlKeptTextUnits units gives its memory back first).
  static constexpr size_t kXmlKeptTextUnits = 1024;
  void Recycle(TXML* node) {
    for (int32_t i = node->Count() - 1; i >= 0; --i) Recycle(node->Child(i));
    node->SetCount(0);
    if (node->Text.capacity() > kXmlKeptTextUnits) std::u16string().swap(node->Text);
    if (!node->FileName.empty()) std::string().swap(node->FileName);
    node->Rels = nullptr;
    spare_.push_back(node);
  }

  // Whether an element of that name under that parent is one the memo names.
  bool MemoNames(const TXML* parent, std::string_view name) const {
    for (const TXmlMemoElement& e : memo_->Elements)
      if (SameName(e.Name, name) && SameName(e.Parent, parent->Name)) return true;
    return false;
  }

  // Element names are short and mostly share their prefix ("w:"): compared from the end, in
  // line (a library compare is a call for every element).
  static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = a.size(); i > 0; --i)
      if (a[i - 1] != b[i - 1]) return false;
    return true;
  }

  // From just after the name of an element at that depth: the end of the element (past its
  // end tag or "/>") when its markup is plain as TXmlMemo describes, else nullptr. The end is
  // where the parse of the element ends too: every shape the full parse reads differently
  // (references, quotes other than double ones, text, markup that is no element) is refused.
  static const uint8_t* ScanPlainElement(const uint8_t* q, int32_t depth) {
    int32_t level = 0;  // elements open inside the scanned one
    bool inTag = true;  // in a start tag, after its name
    for (;;) {
      if (inTag) {
        while (IsBlank(*q)) ++q;
        if (*q == '>') {
          ++q;
          inTag = false;
          continue;
        }
        if (*q == '/') {
          if (q[1] != '>') return nullptr;
          q += 2;
          if (level == 0) return q;
          --level;
          inTag = false;
          continue;
        }
        const uint8_t* name = q;
        while (*q != 0 && !IsBlank(*q) && *q != '/' && *q != '=' && *q != '>') ++q;
        if (q == name || q[0] != '=' || q[1] != '"') return nullptr;
        q += 2;
        for (;;) {
          const uint8_t c = *q;
          if (c == '"') break;
          if (c == 0 || c == '&') return nullptr;
          if (c < 0x80) {
            ++q;
            continue;
          }
          // As the text reader steps over a character of several bytes.
          const int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
          for (int i = 1; i < length; ++i)
            if (q[i] == 0) return nullptr;
          q += length;
        }
        ++q;  // the closing quote
        continue;
      }
      // Content: only tags.
      if (*q != '<') return nullptr;
      if (q[1] == '/') {
        while (*q != 0 && *q != '>') ++q;
        if (*q == 0) return nullptr;
        ++q;
        if (level == 0) return q;
        --level;
        continue;
      }
      ++q;
      const uint8_t* name = q;
      while (*q != 0 && !IsBlank(*q) && *q != '/' && *q != '>') ++q;
      if (q == name || *name == '!' || *name == '?') return nullptr;
      if (depth + level + 1 > kXmlMaxDepth) return nullptr;
      ++level;
      inTag = true;
    }
  }

  // One element with its content, made a child of the parent (the root when there is
  // none); nullptr for markup that is no element.
  TXML* ParseElement(TXML* parent, int32_t depth) {
    for (;;) {
      SkipPast('<');
      if (*p_ == 0) return nullptr;
      if (AtCData()) {
        SkipCData();
        if (parent != nullptr) return nullptr;
        continue;
      }
      const std::string_view name = ReadName();
      if (name.empty() || name[0] == '!' || name[0] == '?') {
        if (name == "!--") {
          ReadComment(parent);
        } else {
          SkipMarkup();
        }
        if (parent != nullptr) return nullptr;
        continue;
      }
      if (depth > kXmlMaxDepth) {
        SkipElement();
        return nullptr;
      }
      const uint8_t* plainEnd = nullptr;
      const void* known = nullptr;
      const uint8_t* tagStart = reinterpret_cast<const uint8_t*>(name.data()) - 1;  // its "<"
      if (memo_ != nullptr && inStream_ && parent != nullptr && MemoNames(parent, name)) {
        plainEnd = ScanPlainElement(p_, depth);
        if (plainEnd != nullptr)
          known = memo_->Find(std::string_view(reinterpret_cast<const char*>(tagStart),
                                               static_cast<size_t>(plainEnd - tagStart)));
      }
      TXML* node = parent != nullptr ? AddChildNode(parent, name) : NewNode(std::string(name));
      if (parent != nullptr) node->PreserveSpace = parent->PreserveSpace;
      if (plainEnd != nullptr) {
        node->Raw = std::string_view(reinterpret_cast<const char*>(tagStart), static_cast<size_t>(plainEnd - tagStart));
        if (known != nullptr) {
          node->Memo = known;
          p_ = plainEnd;
          return node;
        }
      }
      if (parent == nullptr) root_ = node;
      const bool container = depth == 2 && streamNode_ == nullptr && !container_.empty() && name == container_;
      if (container) streamNode_ = node;
      const bool content = ReadAttributes(node);
      if (container && sink_ == nullptr) {
        stopped_ = true;  // the parse ends at the container's start tag
        containerContent_ = content;
        return node;
      }
      if (content) ReadContent(node, depth);
      // The memo's bytes are those the parse read (always so for plain markup).
      if (plainEnd != nullptr && p_ != plainEnd) node->Raw = {};
      return node;
    }
  }

  // False when the element ended with its start tag (or the input ended).
  bool ReadAttributes(TXML* node) {
    auto& names = XmlAttrNames();
    auto& values = XmlAttrValues();
    for (;;) {
      const uint8_t* q = p_;
      while (IsBlank(*q)) ++q;
      p_ = q;
      if (*q == 0) return false;
      if (*q == '/') {
        SkipPast('>');
        return false;
      }
      if (*q == '>') {
        p_ = q + 1;
        return true;
      }
      const uint8_t* start = q;
      while (*q != 0 && !IsBlank(*q) && *q != '/' && *q != '=' && *q != '>') ++q;
      const std::string_view name(reinterpret_cast<const char*>(start), static_cast<size_t>(q - start));
      while (IsBlank(*q) || *q == '=') ++q;
      p_ = q;
      if (*q != '"') continue;
      ++p_;
      // Read straight into the list's next slot, which keeps its memory from block to block
      // in a streamed parse; taken back when the attribute has no name.
      const int32_t index = values.GetCount();
      std::u16string& value = values.AddEmpty();
      ReadText(value, '"', false);
      if (*p_ == '"') ++p_;
      if (name.empty()) {
        values.Truncate(index);
        continue;
      }
      if (!XmlOdfSpaces && name == "xml:space") node->PreserveSpace = value == u"default" ? 0 : 1;
      names.AddCopy(name);
      node->LastAttr = index;
      if (node->FirstAttr == -1) node->FirstAttr = index;
    }
  }

  // ---- Input in pieces ----

  const uint8_t* BufferEnd() const { return start_ + buf_->size(); }
  // At the end of what was read, with more to come.
  bool Cut() const { return buf_ != nullptr && !sourceDone_ && p_ == BufferEnd(); }

  // Drops the buffer's first bytes (only between the container's children, when nothing
  // parsed points into them) and reads until want bytes follow the parse's place or the
  // input ends.
  void Fill(size_t drop, size_t want) {
    const size_t at = static_cast<size_t>(p_ - start_);
    if (drop > 0) {
      buf_->erase(0, drop);
      base_ += drop;
    }
    const size_t pos = at - drop;
    while (!sourceDone_ && buf_->size() - pos < want) {
      const size_t missing = want - (buf_->size() - pos);
      if ((*source_)(*buf_, std::max<size_t>(missing, std::min<size_t>(window_, size_t{64} << 10))) == 0)
        sourceDone_ = true;
    }
    start_ = reinterpret_cast<const uint8_t*>(buf_->c_str());
    p_ = start_ + pos;
  }

  // Between the container's children: what was parsed goes, and a window is read ahead once
  // less than a quarter of it is left (what is left moves to the buffer's start, so the
  // bytes moved stay a third of those parsed at most).
  void EnsureWindow() {
    if (!sourceDone_ && static_cast<size_t>(BufferEnd() - p_) < std::max<size_t>(window_ / 4, 1))
      Fill(static_cast<size_t>(p_ - start_), window_);
  }

  // Back to a place in the buffer and read on, to twice the bytes from there that were read.
  void ReadMoreFrom(const uint8_t* at) {
    p_ = at;
    Fill(0, 2 * static_cast<size_t>(BufferEnd() - at) + 1);
  }

  // Removes the node's children from count on (one parsed short) for a parse again.
  void DropChildrenFrom(TXML* node, int32_t count) {
    for (int32_t i = node->Count() - 1; i >= count; --i) Recycle(node->Child(i));
    node->SetCount(count);
  }

  // The container's content when the input comes in pieces: each child, text or end tag is
  // parsed again from its start with more input while it reaches the end of what was read.
  void ReadStreamedContent(TXML* node, int32_t depth) {
    streamed_ = true;
    for (;;) {
      EnsureWindow();
      const uint8_t c = *p_;
      if (c == 0) break;
      if (c == '<' && p_[1] != '/') {
        StreamChild(node, depth);
        continue;
      }
      const std::u16string textBefore = node->Text;
      const int32_t childrenBefore = node->Count();
      const uint8_t* at = p_;
      for (;;) {
        if (c == '<') {
          SkipPast('>');
        } else if (XmlTextNodes) {
          ReadText(AddChildNode(node, "content:qvr")->Text, '<', Trims(node));
        } else {
          ReadText(node->Text, '<', Trims(node));
        }
        if (!Cut()) break;
        node->Text = textBefore;
        DropChildrenFrom(node, childrenBefore);
        ReadMoreFrom(at);
        at = p_;
      }
      if (c == '<') break;
    }
    // What follows the container is read whole.
    Fill(static_cast<size_t>(p_ - start_), SIZE_MAX);
  }

  void ReadContent(TXML* node, int32_t depth) {
    const bool streams = node == streamNode_;
    if (streams && buf_ != nullptr) {
      ReadStreamedContent(node, depth);
      return;
    }
    for (;;) {
      const uint8_t c = *p_;
      if (c == 0) return;
      if (c == '<') {
        if (p_[1] == '/') {
          SkipEndTag(node->Name);
          return;
        }
        if (streams) {
          StreamChild(node, depth);
        } else {
          ParseElement(node, depth + 1);
          if (stopped_) return;
        }
        continue;
      }
      const bool trim = Trims(node);
      if (XmlTextNodes) {
        ReadText(node->AddChild("content:qvr")->Text, '<', trim);
      } else if (!ReadPlainText(node, trim)) {
        ReadText(node->Text, '<', trim);
      }
    }
  }

  // The first byte from q on that is no plain text: below 32, from 0x80 on, "&" or "<" (the
  // terminating zero is one). Sixteen bytes at a time while that many lie before the end of
  // the buffer read.
  const uint8_t* PlainTextEnd(const uint8_t* q) const {
#if defined(__SSE2__)
    if (buf_ != nullptr) {
      const uint8_t* end = BufferEnd();
      const __m128i below = _mm_set1_epi8(31);
      const __m128i amp = _mm_set1_epi8('&');
      const __m128i lt = _mm_set1_epi8('<');
      while (end - q >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        // Signed, bytes 32 to 127 are those above 31 (0x80 and up are negative).
        const int plain = _mm_movemask_epi8(_mm_cmpgt_epi8(v, below));
        const int stop = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)));
        const int ok = plain & ~stop;
        if (ok != 0xFFFF) return q + __builtin_ctz(static_cast<unsigned>(~ok));
        q += 16;
      }
    }
#endif
    while (*q >= 32 && *q < 0x80 && *q != '&' && *q != '<') ++q;
    return q;
  }

  // The element's text kept as the input's bytes (TXML::PlainText) when the memo names the
  // element, it is the element's first text and that text is plain ASCII up to the next "<";
  // false (nothing read) otherwise. A later text of the same element widens what was kept into
  // Text first, so Text is then what ReadText alone would have made.
  bool ReadPlainText(TXML* node, bool trim) {
    if (!node->PlainText.empty()) {
      node->Text.assign(node->PlainText.begin(), node->PlainText.end());
      node->PlainText = {};
      return false;
    }
    if (plainTextNames_ == nullptr || !inStream_ || !node->Text.empty() ||
        std::none_of(plainTextNames_->begin(), plainTextNames_->end(),
                     [node](std::string_view name) { return SameName(name, node->Name); }))
      return false;
    const uint8_t* q = PlainTextEnd(p_);
    if (*q != '<') return false;  // other bytes, or the end of what was read
    const uint8_t* from = p_;
    const uint8_t* to = q;
    if (trim) {
      while (to > from && to[-1] == ' ') --to;
      while (from < to && *from == ' ') ++from;
    }
    node->PlainText = std::string_view(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
    p_ = q;
    return true;
  }

  // One child of the streamed container: parsed, handed to the sink, freed. The attributes
  // it added are dropped again unless the sink added more after them.
  void StreamChild(TXML* node, int32_t depth) {
    auto& names = XmlAttrNames();
    auto& values = XmlAttrValues();
    const int32_t before = values.GetCount();
    const int32_t namesBefore = names.GetCount();
    const int32_t childrenBefore = node->Count();
    const uint8_t* at = p_;
    for (;;) {
      inStream_ = true;
      ParseElement(node, depth + 1);
      inStream_ = false;
      if (!Cut()) break;
      // The child goes on past what was read: parsed again with more input.
      DropChildrenFrom(node, childrenBefore);
      values.Truncate(before);
      names.Truncate(namesBefore);
      ReadMoreFrom(at);
      at = p_;
    }
    const int32_t parsed = values.GetCount();
    for (int32_t i = 0; i < node->Count(); ++i) (*sink_)(node->Child(i), base_ + static_cast<size_t>(p_ - start_));
    for (int32_t i = node->Count() - 1; i >= 0; --i) Recycle(node->Child(i));
    node->SetCount(0);
    if (values.GetCount() == parsed && names.GetCount() == parsed) {
      values.Truncate(before);
      names.Truncate(before);
    }
  }

 public:
  // ---- Step by step (TXmlPull) ----

  TXML* StreamNode() const { return const_cast<TXML*>(streamNode_); }

  // After a parse that ended at the container's start tag: the container is the open element.
  void BeginPull() {
    stopped_ = false;
    inStream_ = true;
    frames_.clear();
    frames_.reserve(static_cast<size_t>(kXmlMaxDepth) + 2);
    TPullFrame frame;
    frame.Node = StreamNode();
    frame.Depth = 2;
    frame.Closed = !containerContent_;
    frames_.push_back(std::move(frame));
  }

  bool PullDone() const { return frames_.empty(); }
  std::string_view PullAhead() const {
    const uint8_t* end = buf_ != nullptr ? BufferEnd() : p_ + std::strlen(reinterpret_cast<const char*>(p_));
    return {reinterpret_cast<const char*>(p_), static_cast<size_t>(end - p_)};
  }
  void PullSkip(size_t n) {
    if (n > PullAhead().size()) throw EXmlMisuse("The XML reader cannot pass over bytes it has not read.");
    p_ += n;
  }
  int32_t PullDepth() const { return frames_.back().Depth; }
  TXML* PullCurrent() const { return frames_.back().Node; }
  std::string_view PullName() const { return pullName_; }
  TXML* PullItem() const { return pullItem_; }
  size_t PullOffset() const { return base_ + static_cast<size_t>(p_ - start_); }
  bool PullChildMemoNamed() const { return memo_ != nullptr && MemoNames(frames_.back().Node, pullName_); }

  TXmlPull::TStep PullNext(bool keepText) {
    TPullFrame& f = frames_.back();
    if (f.Closed) return TXmlPull::xpEnd;
    TXML* node = f.Node;
    for (;;) {
      PullWindow();
      const uint8_t* at = p_;
      const uint8_t c = *p_;
      if (c == 0) return TXmlPull::xpEnd;
      if (c == '<') {
        if (p_[1] == '/') return TXmlPull::xpEnd;
        // As ParseElement reads what follows a "<".
        p_ = at + 1;
        if (AtCData()) {
          SkipCData();
          if (Cut()) ReadMoreFrom(at);
          continue;
        }
        const std::string_view name = ReadName();
        if (Cut()) {
          ReadMoreFrom(at);
          continue;
        }
        if (name.empty() || name[0] == '!' || name[0] == '?') {
          const int32_t count = node->Count();
          if (name == "!--") {
            ReadComment(node);
          } else {
            SkipMarkup();
          }
          if (Cut()) {
            DropChildrenFrom(node, count);
            ReadMoreFrom(at);
            continue;
          }
          if (node->Count() > count) return PullMadeItem(node->Child(count));
          continue;
        }
        if (f.Depth + 1 > kXmlMaxDepth) {
          SkipElement();
          if (Cut()) ReadMoreFrom(at);
          continue;
        }
        pullName_ = name;
        p_ = at;
        return TXmlPull::xpChild;
      }
      // Text of the element.
      const int32_t count = node->Count();
      const std::u16string textBefore = keepText ? node->Text : std::u16string();
      const std::string_view plainBefore = node->PlainText;
      const bool trim = Trims(node);
      if (XmlTextNodes) {
        ReadText(AddChildNode(node, "content:qvr")->Text, '<', trim);
      } else if (!keepText) {
        pullScratch_.clear();
        ReadText(pullScratch_, '<', false);
      } else if (!ReadPlainText(node, trim)) {
        ReadText(node->Text, '<', trim);
      }
      if (Cut()) {
        DropChildrenFrom(node, count);
        if (keepText) {
          node->Text = textBefore;
          node->PlainText = plainBefore;
        }
        ReadMoreFrom(at);
        continue;
      }
      if (node->Count() > count) return PullMadeItem(node->Child(count));
      KeepPlainText(f);
    }
  }

  bool PullEnter() {
    TXML* node = frames_.back().Node;
    const int32_t depth = frames_.back().Depth;
    const int32_t before = XmlAttrValues().GetCount();
    const int32_t count = node->Count();
    const uint8_t* at = p_;
    for (;;) {
      ++p_;  // "<"
      const std::string_view name = ReadName();
      TXML* child = AddChildNode(node, name);
      child->PreserveSpace = node->PreserveSpace;
      const bool content = ReadAttributes(child);
      if (Cut()) {
        DropChildrenFrom(node, count);
        TruncateAttrs(before);
        ReadMoreFrom(at);
        at = p_;
        continue;
      }
      TPullFrame frame;
      frame.Node = child;
      frame.Depth = depth + 1;
      frame.Closed = !content;
      frame.AttrsBefore = before;
      frame.AttrsAfter = XmlAttrValues().GetCount();
      frame.CapturesAt = captures_.size();
      frames_.push_back(std::move(frame));
      return content;
    }
  }

  TXML* PullCapture() {
    TXML* node = frames_.back().Node;
    const int32_t depth = frames_.back().Depth;
    const int32_t before = XmlAttrValues().GetCount();
    const int32_t count = node->Count();
    const uint8_t* at = p_;
    for (;;) {
      ParseElement(node, depth + 1);
      if (!Cut()) break;
      DropChildrenFrom(node, count);
      TruncateAttrs(before);
      ReadMoreFrom(at);
      at = p_;
    }
    if (node->Count() <= count) return EmptyXmlNode();
    TXML* child = node->Child(count);
    captures_.push_back({child, before, XmlAttrValues().GetCount()});
    return child;
  }

  void PullRelease(TXML* child) {
    if (child == nullptr || child == EmptyXmlNode()) return;
    TXML* node = frames_.back().Node;
    TPullCapture made{};
    for (size_t k = captures_.size(); k-- > 0;) {
      if (captures_[k].Node != child) continue;
      made = captures_[k];
      captures_.erase(captures_.begin() + static_cast<ptrdiff_t>(k));
      break;
    }
    for (int32_t i = node->Count() - 1; i >= 0; --i) {
      if (node->Child(i) != child) continue;
      Recycle(child);
      if (i == node->Count() - 1) {
        node->SetCount(i);
      } else {
        node->Delete(i);
      }
      break;
    }
    if (made.Node != nullptr && XmlAttrValues().GetCount() == made.After) TruncateAttrs(made.Before);
  }

  void PullComplete() {
    TPullFrame& f = frames_.back();
    if (f.Closed) return;
    // What was captured in the element stays in its tree.
    captures_.resize(std::min(captures_.size(), f.CapturesAt));
    TXML* node = f.Node;
    const int32_t before = XmlAttrValues().GetCount();
    const int32_t count = node->Count();
    const std::u16string textBefore = node->Text;
    const std::string_view plainBefore = node->PlainText;
    const uint8_t* at = p_;
    for (;;) {
      ReadContent(node, f.Depth);
      if (!Cut()) break;
      DropChildrenFrom(node, count);
      TruncateAttrs(before);
      node->Text = textBefore;
      node->PlainText = plainBefore;
      ReadMoreFrom(at);
      at = p_;
    }
    f.Closed = true;
    f.AttrsAfter = XmlAttrValues().GetCount();  // the subtree's attributes go with the element
    KeepPlainText(f);
  }

  bool PullHasChildAhead(std::string_view name) {
    TPullFrame& f = frames_.back();
    if (f.Closed) return false;
    const std::string wanted(name);
    const size_t from = static_cast<size_t>(p_ - start_);
    ++holdDrops_;
    bool found = false;
    try {
      for (;;) {
        const TXmlPull::TStep step = PullNext(false);
        if (step == TXmlPull::xpEnd) break;
        if (step == TXmlPull::xpItem) {
          PullRelease(pullItem_);
          continue;
        }
        if (pullName_ == wanted) {
          found = true;
          break;
        }
        PullRelease(PullCapture());
      }
    } catch (...) {
      --holdDrops_;
      throw;
    }
    --holdDrops_;
    p_ = start_ + from;
    return found;
  }

  void PullLeave() {
    TPullFrame& f = frames_.back();
    if (!f.Closed && p_[0] == '<' && p_[1] == '/') {
      const uint8_t* at = p_;
      for (;;) {
        SkipEndTag(f.Node->Name);
        if (!Cut()) break;
        ReadMoreFrom(at);
        at = p_;
      }
    }
    TXML* node = f.Node;
    const size_t capturesAt = f.CapturesAt;
    const int32_t before = f.AttrsBefore;
    const int32_t after = f.AttrsAfter;
    frames_.pop_back();
    if (frames_.empty()) {
      // The container: the read ends. What follows it is read (and passed over) as the
      // streamed parse reads it whole, so that what the source raises there passes on.
      ReadToEnd();
      return;
    }
    captures_.resize(std::min(captures_.size(), capturesAt));
    TXML* parent = frames_.back().Node;
    for (int32_t i = parent->Count() - 1; i >= 0; --i) {
      if (parent->Child(i) != node) continue;
      Recycle(node);
      if (i == parent->Count() - 1) {
        parent->SetCount(i);
      } else {
        parent->Delete(i);
      }
      break;
    }
    if (XmlAttrValues().GetCount() == after) TruncateAttrs(before);
  }

  TXML* root_ = nullptr;  // the root as soon as it is made, for freeing after a failure

 private:
  struct TPullFrame {
    TXML* Node = nullptr;
    int32_t Depth = 0;
    bool Closed = false;  // its end was read (or it has none)
    int32_t AttrsBefore = 0;
    int32_t AttrsAfter = 0;
    size_t CapturesAt = 0;
    std::string Plain;  // the node's PlainText, kept out of the window
  };
  struct TPullCapture {
    TXML* Node = nullptr;
    int32_t Before = 0;
    int32_t After = 0;
  };

  static void TruncateAttrs(int32_t count) {
    XmlAttrValues().Truncate(count);
    XmlAttrNames().Truncate(count);
  }

  TXmlPull::TStep PullMadeItem(TXML* item) {
    const int32_t count = XmlAttrValues().GetCount();
    captures_.push_back({item, count, count});
    pullItem_ = item;
    return TXmlPull::xpItem;
  }

  // The open element's plain text moves out of the window (which the next step may drop).
  static void KeepPlainText(TPullFrame& f) {
    TXML* node = f.Node;
    if (node->PlainText.empty() || node->PlainText.data() == f.Plain.data()) return;
    f.Plain.assign(node->PlainText);
    node->PlainText = f.Plain;
  }

  // The rest of the input read a window at a time and dropped.
  void ReadToEnd() {
    if (buf_ == nullptr) return;
    while (!sourceDone_) {
      base_ += buf_->size();
      buf_->clear();
      if ((*source_)(*buf_, window_) == 0) sourceDone_ = true;
    }
    start_ = reinterpret_cast<const uint8_t*>(buf_->c_str());
    p_ = start_ + buf_->size();
  }

  // Between steps: what was read goes (unless a look ahead holds it) and more is read once
  // less than a quarter of the window is left.
  void PullWindow() {
    if (sourceDone_ || buf_ == nullptr || static_cast<size_t>(BufferEnd() - p_) >= std::max<size_t>(window_ / 4, 1))
      return;
    if (holdDrops_ > 0) {
      Fill(0, static_cast<size_t>(BufferEnd() - p_) + window_);
    } else {
      Fill(static_cast<size_t>(p_ - start_), window_);
    }
  }

  const uint8_t* start_;
  const uint8_t* p_;
  std::string_view container_;
  const TXmlChildSink* sink_ = nullptr;
  const TXML* streamNode_ = nullptr;  // the container, once met
  bool stopped_ = false;               // the container's start ended the parse
  const TXmlMemo* memo_ = nullptr;
  const std::vector<std::string_view>* plainTextNames_ = nullptr;  // the memo's PlainText
  bool inStream_ = false;  // within one of the container's children
  std::vector<TXML*> spare_;  // nodes of handed-over children, for AddChildNode
  // Input in pieces: the buffer the parse walks, its source, whether it holds the rest of the
  // input, the input's bytes dropped before it, whether the container's content began.
  std::string* buf_ = nullptr;
  const TXmlByteSource* source_ = nullptr;
  bool sourceDone_ = true;
  size_t base_ = 0;
  bool streamed_ = false;
  size_t window_ = kXmlStreamWindow;
  bool containerContent_ = false;  // the container's start tag did not close it
  // Step by step: the open elements (a frame's plain text stays where it is), the
  // captured subtrees and items not given back, the last child's name and the last item.
  std::vector<TPullFrame> frames_;  // reserved to the depth limit: never moved
  std::vector<TPullCapture> captures_;
  std::string_view pullName_;
  TXML* pullItem_ = nullptr;
  std::u16string pullScratch_;
  int32_t holdDrops_ = 0;
};

}  // namespace xml_parse

namespace {

using xml_parse::TXmlParser;

// Parses a buffer that ends with a zero byte.
TXML* ParseBuffer(const uint8_t* text, std::string_view container = {},
                  const TXmlChildSink* sink = nullptr, const TXmlMemo* memo = nullptr) {
  TXmlParser parser(text);
  parser.StreamChildren(container, sink, memo);
  try {
    TXML* root = parser.ParseDocument();
    return root != nullptr ? root : EmptyXmlNode();
  } catch (...) {
    if (parser.root_ != nullptr) parser.root_->FreeTree();
    throw;
  }
}

void AppendEscaped(std::string& out, std::u16string_view text, bool attribute) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      switch (c) {
        case u'&':
          out += "&amp;";
          break;
        case u'<':
          out += "&lt;";
          break;
        case u'>':
          out += "&gt;";
          break;
        case u'"':
          out += attribute ? "&quot;" : "\"";
          break;
        case u'\'':
          out += attribute ? "&apos;" : "'";
          break;
        default:
          if (c >= 32 || c == 9 || c == 10 || c == 13) out += static_cast<char>(c);
          break;
      }
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        const uint32_t code = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) +
                              (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
        ++i;
      }  // a lone half is dropped
    } else if (c < 0xFFFE) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

void WriteNode(std::string& out, const TXML& node, bool markEdgeSpaces) {
  if (XmlLineBreaks) out += "\r\n";
  if (node.IsComment != 0) {
    out += "<!-- ";
    out += node.Name;
    out += '=';
    out += WideToMultiByte(CP_ACP, node.Text);
    out += " -->";
    return;
  }
  out += '<';
  out += node.Name;
  bool hasSpaceAttr = false;
  if (node.FirstAttr >= 0) {
    const auto& names = XmlAttrNames();
    const auto& values = XmlAttrValues();
    const int32_t last = std::min(node.LastAttr, std::min(names.GetCount(), values.GetCount()) - 1);
    for (int32_t i = node.FirstAttr; i <= last; ++i) {
      out += ' ';
      out += names.Strings(i);
      hasSpaceAttr = hasSpaceAttr || names.Strings(i) == "xml:space";
      out += "=\"";
      AppendEscaped(out, values.Strings(i), true);
      out += '"';
    }
  }
  // Marked only once: an element that carries its own xml:space keeps it alone.
  if (markEdgeSpaces && !hasSpaceAttr && !node.Text.empty() &&
      (node.Text.front() == u' ' || node.Text.back() == u' '))
    out += " xml:space=\"preserve\"";
  if (node.Text.empty() && node.Count() == 0) {
    out += "/>";
    return;
  }
  out += '>';
  AppendEscaped(out, node.Text, false);
  for (int32_t i = 0; i < node.Count(); ++i) WriteNode(out, *node.Child(i), markEdgeSpaces);
  if (node.Count() > 0 && XmlLineBreaks) out += "\r\n";
  out += "</";
  out += node.Name;
  out += '>';
}

}  // namespace

TXML* EmptyXmlNode() {
  static TXML* const empty = [] {
    TXML* node = new TXML;
    node->Rels = node;
    return node;
  }();
  return empty;
}

TXmlAttrList<std::string>& XmlAttrNames() {
  static auto* const names = new TXmlAttrList<std::string>;
  return *names;
}

TXmlAttrList<std::u16string>& XmlAttrValues() {
  static auto* const values = new TXmlAttrList<std::u16string>;
  return *values;
}

void ClearXmlAttrLists() {
  XmlAttrNames().Clear();
  XmlAttrValues().Clear();
}

bool TXML::GetAttr(std::string_view name, std::u16string& value) const {
  if (FirstAttr < 0) return false;
  const auto& names = XmlAttrNames();
  const int32_t last = std::min(LastAttr, std::min(names.GetCount(), XmlAttrValues().GetCount()) - 1);
  for (int32_t i = FirstAttr; i <= last; ++i) {
    if (names.Strings(i) == name) {
      value = XmlAttrValues().Strings(i);
      return true;
    }
  }
  return false;
}

bool TXML::GetWAttr(std::string_view name, std::u16string& value) const {
  // As GetAttr("w:" + name), without making that name for every look-up.
  if (FirstAttr >= 0) {
    const auto& names = XmlAttrNames();
    const int32_t last = std::min(LastAttr, std::min(names.GetCount(), XmlAttrValues().GetCount()) - 1);
    for (int32_t i = FirstAttr; i <= last; ++i) {
      const std::string& n = names.Strings(i);
      if (n.size() == name.size() + 2 && n[0] == 'w' && n[1] == ':' &&
          std::string_view(n).substr(2) == name) {
        value = XmlAttrValues().Strings(i);
        return true;
      }
    }
  }
  value.clear();
  return false;
}

namespace {

// Whether the system code page writes every printable ASCII character as itself (checked
// with the converter once for each code page the system reports).
bool PrintableAsciiIsItself() {
  thread_local uint32_t checkedPage = 0;
  thread_local bool itself = false;
  const uint32_t page = GetACP();
  if (checkedPage == 0 || page != checkedPage) {
    std::u16string ascii;
    for (char16_t c = 0x20; c < 0x7F; ++c) ascii += c;
    const std::string bytes = WideToMultiByte(CP_ACP, ascii);
    itself = bytes.size() == ascii.size() && std::equal(bytes.begin(), bytes.end(), ascii.begin(),
                                                       [](char b, char16_t c) { return static_cast<char16_t>(b) == c; });
    checkedPage = page;
  }
  return itself;
}

}  // namespace

bool TXML::GetWAttrStr(std::string_view name, std::string& value) const {
  std::u16string wide;
  const bool found = GetWAttr(name, wide);
  // Values are nearly always printable ASCII, which needs no converter.
  if (found && std::all_of(wide.begin(), wide.end(), [](char16_t c) { return c >= 0x20 && c < 0x7F; }) &&
      PrintableAsciiIsItself()) {
    value.assign(wide.begin(), wide.end());
    return true;
  }
  value = found ? WideToMultiByte(CP_ACP, wide) : std::string();
  return found;
}

TXML* TXML::FindChild(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Child(i)->Name == name) return Child(i);
  return EmptyXmlNode();
}

TXML* TXML::FindChildWithAttr(std::string_view element, std::string_view attr,
                              std::u16string_view value) const {
  const auto& names = XmlAttrNames();
  const auto& values = XmlAttrValues();
  const int32_t count = std::min(names.GetCount(), values.GetCount());
  for (int32_t i = 0; i < Count(); ++i) {
    TXML* child = Child(i);
    if (child->Name != element || child->FirstAttr < 0) continue;
    const int32_t last = std::min(child->LastAttr, count - 1);
    for (int32_t a = child->FirstAttr; a <= last; ++a)
      if (names.Strings(a) == attr && values.Strings(a) == value) return child;
  }
  return EmptyXmlNode();
}

TXML* TXML::AddChild(std::string name) {
  CheckChangeable(this);
  TXML* child = NewNode(std::move(name));
  try {
    Add(child);
  } catch (...) {
    child->FreeTree();
    throw;
  }
  return child;
}

TXML* TXML::AddWChild(std::string_view name) {
  return AddChild("w:" + std::string(name));
}

void TXML::AddAttrW(std::string name, std::u16string value) {
  CheckChangeable(this);
  auto& names = XmlAttrNames();
  auto& values = XmlAttrValues();
  const int32_t index = values.GetCount();
  names.Add(std::move(name));
  values.Add(std::move(value));
  LastAttr = index;
  if (FirstAttr == -1) FirstAttr = index;
}

void TXML::AddAttr(std::string name, std::string_view value) {
  AddAttrW(std::move(name), MultiByteToWide(CP_ACP, value));
}

void TXML::AddWAttr(std::string_view name, std::string_view value) {
  AddAttr("w:" + std::string(name), value);
}

std::string TXML::SaveToBytes(std::string_view prolog) const {
  std::string out(prolog);
  WriteNode(out, *this, PreserveSpace == 1);
  return out;
}

void TXML::SaveToFile(std::string_view prolog) const {
  const std::string bytes = SaveToBytes(prolog);
  const std::string folder = ExtractFilePathPart(FileName);
  if (!folder.empty()) ForceFolders(folder);
  if (!SaveBytesAtomically(FileName, bytes.data(), bytes.size()))
    throw Exception(FormatText("Cannot create file \"%s\".", {FileName}));
}

void TXML::FreeTree() {
  if (this == EmptyXmlNode()) return;
  for (int32_t i = Count() - 1; i >= 0; --i) Child(i)->FreeTree();
  std::string().swap(Name);
  std::u16string().swap(Text);
  std::string().swap(FileName);
  Rels = nullptr;
  if (TList::PooledCount() < kXmlPoolLimit) {
    SetCount(0);
    Release();
  } else {
    delete this;
  }
}

TXML* ParseXml(std::string_view bytes) {
  const std::string text(bytes);  // ends with a zero byte
  return ParseBuffer(reinterpret_cast<const uint8_t*>(text.c_str()));
}

TXML* ParseXmlInPlace(const std::string& bytes) {
  return ParseBuffer(reinterpret_cast<const uint8_t*>(bytes.c_str()));
}

TXML* ParseXmlStreamed(const std::string& bytes, std::string_view container, const TXmlChildSink* sink,
                       const TXmlMemo* memo) {
  return ParseBuffer(reinterpret_cast<const uint8_t*>(bytes.c_str()), container, sink, memo);
}

TXML* ParseXmlStreamedFrom(const TXmlByteSource& source, std::string_view container, const TXmlChildSink* sink,
                           const TXmlMemo* memo, size_t window) {
  std::string buffer;
  bool done = false;
  size_t want = std::max<size_t>(window, 2);
  for (;;) {
    while (!done && buffer.size() < want)
      if (source(buffer, want - buffer.size()) == 0) done = true;
    const int32_t names = XmlAttrNames().GetCount();
    const int32_t values = XmlAttrValues().GetCount();
    TXmlParser parser(reinterpret_cast<const uint8_t*>(buffer.c_str()));
    parser.StreamChildren(container, sink, memo);
    parser.UseSource(&buffer, &source, done, window);
    TXML* root;
    try {
      root = parser.ParseDocument();
    } catch (...) {
      if (parser.root_ != nullptr) parser.root_->FreeTree();
      throw;
    }
    if (!parser.CutBeforeStream()) return root != nullptr ? root : EmptyXmlNode();
    // What comes before the container goes on past what was read: parsed again with more.
    if (parser.root_ != nullptr) parser.root_->FreeTree();
    XmlAttrNames().Truncate(names);
    XmlAttrValues().Truncate(values);
    done = parser.SourceDone();
    want = buffer.size() * 2;
  }
}

// ---- Step by step ----

class TXmlParserCore {
 public:
  TXmlParserCore(const TXmlByteSource& source, const TXmlMemo* memo, size_t window)
      : source_(source), memo_(memo), window_(std::max<size_t>(window, 2)) {}
  ~TXmlParserCore() {
    TXML* root = parser_ != nullptr ? parser_->root_ : nullptr;
    parser_.reset();
    if (root != nullptr) root->FreeTree();
  }
  TXmlParserCore(const TXmlParserCore&) = delete;
  TXmlParserCore& operator=(const TXmlParserCore&) = delete;

  bool Open(std::string_view container) {
    container_ = std::string(container);
    bool done = false;
    size_t want = window_;
    for (;;) {
      while (!done && buffer_.size() < want)
        if (source_(buffer_, want - buffer_.size()) == 0) done = true;
      const int32_t values = XmlAttrValues().GetCount();
      if (parser_ != nullptr && parser_->root_ != nullptr) parser_->root_->FreeTree();
      parser_ = std::make_unique<TXmlParser>(reinterpret_cast<const uint8_t*>(buffer_.c_str()));
      parser_->StreamChildren(container_, nullptr, memo_);
      parser_->UseSource(&buffer_, &source_, done, window_);
      parser_->ParseDocument();
      if (!parser_->CutBeforeStream()) break;
      // What comes before the container goes on past what was read: parsed again with more.
      if (parser_->root_ != nullptr) parser_->root_->FreeTree();
      parser_->root_ = nullptr;
      XmlAttrValues().Truncate(values);
      XmlAttrNames().Truncate(values);
      done = parser_->SourceDone();
      want = buffer_.size() * 2;
    }
    if (parser_->StreamNode() == nullptr) return false;
    parser_->BeginPull();
    open_ = true;
    return true;
  }

  TXmlParser& Parser() {
    if (!open_ || parser_->PullDone()) throw EXmlMisuse("The XML reader has no open element.");
    return *parser_;
  }
  const TXmlParser& Parser() const { return const_cast<TXmlParserCore*>(this)->Parser(); }
  TXmlParser& Steps() const { return *parser_; }

 private:
  std::string buffer_;
  TXmlByteSource source_;
  const TXmlMemo* memo_;
  size_t window_;
  std::string container_;
  std::unique_ptr<TXmlParser> parser_;
  bool open_ = false;
};

TXmlPull::TXmlPull(const TXmlByteSource& source, const TXmlMemo* memo, size_t window)
    : core_(std::make_unique<TXmlParserCore>(source, memo, window)) {}
TXmlPull::~TXmlPull() = default;
bool TXmlPull::Open(std::string_view container) { return core_->Open(container); }
// Only the steps check that an element is open: the others follow a step that said so.
TXmlPull::TStep TXmlPull::Next(bool keepText) { return core_->Parser().PullNext(keepText); }
std::string_view TXmlPull::Name() const { return core_->Steps().PullName(); }
bool TXmlPull::ChildMemoNamed() const { return core_->Steps().PullChildMemoNamed(); }
TXML* TXmlPull::Item() const { return core_->Steps().PullItem(); }
bool TXmlPull::Enter() { return core_->Steps().PullEnter(); }
TXML* TXmlPull::Capture() { return core_->Steps().PullCapture(); }
void TXmlPull::Release(TXML* node) { core_->Steps().PullRelease(node); }
void TXmlPull::Complete() { core_->Steps().PullComplete(); }
bool TXmlPull::HasChildAhead(std::string_view name) { return core_->Parser().PullHasChildAhead(name); }
void TXmlPull::Leave() { core_->Parser().PullLeave(); }
TXML* TXmlPull::Current() const { return core_->Parser().PullCurrent(); }
std::string_view TXmlPull::Ahead() const { return core_->Parser().PullAhead(); }
void TXmlPull::Skip(size_t n) { core_->Parser().PullSkip(n); }
int32_t TXmlPull::Depth() const { return core_->Parser().PullDepth(); }

size_t XmlPlainTextLength(std::string_view bytes) {
  const auto* start = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* q = start;
  const uint8_t* end = start + bytes.size();
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(31);
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<');
  while (end - q >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // Signed, bytes 32 to 127 are those above 31 (0x80 and up are negative).
    const int plain = _mm_movemask_epi8(_mm_cmpgt_epi8(v, below));
    const int stop = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)));
    const int ok = plain & ~stop;
    if (ok != 0xFFFF) return static_cast<size_t>(q - start) + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(~ok)));
    q += 16;
  }
#endif
  while (q < end && *q >= 32 && *q < 0x80 && *q != '&' && *q != '<') ++q;
  return static_cast<size_t>(q - start);
}
size_t TXmlPull::Offset() const { return core_->Parser().PullOffset(); }

void TXmlPull::Detach(TXML* node) {
  if (node == nullptr || node == EmptyXmlNode()) return;
  if (!node->PlainText.empty()) {
    node->Text.assign(node->PlainText.begin(), node->PlainText.end());
    node->PlainText = {};
  }
  node->Raw = {};
  for (int32_t i = 0; i < node->Count(); ++i) Detach(node->Child(i));
}

TXML* LoadXmlFile(const std::string& fileName, TList* owner) {
  if (!FileExistsPlain(fileName)) return EmptyXmlNode();
  TMemory buffer;
  buffer.LoadFromFile(fileName);
  const uint8_t zeros[4] = {};
  buffer.AppendBuffer(zeros, 4);
  TXML* root = ParseBuffer(buffer.Data());
  if (root == EmptyXmlNode()) return root;
  root->FileName = fileName;
  if (owner != nullptr) owner->Add(root);
  return root;
}

}  // namespace qv
