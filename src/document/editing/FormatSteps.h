// Steps that change formats: character formatting of a range, paragraph formats, the default
// tab width with a tab table, the label format of a list level and a whole list definition.
// Except TFormatFontOperation, each is its own inverse: Undo exchanges the stored values with
// the document's and the inherited Redo calls it.
#pragma once

#include <cstdint>
#include <memory>

#include "document/editing/Operations.h"
#include "document/model/DocPictures.h"
#include "foundation/Memory.h"

namespace qv {

// The registered font of the face of `font` in the character set (the font itself when it
// has that set or no font manager is installed to find the variant).
int32_t FontVariantWithCharset(int32_t font, int32_t charset);

// Applies a character format to the range (Redo) and puts back what it replaced (Undo).
//
// Removed-tags record: for each paragraph touched, [paragraph, 32-bit][byte length L of the
// entries, 32-bit], then entries [position, 32-bit][n, 8-bit] and n times [attribute code,
// 8-bit][value, 32-bit]: the tags of the attributes being set that lay within the range.
class TFormatFontOperation : public TSubOperation {
 public:
  explicit TFormatFontOperation(TDoc& doc);

  void Redo() override;
  void Undo() override;

  TMemory Removed;
  int32_t StartParagraph = 0;
  int32_t StartPosition = 0;
  int32_t EndParagraph = 0;
  int32_t EndPosition = 0;
  TCharFormat Format;     // kMixed: leave the attribute
  TCharFormat EndFormat;  // the values in force at the end of the range

 private:
  // Raises when the range lies outside the document.
  void CheckRange() const;
  // The stretch of the paragraph inside the range; false for nothing to do.
  bool Part(int32_t p, int32_t& from, int32_t& to) const;
  void Prepare();
  void ApplyPart(int32_t p, int32_t from, int32_t to);
  // Restores the stretch from the entry of the record at the offset; returns the offset after
  // the entry.
  int32_t RestorePart(int32_t p, int32_t from, int32_t to, int32_t recordOffset);
};

// Exchanges paragraph-format attributes. Change record: blocks of [paragraph, 32-bit][n,
// 32-bit] and n pairs of (attribute 0 to 19, value), 32-bit each.
class TFormatParsOperation : public TSubOperation {
 public:
  explicit TFormatParsOperation(TDoc& doc) : TSubOperation(doc) {}

  void Undo() override;

  // Builds the record: Begin for each paragraph, Add for each of its changes; a paragraph
  // without a change leaves no block.
  void BeginParagraph(int32_t par);
  void AddChange(int32_t attribute, int32_t value);
  bool HasEntries() const { return Changes.Count() > 0; }

  TMemory Changes;

 private:
  int32_t pending_ = -1;  // paragraph of the block being built, until its first change
  int32_t countOffset_ = -1;
};

// The default tab width and a tab table applied to a selection, as one step. The first call
// records the paragraph changes as a nested operation; later calls replay it, and since its
// steps exchange values, each replay reverses the one before.
class TFormatTabsOperation : public TSubOperation {
 public:
  // Keeps a copy of the selection.
  TFormatTabsOperation(TDoc& doc, int32_t defaultTabWidth, int32_t tabTable,
                       const TCompoundFragment& selection);
  ~TFormatTabsOperation() override;

  void Undo() override;

  std::unique_ptr<TOperation> Nested;
  uint8_t ExecutedOnce = 0;
  int32_t DefaultTabWidth;
  int32_t TabTable;              // kMixed: none
  TCompoundFragment* Selection;  // from the fragment pool, owned
};

// Exchanges the label character format of a list level.
class TFormatListLevelOperation : public TSubOperation {
 public:
  explicit TFormatListLevelOperation(TDoc& doc) : TSubOperation(doc) {}
  void Undo() override;

  TAutoList* List = nullptr;
  int32_t Level = 0;
  TCharFormat Format{};
};

// Exchanges a list definition of the document with the stored one.
class TFormatAutoListOperation : public TSubOperation {
 public:
  explicit TFormatAutoListOperation(TDoc& doc) : TSubOperation(doc) {}
  void Undo() override;

  TAutoList* List = nullptr;  // in the document
  TAutoList Stored;
};

// Exchanges an object's format with the stored one and re-breaks its paragraph; a horizontal
// rule's fill picture is made again (PictureFiles.cpp).
class TFormatObjOperation : public TSubOperation {
 public:
  TFormatObjOperation(TDoc& doc, TDocObject& object, const TDocObjFormatParams& format, int32_t par);
  void Undo() override;

  uint32_t Object;  // handle of the TDocObject
  TDocObjFormatParams Stored;
  int32_t Par;
};

// Exchanges an object's image with the stored one: the current image is unloaded (leaving
// the budget), the object is taken out of the document's object list and added again (which
// counts the new image when loaded), and its paragraph is re-broken.
class TChangeObjImageOperation : public TSubOperation {
 public:
  TChangeObjImageOperation(TDoc& doc, TDocObject& object, std::unique_ptr<TDocObjectImage> image,
                           int32_t par);
  void Undo() override;

  uint32_t Object;  // handle of the TDocObject
  std::unique_ptr<TDocObjectImage> Stored;
  int32_t Par;
};

}  // namespace qv
