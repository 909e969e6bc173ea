// The "Save Document As eBook..." command: the file and e-book dialogs, the metadata kept
// per document in the settings, the cover choices, and the hand-off to the outside
// converter.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "document/editing/FieldEdit.h"
#include "document/editing/HeaderFooter.h"
#include "document/editing/Operations.h"
#include "document/editing/PictureFiles.h"
#include "document/editing/TextInput.h"
#include "document/model/Document.h"
#include "document/structure/FieldIndex.h"
#include "formats/rtf/FormatServices.h"
#include "formats/web/Ebook.h"
#include "formats/web/EbookDialog.h"
#include "foundation/CodePages.h"
#include "foundation/DateTime.h"
#include "foundation/FileNames.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "platform/shell/Shell.h"

namespace qv {

namespace {

// The records' keys in the order of the dialog's fields.
struct TEpubMetaKey {
  // Exactly three letters: the encoder copies three bytes without a terminator, and the decoder
  // compares a three-byte string with it.
  const char* Key;
  std::u16string TSaveDocAsEbook_Options::*Field;
};
// The order here is the order in which records are written. Decoding matches by key, so a
// different order would still read blocks stored earlier, but a changed key would lose its field.
const TEpubMetaKey kEpubMetaKeys[10] = {
    {"TTL", &TSaveDocAsEbook_Options::Title},     {"AUT", &TSaveDocAsEbook_Options::Author},
    {"SUB", &TSaveDocAsEbook_Options::Subject},   {"DSC", &TSaveDocAsEbook_Options::Description},
    {"PBL", &TSaveDocAsEbook_Options::Publisher}, {"IDN", &TSaveDocAsEbook_Options::Identifier},
    {"CVR", &TSaveDocAsEbook_Options::Coverage},  {"RHT", &TSaveDocAsEbook_Options::Rights},
    {"PRC", &TSaveDocAsEbook_Options::Price},     {"DAT", &TSaveDocAsEbook_Options::Date},
};

// The e-book settings the dialog may change, kept to be put back on Cancel.
struct TEpubSavedSettings {
  bool SaveMarg;
  uint8_t MargUnit;
  std::string MargL, MargR, MargT, MargB;
  uint8_t FntSave;
  std::string FntEmbedEx;
  bool NoteContNum, EncloseNoteRef;
  // Has to run before the e-book dialog, which can change these options. The braces fill the
  // members by position, so their order must match the declarations above.
  static TEpubSavedSettings Take() {
    const TLoadSaveOptions& o = Options().LoadSave;
    return {o.EbookSaveMarg, o.EbookMargUnit, o.EbookMargL, o.EbookMargR, o.EbookMargT, o.EbookMargB,
            o.EbookFntSave,  o.EbookFntEmbedEx, o.EbookNoteContNum, o.EbookEncloseNoteRef};
  }
  // Writes back the same ten fields that Take copied. A setting added to one of the two must be
  // added to the other, or Cancel would leave it changed.
  void Restore() const {
    TLoadSaveOptions& o = Options().LoadSave;
    o.EbookSaveMarg = SaveMarg;
    o.EbookMargUnit = MargUnit;
    o.EbookMargL = MargL;
    o.EbookMargR = MargR;
    o.EbookMargT = MargT;
    o.EbookMargB = MargB;
    o.EbookFntSave = FntSave;
    o.EbookFntEmbedEx = FntEmbedEx;
    o.EbookNoteContNum = NoteContNum;
    o.EbookEncloseNoteRef = EncloseNoteRef;
  }
};

// The key under which a document's metadata is stored. The clip bank document gets a fixed key in
// place of its file name. A document without a file name gives an empty key, which EpubFindMeta
// does not look up and SaveAsEbook does not store under.
std::string EpubDocumentKey(const TDoc& doc) {
  if (!DocDispatcher().ClipBankFileName().empty() && DocDispatcher().ClipBank() == &doc) return "Ravovi Rora";
  return doc.FileName;
}

// Linear search; with duplicate names the first entry wins. The pointer refers into the settings'
// own vector, so it must not be used after an entry has been added or removed.
TEbookMetaEntry* EpubFindMeta(const std::string& key) {
  if (key.empty()) return nullptr;
  auto& entries = OptionsHolder().Data().EbookMeta;
  for (TEbookMetaEntry& e : entries)
    if (e.FileName == key) return &e;
  return nullptr;
}

}  // namespace

// Packs the fields as records of a three-letter key, a 32-bit byte count with the low byte first,
// and the text as UTF-16 with the low byte first. A title of "Ab" becomes T T L, 04 00 00 00, 41
// 00 62 00: 11 bytes.
std::vector<uint8_t> EncodeEbookMetaRecords(const TSaveDocAsEbook_Options& options) {
  std::vector<uint8_t> out;
  for (const TEpubMetaKey& k : kEpubMetaKeys) {
    const std::u16string& text = options.*(k.Field);
    // An empty field gets no record, so on decoding that field keeps whatever the options held
    // before.
    if (text.empty()) continue;
    out.insert(out.end(), k.Key, k.Key + 3);
    // The count is in bytes, two per UTF-16 unit, and the decoder relies on it being even.
    const auto length = static_cast<uint32_t>(text.size() * 2);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(length >> shift));
    for (char16_t c : text) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  return out;
}

// Reads the records made by EncodeEbookMetaRecords into options that may already hold values:
// fields without a record stay as they are. With publisherAndRightsOnly the other records are
// stepped over. A damaged block ends the reading, and the fields read up to there are kept.
void DecodeEbookMetaRecords(const std::vector<uint8_t>& block, TSaveDocAsEbook_Options& options,
                            bool publisherAndRightsOnly) {
  size_t at = 0;
  // Seven bytes are the record's head, three of key and four of length. A shorter remainder is
  // ignored.
  while (at + 7 <= block.size()) {
    const std::string key(reinterpret_cast<const char*>(&block[at]), 3);
    const uint32_t length = uint32_t{block[at + 3]} | uint32_t{block[at + 4]} << 8 | uint32_t{block[at + 5]} << 16 |
                            uint32_t{block[at + 6]} << 24;
    at += 7;
    // The loop condition keeps at within the block, so the subtraction cannot wrap below zero.
    // Comparing this way also avoids the overflow that adding a huge length to at could cause.
    if (length % 2 != 0 || length > block.size() - at) return;
    std::u16string text(length / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(block[at + 2 * i] | block[at + 2 * i + 1] << 8);
    // Moving on before the key is matched lets unknown keys be skipped. If a key occurs twice, the
    // later record wins.
    at += length;
    for (const TEpubMetaKey& k : kEpubMetaKeys)
      if (key == k.Key && (!publisherAndRightsOnly || key == "PBL" || key == "RHT")) options.*(k.Field) = text;
  }
}

// Splits the command line at blanks and tabs outside double quotes and then puts the book's path
// in place of %1. As the path goes in after the split, its blanks do not break it up: -x "%1" with
// /a/My Book.epub gives the two arguments -x and /a/My Book.epub.
std::vector<std::string> ConverterArguments(const std::string& commandLine, const std::string& bookFile) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false, any = false;
  auto finish = [&]() {
    // The flag any tells an empty quoted argument from no argument at all: a pair of quotes with
    // nothing inside yields an empty string, while several blanks in a row yield nothing.
    if (!any) return;
    std::string arg;
    for (size_t i = 0; i < current.size();) {
      // The inserted path is not scanned again, so a %1 that is part of the file name stays as it
      // is.
      if (current.compare(i, 2, "%1") == 0) {
        arg += bookFile;
        i += 2;
      } else {
        arg += current[i++];
      }
    }
    args.push_back(arg);
    current.clear();
    any = false;
  };
  for (char c : commandLine) {
    if (c == '"') {
      // A quote switches the mode and is itself dropped. It may stand in the middle of a word, so
      // a"b c"d is the one argument ab cd.
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      finish();
    } else {
      current.push_back(c);
      any = true;
    }
  }
  // The last word has no blank after it to end it. An unclosed quote simply runs to the end of the
  // line.
  finish();
  return args;
}

// Starts the converter if it lies beside the program. True means that the run was handed to the
// shell, not that the conversion worked: the callback ignores the value it is given.
bool RunKindlegen(const std::string& bookFile) {
  std::string folder = ProgramDirectory();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string program = folder + "kindlegen";
  struct stat info {};
  // The test for a regular file is needed besides X_OK, because a directory can carry the execute
  // permission too.
  if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(program.c_str(), X_OK) != 0) return false;
  std::string line = Options().LoadSave.kindlegen_cmdline;
  // Without a configured command line the book file is the sole argument, quoted like any other so
  // that the same splitting applies.
  if (line.empty()) line = "\"%1\"";
  // The converter's own options may begin with "-"; they are the caller's fixed arguments.
  shell::Shell().Run(program, ConverterArguments(line, bookFile), {}, [](int32_t) {});
  return true;
}

