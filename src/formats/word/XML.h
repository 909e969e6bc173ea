// The program's own small XML layer: an XML file becomes a tree of TXML nodes, and a tree
// is written back as UTF-8. It knows elements, attributes, text, comments and xml:space;
// it is no general XML processor (no DTDs, no namespaces beyond the names as written, no
// CDATA content, no order between an element's text and its children).
//
// A node is a TList whose items are its child nodes in document order; the node's own
// members follow. Attributes live outside the nodes in two process-wide lists
// (XmlAttrNames, XmlAttrValues; entry i of one belongs to entry i of the other); a node owns
// the index range FirstAttr .. LastAttr, so a node's attributes must be added right after
// it is made, before any other node gets one. The system's own extension items are written
// as comments "<!-- qvr:name=value -->" inside their element and read back as child nodes.
//
// Reading never fails on bad markup: what cannot be read is passed over. Limits:
//  - a zero byte ends the input;
//  - elements nested deeper than kXmlMaxDepth are passed over to their balancing end
//    without recursion;
//  - numeric character references saturate instead of overflowing;
//  - four-byte UTF-8 and references beyond U+FFFF become surrogate pairs.
// Writing drops the characters XML 1.0 forbids (controls other than tab, LF and CR, lone
// surrogates, U+FFFE, U+FFFF) and writes characters beyond the basic plane as four-byte
// UTF-8. A file is saved to a temporary file beside it and renamed into place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/List.h"
#include "foundation/StringLists.h"

namespace qv {

// Changing the shared empty node (giving it children or attributes).
QV_EXCEPTION_CLASS(EXmlMisuse, Exception);

inline constexpr int32_t kXmlMaxDepth = 256;
// FreeTree hands nodes to the list pool while it holds fewer than this many lists.
inline constexpr int32_t kXmlPoolLimit = 1048576;

class TXML : public TList {
 public:
  TXML() = default;
  ~TXML() override = default;

  std::string Name;          // qualified name as written ("w:p"); an extension item's name
  std::u16string Text;       // character data; an extension item's value
  int32_t FirstAttr = -1;    // first index in the shared attribute lists; -1: none
  int32_t LastAttr = -1;
  uint8_t PreserveSpace = 0;  // 1: xml:space keeps spaces; on a saved root: mark edge spaces
  std::string FileName;      // the file a root was read from or will be saved to
  TXML* Rels = nullptr;      // the relationships tree of a package part's root
  uint8_t IsComment = 0;     // 1: written as an extension comment
  // Set only by a streamed parse with a memo (TXmlMemo): the element's bytes in the input
  // (from its "<" through its end), and for a stand-in what the memo answered for them.
  std::string_view Raw;
  const void* Memo = nullptr;
  // Set only by a streamed parse with a memo that names the element among its PlainText: an
  // element whose text is one stretch of plain ASCII (bytes 32 to 127 but "&" and "<") keeps
  // it here as the input's bytes (trimmed as Text would be) and leaves Text empty; valid while
  // the parsed bytes are. Text is the same characters widened.
  std::string_view PlainText;

  TXML* Child(int32_t index) const { return GetAs<TXML>(index); }

  // Lookups; none changes the tree. Names and values compare exactly.
  // The first attribute of that name; false (value left as it was) when there is none.
  bool GetAttr(std::string_view name, std::u16string& value) const;
  // The attribute "w:" + name; the value is cleared when there is none.
  bool GetWAttr(std::string_view name, std::u16string& value) const;
  // GetWAttr converted to the system code page.
  bool GetWAttrStr(std::string_view name, std::string& value) const;
  // The first child of that name, else EmptyXmlNode().
  TXML* FindChild(std::string_view name) const;
  // The first child of that element name with an attribute of that name and exactly that
  // value (every attribute of that name on the child counts), else EmptyXmlNode().
  TXML* FindChildWithAttr(std::string_view element, std::string_view attr,
                          std::u16string_view value) const;

  // Building.
  TXML* AddChild(std::string name);
  TXML* AddWChild(std::string_view name);
  // The value is widened from the system code page.
  void AddAttr(std::string name, std::string_view value);
  void AddWAttr(std::string_view name, std::string_view value);
  void AddAttrW(std::string name, std::u16string value);

