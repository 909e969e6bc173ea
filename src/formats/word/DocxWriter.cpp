// The DOCX writer's package: the parts and their order, content types, relationships, the
// document properties and the settings; the entry that saves the parts and zips them into
// the output.
#include "formats/word/DocxWriter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "document/model/FieldInstructions.h"
#include "formats/rtf/Writer.h"
#include "formats/word/Docx.h"
#include "formats/word/DocxWriterState.h"
#include "formats/word/Zip.h"
#include "foundation/CodePages.h"
#include "platform/locale/CodePageConversion.h"
#include "foundation/ICommandManager.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"

namespace qv {

// The colour holds red in its low byte, so the bytes are printed from low to high: 0x00336699
// gives "996633". Bits above the low 24 are dropped, which is why the automatic colour has to be
// caught before the conversion.
std::string DocxColorText(int32_t color) {
  if (color == kAutoColor) return "auto";
  const auto c = static_cast<uint32_t>(color);
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return text;
}

std::string DocxPointsText(double points) {
  // to_chars never looks at the locale; general form with six digits is what "%g" gives.
  char text[64];
  // Six significant digits are kept, so 12.5 gives "12.5" and 123.4567 gives "123.457"; from a
  // million on the form turns to an exponent. The result fits well inside the buffer. to_chars
  // writes no terminator, so the string is cut at the returned pointer.
  const auto result = std::to_chars(text, text + sizeof text, points, std::chars_format::general, 6);
  return std::string(text, result.ptr);
}

namespace docxout {

namespace {

constexpr std::string_view kNsRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kNsContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
// Short kinds such as "officeDocument" are appended to this, so the closing slash belongs to the
// value.
constexpr std::string_view kRelTypeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kWordTypeBase = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
// Put in front of a whole part when it is saved. Blocks flushed from the body are written without
// it, because they end up in the middle of the document part.
constexpr std::string_view kProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

struct TDocxNamespace {
  const char* Attribute;
  const char* Uri;
};
// Declared on the document, notes, header and footer roots, and in part on the settings. The
// prefixes have to match those in the element and attribute names written elsewhere, such as
// "r:id" or "v:shape"; a prefix without its row here would be undeclared and the part would not
// parse.
constexpr TDocxNamespace kDocumentNamespaces[] = {
    {"xmlns:ve", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
    {"xmlns:o", "urn:schemas-microsoft-com:office:office"},
    {"xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"xmlns:m", "http://schemas.openxmlformats.org/officeDocument/2006/math"},
    {"xmlns:v", "urn:schemas-microsoft-com:vml"},
    {"xmlns:wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
    {"xmlns:w10", "urn:schemas-microsoft-com:office:word"},
    {"xmlns:w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
    {"xmlns:wne", "http://schemas.microsoft.com/office/word/2006/wordml"},
};

struct TDocxDefaultRow {
  const char* Extension;
  const char* ContentType;
};
// AddDefault indexes this table with TDocxDefault, so the rows must stay in the order of that
// enumeration.
constexpr TDocxDefaultRow kDefaultRows[ddCount] = {
    {"emf", "image/x-emf"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
    {"wmf", "image/x-wmf"},
    {"xml", "application/xml"},
};

// The folder part of a package path ("word/" of "word/document.xml"; empty at the root).
std::string PackageFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

TDocxWriter::TDocxWriter(TWriteContext& context, std::string folder, std::string bodyFile)
    : Ctx(context), Doc(context.Doc), Folder(std::move(folder)), BodyFile(std::move(bodyFile)) {
  // File paths are later made by plain joining, as in Folder + root->FileName, so the separator
  // has to be in place from the start.
  AddTrailingBackslash(Folder);
}

// Run removes the temporary styles itself when it gets that far; the call here covers a write that
// threw earlier, so it has to bear being made twice. The part trees, relationship parts included,
// hang under PartRoots and go with it.
TDocxWriter::~TDocxWriter() {
  RemoveTemporaryStyles();
  if (PartRoots) PartRoots->FreeTree();
}

// The root belongs to PartRoots, and the order of making is the order of saving. The file name is
// relative to the package until the saving loop in Run puts the folder in front, and
// AddRelationship depends on that relative form.
TXML* TDocxWriter::NewPart(std::string name, std::string fileName) {
  TXML* root = PartRoots->AddChild(std::move(name));
  root->FileName = std::move(fileName);
  return root;
}

void TDocxWriter::AddDefault(TDocxDefault row) {
  // The package format permits one Default row per extension, while this is called again for each
  // newly saved picture file: three PNG files still give one row.
  if (DefaultsAdded[static_cast<size_t>(row)]) return;
  DefaultsAdded[static_cast<size_t>(row)] = true;
  TXML* item = ContentTypes->AddChild("Default");
  item->AddAttr("Extension", kDefaultRows[row].Extension);
  item->AddAttr("ContentType", kDefaultRows[row].ContentType);
}

// The part name starts with a slash, unlike the FileName of the part's root. Nothing here looks
// for duplicates, so a caller adds the row once, when it makes the part.
void TDocxWriter::AddOverride(std::string_view partName, std::string_view contentType) {
  TXML* item = ContentTypes->AddChild("Override");
  item->AddAttr("PartName", partName);
  item->AddAttr("ContentType", contentType);
}

// Returns the id that links this part to the target, adding the relationship if the part has none
// to it yet. The relationship part is made on first use beside its owner: "word/document.xml" gets
// "word/_rels/document.xml.rels". The counter runs across parts, so the ids within one part are
// unique but may have gaps.
std::string TDocxWriter::AddRelationship(TXML* root, std::string_view type, std::string_view target) {
  if (!root->Rels) {
    const std::string folder = PackageFolderOf(root->FileName);
    const std::string file = root->FileName.substr(folder.size());
    root->Rels = NewPart("Relationships", folder + "_rels/" + file + ".rels");
    root->Rels->AddAttr("xmlns", kNsRelationships);
  }
  TXML* rels = root->Rels;
  // Attributes are read back as UTF-16, so the target is widened once before the search.
  const std::u16string wideTarget = MultiByteToWide(CP_ACP, target);
  // The target alone decides a match, not the type. A picture shown twice in one part therefore
  // gets the same id both times.
  for (int32_t i = rels->Count() - 1; i >= 0; --i) {
    const TXML* rel = rels->Child(i);
    std::u16string existing;
    if (rel->GetAttr("Target", existing) && existing == wideTarget) {
      std::u16string id;
      rel->GetAttr("Id", id);
      return WideToMultiByte(CP_ACP, id);
    }
  }
  const std::string id = "rId" + Num(RelationshipCounter++);
  TXML* rel = rels->AddChild("Relationship");
  rel->AddAttr("Id", id);
  rel->AddAttr("Type", std::string(kRelTypeBase) + std::string(type));
  rel->AddAttr("Target", target);
  return id;
}

void TDocxWriter::AddDocumentNamespaces(TXML* root) {
  for (const TDocxNamespace& ns : kDocumentNamespaces) root->AddAttr(ns.Attribute, ns.Uri);
}

// The value is stored in a node flagged as a comment instead of a regular element, which keeps the
// program's own data, such as the caret or the writing target, outside the standard vocabulary.
void TDocxWriter::AddItem(TXML* parent, std::string_view name, std::string_view value) {
  TXML* item = parent->AddChild(std::string(name));
  item->IsComment = 1;
  item->Text = MultiByteToWide(CP_ACP, value);
}

// Both property parts are made even for a document without properties, because Run has already
// written package relationships that point to them.
void TDocxWriter::WriteDocxProperties() {
  const TDocProps& props = Doc.Properties;
  AddOverride("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  TXML* core = NewPart("cp:coreProperties", "docProps/core.xml");
  core->AddAttr("xmlns:cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
  core->AddAttr("xmlns:dc", "http://purl.org/dc/elements/1.1/");
  core->AddAttr("xmlns:dcterms", "http://purl.org/dc/terms/");
  core->AddAttr("xmlns:dcmitype", "http://purl.org/dc/dcmitype/");
  core->AddAttr("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  auto text = [&](const char* name, const std::u16string& value) {
    if (!value.empty()) core->AddChild(name)->Text = value;
  };
  // The two dcterms dates need the xsi:type attribute by the core-properties schema; the print
  // date is a plain date and goes without it.
  auto date = [&](const char* name, TDateTime value, bool typed) {
    TXML* item = core->AddChild(name);
    if (typed) item->AddAttr("xsi:type", "dcterms:W3CDTF");
    item->Text = MultiByteToWide(CP_ACP, IsoDateTimeText(value));
  };
  text("dc:creator", SystemToWide(props.Author));
  if (props.CreationTime != 0) date("dcterms:created", props.CreationTime, true);
  // The last author is written when it adds something: an empty name, or one equal to the author,
  // leaves the element out. The modification time below is treated alike against the creation
  // time.
  if (!props.LastAuthor.empty() && props.LastAuthor != props.Author)
    text("cp:lastModifiedBy", SystemToWide(props.LastAuthor));
  if (props.RevisionTime != 0 && props.RevisionTime != props.CreationTime)
    date("dcterms:modified", props.RevisionTime, true);
  if (props.PrintTime != 0) date("cp:lastPrinted", props.PrintTime, false);
  text("dc:title", props.Title);
  text("dc:subject", props.Subject);
  text("cp:keywords", props.Keywords);
  text("dc:description", props.Comments);

  AddOverride("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
  TXML* app = NewPart("Properties", "docProps/app.xml");
  app->AddAttr("xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
  app->AddAttr("xmlns:vt", "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes");
  app->AddChild("Application")->Text = u"Quorvane Word Processor";
  AddItem(app, kQvrAppVersion, kQvrAppVersionText);
  const bool copy = (Ctx.Options.Options & soCopy) != 0;
  if (Options().LoadSave.SaveCaretPos && !copy) {
    // While a header or footer is being edited, the position comes from SavedCaret instead of the
    // current caret.
    const TDocPos caret = Doc.IsHeaderFooterEdited() ? Doc.SavedCaret : Doc.Caret;
    if (caret.Par > 0) AddItem(app, kQvrCaretPosPar, Num(caret.Par));
    if (caret.Offset > 0) AddItem(app, kQvrCaretPosChar, Num(caret.Offset));
  }
  // A copy normally drops the writing target. Safe copies, backups and the clip bank are
  // exceptions and keep it.
  const bool targetCopy = Doc.Flag(dfWritingSafeCopy) || Doc.Flag(dfWritingBackup) || Doc.Flag(dfSavingClipBank);
  if ((!copy || targetCopy) && Doc.WritingTarget != 0 && Doc.WritingTargetRelativeTo != 2147483647) {
    AddItem(app, kQvrWritingTargetType, Num(Doc.WritingTargetUnit));
    AddItem(app, kQvrWritingTarget, Num(Doc.WritingTarget));
    AddItem(app, kQvrWritingTargetRelTo, Num(Doc.WritingTargetRelativeTo));
  }
  if (CommandManager().HasFlag(cmfClipboardCopy) || CommandManager().HasFlag(cmfSavingSelection))
    AddItem(app, kQvrTableSelectionType, Num(CommandManager().TableSelectionKind()));
}

// DocumentRoot must exist already, because the relationship to the settings is added to it.
void TDocxWriter::WriteDocxSettings() {
  AddOverride("/word/settings.xml", std::string(kWordTypeBase) + "settings+xml");
  AddRelationship(DocumentRoot, kRelSettings, "settings.xml");
  TXML* settings = NewPart("w:settings", "word/settings.xml");
  for (const TDocxNamespace& ns : kDocumentNamespaces) {
    const std::string_view name = ns.Attribute;
    if (name == "xmlns:ve" || name == "xmlns:wp" || name == "xmlns:wne") continue;
    settings->AddAttr(ns.Attribute, ns.Uri);
  }
  settings->AddAttr("xmlns:sl", "http://schemas.openxmlformats.org/schemaLibrary/2006/main");
  TXML* zoom = settings->AddWChild("zoom");
  // The format has no zoom value for two pages, so the last two modes share "fullPage". A mode
  // beyond zmTwoPages gives "none" rather than an index past the table.
  static constexpr const char* kZoomModes[] = {"none", "bestFit", "textFit", "fullPage", "fullPage"};
  zoom->AddWAttr("val", Doc.ZoomMode <= zmTwoPages ? kZoomModes[Doc.ZoomMode] : "none");
  zoom->AddWAttr("percent", Num(Doc.Zoom));
  settings->AddWChild("defaultTabStop")->AddWAttr("val", Num(Doc.DefaultTabWidth));
  if (Doc.AutoHyphenate) settings->AddWChild("autoHyphenation");
  if (!Doc.HyphenateCaps) settings->AddWChild("doNotHyphenateCaps");
  settings->AddWChild("hyphenationZone")->AddWAttr("val", Num(Doc.HyphenationZone));
  // The ids 0 and 1 name the separator and the continuation separator, which WriteNoteReference
  // puts first into a new notes part. The two places must keep the same numbers.
  auto separators = [&](const char* group, const char* note) {
    TXML* element = settings->AddWChild(group);
    element->AddWChild(note)->AddWAttr("id", "0");
    element->AddWChild(note)->AddWAttr("id", "1");
  };
  // The settings are built before the body, when no notes part exists yet, so the context's flags
  // decide here.
  if (Ctx.HasFootnotes) separators("footnotePr", "footnote");
  if (Ctx.HasEndnotes) separators("endnotePr", "endnote");
  // The format keeps these two switches once for the whole document while the model keeps them per
  // section, so the first section speaks for all.
  const TSection* first = Doc.SectionCount() > 0 ? Doc.SectionAt(0) : nullptr;
  if (first && first->PageSetup.OddEvenHeaders) settings->AddWChild("evenAndOddHeaders");
  if (first && first->PageSetup.MirrorMargins) settings->AddWChild("mirrorMargins");
}

// The order matters: the document root comes before the settings that relate to it, field numbers
// and styles before the body that uses them. Saving comes last, because writing the body still
// adds content types, relationships, notes, headers and footers to the trees.
void TDocxWriter::Run() {
  PartRoots = ParseXml("<parts/>");
  // A failed parse shows as the shared empty node, not as null.
  if (PartRoots == EmptyXmlNode()) throw Exception("The package cannot be built.");
  ContentTypes = NewPart("Types", "[Content_Types].xml");
  ContentTypes->AddAttr("xmlns", kNsContentTypes);
  AddDefault(ddRels);
  AddDefault(ddXml);
  TXML* packageRels = NewPart("Relationships", "_rels/.rels");
  packageRels->AddAttr("xmlns", kNsRelationships);
  auto packageRel = [&](const char* id, std::string type, const char* target) {
    TXML* rel = packageRels->AddChild("Relationship");
    rel->AddAttr("Id", id);
    rel->AddAttr("Type", type);
    rel->AddAttr("Target", target);
  };
  packageRel("rId1", std::string(kRelTypeBase) + "officeDocument", "word/document.xml");
  packageRel("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
             "docProps/core.xml");
  packageRel("rId3", std::string(kRelTypeBase) + "extended-properties", "docProps/app.xml");
  AddOverride("/word/document.xml", std::string(kWordTypeBase) + "document.main+xml");
  DocumentRoot = NewPart("w:document", "word/document.xml");
  DocumentRoot->PreserveSpace = 1;
  // The attributes of a node must follow its making, so the namespaces come at once.
  AddDocumentNamespaces(DocumentRoot);
  WriteDocxSettings();
  WriteDocxProperties();
  // A field's index serves as its bookmark id, so that the start and end marks, written at
  // different times, carry the same number.
  for (int32_t i = 0; i < Doc.Fields.Count(); ++i)
    FieldIds[static_cast<const TField*>(Doc.Fields.Get(i))] = i;
  PrepareStylesAndLists();
  WriteDocxNumbering();
  WriteDocxStyles();
  TXML* body = DocumentRoot->AddWChild("body");
  // WriteDocxBlock compares its container with this pointer to tell the body from notes, headers
  // and cells, and flushes finished blocks for the body alone.
  Body = body;
  const TDocRange& range = Ctx.Options.Range;
  WriteDocxRange(range, DocumentRoot, body);
  // A selection that reaches the end of its last paragraph gets an empty paragraph behind it. With
  // a paragraph length of 12, an end offset of 12 adds it and 11 does not.
  if (CommandManager().HasFlag(cmfSavingSelection) && range.End.Par >= 0 && range.End.Par < Doc.ParCount() &&
      range.End.Offset >= Doc.ParLength(range.End.Par))
    body->AddWChild("p");
  RemoveTemporaryStyles();
  for (int32_t i = 0; i < PartRoots->Count(); ++i) {
    TXML* root = PartRoots->Child(i);
    // From here the names are full paths, so no relationship may be added to a part any more.
    root->FileName = Folder + root->FileName;
    // BodyChunks exists once a block has been flushed; a range that wrote no block is saved as an
    // ordinary tree.
    if (root == DocumentRoot && BodyChunks)
      SaveDocumentPart(kProlog);
    else
      root->SaveToFile(kProlog);
  }
}

// Serialises the finished children of the body to the scratch file and frees them. It may run only
// between blocks, because pointers into a flushed paragraph, P.Paragraph among them, are dead
// afterwards.
void TDocxWriter::FlushBody() {
  if (BodyFile.empty() || !Body || Body->Count() == 0) return;
  if (!BodyChunks) {
    BodyChunks = std::make_unique<std::ofstream>(BodyFile, std::ios::binary | std::ios::trunc);
    if (!*BodyChunks) throw Exception("The document part cannot be written.");
  }
  for (int32_t i = 0; i < Body->Count(); ++i) {
    TXML* block = Body->Child(i);
    block->PreserveSpace = DocumentRoot->PreserveSpace;  // edge spaces marked as in the package entry
    const std::string bytes = block->SaveToBytes(std::string_view());
    BodyChunks->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    block->FreeTree();
  }
  // The blocks are freed already; clearing the list keeps the later freeing of the whole tree from
  // reaching them again.
  Body->Clear();
  if (!*BodyChunks) throw Exception("The document part cannot be written.");
}

void TDocxWriter::SaveDocumentPart(std::string_view prolog) {
  // Closing pushes the buffered bytes out before the same file is opened for reading below.
  BodyChunks->close();
  if (!*BodyChunks) throw Exception("The document part cannot be written.");
  // The root as it stands, with the flushed blocks put back where the body begins.
  const std::string bytes = DocumentRoot->SaveToBytes(prolog);
  // The body's tag has two forms. With something left in it, such as the last section's
  // properties, the text is cut after "<w:body>", 8 characters long. An empty body is written as
  // "<w:body/>", 9 characters, and is opened up by hand. What was left in the tree follows the
  // flushed blocks, as it was added after them.
  size_t split = bytes.find("<w:body>");
  std::string head;
  std::string tail;
  if (split != std::string::npos) {
    head = bytes.substr(0, split + 8);
    tail = bytes.substr(split + 8);
  } else {
    split = bytes.find("<w:body/>");
    if (split == std::string::npos) throw Exception("The document part has no body.");
    head = bytes.substr(0, split) + "<w:body>";
    tail = "</w:body>" + bytes.substr(split + 9);
  }
  const std::string folder = ExtractFilePathPart(DocumentRoot->FileName);
  if (!folder.empty()) ForceFolders(folder);
  std::ofstream out(DocumentRoot->FileName, std::ios::binary | std::ios::trunc);
  std::ifstream chunks(BodyFile, std::ios::binary);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  // Streamed from file to file, so the long body is not gathered in memory again.
  out << chunks.rdbuf();
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  out.close();
  // Tested after closing, so that a failure while the last buffer is written counts too.
  if (!out || !chunks) throw Exception(FormatText("Cannot create file \"%s\".", {DocumentRoot->FileName}));
}

}  // namespace docxout

namespace {

// The zip unit's progress display and mimetype text, switched for one write.
class TDocxZipSettings {
 public:
  TDocxZipSettings() : progress_(ZipProgressOn()), mimetype_(ZipMimetype()) {
    SetZipProgressOn(false);
    SetZipMimetype(std::string());
  }
  // The settings are shared by the whole zip unit, so they are put back on leaving the scope,
  // exceptions included.
  ~TDocxZipSettings() {
    SetZipProgressOn(progress_);
    SetZipMimetype(mimetype_);
  }
  TDocxZipSettings(const TDocxZipSettings&) = delete;
  TDocxZipSettings& operator=(const TDocxZipSettings&) = delete;

 private:
  bool progress_;
  std::string mimetype_;
};

}  // namespace

// The result stays at failure until the zip has been written and, for a file, the output buffer
// flushed. Exceptions end in the same value, and the temporary folder is deleted after the try
// block on both paths.
int32_t WriteDocx(TWriteContext& context) {
  std::string folder;
  int32_t result = 2;
  // A failed write to memory takes back what it appended.
  TMemory* target = context.ToMemory() ? context.Options.Target : nullptr;
  const int32_t targetCount = target ? target->Count() : 0;
  try {
    folder = NewTempSubfolder();
    if (folder.empty()) return 2;
    // The package's files go into a folder of their own; the body's scratch file beside it.
    const std::string package = folder + "/package";
    {
      // The writer lives in a block of its own, so its part trees are freed before zipping starts.
      docxout::TDocxWriter writer(context, package, folder + "/body.part");
      writer.Run();
    }
    TDocxZipSettings zipSettings;
    const bool zipped = ZipFolderToSink(package, [&context](const void* data, size_t count) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      while (count > 0) {
        // WriteOutputBytes takes a 32-bit count, so larger pieces are split at 1 GiB: 2.5 GiB goes
        // out as 1, 1 and 0.5.
        const size_t part = std::min<size_t>(count, size_t{1} << 30);
        WriteOutputBytes(context, bytes, static_cast<int32_t>(part));
        bytes += part;
        count -= part;
      }
      return true;
    });
    if (zipped) {
      if (!context.ToMemory()) FlushOutputBuffer(context);
      result = 0;
    }
  } catch (...) {
    result = 2;
  }
  if (!folder.empty()) DeleteFolderTree(folder);
  // The count is compared first, so this can shorten the target but not lengthen it.
  if (result != 0 && target && target->Count() > targetCount) target->SetCount(targetCount);
  return result;
}

}  // namespace qv