// Builds the list so that caption 0 is "(None)", caption i + 1 belongs to covers[i], and the last
// one loads a file. With three pictures there are five captions and the file entry has index 4.
// The result is the index to preselect, 0 when no picture is marked as chosen.
int32_t FillCoverChoices(TDoc& doc, std::vector<std::string>& captions, std::vector<TAvailableCover>& covers) {
  covers = CollectCoverPictures(doc);
  captions.clear();
  captions.push_back("(None)");
  int32_t selected = 0;
  for (size_t i = 0; i < covers.size(); ++i) {
    captions.push_back("Picture " + std::to_string(i + 1));
    // The test for 0 makes the first chosen picture win when several are marked.
    if (covers[i].Chosen && selected == 0) selected = static_cast<int32_t>(i) + 1;
  }
  captions.push_back("Load\r\nfrom\r\nfile...");
  return selected;
}

namespace {

// The position of an object's character in its paragraph; -1 when it is not there.
int32_t EpubObjectPosition(const TPar& par, const TDocObject* object) {
  const uint8_t* d = par.Text.Data();
  const int32_t n = par.Text.Count();
  int32_t position = 0;
  for (int32_t off = 0; off < n;) {
    // A byte other than zero starts a run of plain text, in which each byte counts as one
    // position. A zero byte starts a tag of kTagSize bytes.
    if (d[off] != 0) {
      const int32_t run = TextRunLength(d + off, n - off);
      position += run;
      off += run;
      continue;
    }
    // A tag cut off at the end of the text must not be read, as its value would lie beyond the
    // buffer.
    if (off + kTagSize > n) break;
    const uint8_t code = d[off + 1];
    const uint32_t value = TagValue(d + off);
    off += kTagSize;
    // Zero-width tags take up bytes but no position. After three bytes of text and one such tag, a
    // picture is therefore at position 3, whatever its byte offset.
    if (IsZeroWidthTag(code)) continue;
    if ((code == tcPicture || code == tcObject) && HandleTo<TDocObject>(value) == object) return position;
    ++position;
  }
  return -1;
}

// The index is brought up to date first because the lookup by name goes through it. The result is
// null when the document has no cover mark.
TField* EpubCoverBookmark(TDoc& doc) {
  UpdateFieldIndex(doc);
  const int32_t i = doc.BookmarkNames.IndexOf("_ebook_cover");
  return i >= 0 ? static_cast<TField*>(doc.BookmarkNames.GetObject(i)) : nullptr;
}

}  // namespace

