// Save Selection As, writing a selection to a file, saving pictures and adding clips to the
// clip library.
#include <sys/stat.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "document/editing/EditServices.h"
#include "document/editing/Paste.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/AtomicFile.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/SaveCommands.h"
#include "formats/rtf/SaveSupport.h"
#include "formats/rtf/Writer.h"
#include "foundation/Bitmap.h"
#include "foundation/ColorReduce.h"
#include "foundation/Metafile.h"
#include "platform/gdi/GdiMetafile.h"
#include "foundation/CodePages.h"
#include "foundation/EventSounds.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/JpegImage.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Streams.h"

namespace qv {

// The placeholder takes the full path of the clip library folder; AddToClipLibrary shows this text
// and then reopens its dialog.
const char* const kSClipsFolderOnly = "Clips must be saved to the \"%s\" folder, or any of its subfolders.";
const char* const kSSavingPictures = "Saving pictures...";

namespace {

using TSaveDialog = IFormatDialogs::TSaveDialog;

// The picture type is the index into this table, so its order must follow the type codes that
// SavePictureToFile switches on. PictureTypeExtension repeats the length as a literal 7, so a new
// entry needs both changed.
constexpr const char* kPictureExtensions[] = {"bmp", "emf", "wmf", "jpg", "gif", "png", "tif"};
// Bounds both searches for an unused name: the numbers tried by NumberedFileName and the passes
// made by SavePictureAs.
constexpr int32_t kNameSearchLimit = 100000;
// Counted in chars of the std::string, that is in bytes.
constexpr int32_t kMaxClipNameLength = 50;

// The paste engine's temporary container as the selection writer's clip container.
class TBankClipContainer final : public IClipContainer {
 public:
  // Builds a bank for the source and lets it take over the selection. A failure at either step
  // drops the bank, so Document() then gives null and WriteSelectionToFile reports the error.
  bool TakeSelection(TDoc& source) override {
    try {
      bank_ = std::make_unique<TRaviziBank>(&source);
      bank_->TakeSelection(source);
      return true;
    } catch (const Exception&) {
      bank_.reset();  // the write then fails as a failed write does
      return false;
    }
  }
  // The document belongs to the bank, so the pointer is good only while this container lives and
  // holds its bank.
  TDoc* Document() override { return bank_ ? &bank_->Doc() : nullptr; }

