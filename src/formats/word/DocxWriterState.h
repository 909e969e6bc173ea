// The state of one DOCX write, shared by the writer's files (package and properties; styles
// and numbering; body, notes, headers, pictures and tables). Internal to formats/word.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/model/Document.h"
#include "formats/word/XML.h"

namespace qv {

struct TWriteContext;

namespace docxout {

// Rows of the default content types.
enum TDocxDefault : int32_t { ddEmf = 0, ddJpeg, ddPng, ddRels, ddWmf, ddXml, ddCount };

// Relationship types by their last path segment.
inline constexpr std::string_view kRelSettings = "settings";
inline constexpr std::string_view kRelStyles = "styles";
inline constexpr std::string_view kRelNumbering = "numbering";
inline constexpr std::string_view kRelHeader = "header";
inline constexpr std::string_view kRelFooter = "footer";
inline constexpr std::string_view kRelFootnotes = "footnotes";
inline constexpr std::string_view kRelEndnotes = "endnotes";
inline constexpr std::string_view kRelImage = "image";

class TDocxWriter {
 public:
  // folder: where the package's files go; bodyFile: a scratch file outside it for the body's
  // finished blocks.
  TDocxWriter(TWriteContext& context, std::string folder, std::string bodyFile = std::string());
  // Frees every tree and removes the temporary styles, however the write ended.
  ~TDocxWriter();
  TDocxWriter(const TDocxWriter&) = delete;
  TDocxWriter& operator=(const TDocxWriter&) = delete;

  // Builds every part and saves it (with the pictures) below the folder.
  void Run();

  // ---- Package ----
  TXML* NewPart(std::string name, std::string fileName);
  void AddDefault(TDocxDefault row);
  void AddOverride(std::string_view partName, std::string_view contentType);
  // The id of the relationship from the package entry to the target (an equal target is reused).
  std::string AddRelationship(TXML* root, std::string_view type, std::string_view target);
  void AddDocumentNamespaces(TXML* root);
  void AddItem(TXML* parent, std::string_view name, std::string_view value);
  void WriteDocxProperties();
  void WriteDocxSettings();

  // ---- Properties, styles, numbering ----
  TXML* WriteParagraphProperties(const TParFormat& format, TXML* parent);
  void WriteRunProperties(const TCharFormat& format, TXML* parent);
  void WriteTabs(TXML* tabs, const TParFormat& format);
  void PrepareStylesAndLists();
  void WriteDocxNumbering();
  void WriteDocxStyles();
  void WriteNoteSettings(const TNoteSettings& settings, TXML* element);
  void RemoveTemporaryStyles();
  std::string StyleId(int32_t index) const;
  int32_t ListNumberOf(int32_t handle) const;
  const TCharFormat& StyleChars(int32_t index) const;
  const TParFormat& StylePars(int32_t index) const;

  // ---- Body ----
  // Moves the body's finished blocks out of the tree into the scratch file.
  void FlushBody();
  // Saves the document part: the root with the scratch file's blocks at the start of the body.
  void SaveDocumentPart(std::string_view prolog);
  void WriteDocxRange(const TDocRange& range, TXML* root, TXML* container);
  void WriteDocxBlock(TDocRange range, TXML* container);
  void WriteDocxParagraph(int32_t par, int32_t start, int32_t end, TXML* container);
  TXML* CurrentRun();
  TXML* CurrentText();
  void WriteFieldMark(bool start, TField* field);
  void WriteNoteReference(TField* reference);
  void WriteSectionProperties(TSection* section, TXML* parent);
  void WriteHeaderFooterPart(TSection* section, int32_t slot, TXML* sectPr);
  std::string SavePictureFile(TDocObject& object);
  void WritePictureVml(TDocObject& object, TXML* parent);
  void WriteDocxPicture(TDocObject& object, TXML* run);

  // ---- Tables ----
  void WriteDocxTable(TDocRange& range, TXML* container);
  void WriteTableProperties(const TTableRow* base, const TTableRow& row, TXML* element);
  void WriteTwipsWidth(int32_t value, TXML* element);
  void WriteBorder(const TTableBorder& border, TXML* element);

  TWriteContext& Ctx;
  TDoc& Doc;
  std::string Folder;  // the temporary folder, with a trailing separator

  TXML* PartRoots = nullptr;
  TXML* ContentTypes = nullptr;
  std::array<bool, ddCount> DefaultsAdded{};
  TXML* DocumentRoot = nullptr;
  TXML* Body = nullptr;
  std::string BodyFile;  // empty: the body stays in the tree
  std::unique_ptr<std::ofstream> BodyChunks;
  TXML* RelationshipPart = nullptr;
  uint32_t RelationshipCounter = 0;
  int32_t HeaderCounter = 1;
  int32_t FooterCounter = 1;
  int32_t PictureCounter = 0;
  int32_t DrawingCounter = 0;  // wp:docPr ids, unique in the package
  std::unordered_map<const TField*, int32_t> FieldIds;

  // Styles and lists.
  bool WritingStyles = false;
  int32_t CurrentStyle = -1;  // the style being written
  int32_t FirstTemporaryStyle = -1;
  int32_t FootnoteRefStyle = -1;
  int32_t EndnoteRefStyle = -1;
  TCharFormat BaseCharFormat{};
  std::vector<std::string> StyleIds;
  std::vector<TCharFormat> StyleCharFormats;
  std::vector<TParFormat> StyleParFormats;
  std::unordered_map<int32_t, int32_t> ListNumbers;  // list handle -> output number
  std::map<std::pair<const TAutoList*, int32_t>, int32_t> LevelStyles;
  std::map<std::pair<const TAutoList*, int32_t>, int32_t> PictureBullets;

  // Pictures already saved, by the size and a hash of their bytes.
  struct TSavedPicture {
    size_t Size;
    size_t Hash;
    std::string Target;
    std::string File;
  };
  std::vector<TSavedPicture> SavedPictures;

  // The paragraph being written and what the scan of it holds.
  struct TParagraphState {
    TXML* Paragraph = nullptr;
    TXML* ParProps = nullptr;
    TXML* PendingRun = nullptr;
    bool FieldCodeRun = false;
    bool InFootnoteRef = false;
    bool InEndnoteRef = false;
    bool PastParagraphMark = false;
    bool LastOfRange = false;
    int32_t Story = stMain;
    int32_t Style = 0;
    TCharFormat CurrentFormat{};
    uint32_t CodePage = 1252;
    std::vector<TField*> OpenFieldsOut;
    std::vector<TField*> DeferredEnds;
    int32_t RangeLastPar = -1;
  };
  TParagraphState P;
  int32_t TableDepth = 0;
  int32_t RangeDepth = 0;  // ranges being written inside each other (main, note, header)
  TXML* FootnotesRoot = nullptr;
  TXML* EndnotesRoot = nullptr;
  std::array<int32_t, 2> NoteCounter{2, 2};

 private:
  TXmlAttrScope attributes_;
};

// Decimal text of a number, without grouping or locale.
inline std::string Num(int64_t value) {
  return std::to_string(value);
}

}  // namespace docxout
}  // namespace qv
