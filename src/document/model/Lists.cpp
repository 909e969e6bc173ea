#include "document/model/Lists.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "document/model/DocObject.h"

namespace qv {

namespace {

// Used levels: level 0 of a simple list, all nine of an outline list.
int32_t UsedLevelCount(const TAutoList& list) {
  return list.IsSimple() ? 1 : kListLevelCount;
}

struct TFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool SameFileBytes(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  std::unique_ptr<std::FILE, TFileCloser> fa(std::fopen(a.c_str(), "rb"));
  std::unique_ptr<std::FILE, TFileCloser> fb(std::fopen(b.c_str(), "rb"));
  if (!fa || !fb) return false;
  struct stat sa {};
  struct stat sb {};
  if (fstat(fileno(fa.get()), &sa) != 0 || fstat(fileno(fb.get()), &sb) != 0) return false;
  if (sa.st_size != sb.st_size) return false;
  char ba[4096];
  char bb[4096];
  for (;;) {
    const size_t na = std::fread(ba, 1, sizeof ba, fa.get());
    const size_t nb = std::fread(bb, 1, sizeof bb, fb.get());
    if (na != nb || std::memcmp(ba, bb, na) != 0) return false;
    if (na < sizeof ba) return true;
  }
}

}  // namespace

TAutoList::TAutoList() : THandleObject(kKind) {}

TAutoList::~TAutoList() = default;

int32_t TAutoList::UsedLevel(int32_t level) const {
  if (IsSimple() || level < 0) return 0;
  return level >= kListLevelCount ? kListLevelCount - 1 : level;
}

void TAutoList::Assign(const TAutoList& other) {
  if (&other == this) return;
  Simple = other.Simple;
  Levels = other.Levels;
}

void TAutoList::AssignToDocument(const TAutoList& other, TDoc& document) {
  Assign(other);
  const int32_t used = UsedLevelCount(*this);
  for (int32_t i = 0; i < used; ++i) {
    TListLevel& level = Levels[static_cast<size_t>(i)];
    if (const TDocObject* bullet = HandleTo<TDocObject>(level.PictureBullet))
      level.PictureBullet = HandleOf(document.CopyObject(*bullet));
    else
      level.PictureBullet = 0;
  }
}

int32_t TAutoList::Kind() const {
  if (!IsSimple()) return lkOutline;
  return IsBulletFormat(Levels[0].NumberFormat) ? lkBulleted : lkNumbered;
}

bool TAutoList::LevelIsBullet(int32_t level) const {
  return IsBulletFormat(Levels[static_cast<size_t>(UsedLevel(level))].NumberFormat);
}

bool ListLevelIsNumbered(const TAutoList& list, int32_t level) {
  return !list.LevelIsBullet(level);
}

bool ListWithoutNumberedLevel(const TAutoList& list) {
  const int32_t used = UsedLevelCount(list);
  for (int32_t i = 0; i < used; ++i)
    if (ListLevelIsNumbered(list, i)) return false;
  return true;
}

bool ListPictureBulletsEqual(uint32_t a, uint32_t b) {
  const TDocObject* oa = HandleTo<TDocObject>(a);
  const TDocObject* ob = HandleTo<TDocObject>(b);
  if (!oa || !ob) return !oa && !ob;
  return oa == ob || SameFileBytes(oa->PictureFile(), ob->PictureFile());
}

bool ListDefinitionsEqual(const TAutoList& a, const TAutoList& b, int32_t flags) {
  if (a.Simple != b.Simple) return false;
  const int32_t used = UsedLevelCount(a);
  for (int32_t i = 0; i < used; ++i) {
    const TListLevel& x = a.Levels[static_cast<size_t>(i)];
    const TListLevel& y = b.Levels[static_cast<size_t>(i)];
    if (x.NumberFormat != y.NumberFormat) return false;
    if (flags & kListNumberFormatsOnly) continue;
    if (!(flags & kListIgnoreStart) && x.StartValue != y.StartValue) return false;
    if (x.CharFormat != y.CharFormat || x.ParFormat != y.ParFormat ||
        x.LevelSetting != y.LevelSetting || x.Text != y.Text || x.Follow != y.Follow ||
        x.LevelOption1 != y.LevelOption1 || x.LevelOption2 != y.LevelOption2 ||
        !ListPictureBulletsEqual(x.PictureBullet, y.PictureBullet))
      return false;
  }
  return true;
}

// ---- Paragraph list labels ----

namespace {

const TAutoList* ParList(const TPar& par) {
  const int32_t handle = par.Format[paList];
  if (handle == 0 || handle == kMixed) return nullptr;
  return HandleTo<TAutoList>(static_cast<uint32_t>(handle));
}

}  // namespace

bool TPar::IsInNumberedList() const {
  const TAutoList* list = ParList(*this);
  if (!list) return false;
  const int32_t level = Format[paListLevel] == kMixed ? 0 : Format[paListLevel];
  return ListLevelIsNumbered(*list, level);
}

std::u16string TPar::ListLabelText() const {
  std::u16string text;
  if (!IsInNumberedList() || !LabelPar) return text;
  const TAutoList* list = ParList(*this);
  const int32_t levelIndex =
      list->UsedLevel(Format[paListLevel] == kMixed ? 0 : Format[paListLevel]);
  const TListLevel& level = list->Levels[static_cast<size_t>(levelIndex)];
  // The label paragraph holds one UTF-16 tag per character; other tags and runs are read too.
  const uint8_t* p = LabelPar->Text.Data();
  const int32_t n = LabelPar->Text.Count();
  int32_t i = 0;
  while (i < n) {
    if (p[i] == 0) {
      if (i + kTagSize > n) break;
      const uint8_t code = p[i + 1];
      const uint32_t value = TagValue(p + i);
      if (code == tcUtf16)
        text.push_back(static_cast<char16_t>(value & 0xFFFF));
      else if (code == tcSpecial)
        text.push_back(static_cast<char16_t>(value & 0xFFFF));
      i += kTagSize;
    } else {
      const int32_t run = TextRunLength(p + i, n - i);
      const size_t at = text.size();
      text.resize(at + static_cast<size_t>(run));
      DecodeRun(1252, p + i, run, text.data() + at);
      i += run;
    }
  }
  if (level.Follow != lfNothing) {
    if (!text.empty()) text.pop_back();
    if (Length() > 1) text.push_back(u' ');
  }
  return text;
}

}  // namespace qv
