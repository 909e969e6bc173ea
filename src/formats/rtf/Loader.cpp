/*
 * Drives a document load from raw input to finished view. Load puts the caller's document and
 * options into a TLoadContext that the probes, the reader and the closing steps share, while a
 * TLoadResources object beside it gives back what the load took. A file's first block is read raw
 * and tested for its format before a reader is picked from the table. After a successful reader,
 * FinishLoad runs steps that depend on their order: the end of the text is settled before the
 * stories are appended, and the caret and tables before the view. Probe results stay in the
 * context, so repeated format tests reuse them.
 */
#include "formats/rtf/Loader.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <utility>

#include "document/editing/EditServices.h"
#include "document/model/Document.h"
#include "document/structure/FieldIndex.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/LoadInput.h"
#include "formats/rtf/PlainText.h"
#include "formats/rtf/PostLoad.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/rtf/RtfReader.h"
#include "formats/word/WordReader.h"
#include "formats/word/DocxReader.h"
#include "formats/word/OdtReader.h"
#include "formats/word/WriteReader.h"
#include "formats/word/WordStorageProbe.h"
#include "formats/word/Zip.h"
#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"

namespace qv {

// AskDetect fills the two places in this order: the file name, then the display name of the
// requested format.
const char* const kSNotValidFormat =
    "File \"%s\" is not a valid file in format \"%s\". Attempt to detect real format of the file?";

namespace {

// Indexed by format code, so the order of the names must follow the codes.
constexpr std::array<const char*, kFormatCount> kFormatNames = {
    "Rich Text Format", "MS Word DOC",        "MS Word DOCX", "OpenDocument ODF",
    "Encrypted Document", "Windows Write", "Plain Text"};

// A function-local static is built on first use, so SetDocReader also works when called during the
// start-up of another unit. The slot of fcEncrypted stays null here because DocReader sends that
// code to the RTF slot.
std::array<TDocReader, kFormatCount>& Readers() {
  static std::array<TDocReader, kFormatCount> readers = [] {
    std::array<TDocReader, kFormatCount> r{};
    r[fcRtf] = &ReadRtf;
    r[fcDoc] = &ReadWordDoc;
    r[fcDocx] = &ReadDocx;
    r[fcOdt] = &ReadOdt;
    r[fcWrite] = &ReadWri;
    r[fcPlainText] = &ReadPlainText;
    return r;
  }();
  return readers;
}

// Takes the place of a null probe, so that IsWordStorage can call gWordStorageProbe without
// testing it.
bool NoWordStorage(TLoadContext& context) {
  context.StorageState = ssNotStorage;
  return false;
}

TWordStorageProbe gWordStorageProbe = &ProbeWordStorage;

TLoadStepProbe gStepProbe = nullptr;

void StepDone(const char* step) {
  if (gStepProbe) gStepProbe(step);
}

// IsDocxPackage accepts a package whose content types name either of these two: a document or a
// template.
constexpr char kDocxMain[] =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr char kDocxTemplate[] =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
// IsOdtPackage compares the archive's mimetype entry with this text byte for byte; its length
// without the closing zero is 39.
constexpr char kOdtMime[] = "application/vnd.oasis.opendocument.text";

// Reads the low byte first whatever the machine's byte order: bytes 50 4B (hex) give 0x4B50. The
// caller must have checked that two bytes are there.
uint16_t Word16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The input's length for the signature tests: the file's size, or the memory block's.
int64_t InputSize(const TLoadContext& context) {
  return context.Request.Source == lsFile ? context.FileSize : context.Request.Length;
}

// Everything a load may hold besides the document, released however the load ends.
class TLoadResources {
 public:
  // progressShown is the setting from before the load; the destructor puts it back, so a nested
  // load leaves the outer one's setting as it was.
  TLoadResources(TLoadContext& context, bool progressShown)
      : context_(context), progressShown_(progressShown) {}
  ~TLoadResources() {
    // A reader's notes of its field marks hold only for the load, however it ends.
    EndFieldMarkNotes(context_.Doc);
    try {
      // Load may already have run these steps itself. The storage, the zip folder and the template
      // are marked as gone once released, so running the steps again here finds nothing left of
      // them.
      ReleaseStorage();
      ReleaseTemporaries();
      FreeTemplate();
      context_.ReaderTabs.reset();
      for (int32_t i = 0; i < context_.ListDefinitions.Count(); ++i)
        delete context_.ListDefinitions.GetAs<TAutoList>(i);
      context_.ListDefinitions.Clear();
      context_.OpenFields.Clear();
      context_.ReaderStyles.reset();
      SetLoadProgressShown(progressShown_);
    } catch (...) {
      // Releasing never fails the load; a temporary file left behind is removed at the
      // next start.
    }
  }
  TLoadResources(const TLoadResources&) = delete;
  TLoadResources& operator=(const TLoadResources&) = delete;

