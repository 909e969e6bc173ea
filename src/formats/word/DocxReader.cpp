// The DOCX reader's package level: finding and parsing package entries, the order of the read, the
// settings entry with note settings and theme fonts, and the document properties.
#include "formats/word/DocxReader.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "document/model/Document.h"
#include "document/structure/FieldIndex.h"
#include "formats/rtf/Loader.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/word/Docx.h"
#include "formats/word/DocxBody.h"
#include "formats/word/DocxReaderImpl.h"
#include "formats/word/Zip.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatText.h"
#include "foundation/ProgramFolders.h"

namespace qv {

namespace {

// Switches element-text trimming for one entry's parse and back afterwards (an entry loaded
// while the main part's body streams leaves that parse's setting as it was).
class TDocxTrimScope {
 public:
  // The switch is a global of the parser, so the earlier value is remembered and put back in the
  // destructor, also when the parse throws. Scopes must end in the reverse order of their
  // creation, which block lifetime ensures.
  explicit TDocxTrimScope(bool trim) : previous_(XmlTrimText) { XmlTrimText = trim; }
  ~TDocxTrimScope() { XmlTrimText = previous_; }
  TDocxTrimScope(const TDocxTrimScope&) = delete;
  TDocxTrimScope& operator=(const TDocxTrimScope&) = delete;

