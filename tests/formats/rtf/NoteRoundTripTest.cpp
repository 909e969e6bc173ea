// Notes made by the note insertion survive writing and reading RTF: references, note texts
// in their stories, kinds, automatic and custom marks, the note styles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WriterTestSupport.h"
#include "document/content/Notes.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "formats/rtf/RtfReader.h"
#include "platform/fonts/FakeFonts.h"

namespace qv::test {
namespace {

// Inserts notes into a document built in memory, writes it as RTF, reads that text into a second
// document and compares the two. Insert places a note at an offset of the first paragraph; Notes
// and Symbols turn the resulting fields into plain values, after bringing the field index up to
// date. The font manager and document styles are globals, swapped in by SetUp and put back by
// TearDown, so both documents resolve fonts and styles through the same objects.
class NoteRoundTripTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    constexpr uint8_t outline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
    fonts_.System().SetFamilies({{"Times New Roman", 0, outline}, {"Arial", 0, outline}, {"Symbol", 2, outline}});
    manager_ = std::make_unique<TFontManager>();
    previousFonts_ = FontManager();
    SetFontManager(manager_.get());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
  }
  // The previous globals go back before the manager they replaced is destroyed, so the global
  // pointer is not left on a freed object.
  void TearDown() override {
    SetDocStyles(previousStyles_);
    SetFontManager(previousFonts_);
    manager_.reset();
    FreeStyleManager();
    WriterFixture::TearDown();
  }
  // Position codes of a paragraph: run bytes, '#' for the automatic mark, 'U' for a UTF-16
  // character; the terminator left out.
  static std::string Codes(const TDoc& doc, int32_t p) {
    std::string s;
    const TPar& par = *doc.Par(p);
    // Stopping one short of the length drops the terminator; a paragraph holding only that gives
    // an empty string.
    for (int32_t i = 0; i + 1 < par.Length(); ++i) {
      const uint8_t c = par.Codes.Data()[i];
      // Other codes below 32 become '?', so a field code that is lost or added still changes the
      // string.
      s.push_back(c >= 32 ? static_cast<char>(c) : c == pcNoteMark ? '#' : c == pcUtf16 ? 'U' : '?');
    }
    return s;
  }
  // What a note keeps: its story's paragraph texts, kind, automatic flag, the reference's
  // text and the style id of its first paragraph.
  struct TNoteView {
    std::string Text;
    int32_t Kind;
    int32_t Automatic;
    std::string Reference;
    int32_t StyleId;
    friend bool operator==(const TNoteView&, const TNoteView&) = default;
  };
  // Footnotes are listed before endnotes, so an entry's place depends on its story first and not
  // on when the note was inserted.
  static std::vector<TNoteView> Notes(TDoc& doc) {
    std::vector<TNoteView> out;
    UpdateFieldIndex(doc);
    for (int32_t story : {stFootnotes, stEndnotes}) {
      std::vector<TField*> list;
      ListNoteFields(doc, list, story);
      for (TField* note : list) {
        TNoteView v{};
        TDocRange r;
        GetFieldRange(doc, *note, r);
        // Text and style both come from the paragraph where the note's range starts.
        v.Text = Codes(doc, r.Start.Par);
        v.Kind = note->IsEndnote;
        const TStyle* style = doc.Styles ? doc.Styles->Item(doc.Par(r.Start.Par)->Format[paStyle]) : nullptr;
        v.StyleId = style ? style->StyleId : -1;
        // A note without a reference field keeps the zeroed values: Automatic 0 and an empty
        // Reference.
        if (TField* ref = note->RefMarkField()) {
          v.Automatic = ref->Automatic;
          GetFieldRange(doc, *ref, r);
          const TPar& par = *doc.Par(r.Start.Par);
          // The range may end in a later paragraph, where its end offset says nothing about this
          // one, so the paragraph's length bounds the loop too.
          for (int32_t i = r.Start.Offset; i < r.End.Offset && i < par.Length(); ++i) {
            const uint8_t c = par.Codes.Data()[i];
            v.Reference.push_back(c >= 32 ? static_cast<char>(c) : c == pcNoteMark ? '#' : 'U');
          }
        }
        out.push_back(v);
      }
    }
    return out;
  }
  static void Insert(TDoc& doc, int32_t offset, const std::u16string& mark, uint8_t kind,
                     const std::string& font = "") {
    // The caret is set directly, so the selection is reset to keep an older one from taking part
    // in the insertion.
    MakeDocPos(0, offset, doc.Caret);
    doc.Selection->Reset();
    TInsertNoteRequest request;
    request.CustomMark = mark;
    request.MarkFontName = font;
    request.NoteKind = kind;
    ASSERT_TRUE(InsertNote(doc, request));
  }