  // The state must change along with the pointers: IsWordStorage answers true from ssWordStorage
  // without probing, which would promise a reader a Stream and Storage that are gone.
  void ReleaseStorage() {
    context_.Stream.reset();
    context_.Storage.reset();
    if (context_.StorageState == ssWordStorage) context_.StorageState = ssNotStorage;
  }
  // The temporary copy, the zip and its folder.
  void ReleaseTemporaries() {
    // The zip goes before the folder its entries are extracted to. Clearing the folder's name
    // keeps a second call from deleting the tree again.
    context_.Zip.reset();
    if (!context_.UnpackFolder.empty()) {
      DeleteFolderTree(context_.UnpackFolder);
      context_.UnpackFolder.clear();
    }
    ReleaseLoadCopy(context_);
  }
  // A handle of -1 means no open file, so calling this twice closes once. FinishLoad relies on
  // that when it hands the handle over to the safe copy.
  void CloseFile() {
    TDoc& doc = context_.Doc;
    if (doc.FileHandle >= 0) {
      CloseFileShared(doc.FileHandle);
      doc.FileHandle = -1;
    }
  }
  // The context lets go of the template first, so a second call returns early. A template that the
  // edit shell holds stays alive, since deleting it would leave the shell with a dangling
  // document.
  void FreeTemplate() {
    TDoc* templ = context_.TemplateDoc;
    context_.TemplateDoc = nullptr;
    if (!templ) return;
    IEditShell* shell = EditShell();
    if (!(shell && shell->HoldsDocument(*templ))) delete templ;
  }