int32_t CurrentEbookCoverChoice(TDoc& doc, const std::vector<TAvailableCover>& covers) {
  const TField* mark = EpubCoverBookmark(doc);
  // An empty mark is what ApplyEbookCoverChoice leaves for "(None)", so it counts the same as no
  // mark.
  if (!mark || (mark->Start.Par == mark->End.Par && mark->Start.Offset == mark->End.Offset)) return 0;
  for (size_t i = 0; i < covers.size(); ++i)
    if (covers[i].Chosen) return static_cast<int32_t>(i) + 1;
  return 0;
}

// Replaces the cover mark as one operation and returns whether the document was changed. A cover
// file takes precedence over choice, and a choice outside the list is handled as "(None)". False
// means that the choice was already in force, that the picture is no longer where the list says,
// or that a step failed and was undone.
bool ApplyEbookCoverChoice(TDoc& doc, const std::vector<TAvailableCover>& covers, int32_t choice,
                           const std::string& coverFile) {
  // An unchanged choice creates no operation. Loading a file goes on regardless, since it brings
  // in a new picture.
  if (coverFile.empty() && choice == CurrentEbookCoverChoice(doc, covers)) return false;
  const TAvailableCover* cover =
      coverFile.empty() && choice >= 1 && static_cast<size_t>(choice) <= covers.size() ? &covers[static_cast<size_t>(choice) - 1]
                                                                                      : nullptr;
  // The list was collected earlier, so the paragraph number and the object are checked against the
  // document again, before anything is changed.
  if (cover && (!cover->Object || cover->Par < 0 || cover->Par >= doc.ParCount() ||
                EpubObjectPosition(*doc.Par(cover->Par), cover->Object) < 0))
    return false;
  if (doc.EditedHeaderFooter != 0) EndHeaderFooterEditing(doc);
  auto* operation = new TOperation(doc, 36);
  doc.BeginOperation(operation);
  // Taken after BeginOperation, so the count includes this operation. The handler below closes
  // down through this depth, which also ends nested operations that an exception left open.
  const int32_t depth = doc.OperationStack.Count();
  try {
    TPostActions& post = doc.CurrentPostActions();
    post.Caret = doc.Caret;
    post.Selection->Assign(*doc.Selection);
    // The old mark goes before the new positions are worked out, so those are measured in the text
    // as it is without it.
    if (TField* old = EpubCoverBookmark(doc)) RemoveField(doc, old);
    // "(None)": an empty mark at the start of the text.
    TDocPos start{0, 0, 0, 0}, end{0, 0, 0, 0};
    if (!coverFile.empty()) {
      TDocPicture* picture = LoadPictureFile(doc, coverFile, kPictureDetect, kPictureQuiet);
      // Thrown into the handler below, so that the removal of the old mark is undone as well.
      if (!picture) throw std::runtime_error("the cover picture cannot be read");
      TMemory text;
      AppendTag(text, tcPicture, picture->Handle());
      InsertEncodedText(doc, text, start, 0, stMain, 0);
      // The inserted picture takes one position, and the mark spans it from 0 to 1.
      end.Offset = 1;
    } else if (cover) {
      start.Par = end.Par = cover->Par;
      start.Offset = EpubObjectPosition(*doc.Par(cover->Par), cover->Object);
      end.Offset = start.Offset + 1;
    }
    UpdateFieldIndex(doc);
    auto* mark = new TField(etBookmark, 0);
    mark->Instruction = u"_ebook_cover";
    InsertFieldMarks(doc, mark, start.Par, start.Offset, end.Par, end.Offset);
  } catch (...) {
    while (doc.OperationStack.Count() >= depth && doc.OperationStack.Count() > 0) doc.EndOperation();
    // Steps are undone last to first, since later ones were made on the state the earlier ones
    // left. The operation was not committed, so it is deleted here; on success it is passed to
    // CommitOperation instead.
    for (int32_t i = operation->Count() - 1; i >= 0; --i) operation->Step(i)->Undo();
    delete operation;
    return false;
  }
  doc.EndOperation();
  doc.ApplyPostActions();
  doc.CommitOperation(operation);
  return true;
}

