// The in-memory clipboard and the slot of the installed clipboard.
#include <cstdlib>
#include <map>
#include <utility>

#include "platform/clipboard/SystemClipboard.h"
#include "platform/gdi/Gdi.h"
#include "platform/locale/CodePageConversion.h"

namespace qv::clip {

// Holds the clipboard's contents in memory as a list of formats with their data, and picks which
// clipboard the program uses. A change goes through Open, Empty, SetData and Close in that order;
// Empty, SetData and GetData fail while nobody has it open. A format that was not set is made from
// a related one when asked for, and kept in Made until the next change or Close. Close then tells
// the listeners once, however many changes there were.
struct TMemoryClipboard::TState {
  std::vector<std::pair<uint32_t, TClipData>> Items;  // in the order set
  std::map<uint32_t, TClipData> Made;                 // formats made from others, on request
  TClipOwner Owner = 0;
  TClipOwner Opener = 0;
  uint32_t Sequence = 1;
  bool ChangedWhileOpen = false;
  int32_t NextListener = 1;
  std::vector<std::pair<int32_t, std::function<void()>>> Listeners;

  const TClipData* Find(uint32_t format) const {
    for (const auto& item : Items)
      if (item.first == format) return &item.second;
    return nullptr;
  }
  void FreeMade() {
    for (auto& m : Made) m.second.Free();
    Made.clear();
  }
  void Changed() {
    // Each Empty and each accepted SetData counts: putting two formats after an Empty raises the
    // number by 3.
    ++Sequence;
    ChangedWhileOpen = true;
    // Made data came from the old contents, so no change may leave it behind.
    FreeMade();
  }
  // The format another one is made from, or 0.
  uint32_t SourceOf(uint32_t format) const {
    auto has = [this](uint32_t f) { return Find(f) != nullptr; };
    // A format that was set is never made from another. Sources are looked up only among set
    // formats, so the two text forms cannot feed each other in a circle.
    if (has(format)) return 0;
    switch (format) {
      case CF_UNICODETEXT:
        return has(CF_TEXT) ? CF_TEXT : 0;
      case CF_TEXT:
        return has(CF_UNICODETEXT) ? CF_UNICODETEXT : 0;
      case CF_DIB:
        return has(CF_BITMAP) ? CF_BITMAP : 0;
      case CF_BITMAP:
        return has(CF_DIB) ? CF_DIB : 0;
      case CF_ENHMETAFILE:
        return has(CF_METAFILEPICT) ? CF_METAFILEPICT : 0;
      default:
        return 0;
    }
  }
  TClipData Make(uint32_t format, const TClipData& source) const {
    switch (format) {
      case CF_UNICODETEXT: {
        // Narrow text is in the active code page, not UTF-8.
        const std::u16string text = MultiByteToWide(GetACP(), ClipText(source));
        std::vector<uint8_t> bytes;
        bytes.reserve(text.size() * 2 + 2);
        for (char16_t c : text) {
          bytes.push_back(static_cast<uint8_t>(c));
          bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
        return TClipData::FromBytes(std::move(bytes));
      }
      case CF_TEXT: {
        std::string text = WideToMultiByte(GetACP(), ClipUnicodeText(source));
        text.push_back('\0');
        return TClipData::FromString(text);
      }
      case CF_DIB:
        // Only an item of this kind carries a bitmap to convert.
        if (source.Kind != TClipData::ckBitmap) return TClipData();
        return TClipData::FromBytes(DibFromBitmap(source.Bitmap));
      case CF_BITMAP:
        return TClipData::FromBitmap(BitmapFromDib(source.Bytes.data(), source.Bytes.size()));
      case CF_ENHMETAFILE:
        return TClipData::FromMetafile(
            MetafileFromMetafilePict(source.Bytes.data(), source.Bytes.size()));
      default:
        return TClipData();
    }
  }
};

TMemoryClipboard::TMemoryClipboard() : state_(std::make_unique<TState>()) {}

TMemoryClipboard::~TMemoryClipboard() {
  for (auto& item : state_->Items) item.second.Free();
  state_->FreeMade();
}

bool TMemoryClipboard::Open(TClipOwner owner) {
  // Opener 0 means closed, so an opener without a window needs a number of its own.
  if (owner == 0) owner = kForeignOwner - 1;  // an opener without a window still holds it
  // The same owner may open again, but openings do not nest: one Close ends them all.
  if (state_->Opener != 0) return state_->Opener == owner;
  state_->Opener = owner;
  state_->ChangedWhileOpen = false;
  return true;
}

bool TMemoryClipboard::Close() {
  if (state_->Opener == 0) return false;
  // Cleared before the listeners run, so that a listener can open the clipboard itself.
  state_->Opener = 0;
  // Pointers that GetData gave for made formats end here.
  state_->FreeMade();
  if (state_->ChangedWhileOpen) {
    state_->ChangedWhileOpen = false;
    // A listener may remove itself: call a copy.
    auto listeners = state_->Listeners;
    // As this is a copy, a listener removed by an earlier one in this round is still called.
    for (auto& l : listeners)
      if (l.second) l.second();
  }
  return true;
}

bool TMemoryClipboard::Empty() {
  if (state_->Opener == 0) return false;
  for (auto& item : state_->Items) item.second.Free();
  state_->Items.clear();
  // Ownership passes only here; Open and SetData leave the owner as it was.
  state_->Owner = state_->Opener;
  state_->Changed();
  return true;
}

bool TMemoryClipboard::SetData(uint32_t format, TClipData data) {
  // The data belongs to the clipboard from the call on, even when refused, so the caller must not
  // free it afterwards.
  if (state_->Opener == 0 || format == 0) {
    data.Free();
    return false;
  }
  state_->Changed();
  for (auto& item : state_->Items) {
    // A format set twice keeps its first place in the order and takes the new data.
    if (item.first == format) {
      item.second.Free();
      item.second = std::move(data);
      return true;
    }
  }
  state_->Items.emplace_back(format, std::move(data));
  return true;
}

std::vector<uint32_t> TMemoryClipboard::Formats() {
  std::vector<uint32_t> out;
  for (const auto& item : state_->Items) out.push_back(item.first);
  // Made formats come after the set ones. SourceOf gives 0 for a set format, so none is listed
  // twice: with only CF_UNICODETEXT set, the list is CF_UNICODETEXT, CF_TEXT.
  for (uint32_t f : {CF_UNICODETEXT, CF_TEXT, CF_DIB, CF_BITMAP, CF_ENHMETAFILE})
    if (state_->SourceOf(f) != 0) out.push_back(f);
  return out;
}

bool TMemoryClipboard::IsFormatAvailable(uint32_t format) {
  return format != 0 && (state_->Find(format) != nullptr || state_->SourceOf(format) != 0);
}

// The clipboard keeps the data; the caller only reads it.
const TClipData* TMemoryClipboard::GetData(uint32_t format) {
  if (state_->Opener == 0) return nullptr;
  if (const TClipData* d = state_->Find(format)) return d->Kind == TClipData::ckNone ? nullptr : d;
  const uint32_t source = state_->SourceOf(format);
  if (source == 0) return nullptr;
  auto made = state_->Made.find(format);
  // A result of kind ckNone is kept as well, so a failed conversion is not tried again until the
  // next change or Close.
  if (made == state_->Made.end())
    made = state_->Made.emplace(format, state_->Make(format, *state_->Find(source))).first;
  return made->second.Kind == TClipData::ckNone ? nullptr : &made->second;
}

TClipOwner TMemoryClipboard::Owner() {
  return state_->Owner;
}

TClipOwner TMemoryClipboard::OpenedBy() {
  return state_->Opener;
}

uint32_t TMemoryClipboard::SequenceNumber() {
  return state_->Sequence;
}

int32_t TMemoryClipboard::AddChangeListener(std::function<void()> listener) {
  const int32_t id = state_->NextListener++;
  state_->Listeners.emplace_back(id, std::move(listener));
  return id;
}

void TMemoryClipboard::RemoveChangeListener(int32_t id) {
  auto& l = state_->Listeners;
  for (auto it = l.begin(); it != l.end(); ++it) {
    if (it->first == id) {
      l.erase(it);
      return;
    }
  }
}

bool TMemoryClipboard::PutAsOtherProgram(std::vector<std::pair<uint32_t, TClipData>> formats) {
  if (!Open(kForeignOwner)) {
    // This call took the data over, so it frees it when the clipboard is held by another opener.
    for (auto& f : formats) f.second.Free();
    return false;
  }
  // Must come before SetData: it drops the old formats and makes kForeignOwner the owner.
  Empty();
  for (auto& f : formats) SetData(f.first, std::move(f.second));
  Close();
  return true;
}

// ---- The installed clipboard ----

namespace {
// Not owned: whoever installs a clipboard keeps it alive until another takes its place.
IClipboard* gClipboard = nullptr;
}

IClipboard& Clipboard() {
  if (gClipboard) return *gClipboard;
  static TMemoryClipboard defaults;
  return defaults;
}

// Returns the one installed before, so that a caller can put it back. Null brings back the default
// in-memory clipboard.
IClipboard* SetClipboard(IClipboard* clipboard) {
  return std::exchange(gClipboard, clipboard);
}

// Only makes the clipboard; SetClipboard installs it. An unset or empty DISPLAY, or an X11
// clipboard that cannot be made, gives the in-memory one.
std::unique_ptr<IClipboard> MakeSystemClipboard() {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    if (std::unique_ptr<IClipboard> x11 = MakeX11Clipboard(display)) return x11;
  }
  return std::make_unique<TMemoryClipboard>();
}

}  // namespace qv::clip