 private:
  bool previous_;
};

// The folder of a package entry name ("word" for "word/document.xml", "" at the root).
std::string_view DocxFolderOf(std::string_view name) {
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

// Compares the UTF-16 attribute with narrow text unit by unit, exactly and without converting. An
// absent attribute never matches, not even an empty value.
bool DocxAttrIs(const TXML* node, std::string_view name, std::string_view value) {
  std::u16string text;
  if (!node->GetAttr(name, text) || text.size() != value.size()) return false;
  for (size_t i = 0; i < value.size(); ++i)
    if (text[i] != static_cast<unsigned char>(value[i])) return false;
  return true;
}

// Each byte becomes one UTF-16 unit with no decoding, which suits ASCII text such as relationship
// ids.
std::u16string DocxWiden(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace

// The returned function holds the stream by reference and the name by copy, so the stream must
// outlive every use of it. Errors are raised as exceptions, both for a stream that could not be
// opened and later while reading.
TXmlByteSource DocxEntrySource(TZipEntryStream& stream, const std::string& name) {
  if (stream.Error() != TZipError::None)
    throw Exception("Cannot read \"" + name + "\": " + ZipErrorText(stream.Error()));
  return [&stream, name](std::string& buffer, size_t max) {
    const size_t n = stream.ReadInto(buffer, max);
    // A read of 0 bytes is either the end of the entry or a failure, and the stream's error state
    // tells them apart. Without this test a damaged entry would look like a short one.
    if (n == 0 && stream.Error() != TZipError::None)
      throw Exception("Cannot read \"" + name + "\": " + ZipErrorText(stream.Error()));
    return n;
  };
}

// Turns a part name or relationship target into an entry name without a leading slash. From folder
// "word", "media/a.png" gives "word/media/a.png", "../x/b.xml" gives "x/b.xml" and "/word/c.xml"
// gives "word/c.xml". On failure the result is false and out is empty.
bool ResolveDocxPartName(std::string_view folder, std::string_view name, std::string& out) {
  out.clear();
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  // "//server/share" and "C:..." name places outside any package.
  if (path.size() >= 2 && path[0] == '/' && path[1] == '/') return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  std::vector<std::string_view> parts;
  auto walk = [&parts](std::string_view text) {
    size_t at = 0;
    while (at <= text.size()) {
      size_t end = text.find('/', at);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view part = text.substr(at, end - at);
      // At the last part this moves one past the end of the text, which is what ends the loop.
      at = end + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        // A ".." with nothing left to remove would climb out of the package, so the whole name is
        // refused and not cut off at the root.
        if (parts.empty()) return false;
        parts.pop_back();
        continue;
      }
      parts.push_back(part);
    }
    return true;
  };
  // A leading slash means that the name starts at the package root; otherwise the folder's parts
  // come first. Reading path[0] needs the check for an empty name above.
  if (path[0] != '/' && !walk(folder)) return false;
  if (!walk(path)) return false;
  if (parts.empty()) return false;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return true;
}

// ---- TDocxReader: the package ----

namespace {

// The input window of the main entry's parse up to its body.
constexpr size_t kDocxPrologueWindow = size_t{16} << 10;

}  // namespace

// The trees start as the shared empty node and not as null, so code can ask for children and
// counts before, or without, a successful load.
TDocxReader::TDocxReader(TLoadContext& context)
    : Context(context),
      Doc(context.Doc),
      ContentTypesTree(EmptyXmlNode()),
      MainPart(EmptyXmlNode()),
      FootnotesPart(EmptyXmlNode()),
      EndnotesPart(EmptyXmlNode()),
      CurrentPart(EmptyXmlNode()),
      StylesTree(EmptyXmlNode()),
      NumberingTree(EmptyXmlNode()) {}

// Trees holds each parsed tree once, and all other tree pointers, Rels included, merely refer to
// them. Nodes taken from this reader must not be used after it ends.
TDocxReader::~TDocxReader() {
  for (size_t i = Trees.size(); i-- > 0;) Trees[i]->FreeTree();
  Trees.clear();
  XmlTrimText = false;
}

// A missing or unparsable entry gives the empty node, so optional parts need no special handling.
// An entry that exists but cannot be extracted throws instead.
TXML* TDocxReader::LoadPackageEntry(const std::string& name, bool trim, bool withRels, bool streamBody) {
  if (!Context.Zip || name.empty()) return EmptyXmlNode();
  TUnpackedZip& zip = *Context.Zip;
  const int32_t index = zip.IndexOf(Context.UnpackFolder + "/" + name);
  if (index < 0) return EmptyXmlNode();
  // An entry is parsed once per read however often it is referenced.
  std::string key = name;
  // The options are part of the key because they change the tree: the same entry parsed with and
  // without trimming has different text. Control characters mark them so that they do not run into
  // ordinary names.
  key += trim ? "\x01" : "\x02";
  if (withRels) key += "\x03";
  if (streamBody) key += "\x04";
  const auto cached = loaded_.find(key);
  if (cached != loaded_.end()) return cached->second;
  TXML* root;
  if (streamBody) {
    // The parse ends at the body, whose blocks the body's read takes one at a time from the
    // entry inflated again in pieces. What comes before the body is short: a small window
    // inflates little more than it (the parse reads on when it goes further).
    TZipEntryStream stream(zip, index);
    const TXmlByteSource source = DocxEntrySource(stream, name);
    TDocxTrimScope trimming(trim);
    root = ParseXmlStreamedFrom(source, kDocxBody, nullptr, nullptr, kDocxPrologueWindow);
    if (root != EmptyXmlNode()) {
      // These three values let ReadDocxBody open the same entry again and parse it with the same
      // trimming. They are set only for a streamed parse that succeeded.
      MainEntry = index;
      MainEntryName = name;
      MainTrim = trim;
    }
  } else {
    std::string bytes;
    const TZipError error = zip.ExtractToMemory(index, bytes);
    if (error != TZipError::None)
      throw Exception("Cannot read \"" + name + "\": " + ZipErrorText(error));
    TDocxTrimScope trimming(trim);
    root = ParseXmlInPlace(bytes);
  }
  if (root == EmptyXmlNode()) {
    // The failure is remembered too, so the entry is not parsed again. The empty node is shared,
    // so it must stay out of Trees, where it would be freed, and must not be given a file name.
    loaded_[key] = root;
    return root;
  }
  Trees.push_back(root);
  loaded_[key] = root;
  root->FileName = name;
  if (withRels) {
    const std::string_view folder = DocxFolderOf(name);
    // "word/document.xml" splits into "word" and "document.xml" and gives
    // "word/_rels/document.xml.rels". For an entry at the root there is no slash to skip, and
    // "a.xml" gives "_rels/a.xml.rels".
    const std::string_view file = std::string_view(name).substr(folder.empty() ? 0 : folder.size() + 1);
    std::string relsName = std::string(folder) + (folder.empty() ? "" : "/") + "_rels/";
    relsName.append(file);
    relsName += ".rels";
    // Relationships are asked for without relationships of their own, so the recursion ends after
    // one step.
    TXML* rels = LoadPackageEntry(relsName, false, false);
    if (rels != EmptyXmlNode()) root->Rels = rels;
  }
  return root;
}

// Finds a part by its content type, so the entry may have any name. The first Override with that
// type decides: if its name is missing or cannot be resolved, later ones are not tried.
// ContentTypesTree has to be loaded before.
TXML* TDocxReader::LoadPart(std::string_view suffix, bool trim, const std::string_view* prefix,
                            bool streamBody) {
  std::string type(prefix ? *prefix : kDocxTypePrefix);
  type.append(suffix);
  for (int32_t i = 0; i < ContentTypesTree->Count(); ++i) {
    const TXML* entry = ContentTypesTree->Child(i);
    if (entry->Name != "Override" || !DocxAttrIs(entry, "ContentType", type)) continue;
    std::u16string partName;
    if (!entry->GetAttr("PartName", partName)) return EmptyXmlNode();
    std::string name;
    if (!ResolveDocxPartName("", WideToSystemText(partName), name)) return EmptyXmlNode();
    return LoadPackageEntry(name, trim, true, streamBody);
  }
  return EmptyXmlNode();
}

// The id is looked up among the relationships of CurrentPart, since ids are unique only within one
// part. Whoever reads another part must switch CurrentPart first.
TXML* TDocxReader::LoadRelPart(std::string_view id, bool trim) {
  const TXML* rels = CurrentPart->Rels;
  if (!rels || id.empty()) return EmptyXmlNode();
  const TXML* relation = rels->FindChildWithAttr("Relationship", "Id", DocxWiden(id));
  // An external target lies outside the package, so it is never looked up as an entry.
  if (relation == EmptyXmlNode() || DocxAttrIs(relation, "TargetMode", "External"))
    return EmptyXmlNode();
  std::u16string target;
  if (!relation->GetAttr("Target", target)) return EmptyXmlNode();
  std::string name;
  // Targets are relative to the folder of the part that holds the relationship, not to the package
  // root. FileName was set when that part was loaded.
  if (!ResolveDocxPartName(DocxFolderOf(CurrentPart->FileName), WideToSystemText(target), name))
    return EmptyXmlNode();
  return LoadPackageEntry(name, trim, true);
}

// ---- Settings ----

void ReadNoteSettings(TNoteSettings& settings, const TXML* element) {
  for (int32_t i = 0; i < element->Count(); ++i) {
    const TXML* child = element->Child(i);
    const std::string value = GetDocxVal(child);
    if (child->Name == "w:numFmt") {
      settings.NumberFormat = value == "chicago"       ? 9
                              : value == "lowerLetter" ? 4
                              : value == "lowerRoman"  ? 2
                              : value == "upperLetter" ? 3
                              : value == "upperRoman"  ? 1
                                                       : 0;
    } else if (child->Name == "w:numRestart") {
      settings.Numbering = value == "eachPage" ? 2 : value == "eachSect" ? 1 : 0;
    } else if (child->Name == "w:numStart") {
      // A value that is no number becomes 1, and numbers are limited to the range 1 to
      // kMaxNoteStartNumber.
      settings.StartNumber = std::clamp(TextToIntDef(value, 1), 1, kMaxNoteStartNumber);
    } else if (child->Name == "w:pos") {
      if (value == "beneathText")
        settings.Position = 2;
      else if (value == "docEnd")
        settings.Position = 3;
      else if (value == "pageBottom")
        settings.Position = 1;
      else if (value == "sectEnd")
        settings.Position = 0;
    }
  }
}

void TDocxReader::ReadSettings() {
  TSection* first = Doc.SectionCount() > 0 ? Doc.SectionAt(0) : nullptr;
  if (first) {
    // The first section's note settings are the starting point, and the settings entry then
    // changes only what it names.
    FootnoteSettings = first->FootnoteSettings;
    EndnoteSettings = first->EndnoteSettings;
  }
  const TXML* settings = LoadPart("wordprocessingml.settings+xml", false);
  for (int32_t i = 0; i < settings->Count(); ++i) {
    const TXML* child = settings->Child(i);
    const std::string& name = child->Name;
    if (name == "w:autoHyphenation") {
      Doc.AutoHyphenate = static_cast<uint8_t>(ReadOnOff(child));
    } else if (name == "w:defaultTabStop") {
      // The width is in twips, so the fallback 720 is half an inch. The clamp keeps a zero or
      // negative width out of the document.
      Doc.DefaultTabWidth =
          std::clamp(TextToIntDef(GetDocxVal(child), 720), kMinTabPosition, kTabEdge);
    } else if (name == "w:doNotHyphenateCaps") {
      // The element states the opposite of the stored flag: when it is on, HyphenateCaps becomes
      // 0.
      Doc.HyphenateCaps = ReadOnOff(child) == 0 ? 1 : 0;
    } else if (name == "w:endnotePr") {
      ReadNoteSettings(EndnoteSettings, child);
    } else if (name == "w:evenAndOddHeaders") {
      if (first) first->PageSetup.OddEvenHeaders = static_cast<uint8_t>(ReadOnOff(child));
    } else if (name == "w:footnotePr") {
      ReadNoteSettings(FootnoteSettings, child);
    } else if (name == "w:hyphenationZone") {
      Doc.HyphenationZone = std::clamp(TextToIntDef(GetDocxVal(child), 360), 0, kTabEdge);
    } else if (name == "w:mirrorMargins") {
      if (first) first->PageSetup.MirrorMargins = static_cast<uint8_t>(ReadOnOff(child));
    } else if (name == "w:zoom") {
      const std::string mode = GetDocxVal(child);
      Doc.ZoomMode = mode == "bestFit"    ? zmPageWidth
                     : mode == "textFit"  ? zmTextWidth
                     : mode == "fullPage" ? zmWholePage
                                          : zmPercent;
      std::string percent;
      // The percentage is stored whatever the zoom mode, and an absent one leaves Doc.Zoom
      // unchanged.
      if (child->GetWAttrStr("percent", percent))
        Doc.Zoom = std::clamp(TextToIntDef(percent, 100), kMinZoom, kMaxZoom);
    }
  }
  // Theme fonts.
  const TXML* scheme =
      LoadPart("theme+xml", false)->FindChild("a:themeElements")->FindChild("a:fontScheme");
  // If the theme or one of its elements is missing, the chain runs on over empty nodes and the
  // name stays empty. ReadFonts then ignores references to that theme font.
  auto typeface = [scheme](std::string_view font) {
    std::u16string name;
    scheme->FindChild(font)->FindChild("a:latin")->GetAttr("typeface", name);
    return WideToSystemText(name);
  };
  MinorFont = typeface("a:minorFont");
  MajorFont = typeface("a:majorFont");
}

// ---- Properties ----

void TDocxReader::ReadProperties() {
  // The core properties have a content type outside the usual prefix, so LoadPart is given this
  // shorter one to put before the suffix.
  static constexpr std::string_view kPackagePrefix = "application/vnd.openxmlformats-";
  TDocProps& props = Doc.Properties;
  const TXML* core = LoadPart("package.core-properties+xml", false, &kPackagePrefix);
  for (int32_t i = 0; i < core->Count(); ++i) {
    const TXML* child = core->Child(i);
    const std::string& name = child->Name;
    TDateTime* date = nullptr;
    if (name == "dc:title")
      props.Title = child->Text;
    else if (name == "dc:subject")
      props.Subject = child->Text;
    else if (name == "dc:creator")
      props.Author = WideToSystemText(child->Text);
    else if (name == "cp:lastModifiedBy")
      props.LastAuthor = WideToSystemText(child->Text);
    else if (name == "cp:keywords")
      props.Keywords = child->Text;
    else if (name == "dc:description")
      props.Comments = child->Text;
    else if (name == "dcterms:created")
      date = &props.CreationTime;
    else if (name == "dcterms:modified")
      date = &props.RevisionTime;
    else if (name == "cp:lastPrinted")
      date = &props.PrintTime;
    if (date) {
      // The parse works on a copy, so a date that cannot be read leaves the document's value as it
      // was.
      TDateTime value = *date;
      if (ParseIsoDateTime(WideToSystemText(child->Text), value)) *date = value;
    }
  }
  const TXML* extended = LoadPart("extended-properties+xml", false);
  for (int32_t i = 0; i < extended->Count(); ++i) {
    const TXML* child = extended->Child(i);
    const std::string& name = child->Name;
    // Only the elements with this prefix are used from the extended properties; the standard ones
    // are passed over.
    if (name.rfind("qvr:", 0) != 0) continue;
    const std::string value = WideToSystemText(child->Text);
    if (name == kQvrCaretPosPar)
      Context.CaretParagraph = TextToIntDef(value, 0);
    else if (name == kQvrCaretPosChar)
      Context.CaretOffset = TextToIntDef(value, 0);
    else if (name == kQvrWritingTargetType)
      Doc.WritingTargetUnit = TextToIntDef(value, 0);
    else if (name == kQvrWritingTarget)
      Doc.WritingTarget = TextToIntDef(value, 0);
    else if (name == kQvrWritingTargetRelTo)
      Doc.WritingTargetRelativeTo = TextToIntDef(value, 0);
    else if (name == kQvrTableSelectionType)
      Doc.TableSelectionKind = TextToIntDef(value, -1);
  }
}

// ---- The read ----

namespace {

// One setting for all reads. ReadDocxBody looks at it when a body starts, so a change made through
// SetDocxBodyWay takes effect with the next body.
TDocxBodyWay gDocxBodyWay = TDocxBodyWay::Steps;

// When the main entry was parsed in streamed form, its tree ends at the body, and the blocks come
// from a second pass over the entry. Otherwise the body is read from the tree already in memory.
void ReadDocxBody(TDocxReader& reader) {
  TDocxBody text(reader);
  if (reader.MainEntry < 0 || !reader.Context.Zip) {
    text.ReadBody(reader.MainPart->FindChild(kDocxBody));
    return;
  }
  // The body must be parsed with the same trimming as the start of the entry. The scope spans the
  // whole read, since parsing goes on while blocks are processed.
  TDocxTrimScope trimming(reader.MainTrim);
  TZipEntryStream stream(*reader.Context.Zip, reader.MainEntry);
  // The body's inflating runs beside its parsing.
  stream.ReadAhead();
  if (gDocxBodyWay == TDocxBodyWay::Trees)
    text.ReadStreamedBody(DocxEntrySource(stream, reader.MainEntryName), stream.Size());
  else
    text.ReadPulledBody(DocxEntrySource(stream, reader.MainEntryName), stream.Size());
}

// The order follows the dependencies: settings supply the theme fonts for run properties,
// numbering supplies the lists that styles refer to, and the body needs all of them. The result is
// false when the package has no content types or no main document with content.
bool RunDocxReader(TDocxReader& reader) {
  TLoadContext& context = reader.Context;
  TDoc& doc = reader.Doc;
  // 2. Content types.
  reader.ContentTypesTree = reader.LoadPackageEntry("[Content_Types].xml", false, false);
  if (reader.ContentTypesTree->Count() == 0) return false;
  // 3. The main document entry: a document, a template, or the usual entry name.
  reader.MainPart = reader.LoadPart("wordprocessingml.document.main+xml", true, nullptr, true);
  if (reader.MainPart == EmptyXmlNode())
    reader.MainPart = reader.LoadPart("wordprocessingml.template.main+xml", true, nullptr, true);
  // The fixed name is a fallback for packages whose content types do not lead to the main entry.
  if (reader.MainPart == EmptyXmlNode())
    reader.MainPart = reader.LoadPackageEntry("word/document.xml", true, true, true);
  if (reader.MainPart->Count() == 0) return false;
  // 4. Notes.
  reader.FootnotesPart = reader.LoadPart("wordprocessingml.footnotes+xml", true);
  reader.EndnotesPart = reader.LoadPart("wordprocessingml.endnotes+xml", true);
  // 5. Scratch state.
  reader.NumberingStyles = std::make_unique<TStyleList>(&doc);
  if (!context.ReaderStyles) context.ReaderStyles = std::make_unique<TStyleList>(&doc);
  if (!context.ReaderTabs) context.ReaderTabs = std::make_unique<TTabTable>();
  reader.StyleRunProps = false;
  // 6. Document-level entries.
  reader.ReadSettings();
  reader.ReadProperties();
  reader.ReadNumbering();
  reader.ReadStyles();
  // 7. A package without styles gets the built-in ones.
  if (doc.Styles && doc.Styles->Count() == 0) {
    StyleManager().AddBuiltinStyles(*doc.Styles);
    // Their formats complete the defaults styles.xml may have given.
    for (int32_t s = 0; s < doc.Styles->Count(); ++s) {
      TCharFormat chars;
      TParFormat pars;
      // Each style's formats go into fresh objects, so nothing from the previous style reaches the
      // defaults.
      ResolveStyleFormats((*doc.Styles)[s], &chars, &pars, rsfDifferencesOnly);
      MergeCharFormatDiff(context.DefaultCharFormat, chars);
      MergeParFormatDiff(context.DefaultParFormat, pars);
    }
  }
  // 8. The body. The body notes where it writes field marks, so that the index's first read
  // after the load visits only those paragraphs.
  BeginFieldMarkNotes(doc);
  // Relationship ids in the body are resolved through this part, so it has to be set before the
  // read starts.
  reader.CurrentPart = reader.MainPart;
  ReadDocxBody(reader);
  // 9. Clear stops have done their work in the styles.
  if (doc.Styles)
    for (int32_t s = doc.Styles->Count() - 1; s >= 0; --s)
      RemoveClearTabs((*doc.Styles)[s].ParDiff);
  return true;
}

}  // namespace

// False means that the document could not be read. Failures inside the read arrive as exceptions
// and are reported here, while EAbort is passed on unreported so that the caller can tell a
// cancelled load from a broken file.
bool ReadDocx(TLoadContext& context) {
  try {
    // A memory load brings no zip: it is made here, with a folder for extracted pictures
    // that the loader deletes when the load ends.
    if (!context.Zip && context.Request.Source == lsMemory) {
      if (context.UnpackFolder.empty()) context.UnpackFolder = NewTempSubfolder();
      if (context.UnpackFolder.empty()) return false;
      std::string bytes(reinterpret_cast<const char*>(context.Buffer),
                        static_cast<size_t>(std::max(context.Limit, 0)));
      context.Zip = std::make_shared<TUnpackedZip>(
          TUnpackedZip::FromBytes(std::move(bytes), context.UnpackFolder + "/"));
    }
    // Declared before the reader, so it is still in place when the reader's destructor frees the
    // trees.
    TXmlAttrScope attributes;
    TDocxReader reader(context);
    return RunDocxReader(reader);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    ReportOpeningError(context);
    return false;
  }
}

bool LoadDocxFromMemory(TDoc& doc, const std::string& bytes) {
  return LoadFromMemory(doc, bytes, fcDocx);
}

void SetDocxBodyWay(TDocxBodyWay way) {
  gDocxBodyWay = way;
}

TDocxBodyWay DocxBodyWay() {
  return gDocxBodyWay;
}

}  // namespace qv