 private:
  std::unique_ptr<TRaviziBank> bank_;
};

// Holds the one replaceable factory. Being a function-local static, it is set up on first use, so
// SetClipContainerFactory can be called at any time, even during static initialisation.
TClipContainerFactory& ContainerFactory() {
  static TClipContainerFactory factory = []() -> IClipContainer* { return new TBankClipContainer(); };
  return factory;
}

bool FileOrFolderExists(const std::string& path) {
  struct stat st {};
  // lstat examines a link itself and not its target, so a symbolic link that points nowhere still
  // counts as a name already taken.
  return ::lstat(path.c_str(), &st) == 0;
}

// The picture-name format applied: "%%" gives "%", each "%s" the next of the two texts.
std::string ExpandNameFormat(const std::string& format, const std::string& first,
                             const std::string& second) {
  // One pass over the format, so a "%" inside an inserted text is never read as a placeholder.
  // With "007" and "png", "50%% off%s.%s" gives "50% off007.png".
  std::string out;
  int used = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      // After both texts are used, a further "%s" falls through and is copied as it stands, like a
      // lone "%".
      if (format[i + 1] == 's' && used < 2) {
        out += used++ == 0 ? first : second;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// Doubles each "%" so that a file name can become part of a name format; ExpandNameFormat turns
// the pairs back into single signs.
std::string EscapePercent(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// The number text of the counter, left-padded with "0" to the width.
std::string CounterText(int32_t counter, int32_t width) {
  std::string text = std::to_string(counter);
  // Ten digits are enough for the largest int32_t. Width 3 turns 8 into "008", while 1000 stays
  // "1000" because longer numbers are not cut.
  if (width > 10) width = 10;
  if (static_cast<int32_t>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), '0');
  return text;
}

// Learns the name's numbering (see SavePictureAs).
void AnalysePictureName(TPictureNameState& state, const std::string& name, bool ask, bool single) {
  // Splits the stem into a base and its trailing digits. For the stem "Photo009" the base is
  // "Photo", the counter 9 and the width 3; the last line then moves the counter on, so the next
  // name is "Photo010".
  const std::string part = ExtractFileNamePart(name);
  const std::string stem = part.substr(0, part.size() - ExtractFileExtPart(part).size());
  size_t digits = 0;
  while (digits < stem.size() && stem[stem.size() - 1 - digits] >= '0' && stem[stem.size() - 1 - digits] <= '9')
    ++digits;
  const std::string base = stem.substr(0, stem.size() - digits);
  long long value = -1;
  // At most ten digits are converted, which keeps stoll within range. A longer run, or a value
  // above INT_MAX, leaves the value at -1 and the name is handled as one without a number.
  if (digits > 0 && digits <= 10) value = std::stoll(stem.substr(stem.size() - digits));
  if (value >= 0 && value <= INT_MAX) {
    state.Format = EscapePercent(base) + "%s.%s";
    state.Counter = static_cast<int32_t>(value);
    state.Width = static_cast<int32_t>(digits);
  } else {
    // A single picture saved under an unnumbered name does not pass that name on: the next
    // suggestion goes back to "Picture". With several pictures selected the typed name becomes the
    // base, so "Sunset" is followed by names starting with "Sunset" and counting from 2.
    if ((ask && single) || base.empty())
      state.Format = "Picture%s.%s";
    else
      state.Format = EscapePercent(base) + "%s.%s";
    if (ask) state.Counter = 1;
  }
  // Always leaves the counter at the next number to try. SavePictureAs relies on this to get past
  // names already taken; starting again at 1 avoids a signed overflow.
  state.Counter = state.Counter >= INT_MAX ? 1 : state.Counter + 1;
}

// Writes bytes as the picture file.
bool WritePictureBytes(const std::string& fileName, const std::string& bytes) {
  // Empty bytes are the sign of failure used by the conversions below, so in that case the target
  // file is not touched at all.
  return !bytes.empty() && SaveBytesAtomically(fileName, bytes.data(), bytes.size());
}

// The picture drawn into a 24-bit bitmap at its display size.
bool RenderPicture(TDocObject& picture, TBitmap& bitmap) {
  TDocObjectImage& image = picture.Image();
  // A missing or empty picture, or a display size that is not positive, returns false before the
  // bitmap is changed.
  if (!image.Picture || image.Picture->IsEmpty()) return false;
  int32_t width = 0, height = 0;
  picture.DisplaySize(width, height);
  if (width <= 0 || height <= 0) return false;
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(width, height);
  image.Picture->Draw(bitmap.Canvas(), TRect{0, 0, width, height});
  return true;
}

// The bytes of an enhanced metafile as itself, or as a Windows metafile.
std::string MetafileBytes(gdi::HENHMETAFILE metafile, bool windows) {
  std::string bytes;
  if (!metafile) return bytes;
  constexpr int kMapAnisotropic = 8;
  // The first call passes no buffer and only asks for the size; the second fills the buffer. A
  // size of zero or above the limit gives empty bytes, and the limit is checked before memory is
  // reserved. The handle stays with the caller.
  const uint32_t size = windows ? gdi::GetWinMetaFileBits(metafile, 0, nullptr, kMapAnisotropic, gdi::HDC())
                                : gdi::GetEnhMetaFileBits(metafile, 0, nullptr);
  if (size > 0 && size <= static_cast<uint32_t>(kMaxPictureFileBytes)) {
    bytes.resize(size);
    auto* bits = reinterpret_cast<uint8_t*>(bytes.data());
    const uint32_t got = windows ? gdi::GetWinMetaFileBits(metafile, size, bits, kMapAnisotropic, gdi::HDC())
                                 : gdi::GetEnhMetaFileBits(metafile, size, bits);
    // A second call that delivers a different length is treated as a failure, so a partly filled
    // buffer is never written.
    if (got != size) bytes.clear();
  }
  return bytes;
}

// The picture as an enhanced metafile (the caller deletes it): its own data for a metafile,
// else its rendering drawn into one. 0 when it cannot be had.
gdi::HENHMETAFILE PictureAsMetafile(TDocObject& picture) {
  TDocObjectImage& image = picture.Image();
  // Only data already in the enhanced form can be handed to SetEnhMetaFileBits. A picture holding
  // Windows metafile bits goes through the rendering below like any bitmap.
  if (image.Kind == ikMetafile && !image.WmfBits) {
    const std::string data = image.ReadData();
    if (data.empty()) return gdi::HENHMETAFILE();
    return gdi::SetEnhMetaFileBits(static_cast<uint32_t>(data.size()),
                                   reinterpret_cast<const uint8_t*>(data.data()));
  }
  TBitmap bitmap;
  if (!RenderPicture(picture, bitmap)) return gdi::HENHMETAFILE();
  return BitmapToMetafile(bitmap);
}

std::string BitmapBytes(TBitmap& bitmap) {
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  // Copies the bytes out, since the stream's memory goes away with the stream on return.
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// The document clip's text for its name: from the selection's start to the end of the
// first range, or of that paragraph, cut at the sentence's end.
std::string ClipNameText(TDoc& doc) {
  if (doc.Selection->Count() == 0) return {};
  const TDocRange first = doc.Selection->Range(0);
  TDocRange range = first;
  // A selection that spans paragraphs, or is empty, is taken up to one position before its first
  // paragraph's length. With a length of 20 and a start at 5 the range is 5 to 19. The max keeps
  // the end from falling before the start.
  if (range.End.Par != range.Start.Par || DocRangeIsEmpty(range)) {
    range.End.Par = range.Start.Par;
    range.End.Offset = std::max(doc.ParLength(range.Start.Par) - 1, range.Start.Offset);
  }
  if (IDocTextUnits* units = DocTextUnits()) {
    const TDocRange sentence = units->SentenceAt(doc, range.Start);
    // The sentence can only shorten the range: it must end in the same paragraph, after the start
    // and before the present end. Otherwise the range stays as it is.
    if (!DocRangeIsEmpty(sentence) && sentence.End.Par == range.Start.Par &&
        sentence.End.Offset < range.End.Offset && sentence.End.Offset > range.Start.Offset)
      range.End = sentence.End;
    return units->RangeText(doc, range);
  }
  // Without the text service there is no name text, and AddToClipLibrary falls back to a numbered
  // name.
  return {};
}

bool IsTrailingDelimiter(char c) {
  // Where char is signed, bytes from 128 up would be negative and pass the test for control
  // characters; the cast keeps accented letters in the name.
  const unsigned char u = static_cast<unsigned char>(c);
  if (u < 32) return true;
  static constexpr char kDelimiters[] = " .,;:!?()[]{}<>\"'-_/\\";
  for (char d : kDelimiters)
    if (d != 0 && d == c) return true;
  return false;
}

// Remembers the format and password and puts them back.
class TPasswordScope {
 public:
  // Only the password is kept, as a clone. The destructor moves it back on every way out of the
  // caller, so a password typed for one selection does not stay with the document. The document
  // must outlive this object.
  explicit TPasswordScope(TDoc& doc) : doc_(doc), password_(doc.Password.Clone()) {}
  ~TPasswordScope() { doc_.Password = std::move(password_); }
  TPasswordScope(const TPasswordScope&) = delete;
  TPasswordScope& operator=(const TPasswordScope&) = delete;

 private:
  TDoc& doc_;
  TSecretBytes password_;
};

// Returns true without asking for formats other than the encrypted one, and false when the user
// cancels. It replaces the document's own password, so callers must already hold a TPasswordScope.
bool AskPasswordIfEncrypted(TDoc& doc, int32_t format) {
  if (format != fcEncrypted) return true;
  TSecretBytes password;
  if (!save::AskSavingPassword(password)) return false;
  doc.Password = std::move(password);
  return true;
}

}  // namespace

const char* PictureTypeExtension(int32_t type) {
  // A type outside the table gives an empty extension instead of reading past the array.
  return type >= 0 && type < 7 ? kPictureExtensions[type] : "";
}

// One state for the whole program: it carries the base name, counter and width from one
// SavePictureAs call to the next.
TPictureNameState& PictureNameState() {
  static TPictureNameState state;
  return state;
}

// Hands back the former factory so that the caller can reinstate it. An empty factory is accepted,
// but then WriteSelectionToFile fails for selections that need a container.
TClipContainerFactory SetClipContainerFactory(TClipContainerFactory factory) {
  TClipContainerFactory previous = std::move(ContainerFactory());
  ContainerFactory() = std::move(factory);
  return previous;
}

// Puts 1, 2, 3 and so on in place of the first "%d" until a name is unused: with "Clip 1.rtf" and
// "Clip 2.rtf" present it returns "Clip 3.rtf". An empty result means that no free name was found.
std::string NumberedFileName(const std::string& format) {
  for (int32_t i = 1; i <= kNameSearchLimit; ++i) {
    const size_t at = format.find("%d");
    // Without a placeholder there is nothing to vary, so the one name is either free or the search
    // fails at once.
    if (at == std::string::npos) return FileOrFolderExists(format) ? std::string() : format;
    const std::string name = format.substr(0, at) + std::to_string(i) + format.substr(at + 2);
    if (!FileOrFolderExists(name)) return name;
  }
  return {};
}

// Strips closing punctuation and spaces first, so "Hello, world..." becomes "Hello, world", then
// limits the length, then cleans the text. The result can be empty, for example for a selection of
// punctuation only.
std::string DefaultClipName(TDoc& doc) {
  std::string text = ClipNameText(doc);
  while (!text.empty() && IsTrailingDelimiter(text.back())) text.pop_back();
  if (static_cast<int32_t>(text.size()) > kMaxClipNameLength) text.resize(kMaxClipNameLength);
  return CleanTitleText(text, false);
}

bool WriteSelectionToFile(TDoc& doc, const std::string& fileName, int32_t format) {
  const TCompoundFragment& selection = *doc.Selection;
  // One non-empty range can be written straight from the document. Several ranges, or an empty
  // one, must first be gathered into a container document.
  const bool single = selection.Count() == 1 && !DocRangeIsEmpty(selection.Range(0));
  const bool inTable = IsTableParagraph(doc, doc.Caret.Par);
  std::unique_ptr<IClipContainer> container;
  TDoc* source = &doc;
  TDocSavingOptions options;
  options.Format = format;
  options.Options = soCopy;
  options.FileName = doc.FileName;
  // For DOCX with the caret in a table, even a single range goes through the container.
  if (!single || (inTable && format == fcDocx)) {
    if (ContainerFactory()) container.reset(ContainerFactory()());
    if (!container || !container->TakeSelection(doc) || !container->Document()) {
      ShowError(FormatText(kSErrorWritingFile, {fileName}));
      return false;
    }
    source = container->Document();
    // The range covers the container's main text less its last position. An end at paragraph 3,
    // offset 0 moves to paragraph 2 at that paragraph's full length; an end equal to a start at
    // offset 0 is left alone.
    options.Range = GetMainTextRange(*source);
    if (options.Range.End.Offset > 0) {
      --options.Range.End.Offset;
    } else if (options.Range.End.Par > options.Range.Start.Par) {
      --options.Range.End.Par;
      options.Range.End.Offset = source->ParLength(options.Range.End.Par);
    }
  } else {
    options.Range = selection.Range(0);
  }
  // The source may be the user's open document, so its name and rendering flag are changed only
  // for the duration of Write. The old flag value is put back, not simply cleared, in case it was
  // already set.
  const std::string oldName = source->FileName;
  const bool marked = source->Flag(dfRendering);
  source->SetFlag(dfRendering, true);
  source->FileName = fileName;
  const int32_t result = Write(*source, options);
  source->FileName = oldName;
  source->SetFlag(dfRendering, marked);
  // Write reports success as 0.
  return result == 0;
}

void SaveSelectionAs(TDoc& doc) {
  save::TDialogState& state = save::DialogState();
  std::string folder = save::FolderOf(state.LastDocumentName);
  if (folder.empty()) folder = CurrentFolder();
  // The option for the document folder overrides both the last used folder and the current one.
  if (Options().LoadSave.UseDocFolder) folder = DefaultDocumentFolder(Options());
  AddTrailingBackslash(folder);
  TSaveDialog dialog;
  dialog.Kind = TSaveDialog::sdDocument;
  dialog.Title = "Save Selection As";
  dialog.Filter = save::SelectionSaveFormat();
  dialog.FileName =
      folder + save::WithFormatExtension(ExtractFileNamePart(doc.NewDocumentFileName()), dialog.Filter);
  dialog.Folder = folder;
  // The title is replaced and the properties are offered for editing below, but only for the
  // written file. This copy restores them after the loop, whichever break ended it.
  const TDocProps properties = doc.Properties;
  TPasswordScope password(doc);
  // Each "continue" reopens the dialog with the name and filter it now holds; a cancel, a refused
  // password or a write attempt leaves the loop.
  for (;;) {
    if (!FormatDialogs().ExecuteSaveDialog(dialog)) break;
    state.LastDocumentName = dialog.FileName;
    if (DocDispatcher().FindOpenDocument(dialog.FileName)) {
      save::WarnOpenDocument(dialog.FileName);
      continue;
    }
    const int32_t format = dialog.Filter;
    const TDocRange first = doc.Selection->Range(0);
    // A true result here means the chosen format is not used: the filter goes back to the default
    // format, the acceptance flag is cleared and the user chooses again.
    if (ConfirmSaveFormat(doc, &first, format)) {
      dialog.Filter = save::DefaultSaveFormat();
      doc.SetFlag(dfFormatLossAccepted, false);
      continue;
    }
    if (!AskPasswordIfEncrypted(doc, format)) break;
    // Must come before the first range is read for the title and before the write, as both use the
    // normalized selection.
    NormalizeSelectionFragment(doc, *doc.Selection);
    if (IDocTextUnits* units = DocTextUnits()) {
      const TDocRange sentence = units->SentenceAt(doc, doc.Selection->Range(0).Start);
      std::string title = DocRangeIsEmpty(sentence) ? std::string() : units->RangeText(doc, sentence);
      // Removes closing sentence marks only, so "Ready?!" gives the title "Ready". An empty title
      // leaves the existing one in place.
      while (!title.empty() && (title.back() == '!' || title.back() == '.' || title.back() == '?'))
        title.pop_back();
      if (!title.empty()) doc.Properties.Title = AnsiToWideInCodePage(title, DefaultCodePage);
    }
    OfferDocumentProperties(doc, true);
    if (WriteSelectionToFile(doc, dialog.FileName, format)) {
      // The format becomes the next default only once a write has succeeded.
      save::SetSelectionSaveFormat(format);
      PlayEventSound(kSoundSelectionSaved);
    }
    break;
  }
  doc.Properties = properties;
  DocDispatcher().MarkClipLibraryChanged();
  save::RefreshInterface();
}

bool SavePictureToFile(TDoc& doc, TDocObject& picture, const std::string& fileName, int32_t type) {
  (void)doc;
  TDocObjectImage& image = picture.Image();
  // Read before the picture is loaded, so that a picture which was unloaded can be unloaded again
  // once its bytes are ready.
  const bool wasUnloaded = image.Unloaded;
  image.LoadOrUnload(false);
  std::string bytes;
  switch (type) {
    case ptEmf:
    case ptWmf:
      // Stored data that already has the wanted metafile form is written unchanged. The other form
      // is converted through a temporary metafile, which must be deleted here.
      if (image.Kind == ikMetafile && image.WmfBits == (type == ptWmf)) {
        bytes = image.ReadData();
      } else if (gdi::HENHMETAFILE metafile = PictureAsMetafile(picture)) {
        bytes = MetafileBytes(metafile, type == ptWmf);
        gdi::DeleteEnhMetaFile(metafile);
      }
      break;
    case ptJpeg:
      // An existing JPEG is written as it is, since encoding it again would lose quality.
      if (image.Kind == ikJpeg) {
        bytes = image.ReadData();
      } else {
        TBitmap bitmap;
        if (RenderPicture(picture, bitmap)) {
          const std::vector<uint8_t> jpeg = EncodeJpeg(bitmap, 90);
          bytes.assign(jpeg.begin(), jpeg.end());
        }
      }
      break;
    case ptPng:
      if (image.Kind == ikPng) {
        bytes = image.ReadData();
      } else {
        // A metafile is first asked for PNG data of its own; rendering is used only when that
        // gives nothing.
        if (image.Kind == ikMetafile) bytes = image.GetPngData();
        TBitmap bitmap;
        if (bytes.empty() && RenderPicture(picture, bitmap)) {
          const int32_t colors = image.ColorCount();
          if (colors > 0 && colors <= 256) StoreAsPaletteBitmap(bitmap);
          bytes = SaveBitmapAsPng(bitmap);  // empty until a PNG class is registered
        }
      }
      break;
    case ptBmp: {
      TBitmap bitmap;
      if (RenderPicture(picture, bitmap)) {
        // Only a known count of up to 256 colours leads to a palette bitmap. A count of 0 or above
        // 256 keeps the 24-bit rendering.
        const int32_t colors = image.ColorCount();
        if (colors > 0 && colors <= 256) StoreAsPaletteBitmap(bitmap);
        bytes = BitmapBytes(bitmap);
      }
      break;
    }
    case ptGif: {
      // The rendering kept in a palette when it has at most 256 colours (the GIF class
      // quantises anything else), written by the class registered for "gif".
      TBitmap bitmap;
      // With no class registered for the extension the bytes stay empty, and the save ends in the
      // common error message below.
      const TGraphicClass* gif = FileFormats().FindByExtension("gif");
      if (gif && RenderPicture(picture, bitmap)) {
        StoreAsPaletteBitmap(bitmap);
        try {
          std::unique_ptr<TGraphic> graphic = gif->Create();
          graphic->Assign(&bitmap);
          TMemoryStream stream;
          graphic->SaveToStream(stream);
          bytes.assign(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
        } catch (const Exception&) {
          bytes.clear();  // reported as a failed write
        }
      }
      break;
    }
    case ptTiff: {
      // The rendering written by the class registered for "tif" (always 24-bit RGB).
      TBitmap bitmap;
      const TGraphicClass* tiff = FileFormats().FindByExtension("tif");
      if (tiff && RenderPicture(picture, bitmap)) {
        try {
          std::unique_ptr<TGraphic> graphic = tiff->Create();
          graphic->Assign(&bitmap);
          TMemoryStream stream;
          graphic->SaveToStream(stream);
          bytes.assign(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
        } catch (const Exception&) {
          bytes.clear();  // reported as a failed write
        }
      }
      break;
    }
    default:
      break;
  }
  if (wasUnloaded) image.LoadOrUnload(true);
  // The single point of failure for every type: an unknown type, a failed conversion and a failed
  // write all show the same message.
  if (!WritePictureBytes(fileName, bytes)) {
    ShowError(FormatText(kSErrorWritingFile, {fileName}));
    return false;
  }
  const std::string library = DocDispatcher().ClipLibraryFolder();
  if (save::IsInsideFolder(fileName, library)) {
    DocDispatcher().MarkClipLibraryChanged();
    save::RefreshInterface();
  }
  return true;
}

bool SavePictureAs(TDoc& doc, TDocObject& picture, bool ask) {
  PushCurrentFolder();
  // Declared right after the push, so the current folder is restored on every return, including a
  // cancelled dialog.
  struct TPop {
    ~TPop() { PopCurrentFolder(); }
  } pop;
  save::TDialogState& dialogs = save::DialogState();
  TPictureNameState& state = PictureNameState();
  std::vector<TDocObject*> objects;
  const bool single = ObjectsInSelection(doc, &objects, nullptr, okObjects) <= 1;
  std::string name;
  // With the dialog the loop runs once. Without it, each pass tries the next number: if the name
  // for counter 2 exists, AnalysePictureName sets the counter to 3 and the next pass tries that.
  for (int32_t guard = 0;; ++guard) {
    if (guard >= kNameSearchLimit) return false;
    std::string folder = save::FolderOf(dialogs.LastPictureName);
    if (folder.empty()) folder = SpecialFolderPath(CSIDL_MYPICTURES);
    if (folder.empty()) folder = CurrentFolder();
    AddTrailingBackslash(folder);
    name = folder + ExpandNameFormat(state.Format, CounterText(state.Counter, state.Width),
                                     PictureTypeExtension(dialogs.PictureFilter));
    if (ask) {
      TSaveDialog dialog;
      dialog.Kind = TSaveDialog::sdPicture;
      dialog.Title = "Save Picture As";
      dialog.FileName = name;
      dialog.Folder = folder;
      dialog.Filter = dialogs.PictureFilter;
      if (!FormatDialogs().ExecuteSaveDialog(dialog)) return false;
      name = dialog.FileName;
      // Keeps the chosen type, so the pictures that follow without a dialog get the same extension
      // and format.
      dialogs.PictureFilter = dialog.Filter;
    }
    // Stored before the next pass or call works out its folder, which makes later pictures follow
    // the first into the chosen folder.
    dialogs.LastPictureName = name;
    AnalysePictureName(state, name, ask, single);
    if (ask || !FileOrFolderExists(name)) break;
  }
  return SavePictureToFile(doc, picture, name, dialogs.PictureFilter);
}

void SavePictures(TDoc& doc) {
  std::vector<TDocObject*> objects;
  ObjectsInSelection(doc, &objects, nullptr, okObjects);
  if (objects.empty()) return;
  IFormatMainForm& form = FormatMainForm();
  const bool progress = objects.size() > 1;
  if (progress) form.BeginProgress(kSSavingPictures, static_cast<int32_t>(objects.size()));
  // Only the first picture opens a dialog; it sets the folder, type and numbering for the rest. If
  // it is cancelled or cannot be written, the others are skipped.
  const bool saved = SavePictureAs(doc, *objects[0], true);
  if (saved) {
    for (size_t i = 1; i < objects.size(); ++i) {
      if (progress) form.StepProgress();
      // The result is not used, so a picture that fails shows its own error and the remaining ones
      // are still tried.
      SavePictureAs(doc, *objects[i], false);
    }
  }
  if (progress) form.EndProgress(saved);
}

void AddToClipLibrary(TDoc& doc) {
  std::string library = DocDispatcher().ClipLibraryFolder();
  if (library.empty()) return;
  AddTrailingBackslash(library);
  ForceFolders(library);
  ForceFolders(library + "Images");
  ForceFolders(library + "Tables");
  PushCurrentFolder();
  struct TPop {
    ~TPop() { PopCurrentFolder(); }
  } pop;
  // Done before the ranges are counted, because the choice between a picture clip and a text clip
  // depends on their number and extent.
  NormalizeSelectionFragment(doc, *doc.Selection);
  TClipLibraryOptions& clips = Options().ClipLib;
  save::TDialogState& dialogs = save::DialogState();
  TPasswordScope password(doc);
  std::vector<TDocObject*> objects;
  const int32_t count = ObjectsInSelection(doc, &objects, nullptr, okObjects);
  const TCompoundFragment& selection = *doc.Selection;
  // True for one range exactly one position long, such as offsets 7 to 8 in the same paragraph.
  // Together with an object count of 1, the selection is then that object and nothing else, and it
  // is saved as a picture.
  const bool onlyObject = selection.Count() == 1 &&
                          selection.Range(0).Start.Par == selection.Range(0).End.Par &&
                          selection.Range(0).End.Offset - selection.Range(0).Start.Offset == 1;
  if (count == 1 && objects.size() == 1 && onlyObject) {
    std::string sub = clips.AddGraphicClip_RecentFolder;
    // A remembered folder that no longer exists is replaced by "Images" in the library.
    if (sub.empty() || !FolderExists(sub)) sub = library + "Images";
    AddTrailingBackslash(sub);
    TSaveDialog dialog;
    dialog.Kind = TSaveDialog::sdPicture;
    dialog.Title = "Add To Clip Library";
    dialog.Filter = dialogs.PictureFilter;
    dialog.Folder = sub;
    dialog.FileName = NumberedFileName(sub + "Clip %d." + PictureTypeExtension(dialog.Filter));
    // Repeats until the name lies within the library or the user cancels, so the recent folder and
    // clip saved below always point inside it.
    for (;;) {
      if (!FormatDialogs().ExecuteSaveDialog(dialog)) return;
      dialogs.PictureFilter = dialog.Filter;
      if (!save::IsInsideFolder(dialog.FileName, library)) {
        ShowInformation(FormatText(kSClipsFolderOnly, {library}));
        continue;
      }
      break;
    }
    if (SavePictureToFile(doc, *objects[0], dialog.FileName, dialog.Filter)) {
      clips.RecentClip = dialog.FileName;
      clips.AddGraphicClip_RecentFolder = save::FolderOf(dialog.FileName);
    }
    save::RefreshInterface();
    return;
  }
  std::string sub = clips.AddTextClip_RecentFolder;
  if (!sub.empty() && !FolderExists(sub)) sub.clear();
  if (sub.empty()) sub = library;
  AddTrailingBackslash(sub);
  TSaveDialog dialog;
  dialog.Kind = TSaveDialog::sdDocument;
  dialog.Title = "Add To Clip Library";
  dialog.Filter = save::SelectionSaveFormat();
  dialog.Folder = sub;
  const std::string clipName = DefaultClipName(doc);
  // A name taken from the text is proposed even if such a file exists; only the fallback "Clip %d"
  // looks for an unused number.
  dialog.FileName = clipName.empty()
                        ? NumberedFileName(sub + "Clip %d." + SaveFormatExtension(dialog.Filter))
                        : sub + clipName + "." + SaveFormatExtension(dialog.Filter);
  for (;;) {
    if (!FormatDialogs().ExecuteSaveDialog(dialog)) return;
    if (!save::IsInsideFolder(dialog.FileName, library)) {
      ShowInformation(FormatText(kSClipsFolderOnly, {library}));
      continue;
    }
    if (DocDispatcher().FindOpenDocument(dialog.FileName)) {
      save::WarnOpenDocument(dialog.FileName);
      continue;
    }
    const TDocRange first = doc.Selection->Range(0);
    if (ConfirmSaveFormat(doc, &first, dialog.Filter)) {
      dialog.Filter = save::DefaultSaveFormat();
      // Reopens the dialog in the folder just chosen, not the one first proposed.
      dialog.Folder = save::FolderOf(dialog.FileName);
      doc.SetFlag(dfFormatLossAccepted, false);
      continue;
    }
    break;
  }
  // Asked after the name and format are settled, so a rejected choice never leads to a password
  // prompt.
  if (!AskPasswordIfEncrypted(doc, dialog.Filter)) return;
  if (WriteSelectionToFile(doc, dialog.FileName, dialog.Filter)) {
    PlayEventSound(kSoundSelectionSaved);
    clips.RecentClip = dialog.FileName;
    clips.AddTextClip_RecentFolder = save::FolderOf(dialog.FileName);
  }
  save::RefreshInterface();
}

}  // namespace qv