// Returns true once the book is written. Cancelling either dialog or a failed write gives false,
// and the metadata is stored after a successful write, so an abandoned save leaves the earlier
// entry as it was.
bool SaveAsEbook(TDoc& doc) {
  // 1.
  const TLoadSaveOptions& o = Options().LoadSave;
  IFormatDialogs::TSaveDialog save;
  save.Kind = IFormatDialogs::TSaveDialog::sdEbook;
  save.Title = "Save Document As eBook...";
  std::string name = o.UseDocFolder ? o.DocFolder + ExtractFileNamePart(doc.FileName) : doc.FileName;
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  // The dot must come after the last slash: /a/book.rtf loses its extension, while in /a.b/book
  // the dot belongs to the folder and stays.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  save.FileName = name + ".epub";
  if (!FormatDialogs().ExecuteSaveDialog(save)) return false;
  // 2.
  const TEpubSavedSettings kept = TEpubSavedSettings::Take();
  // 3.-4.
  IFormatDialogs::TEbookDialog dialog;
  const std::string key = EpubDocumentKey(doc);
  // A document saved before takes its fields from its own entry alone; the document's properties
  // are consulted just for a first save.
  if (const TEbookMetaEntry* entry = EpubFindMeta(key)) {
    DecodeEbookMetaRecords(entry->Data, dialog.Meta, false);
  } else {
    dialog.Meta.Title = doc.Properties.Title;
    if (dialog.Meta.Title.empty()) {
      // Without a title property the name chosen for the book serves, less its folder and
      // extension: /a/Tale.epub gives Tale.
      std::string base = ExtractFileNamePart(save.FileName);
      const size_t ext = base.rfind('.');
      if (ext != std::string::npos) base.erase(ext);
      dialog.Meta.Title = AnsiToWideInCodePage(base, DefaultCodePage);
    }
    const std::string author = doc.Properties.Author.empty() ? OptionsHolder().Environment().UserName : doc.Properties.Author;
    dialog.Meta.Author = AnsiToWideInCodePage(author, DefaultCodePage);
    dialog.Meta.Subject = doc.Properties.Subject;
    dialog.Meta.Description = doc.Properties.Comments;
    // The first ten characters of the ISO text are the date, without the time of day.
    dialog.Meta.Date = Utf8ToWide(IsoDateTimeText(CurrentDateTime()).substr(0, 10));
    // Publisher and rights are carried over from the book saved last; its other fields belong to
    // that document and are left out.
    if (const TEbookMetaEntry* last = EpubFindMeta(o.Ebook_LastSavedDoc)) DecodeEbookMetaRecords(last->Data, dialog.Meta, true);
  }
  // 5.
  dialog.CoverIndex = FillCoverChoices(doc, dialog.CoverCaptions, dialog.Covers);
  dialog.OkCaption = "Save";
  dialog.HelpContext = 37610;
  // 6.-7.
  if (!FormatDialogs().ExecuteEbookDialog(doc, dialog)) {
    kept.Restore();
    return false;
  }
  // The result is not needed: false also covers an unchanged cover, and the book is written either
  // way.
  ApplyEbookCoverChoice(doc, dialog.Covers, dialog.CoverIndex, dialog.CoverFile);
  if (!WriteEbook(doc, save.FileName, dialog.Meta)) return false;
  TEbookMetaEntry* entry = EpubFindMeta(key);
  if (!entry && !key.empty()) {
    OptionsHolder().Data().EbookMeta.push_back({key, {}});
    // Taken after the push, because growing the vector may move its entries. An empty key gets no
    // entry, so nothing is remembered for a document without a name.
    entry = &OptionsHolder().Data().EbookMeta.back();
  }
  if (entry) entry->Data = EncodeEbookMetaRecords(dialog.Meta);
  Options().LoadSave.Ebook_LastSavedDoc = key;
  // Runs on the finished file, and its result does not change that of the command: the book exists
  // whether or not a converter is there.
  RunKindlegen(save.FileName);
  return true;
}

}  // namespace qv