  // The SYMBOL fields of a paragraph with the character set of their first character's font.
  std::vector<std::pair<std::u16string, int32_t>> Symbols(TDoc& doc) {
    std::vector<std::pair<std::u16string, int32_t>> out;
    UpdateFieldIndex(doc);
    for (int32_t i = 0; i < doc.Fields.Count(); ++i) {
      auto* f = doc.Fields.GetAs<TField>(i);
      if (!f->IsSymbolField()) continue;
      TDocRange r;
      GetFieldRange(doc, *f, r);
      // One position past the start of the field's range, because the font wanted is that of the
      // first character inside it.
      const int32_t font = CharFormatAt(doc, DocPosAt(r.Start.Par, r.Start.Offset + 1))[caFont];
      out.emplace_back(f->Instruction, manager_->Registration(font).RegisteredCharSet);
    }
    return out;
  }

  fonts::TFakeFontScope fonts_;
  std::unique_ptr<TFontManager> manager_;
  TFontManager* previousFonts_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
};

TEST_F(NoteRoundTripTest, InsertedNotesSurviveWritingAndReading) {
  auto doc = MakeDoc({TextPar("one two three four")});
  StyleManagerDocStyles().AddBuiltinStyles(*doc);
  // Inserted from the back to the front: a note at 3 would shift the later offsets 7, 13 and 18,
  // while one at 18 leaves the earlier ones valid.
  Insert(*doc, 18, u"", nkEndnote);
  Insert(*doc, 13, u"**", nkFootnote);
  Insert(*doc, 7, u"*", nkFootnote);
  Insert(*doc, 3, u"", nkFootnote);
  const std::vector<TNoteView> made = Notes(*doc);
  const std::vector<TNoteView> expected = {{"# ", 0, 1, "#", siFootnoteText},
                                           {"* ", 0, 0, "*", siFootnoteText},
                                           {"** ", 0, 0, "**", siFootnoteText},
                                           {"# ", 1, 1, "#", siEndnoteText}};
  // Checked before writing, so a fault in the insertion shows here and not as a round trip
  // failure.
  ASSERT_EQ(expected, made);
  const std::string rtf = ToMemory(*doc, GetMainTextRange(*doc), fcRtf);
  TDoc read(true);
  ASSERT_TRUE(LoadRtfFromMemory(read, rtf)) << rtf;
  EXPECT_EQ(Codes(*doc, 0), Codes(read, 0)) << rtf;
  EXPECT_EQ(doc->StoryCounts, read.StoryCounts) << rtf;
  const std::vector<TNoteView> back = Notes(read);
  // The sizes must match before the loop, which indexes both lists by the same number.
  ASSERT_EQ(made.size(), back.size()) << rtf;
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(made[i].Text, back[i].Text);
    EXPECT_EQ(made[i].Kind, back[i].Kind);
    EXPECT_EQ(made[i].Automatic, back[i].Automatic);
    EXPECT_EQ(made[i].Reference, back[i].Reference);
    EXPECT_EQ(made[i].StyleId, back[i].StyleId);
  }
}

TEST_F(NoteRoundTripTest, MarkInSymbolFontKeepsItsFields) {
  auto doc = MakeDoc({TextPar("text")});
  StyleManagerDocStyles().AddBuiltinStyles(*doc);
  Insert(*doc, 4, u"a", nkFootnote, "Symbol");
  const std::u16string instruction = BuildSymbolInstruction('a', u"Symbol");
  // One inserted mark gives two equal entries, since a mark stands both at the reference and at
  // the start of the note text.
  const std::vector<std::pair<std::u16string, int32_t>> symbols{{instruction, kSymbolCharSet},
                                                                {instruction, kSymbolCharSet}};
  ASSERT_EQ(symbols, Symbols(*doc));
  const std::string rtf = ToMemory(*doc, GetMainTextRange(*doc), fcRtf);
  TDoc read(true);
  ASSERT_TRUE(LoadRtfFromMemory(read, rtf)) << rtf;
  EXPECT_EQ(Notes(*doc), Notes(read)) << rtf;
  EXPECT_EQ(symbols, Symbols(read)) << rtf;
}

}  // namespace
}  // namespace qv::test
