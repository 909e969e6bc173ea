// List definitions (bullets and numbering): TAutoList with nine TListLevel levels. Paragraphs
// refer to a definition by its handle in paragraph attribute 17 and to a level in attribute
// 18.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/model/Formats.h"
#include "document/model/Handles.h"
#include "foundation/List.h"

namespace qv {

class TDoc;

inline constexpr int32_t kListLevelCount = 9;

// Number format codes 23 and up, other than 255, are bullets.
inline bool IsBulletFormat(int32_t code) {
  return code >= 23 && code != 255;
}
inline bool IsNumberedFormat(int32_t code) {
  return !IsBulletFormat(code);
}

// The follow byte of a level.
enum TListFollow : uint8_t {
  lfTab = 0,
  lfSpace = 1,
  lfNothing = 2,
};

struct TListLevel {
  int32_t StartValue = 1;
  int32_t NumberFormat = 0;    // number format code
  uint32_t PictureBullet = 0;  // handle of a TDocObject, 0 none
  TCharFormat CharFormat;      // format of the number; all mixed at creation
  TParFormat ParFormat;        // format of the level; all mixed at creation
  int32_t LevelSetting = 0;
  std::u16string Text;  // level text with placeholders for the level numbers
  uint8_t Follow = lfTab;
  uint8_t LevelOption1 = 0;
  uint8_t LevelOption2 = 0;
  // Readers: the level names picture PictureIndex of the document's picture-bullet list,
  // which is resolved into PictureBullet after reading.
  uint8_t HasPictureIndex = 0;
  int32_t PictureIndex = 0;
  // Readers of old-style paragraph numbering: the texts before and after the number (8-bit)
  // and whether the number of the level above comes first; the load turns them into Text.
  std::string TextBefore;
  std::string TextAfter;
  uint8_t IncludePrevious = 0;

  TListLevel() : CharFormat(MixedCharFormat()), ParFormat(MixedParFormat()) {}
};

// Kinds of list definitions.
enum TListKind : int32_t {
  lkBulleted = 0,  // simple list whose level 0 is a bullet
  lkNumbered = 1,  // simple numbered list
  lkOutline = 2,   // nine levels
};

class TAutoList : public THandleObject {
 public:
  static constexpr THandleKind kKind = THandleKind::AutoList;
  // Nine levels with start value 1 and all formats mixed; a simple list.
  TAutoList();
  ~TAutoList() override;

  uint8_t Simple = 1;  // low 7 bits: 1 simple list (only level 0 is used), 0 outline list;
                       // bit 7 kept as read
  std::array<TListLevel, kListLevelCount> Levels;
  // Kept by list numbering: [0] the list paragraphs of the last pass in document order
  // (entries from NumberedCount on are stale); [1] unused.
  TList NumberingLists[2];
  int32_t NumberedCount = 0;
  // Readers: the list id in the file and the override numbers that name this list.
  int32_t ListId = 0;
  std::vector<int32_t> OverrideNumbers;

  bool IsSimple() const { return (Simple & 0x7F) != 0; }
  // The level used for a paragraph level: 0 for a simple list, else the level clamped to
  // 0 .. 8.
  int32_t UsedLevel(int32_t level) const;
  // Copies Simple and the nine levels.
  void Assign(const TAutoList& other);
  // Assigns, then every used level's picture bullet is replaced by a copy made in the
  // document.
  void AssignToDocument(const TAutoList& other, TDoc& document);
  int32_t Kind() const;
  bool LevelIsBullet(int32_t level) const;
};

bool ListLevelIsNumbered(const TAutoList& list, int32_t level);
// No used level is numbered.
bool ListWithoutNumberedLevel(const TAutoList& list);
// Both absent, or both present with picture files of the same size and bytes (picture
// bullets given as handles of TDocObject).
bool ListPictureBulletsEqual(uint32_t a, uint32_t b);

// Flags of ListDefinitionsEqual.
inline constexpr int32_t kListIgnoreStart = 1;        // start values may differ
inline constexpr int32_t kListNumberFormatsOnly = 2;  // compare number formats only
bool ListDefinitionsEqual(const TAutoList& a, const TAutoList& b, int32_t flags);

}  // namespace qv