  // The prolog bytes followed by the node and its subtree, as SaveToFile writes them.
  std::string SaveToBytes(std::string_view prolog) const;
  // Writes SaveToBytes to FileName, creating its folder; a file that exists is replaced
  // only once the new one is complete. Failures raise an exception.
  void SaveToFile(std::string_view prolog) const;
  // Frees the children (last to first, recursively), then the node; nothing for
  // EmptyXmlNode(). Nodes go back to the list pool while it is small enough.
  void FreeTree();
};

// The shared node that every failed lookup returns; never freed, never changed.
TXML* EmptyXmlNode();

// One of the shared attribute lists: the strings themselves in one array (a parse adds two
// for every attribute, so they are no separate blocks).
template <typename String>
class TXmlAttrList {
 public:
  int32_t GetCount() const { return count_; }
  // The item; an empty string outside the list.
  const String& Strings(int32_t index) const {
    static const String empty;
    return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)] : empty;
  }
  void Add(String s) {
    if (static_cast<size_t>(count_) < items_.size())
      items_[static_cast<size_t>(count_)] = std::move(s);
    else
      items_.push_back(std::move(s));
    ++count_;
  }
  // The same from a view of the characters: a slot that Truncate dropped is written again
  // in its own memory.
  template <typename View>
  void AddCopy(View s) {
    if (static_cast<size_t>(count_) < items_.size())
      items_[static_cast<size_t>(count_)].assign(s.data(), s.size());
    else
      items_.emplace_back(s.data(), s.size());
    ++count_;
  }
  // A new empty item for the caller to fill (a slot that Truncate dropped keeps its memory).
  String& AddEmpty() {
    if (static_cast<size_t>(count_) < items_.size())
      items_[static_cast<size_t>(count_)].clear();
    else
      items_.emplace_back();
    return items_[static_cast<size_t>(count_++)];
  }
  // Drops the items from count on (nothing when count is not below Count); their slots keep
  // their memory for the items added next, until Clear.
  void Truncate(int32_t count) {
    if (count >= 0 && count < GetCount()) count_ = count;
  }
  // Empties the list and gives its memory back.
  void Clear() {
    std::vector<String>().swap(items_);
    count_ = 0;
  }

 private:
  std::vector<String> items_;
  int32_t count_ = 0;
};

// The shared attribute lists.
TXmlAttrList<std::string>& XmlAttrNames();
TXmlAttrList<std::u16string>& XmlAttrValues();
// Empties both lists. Every user of the unit brackets its work with a TXmlAttrScope (or
// these calls), replacing whatever the lists held before.
void ClearXmlAttrLists();
class TXmlAttrScope {
 public:
  TXmlAttrScope() { ClearXmlAttrLists(); }
  ~TXmlAttrScope() { ClearXmlAttrLists(); }
  TXmlAttrScope(const TXmlAttrScope&) = delete;
  TXmlAttrScope& operator=(const TXmlAttrScope&) = delete;
};

// The four process-wide switches, all off by default.
extern bool XmlTrimText;     // trim element text unless the element keeps spaces
extern bool XmlLineBreaks;   // the writer puts CR LF before elements and closing tags
extern bool XmlTextNodes;    // text runs become "content:qvr" child nodes
extern bool XmlOdfSpaces;    // the OpenDocument whitespace rule instead of xml:space

// The flat entry: parses the bytes; the root element, or EmptyXmlNode() when there is none.
// The caller frees the tree with FreeTree.
TXML* ParseXml(std::string_view bytes);
// The same over a string's own bytes, without a copy (its terminating zero ends the input).
TXML* ParseXmlInPlace(const std::string& bytes);

// Parses like ParseXml, but the children of the root's first child named container (elements and
// extension items, in document order) are not kept: each is handed to the sink once it is
// complete, with the input offset reached, and freed when the sink returns, so a long part
// never stands as a whole tree. The attributes a child added are dropped with it unless the
// sink added attributes of its own meanwhile. With a null sink the parse ends at the
// container's start tag: the tree holds what came before it and the container with its
// attributes (nothing of its content or after it). An exception from the sink frees the tree
// and passes on.
using TXmlChildSink = std::function<void(const TXML* child, size_t offset)>;
//
// A memo lets a streamed parse pass over elements that repeat byte for byte (the property
// blocks of runs and paragraphs). It names elements by their own and their parent's name;
// such an element inside the container's children whose markup is plain (names,
// attributes in double quotes without references, nothing else between the tags: no text, not
// even blanks, no comments, CDATA or processing instructions) and that nests within
// kXmlMaxDepth has its bytes, from its "<" through its end, handed to Find. An answer other
// than null makes the node a stand-in: no attributes, no children, Raw those bytes and Memo
// the answer. A null answer has the element parsed as usual, with Raw set, so that the reader
// can remember what it read from those bytes (the same bytes always give the same subtree).
// Raw stays valid while the parsed bytes do.
struct TXmlMemoElement {
  std::string_view Parent;
  std::string_view Name;
};
struct TXmlMemo {
  std::vector<TXmlMemoElement> Elements;
  // Elements (by name, under any parent, inside the container's children) whose plain text
  // may be handed over as bytes (TXML::PlainText) instead of Text.
  std::vector<std::string_view> PlainText;
  std::function<const void*(std::string_view bytes)> Find;
};
TXML* ParseXmlStreamed(const std::string& bytes, std::string_view container, const TXmlChildSink* sink,
                       const TXmlMemo* memo = nullptr);