 private:
  TLoadContext& context_;
  bool progressShown_;
};

void BeginLoadProgress(TLoadContext& context) {
  if (!LoadProgressShown()) return;
  IEditShell* shell = EditShell();
  if (!shell) return;
  // The progress bar counts in 32 bits, so a file of 3,000,000,000 bytes gets a maximum of
  // 2,147,483,647. ApplyView clamps the size the same way, which lets the bar reach its end.
  const int64_t size = std::clamp<int64_t>(context.FileSize, 0, INT32_MAX);
  shell->BeginProgress(FormatText(kSLoadingDocument, {shell->FitPathToWidth(context.Request.FileName)}),
                       static_cast<int32_t>(size));
}

// End of a load's progress: the bar ends when it was shown; otherwise the status bar loses
// its message unless a batch conversion runs or documents are being reloaded.
void EndLoadProgress(bool shown, bool complete) {
  IEditShell* shell = EditShell();
  if (!shell) return;
  if (shown) {
    shell->EndProgress(complete);
  } else if (!DocDispatcher().BatchConverting() &&
             (DocDispatcher().StateFlags() & dsReloading) == 0) {
    shell->ClearStatusMessage();
  }
}

// The question of a requested format whose signature test failed.
int32_t AskDetect(TLoadContext& context, int32_t code) {
  // A quiet preview must not open a message box, so a failed signature test ends its load at once.
  if (context.Doc.Flag(dfQuietPreview)) return kFormatGivenUp;
  const std::string text =
      FormatText(kSNotValidFormat, {context.Request.FileName, FormatDisplayName(code)});
  // DetectFormat may answer any format here, plain text included; an answer other than Yes gives
  // the load up.
  return ShowMessageBox(text, mkWarning, kButtonsYesNo) == mrYes ? DetectFormat(context)
                                                                 : kFormatGivenUp;
}

// The format of a file load, settled on its first block.
int32_t SettleFormat(TLoadContext& context) {
  int32_t code = context.Request.Format;
  // Codes outside the signature range go straight to detection, without a question. Requesting
  // DOCX for a text file, by contrast, fails CheckFormat and leads to AskDetect.
  if (code >= kFormatDetect || code < 0) {
    code = DetectFormat(context);
  } else if (!CheckFormat(code, context)) {
    code = AskDetect(context, code);
  }
  // A load given up has a negative code and passes this test by, so the question concerns plain
  // text, whether it was requested or was the fallback of detection. An answer other than No goes
  // on with the load.
  if (code >= fcPlainText && !context.Doc.Flag(dfNoTextQuestion) && LooksBinary(context)) {
    const std::string text =
        FormatText(OptionalMessageText(kBinaryTextMessage), {context.Request.FileName});
    if (ShowOptionalMessage(text, mkConfirmation, kBinaryTextMessage) == mrNo)
      code = kFormatGivenUp;
  }
  return code;
}

// Step 5: the plain-text or Write template gives its styles, page setup and zoom.
void TakeTemplate(TLoadContext& context) {
  TDoc& doc = context.Doc;
  IDocShell* shell = DocShell();
  if (!shell) return;
  TDoc* templ = nullptr;
  {
    // Loading the template reads through the same shared input buffer, so the block already read
    // for this document is set aside until the scope closes.
    TInputBlockSwap swap;
    // The template is picked by doc.FormatCode, which therefore has to be settled before this
    // step.
    templ = shell->LoadTemplate(shell->TemplateNameForFormat(doc.FormatCode));
  }
  // A nested load ended the progress display: it starts again.
  if (IEditShell* edit = EditShell(); edit && !edit->ShowingProgress()) BeginLoadProgress(context);
  if (!templ) return;
  // Kept in the context because the plain-text reader takes its starting formats from it;
  // FreeTemplate releases it after the reader.
  context.TemplateDoc = templ;
  // The template gives formats, not text: its styles replace the document's, and its first section
  // formats the document's first.
  if (doc.Styles && templ->Styles) doc.Styles->Assign(*templ->Styles);
  if (doc.SectionCount() > 0 && templ->SectionCount() > 0)
    doc.SectionAt(0)->AssignFormat(*templ->SectionAt(0));
  doc.ZoomMode = templ->ZoomMode;
  doc.Zoom = templ->Zoom;
}

// Step 14: the text ends with a paragraph mark (final-mark documents) or is counted without
// its unfinished last paragraph.
void FinishLastParagraph(TLoadContext& context, int32_t& count) {
  TDoc& doc = context.Doc;
  TPar& par = *context.CurrentParagraph;
  // An empty paragraph has no last code; 0 stands for that and matches none of the marks tested
  // below.
  const uint8_t last = par.Length() > 0 ? par.Codes.Data()[par.Length() - 1] : 0;
  if (last == pcParMark || last == pcRowEnd || (last == pcCellEnd && doc.Flag(dfCellEndAllowed)))
    return;
  if (doc.Flag(dfFinalParMark)) {
    // The section break turns into a paragraph mark. Its tag is cut from Text and its byte in
    // Codes overwritten, then the shared AppendTag below adds the new tag, so that Text and Codes
    // keep describing the same characters.
    if (last == pcSectionBreak && par.Text.Count() >= kTagSize) {
      par.Text.DeleteBytes(par.Text.Count() - kTagSize, kTagSize);
      par.Codes.Data()[par.Length() - 1] = pcParMark;
    } else {
      par.Codes.AppendByte(pcParMark);
    }
    AppendTag(par.Text, tcSpecial, pcParMark);
    // The closing paragraph is taken out of any table nesting it inherited.
    par.Format[paTableNesting] = 0;
    par.Flags = 0;
  } else if (last != pcSectionBreak) {
    // The unfinished paragraph stays in the document but isn't counted: "A", a paragraph mark and
    // "B" make two paragraphs and a count of 1.
    --count;
  }
}

// Step 16: the note and header/footer stories follow the main text.
void AppendStories(TLoadContext& context) {
  TDoc& doc = context.Doc;
  // Must run while doc.Paragraphs still holds the main text alone, since its count becomes the
  // first entry. With 10 main paragraphs and lists of 2, none and 3, the result is {10, 2, 0, 3}.
  doc.StoryCounts = {doc.ParCount(), 0, 0, 0};
  for (int32_t s = 0; s < 3; ++s) {
    std::unique_ptr<TList>& list = context.StoryLists[static_cast<size_t>(s)];
    if (!list) continue;
    for (int32_t i = 0; i < list->Count(); ++i) {
      auto* par = list->GetAs<TPar>(i);
      // Set before Add, when the present count equals the position the paragraph is about to take.
      // The document holds the paragraph from then on, and just the emptied-out list object is
      // destroyed below.
      par->Index = doc.ParCount();
      doc.Paragraphs.Add(par);
    }
    doc.StoryCounts[static_cast<size_t>(s + 1)] = list->Count();
    list.reset();
  }
}

// Step 20: the view.
void ApplyView(TLoadContext& context) {
  TDoc& doc = context.Doc;
  TDocPos caret;
  MakeDocPos(context.CaretParagraph, context.CaretOffset, caret);
  IDocLayout* layout = DocLayout();
  // Without a window there is nothing to paint or scroll, so the caret is stored directly instead
  // of being moved by the layout.
  if (doc.Flag(dfNoWindow)) {
    if (layout) layout->ResetLayout(doc);
    doc.SetFlag(dfNoWindowUpdate, true);
    doc.SetZoom(doc.Zoom);
    doc.Caret = caret;
    return;
  }
  if (LoadProgressShown())
    if (IEditShell* shell = EditShell())
      shell->SetProgress(static_cast<int32_t>(std::clamp<int64_t>(context.FileSize, 0, INT32_MAX)));
  doc.SetFlag(dfRulersFollow, false);
  doc.SetFlag(dfPaginated, false);
  // Painting, measuring and window updates are held back while numbering, layout and zoom change;
  // the matching loop at the end lets them go again.
  for (int32_t f : {dfNoPaint, dfNoMeasure, dfNoZoomRepaint, dfNoWindowUpdate}) doc.SetFlag(f, true);
  {
    // The two flags hold for the renumbering only, so it runs without content notices.
    TFlagScope flags(doc);
    flags.On(dfNoContentNotify);
    flags.On(dfPageFieldUpdate);
    if (IEditContent* content = EditContent()) content->RenumberLists(doc);
  }
  StepDone("list numbers");
  // Page setups are brought into range before the layout is reset, because the layout is built on
  // them.
  for (int32_t i = doc.SectionCount() - 1; i >= 0; --i) ClampPageSetup(doc.SectionAt(i)->PageSetup);
  if (layout) layout->ResetLayout(doc);
  StepDone("layout reset");
  // A file preview keeps the document's own zoom and needs no caret.
  if (doc.Flag(dfFilePreview)) return;
  // One option holds two kinds of value: 150 means 150 percent, -2 means zoom mode 2, and 0 keeps
  // the zoom that the document or its template brought.
  const int32_t defZoom = Options().View.DefZoom;
  if (defZoom > 0) {
    doc.Zoom = defZoom;
    doc.ZoomMode = zmPercent;
  } else if (defZoom < 0) {
    doc.ZoomMode = static_cast<uint8_t>(-defZoom);
  }
  doc.SetZoom(doc.Zoom);
  {
    TFlagScope flags(doc);
    // With the caret at the very start the view has no reason to scroll, so it is kept in place
    // during the move.
    if (caret.Par == 0 && caret.Offset == 0) flags.On(dfKeepView);
    if (layout)
      layout->MoveCaretTo(doc, caret);
    else
      doc.Caret = caret;
  }
  for (int32_t f : {dfNewDocument6, dfNewDocument8, dfRulersFollow}) doc.SetFlag(f, true);
  for (int32_t f : {dfNoPaint, dfNoMeasure, dfNoZoomRepaint, dfNoWindowUpdate}) doc.SetFlag(f, false);
}

// Steps 10 to 20, after a successful reader.
void FinishLoad(TLoadContext& context, TLoadResources& resources) {
  TDoc& doc = context.Doc;
  TDocOpeningOptions& options = context.Request;
  // 10. The file.
  if (options.Source == lsFile) {
    // A restored document was read from its safe copy, so options.FileName names that copy. The
    // document keeps the name it already has, or gets a new document's name when it has none.
    const bool restored = doc.Flag(dfRestoredCopy);
    if (!restored)
      doc.FileName = options.FileName;
    else if (doc.FileName.empty())
      doc.FileName = doc.NewDocumentFileName();
    doc.Properties.FileSize = static_cast<int32_t>(std::clamp<int64_t>(context.FileSize, 0, INT32_MAX));
    if (doc.Flag(dfNoWindow))
      if (IEditShell* shell = EditShell()) shell->ClearStatusMessage();
    // In these three cases the document doesn't hold on to its file; otherwise the handle stays
    // open in doc.FileHandle after the load.
    if (doc.Flag(dfReadOnlyOpen) || doc.Flag(dfOpenedFromCopy) ||
        IsRemovableDrive(context.OpenedFileName))
      resources.CloseFile();
    if (doc.Flag(dfOpenedFromCopy)) doc.Properties.FileSize = 0;
    // Only a creation time that the reader left at zero is filled in from the file system.
    if (doc.Properties.CreationTime == 0.0)
      doc.Properties.CreationTime = FileCreationDateTime(options.FileName);
    resources.ReleaseTemporaries();
    if (restored) {
      // The document takes over the safe copy it was read from.
      doc.Properties.FileSize = 0;
      doc.CopyFileName = options.FileName;
      // The handle moves rather than being copied: with FileHandle at -1, a CloseFile after a
      // later exception can't close the safe copy under the document.
      doc.CopyFileHandle = doc.FileHandle;
      doc.FileHandle = -1;
      doc.SetFlag(dfRestored, true);
      doc.SetModified(true);
      doc.SavedUndoIndex = kMixed;
      doc.SafeCopyUndoIndex = -1;
    }
  }
  // 11. Sections follow the first in the settings that hold for the whole document.
  if (doc.SectionCount() > 0) {
    // The first section is the model for the others. The loop still visits it, because its own
    // margins need the lower limit too.
    const TSection& first = *doc.SectionAt(0);
    for (int32_t i = 0; i < doc.SectionCount(); ++i) {
      TSection& s = *doc.SectionAt(i);
      if (i > 0) {
        s.PageSetup.MirrorMargins = first.PageSetup.MirrorMargins;
        s.PageSetup.OddEvenHeaders = first.PageSetup.OddEvenHeaders;
        s.EndnoteSettings.Position = first.EndnoteSettings.Position;
      }
      // A negative margin becomes 0: -200 gives 0, while 200 stays.
      for (int32_t* m : {&s.PageSetup.MarginLeft, &s.PageSetup.MarginRight, &s.PageSetup.MarginTop,
                         &s.PageSetup.MarginBottom})
        *m = std::max(*m, 0);
    }
  }
  // 12. An empty last paragraph after a paragraph mark goes.
  const int32_t lastIndex = doc.ParCount() - 1;
  // The current paragraph must really be the document's last, and not its only one, since a
  // document needs at least one paragraph.
  if (context.CurrentParagraph && context.CurrentParagraph->Length() == 0 && lastIndex > 0 &&
      doc.Par(lastIndex) == context.CurrentParagraph) {
    TPar& before = *doc.Par(lastIndex - 1);
    // After a section break the empty paragraph stays, as it is what the new section consists of.
    if (before.Length() == 0 || before.Codes.Data()[before.Length() - 1] != pcSectionBreak) {
      // Its field marks (the ends of fields and bookmarks still open at the end of the text)
      // go to the paragraph before.
      const TMemory& text = context.CurrentParagraph->Text;
      // The paragraph has no characters, so its Text holds nothing but tags of kTagSize bytes, and
      // stepping by that size always lands on the start of a tag.
      for (int32_t at = 0; at + kTagSize <= text.Count(); at += kTagSize) {
        const uint8_t code = text.Data()[at + 1];
        if (text.Data()[at] == 0 && (code == tcFieldStart || code == tcFieldEnd)) {
          AppendTag(before.Text, code, TagValue(text.Data() + at));
          // The paragraph's text has changed, so it no longer counts as normalized.
          before.Flags &= static_cast<uint16_t>(~pfNormalized);
          NoteFieldMarks(doc, before, 0);
        }
      }
      // The list entry goes first, then the paragraph itself. CurrentParagraph must be pointed at
      // the new last paragraph, because steps 14 and 15 write through it.
      doc.Paragraphs.Delete(lastIndex);
      PutPar(context.CurrentParagraph);
      context.CurrentParagraph = doc.Par(lastIndex - 1);
    }
  }
  // 13. The count of paragraphs read.
  int32_t count = doc.FormatCode == fcDoc ? doc.StoryCounts[stMain] : doc.ParCount();
  // 14. The end of the text.
  FinishLastParagraph(context, count);
  // 15. A file inserted into a document brings no paragraph mark of its own at its end.
  const uint16_t state = DocDispatcher().StateFlags();
  // Holds for the formats before plain text, and not for a template that is loaded while a file is
  // being inserted.
  if ((state & dsInsertingFile) && !(state & dsLoadingTemplate) && doc.FormatCode < fcPlainText &&
      doc.FormatCode >= 0) {
    TPar& par = *context.CurrentParagraph;
    if (par.Length() > 0 && par.Codes.Data()[par.Length() - 1] == pcParMark &&
        par.Text.Count() >= kTagSize) {
      // The mark's tag and its code byte go together. A mark that step 14 has just added goes too,
      // and the count falls once in either case: there for a paragraph left open, here for one
      // that has its mark.
      par.Text.DeleteBytes(par.Text.Count() - kTagSize, kTagSize);
      par.Codes.SetCount(par.Length() - 1);
      --count;
    }
  }
  // The caller reads this as the count of main-text paragraphs. Binary Word documents take it from
  // StoryCounts, because their reader has already placed the stories behind the main text, which
  // is also why step 16 passes them by.
  options.ParagraphCount = count;
  // 16. Stories.
  if (doc.FormatCode != fcDoc) AppendStories(context);
  StepDone("file, sections, end and stories");
  // 17. Post-load passes.
  ApplyPictureBullets(context);
  StepDone("picture bullets");
  ReadCaretBookmarks(context);
  StepDone("caret bookmarks");
  ApplyStylesAfterLoad(context);
  StepDone("styles");
  // A reader that has merged the lists itself sets ListsMerged, which keeps the merge from running
  // twice.
  if (!context.ListsMerged &&
      (doc.FormatCode == fcRtf || doc.FormatCode == fcDoc || doc.FormatCode == fcEncrypted) &&
      doc.Lists.Count() > 0)
    MergeOldStyleLists(doc);
  StepDone("old-style lists");
  FixSymbolBullets(doc);
  StepDone("symbol bullets");
  FetchLinkedPictures(context);
  StepDone("linked pictures");
  ApplyNoteReferenceStyles(context);
  StepDone("note reference styles");
  // Has to come after the passes above that choose by FormatCode: until here it names the format
  // that was read, from now on the format the document had before it was saved as a safe copy.
  if (doc.Flag(dfRestoredCopy) && context.SourceFormat != kNoSourceFormat)
    doc.FormatCode = context.SourceFormat;
  // 18. The caret.
  if (Options().LoadSave.SaveCaretPos || doc.Flag(dfInternal)) {
    // The stored caret may point past the text that was read. The paragraph is limited to the body
    // and notes, and the offset to the last character: a length of 5 allows 0 to 4, and an empty
    // paragraph gives 0.
    const int32_t lastPar = std::max(doc.GetBodyAndNotesRange().End.Par, 0);
    context.CaretParagraph = std::clamp(context.CaretParagraph, 0, std::min(lastPar, doc.ParCount() - 1));
    const int32_t length = doc.ParLength(context.CaretParagraph);
    context.CaretOffset = std::clamp(context.CaretOffset, 0, std::max(length - 1, 0));
  } else {
    context.CaretParagraph = 0;
    context.CaretOffset = 0;
  }
  // 19. Tables.
  if (doc.Flag(dfHasTables)) NormalizeTables(doc);
  StepDone("caret and tables");
  // 20. The view.
  ApplyView(context);
  StepDone("view");
}

}  // namespace

const char* FormatDisplayName(int32_t code) {
  return code >= 0 && code < kFormatCount ? kFormatNames[static_cast<size_t>(code)] : "";
}

// An unknown code changes nothing and returns nullptr, the same answer as for an empty slot.
TDocReader SetDocReader(int32_t code, TDocReader reader) {
  if (code < 0 || code >= kFormatCount) return nullptr;
  return std::exchange(Readers()[static_cast<size_t>(code)], reader);
}

// Deciphering happens while the input buffer is filled, so an encrypted document reaches its
// reader as RTF. The result may be null when no reader is installed; Load tests for that.
TDocReader DocReader(int32_t code) {
  if (code == fcEncrypted) code = fcRtf;
  if (code < 0 || code >= kFormatCount) code = fcPlainText;
  return Readers()[static_cast<size_t>(code)];
}

TLoadStepProbe SetLoadStepProbe(TLoadStepProbe probe) {
  return std::exchange(gStepProbe, probe);
}

TWordStorageProbe SetWordStorageProbe(TWordStorageProbe probe) {
  return std::exchange(gWordStorageProbe, probe ? probe : &NoWordStorage);
}

// The first call probes and later ones answer from StorageState, so a failed test followed by
// detection doesn't open the file twice.
bool IsWordStorage(TLoadContext& context) {
  if (context.StorageState == ssWordStorage) return true;
  if (context.StorageState == ssNotStorage) return false;
  // Written before the call, so that a probe which raises or simply answers false isn't run again;
  // a successful probe sets ssWordStorage itself.
  context.StorageState = ssNotStorage;
  return gWordStorageProbe(context);
}

bool UnpackZipOnce(TLoadContext& context) {
  if (context.Zip) return true;
  if (!context.UnpackFolder.empty()) return false;  // tried already
  // The bytes 50 4B 03 04 (hex) must come first. This cheap test runs before the folder is made,
  // so files that aren't zips leave nothing behind.
  if (context.Limit < 4 || Word16(context.Buffer) != 0x4B50 ||
      Word16(context.Buffer + 2) != 0x0403)
    return false;
  const int fd = context.Doc.FileHandle;
  if (context.Request.Source != lsFile || fd < 0) return false;
  // Setting the folder's name also marks the attempt: if a step below fails, the next call stops
  // at the test above.
  context.UnpackFolder = NewTempSubfolder();
  // The archive is read through the document's own descriptor, whose position the input buffer
  // also depends on. It is noted here and put back afterwards; otherwise the next fill would
  // continue at the wrong place.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || ::lseek(fd, 0, SEEK_SET) < 0) return false;
  auto zip = std::make_shared<TUnpackedZip>(fd, context.UnpackFolder + "/");
  ::lseek(fd, at, SEEK_SET);
  // Set last, so that a non-null Zip means a complete archive.
  context.Zip = std::move(zip);
  return true;
}

namespace {

// The bytes of a zip entry by its name in the archive; false when it is absent or damaged.
bool ExtractEntry(TLoadContext& context, const std::string& name, std::string& out) {
  // UnpackZipOnce must have succeeded before, as Zip is used without a test. Entries are looked up
  // with the unpack folder in front of their names, matching the prefix the archive was opened
  // with.
  TUnpackedZip& zip = *context.Zip;
  const int32_t index = zip.IndexOf(context.UnpackFolder + "/" + name);
  return index >= 0 && zip.ExtractToMemory(index, out) == TZipError::None;
}

}  // namespace

bool IsDocxPackage(TLoadContext& context) {
  if (!UnpackZipOnce(context)) return false;
  std::string types;
  if (!ExtractEntry(context, "[Content_Types].xml", types)) return false;
  types.resize(std::strlen(types.c_str()));  // the text ends at its first zero byte
  // A plain text search is enough to tell the package's kind, so the XML isn't parsed.
  return types.find(kDocxMain) != std::string::npos ||
         types.find(kDocxTemplate) != std::string::npos;
}

bool IsOdtPackage(TLoadContext& context) {
  if (!UnpackZipOnce(context)) return false;
  const int32_t index = context.Zip->IndexOf(context.UnpackFolder + "/mimetype");
  // The size is compared before extracting, so a large entry of this name is never unpacked just
  // to be rejected.
  if (index < 0 || context.Zip->File(index).UncompressedSize != sizeof(kOdtMime) - 1) return false;
  std::string mime;
  return ExtractEntry(context, "mimetype", mime) && mime == kOdtMime;
}

bool CheckFormat(int32_t code, TLoadContext& context) {
  const uint8_t* b = context.Buffer;
  const int32_t limit = context.Limit;
  switch (code) {
    case fcRtf: {
      // Five bytes are compared, so five must be in the block. InputSize also covers a memory
      // block, which has no file size.
      if (InputSize(context) < 6 || limit < 5) return false;
      // Lower-case letters lie 32 above their capitals, so both "{\rtf" and "{\RTF" pass.
      auto is = [](uint8_t c, char lower) { return c == lower || c == lower - 32; };
      return b[0] == '{' && b[1] == '\\' && is(b[2], 'r') && is(b[3], 't') && is(b[4], 'f');
    }
    case fcDoc:
      return IsWordStorage(context);
    case fcDocx:
      return IsDocxPackage(context);
    case fcOdt:
      return IsOdtPackage(context);
    case fcEncrypted:
      // This signature is read from the raw block, which is why Load fills the buffer the first
      // time without deciphering.
      return context.FileSize >= 59 && limit >= 10 && std::memcmp(b, "987D Ttcad", 10) == 0;
    case fcWrite: {
      const int64_t size = context.FileSize;
      // The size must be a whole number of 128-byte units: 1280 passes, 1300 doesn't. The limit of
      // 0x62 makes sure that the word at 0x60, the last one read, lies within the block.
      if (size <= 0 || size % 128 != 0 || limit < 0x62) return false;
      const uint16_t ident = Word16(b);
      return (ident == 0xBE31 || ident == 0xBE32) && Word16(b + 4) == 0xAB00 &&
             Word16(b + 0x60) != 0;
    }
    // Any input passes as text, so a request for plain text never leads to the question in
    // AskDetect.
    case fcPlainText:
      return true;
    default:
      return false;
  }
}

int32_t DetectFormat(TLoadContext& context) {
  // The two zip formats share the archive opened by the first of them, and the Word storage is
  // probed only after both have failed.
  for (int32_t code : {fcWrite, fcEncrypted, fcOdt, fcDocx, fcDoc, fcRtf})
    if (CheckFormat(code, context)) return code;
  return fcPlainText;
}

bool LooksBinary(const TLoadContext& context) {
  // Text that says its encoding by a byte-order mark is text (UTF-16 is full of zero bytes).
  if (context.Consumed == 0 && TextByteOrderMark(context.Buffer, context.Limit) != tmNone)
    return false;
  // An empty block has nothing to scan and counts as text.
  const int32_t n = std::min(context.Limit, kInputBlockRead);
  for (int32_t i = n - 1; i >= 0; --i) {
    const uint8_t c = context.Buffer[i];
    // The gap from 9 to 16 lets tabs, line feeds, form feeds and carriage returns through, which
    // ordinary text contains.
    if (c <= 8 || (c >= 17 && c <= 30)) return true;
  }
  return false;
}

bool Load(TDoc& doc, TDocOpeningOptions& options) {
  // 1. The load's state.
  TFlagScope flags(doc);
  flags.On(dfLoading);
  // Has to be read before the load changes the setting, as TLoadResources restores this value.
  const bool progressBefore = LoadProgressShown();
  TLoadContext context(doc, options);
  context.DefaultParFormat = DefaultParFormat();
  context.DefaultCharFormat = DefaultCharFormat();
  context.SourceFormat = kNoSourceFormat;
  context.StylesResolved = true;
  context.ListsMerged = false;
  context.StorageState = ssNotTested;
  // Declared after the context it refers to, so it is destroyed first, on every return below.
  TLoadResources resources(context, progressBefore);
  bool ok = false;
  bool shown = false;
  try {
    if (options.Source == lsFile) {
      // 2. A file: open it, read the first block and settle the format.
      if (!OpenDocumentFile(context)) {
        // Progress hasn't begun yet, so this return has none to end, unlike the later ones.
        options.Format = kFormatGivenUp;
        return false;
      }
      SetLoadProgressShown(!DocDispatcher().BatchConverting());
      // Noted once, so that EndLoadProgress matches what was begun even if a nested template load
      // changes the setting in between.
      shown = LoadProgressShown();
      BeginLoadProgress(context);
      BeginFileInput(context);
      // Raw bytes are needed for the signatures; the flag is dropped again before the reader asks
      // for more input.
      context.RawFill = true;
      try {
        FillInputBuffer(context);
      } catch (const Exception&) {
        resources.CloseFile();
        EndLoadProgress(shown, false);
        options.Format = kFormatGivenUp;
        return false;
      }
      context.RawFill = false;
      const int32_t code = SettleFormat(context);
      options.Format = code;
      if (code == kFormatGivenUp) {
        resources.ReleaseStorage();
        resources.CloseFile();
        EndLoadProgress(shown, false);
        return false;
      }
      doc.FormatCode = code;
      // An open Word storage is of use to the reader of fcDoc alone, so other formats let it go
      // before reading.
      if (context.StorageState == ssWordStorage && code != fcDoc) resources.ReleaseStorage();
      if (code == fcEncrypted) {
        // The first block again, deciphered this time (the password steps run here).
        try {
          // The input starts over because the buffer still holds the raw block; with RawFill off,
          // this fill deciphers it.
          BeginFileInput(context);
          FillInputBuffer(context);
        } catch (const Exception&) {
          resources.CloseFile();
          EndLoadProgress(shown, false);
          return false;
        }
      }
    } else {
      // 3. A memory block: no progress, the format as given.
      SetLoadProgressShown(false);
      // A null pointer is accepted with a length of 0, as an empty input.
      if (options.Length < 0 || (!options.Memory && options.Length > 0)) return false;
      doc.FormatCode = options.Format;
      BeginMemoryInput(context, options.Memory, options.Length);
    }
    StepDone("input");
    // 4. The reader starts at the first paragraph.
    context.CurrentParagraph = doc.Par(0);
    context.PendingTabKind = 0;
    context.PendingTabLeader = 0;
    context.CaretParagraph = 0;
    context.CaretOffset = 0;
    // 5. The template of plain text and Write files.
    if (options.Source == lsFile && (doc.FormatCode == fcWrite || doc.FormatCode == fcPlainText) &&
        !DocDispatcher().IsInTemplatesFolder(options.FileName))
      TakeTemplate(context);
    // 6. The reader's scratch lists.
    context.ReaderStyles = std::make_unique<TStyleList>(&doc);
    context.ReaderTabs = std::make_unique<TTabTable>();
    // 7. The reader.
    if (TDocReader reader = DocReader(doc.FormatCode)) {
      ok = reader(context);
    } else {
      // Readers report their own failures; with no reader installed, Load has to tell the user
      // itself.
      ReportOpeningError(context);
      ok = false;
    }
    StepDone("reader");
    // 8. The scratch lists and the template go.
    context.ReaderTabs.reset();
    // The list holds plain pointers, so its elements are deleted by hand. Emptying it afterwards
    // keeps the destructor of TLoadResources, which runs the same loop, from deleting them twice.
    for (int32_t i = 0; i < context.ListDefinitions.Count(); ++i)
      delete context.ListDefinitions.GetAs<TAutoList>(i);
    context.ListDefinitions.Clear();
    context.OpenFields.Clear();
    resources.FreeTemplate();
    StepDone("reader scratch");
    if (ok) {
      FinishLoad(context, resources);
    } else {
      // 9. A failed reader: the file and the temporaries go.
      if (options.Source == lsFile) resources.CloseFile();
      resources.ReleaseTemporaries();
    }
  } catch (const EAbort&) {
    // An abort ends the load without a message. This handler has to stand before the general one,
    // which would report an error; the temporaries are left to TLoadResources in both.
    ok = false;
    if (options.Source == lsFile) resources.CloseFile();
  } catch (const std::exception&) {
    // A reader or pass that raised: the document is discarded.
    ok = false;
    if (options.Source == lsFile) resources.CloseFile();
    // Reporting can raise as well, and nothing may leave Load.
    try {
      ReportOpeningError(context);
    } catch (...) {
    }
  }
  // 21. The end.
  EndLoadProgress(shown, ok);
  return ok;
}

bool LoadFromMemory(TDoc& doc, const std::string& bytes, int32_t format) {
  // Length is a 32-bit count, so a longer string is refused instead of being cut.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  TDocOpeningOptions options;
  options.Source = lsMemory;
  options.Format = format;
  // The options point into the caller's string without copying it, which works because Load
  // finishes before this function returns.
  options.Memory = reinterpret_cast<const uint8_t*>(bytes.data());
  options.Length = static_cast<int32_t>(bytes.size());
  return Load(doc, options);
}

}  // namespace qv