// The same over input that comes in pieces: the source appends at most max bytes to the
// buffer and answers how many (0 at the end); what it raises passes on, with the tree freed.
// Only a window of the input is held: what comes before the container whole, then from each
// of the container's children (every child whole, read again with more input when it reaches
// past what was read) at least a quarter of the window, and what follows the container whole.
// Offsets handed to the sink count from the start of the input. The tree, and what the sink
// is handed, are what ParseXmlStreamed makes of the whole input.
using TXmlByteSource = std::function<size_t(std::string& buffer, size_t max)>;
inline constexpr size_t kXmlStreamWindow = size_t{256} << 10;
TXML* ParseXmlStreamedFrom(const TXmlByteSource& source, std::string_view container, const TXmlChildSink* sink,
                           const TXmlMemo* memo = nullptr, size_t window = kXmlStreamWindow);
// Reads the content of the root's first child named container one step at a time, without
// making nodes for what the caller reads as it comes: the caller asks for the next step of the
// open element (a child element, an extension item, or its end) and decides for each child
// element whether to enter it (its start tag read; it becomes the open element, a node without
// children), to capture it (parsed whole into a subtree, as ParseXml would make it), or to read
// the rest of the open element into its node (Complete). What the steps make is what
// ParseXmlStreamedFrom makes of the same input: the same names, attributes, text, extension
// items and stand-ins of the memo, so a reader may take either way.
//
// Captured subtrees, entered elements and extension items are children of the open element's
// node and must be given back (Release, Leave) last made first; the attributes they added are
// then dropped unless something else added attributes meanwhile. The input is held in a window
// as by ParseXmlStreamedFrom: a node's Raw and PlainText point into it only until the next step
// (Detach makes a kept subtree independent of the window; an entered element's own plain text is
// kept with it).
class TXmlParserCore;
class TXmlPull {
 public:
  enum TStep { xpChild, xpItem, xpEnd };

  explicit TXmlPull(const TXmlByteSource& source, const TXmlMemo* memo = nullptr, size_t window = kXmlStreamWindow);
  ~TXmlPull();
  TXmlPull(const TXmlPull&) = delete;
  TXmlPull& operator=(const TXmlPull&) = delete;

  // Parses up to the container's start tag, which becomes the open element; false when the
  // input holds no such element (then nothing may be asked).
  bool Open(std::string_view container);
  // The next step of the open element. Its text before that step is read as the parse reads
  // it, into the node's Text (or PlainText) when keepText is set, else passed over.
  TStep Next(bool keepText = false);
  // After xpChild: the child's name (valid until the next call).
  std::string_view Name() const;
  // After xpChild: whether the memo names the child (it must be captured, not entered).
  bool ChildMemoNamed() const;
  // After xpItem: the extension item, a child of the open element.
  TXML* Item() const;
  // After xpChild: reads the child's start tag; the child becomes the open element. False
  // when it has no content (its next step is its end).
  bool Enter();
  // After xpChild: the child parsed whole, a child of the open element.
  TXML* Capture();
  // Gives back a captured subtree or an item (the last one made first).
  void Release(TXML* node);
  // Reads the rest of the open element into its node as children, through its end tag; the
  // element's next step is then its end.
  void Complete();
  // Whether a child of that name follows in the open element; nothing is read (the input is
  // parsed ahead and read again later).
  bool HasChildAhead(std::string_view name);
  // After xpEnd: closes the open element (the container: ends the read, reading the rest of
  // the input as ParseXmlStreamedFrom does, so what the source raises there passes on); its
  // node goes.
  void Leave();
  // The input from the place the steps have reached (after xpChild: the child's "<"; after
  // Enter: the element's content) to the end of what has been read (valid until the next call;
  // it may end before the child or the element does).
  std::string_view Ahead() const;
  // From a place where a child of the open element begins: passes over the first n bytes of
  // Ahead(), which the caller has read itself as whole elements of the open element, each as
  // the parse would read it (the steps then go on after them). Nothing is made of them; n
  // beyond Ahead() is refused (EXmlMisuse).
  void Skip(size_t n);
  // The open element's depth (the root's is 1).
  int32_t Depth() const;
  // The open element's node.
  TXML* Current() const;
  // The input's bytes read so far.
  size_t Offset() const;
  // Makes a kept subtree independent of the input's window: plain text becomes Text, Raw is
  // dropped.
  static void Detach(TXML* node);

 private:
  std::unique_ptr<TXmlParserCore> core_;
};

// How many of the bytes from the start are plain text as the parse keeps it (TXML::PlainText):
// bytes 32 to 127 but "&" and "<".
size_t XmlPlainTextLength(std::string_view bytes);

// Reads and parses the file; EmptyXmlNode() when it does not exist or holds no element.
// Otherwise the root's FileName is the file name and the root joins the owner list (when
// given). The file is opened for reading while others may not write it; a failure to read
// it raises an exception.
TXML* LoadXmlFile(const std::string& fileName, TList* owner);

}  // namespace qv
