// The insert, navigation and reference rows of the Edit block over the landed workers, and
// the rules they follow.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "TestSupport/CurrentFolder.h"
#include "TestSupport/ShellRecorder.h"
#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "document/content/FieldFixture.h"
#include "document/editing/Editing.h"
#include "document/editing/TextInput.h"
#include "document/model/DocFlags.h"
#include "formats/rtf/DocumentIO.h"
#include "foundation/DateFormats.h"
#include "foundation/FileNames.h"
#include "framework/CommonDialogs.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "platform/shell/Shell.h"
#include "shell/CommandManager.h"
#include "shell/HotKeyManager.h"
#include "generated/CommandIds.h"
#include "shell/InsertCommands.h"
#include "shell/ViewWindowCommands.h"

namespace qv::test {
namespace {

// Constructing the panel installs it as the insert command services, and destroying it puts back
// what was installed before. Such objects must therefore end in the reverse order of their
// creation. The test fills and reads the public fields directly.
class TClipPanel : public IInsertCommandServices {
 public:
  TClipPanel() : previous_(SetInsertCommandServices(this)) {}
  ~TClipPanel() override { SetInsertCommandServices(previous_); }
  std::string SelectedClip() const override { return Selected; }
  std::vector<std::string> CurrentFolderClips() const override { return Clips; }
  void SelectClip(const std::string& path) override { Selected = path; }
  std::string Selected;
  std::vector<std::string> Clips;

 private:
  // What SetInsertCommandServices returned at construction. Without handing it back, later
  // commands would still call into this object after its end.
  IInsertCommandServices* previous_;
};

TEST(InsertCommandRules, DateAndTimePicturesGiveDateOrTimeFields) {
  // The border between date and time pictures depends on the language: index 17 is the last date
  // picture for 1033 and 1031, but for 1036 it is 27. An index therefore has to be judged together
  // with its language.
  struct Case {
    uint32_t language;
    int32_t index;
    int32_t kind;
  } cases[] = {{1033, 17, 31}, {1033, 18, 32}, {1031, 17, 31}, {1031, 18, 32}, {1036, 27, 31}, {1036, 28, 32}};
  for (const Case& c : cases) EXPECT_EQ(DateTimeFieldKind(c.language, c.index), c.kind) << c.language << " " << c.index;
  // The picture goes between quotes after \@, and each quote or backslash inside it gets a
  // backslash in front, so that it can't end the quoted part early. Case option 0 adds no switch,
  // while 1 and 4 append Upper and Caps.
  EXPECT_EQ(DateTimeFieldInstruction("d \"x\"\\", 0), u"\\@ \"d \\\"x\\\"\\\\\"");
  EXPECT_EQ(DateTimeFieldInstruction("d", 1), u"\\@ \"d\" \\* Upper");
  EXPECT_EQ(DateTimeFieldInstruction("d", 4), u"\\@ \"d\" \\* Caps");
  // Option 4 raises the first letter of each word and lowers the rest, so MAY becomes May. Option
  // 3 raises the first letter of the text.
  EXPECT_EQ(ApplyDateCase("monday, 3 MAY", 4, 1033), "Monday, 3 May");
  EXPECT_EQ(ApplyDateCase("monday", 3, 1033), "Monday");
}

// Typed dates change case by their language's rules, letters beyond ASCII included (the text
// is in the system code page, 1252 here); a language without locale data maps as the user's.
TEST(InsertCommandRules, DateCaseCoversTheLanguagesOwnLetters) {
  // Some literals are split after an escape because a hex escape takes in every hex digit that
  // follows: in "\xe9" "cembre" the c and e would otherwise become part of the number. The rows
  // for 3 and 4 differ in reach: 3 changes the opening letter alone, 4 also turns the lone \xe0 in
  // the middle into \xc0.
  const struct {
    std::string text;
    int32_t option;
    uint32_t language;
    std::string expected;
  } cases[] = {
      {"mercredi 5 d\xe9" "cembre", 1, 1036, "MERCREDI 5 D\xc9" "CEMBRE"},
      {"5. M\xc4RZ", 2, 1031, "5. m\xe4rz"},
      {"\xe9t\xe9 2024", 3, 1036, "\xc9t\xe9 2024"},
      {"D\xc9" "CEMBRE \xe0 \xe9t\xe9", 4, 1036, "D\xe9" "cembre \xc0 \xc9t\xe9"},
      {"m\xe4rz", 1, 0x7FFF, "M\xc4RZ"},
      {"", 3, 1036, ""},
      {"Keep", 0, 1036, "Keep"},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyDateCase(c.text, c.option, c.language), c.expected) << c.text;
}

TEST(InsertCommandRules, PageBrowsingSkipsAnEmptyPageAndStopsAtTheEnds) {
  // Skipping never leads past the first or last page, even if that page is the empty one. From
  // page 2 of 4 with page 3 empty, the step forward still lands on 3, and from page 1 with page 0
  // empty the step back lands on 0.
  struct Case {
    int32_t current, count;
    bool next;
    int32_t empty;  // a page without lines (-1 none)
    int32_t target;
  } cases[] = {
      {0, 4, true, -1, 1}, {0, 4, true, 1, 2}, {3, 4, true, -1, 3}, {2, 4, true, 3, 3},
      {3, 4, false, 2, 1}, {0, 4, false, -1, 0}, {1, 4, false, 0, 0},
  };
  for (const Case& c : cases) {
    // The callback tells whether a page has lines. With empty set to -1 it is true for every page,
    // because no page has that number.
    EXPECT_EQ(BrowseTargetPage(c.current, c.count, c.next, [&](int32_t p) { return p != c.empty; }), c.target)
        << c.current << (c.next ? " next" : " previous") << " empty " << c.empty;
  }
}

TEST(InsertCommandRules, NoteNavigationFromTheStoryAndFromTheText) {
  auto pos = [](int32_t par, int32_t offset) { return TDocPos{par, offset, 0, 0}; };
  // Two footnotes: references in paragraph 0 at 2..3 and 6..7; texts in paragraphs 10 and 11.
  const std::vector<TNoteSpan> notes = {{pos(0, 2), pos(0, 3), pos(10, 0), pos(10, 5)},
                                        {pos(0, 6), pos(0, 7), pos(11, 0), pos(11, 5)}};
  // The caller states through inside whether the caret is in the note texts. The answer is an
  // index into notes plus the end to go to, the reference or the text. For example, 0:4 lies
  // between the references at 2..3 and 6..7, so 5068 gives note 1 and 5067 gives note 0.
  struct Case {
    int32_t id;
    TDocPos caret;
    bool inside;
    int32_t note;
    bool toReference;
  } cases[] = {
      {5065, pos(11, 2), true, 1, true},    // go to footnote from inside: its reference
      {5065, pos(0, 3), false, 0, false},   // just behind a reference: that note's text
      {5065, pos(0, 0), false, 0, false},   // before every reference: the next note
      {5068, pos(0, 4), false, 1, true},    // next footnote from the text: the next reference
      {5067, pos(0, 4), false, 0, true},    // previous footnote
      {5067, pos(0, 0), false, 0, true},    // previous with none before: the first
      {5068, pos(0, 9), false, 1, true},    // next with none after: the last
      {5068, pos(10, 1), true, 1, false},   // next inside the story: the next note's text
      {5067, pos(10, 1), true, 0, false},   // previous at the first: itself
  };
  for (const Case& c : cases) {
    const TNoteTarget target = FindNoteTarget(c.id, notes, c.caret, c.inside);
    EXPECT_EQ(target.Note, c.note) << c.id << " at " << c.caret.Par << ":" << c.caret.Offset;
    EXPECT_EQ(target.ToReference, c.toReference) << c.id << " at " << c.caret.Par << ":" << c.caret.Offset;
  }
  // With no notes at all the index is -1, which a caller has to check before using it on the list.
  EXPECT_EQ(FindNoteTarget(5065, {}, pos(0, 0), false).Note, -1);
}

TEST(InsertCommandRules, AutoMarkUsesTheFirstTwoColumnTable) {
  using Table = std::vector<std::vector<std::u16string>>;
  const Table three = {{u"a", u"b", u"c"}, {u"d", u"e", u"f"}};
  // Each row tries one rule. Case matters, so Apple stays beside apple; the second apple is
  // dropped and the first code wins; a blank first cell, a row of three cells and a text with
  // paragraph breaks give no entry. The single three-cell row doesn't stop the table from counting
  // as a two-column one.
  const Table two = {{u"apple", u"fruit"}, {u"Apple", u"other"}, {u"apple", u"dup"}, {u" ", u"blank"},
                     {u"pear", u"say \"hi\""}, {u"x", u"y", u"z"}, {u"\rtwo\rlines", u"n"}};
  std::vector<std::u16string> texts, codes;
  // Without a suitable table the result is false and no texts are added.
  EXPECT_FALSE(AutoMarkEntries({three}, texts, codes));
  EXPECT_TRUE(texts.empty());
  // The three-column table comes first and is passed over, so the search goes on until a table
  // fits.
  ASSERT_TRUE(AutoMarkEntries({three, two}, texts, codes));
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"apple", u"Apple", u"pear"}));
  EXPECT_EQ(codes, (std::vector<std::u16string>{u"XE \"fruit\"", u"XE \"other\"", u"XE \"say \\\"hi\\\"\""}));
}

TEST(InsertCommandRules, TheOneFileOpenDialogRunsWithoutMultiSelectionAndPutsItBack) {
  // Execute notes the options in force while the dialog is up, which can't be seen from outside
  // once the call has returned. It can then throw, or return false for an empty Answer as a
  // cancelled dialog would.
  class TDialog : public TOpenDialog {
   public:
    TDialog() : TOpenDialog(nullptr) {}
    bool Execute() override {
      WhileRunning = Options();
      if (Fail) throw std::runtime_error("dialog failed");
      SetFileName(Answer);
      return !Answer.empty();
    }
    TOpenOptions WhileRunning = 0;
    bool Fail = false;
    std::string Answer;
  } dialog;
  const TOpenOptions options = ofAllowMultiSelect | ofFileMustExist;
  dialog.SetOptions(options);
  dialog.Answer = "/data/terms.rtf";
  std::string file;
  EXPECT_TRUE(ChooseOneDocumentFile(dialog, file));
  EXPECT_EQ(file, "/data/terms.rtf");
  EXPECT_EQ(dialog.WhileRunning, ofFileMustExist);
  EXPECT_EQ(dialog.Options(), options);
  dialog.Fail = true;
  // The options must come back even when Execute leaves by an exception. Otherwise the dialog
  // would stay without multiple selection for its next user.
  EXPECT_THROW(ChooseOneDocumentFile(dialog, file), std::runtime_error);
  EXPECT_EQ(dialog.Options(), options);
  dialog.Fail = false;
  dialog.Answer.clear();
  EXPECT_FALSE(ChooseOneDocumentFile(dialog, file));
}

// The clip after the deleted one is preferred. The last clip has none after it, so the one before
// is taken, and a list of one gives an empty path.
TEST(InsertCommandRules, DeletingAClipSelectsItsNeighbour) {
  EXPECT_EQ(ClipAfterDeletion({"/c/a", "/c/b", "/c/c"}, "/c/b"), "/c/c");
  EXPECT_EQ(ClipAfterDeletion({"/c/a", "/c/b"}, "/c/b"), "/c/a");
  EXPECT_EQ(ClipAfterDeletion({"/c/a"}, "/c/a"), "");
}

class InsertCommandsTest : public FieldTest {
 protected:
  bool Run(int32_t id) { return ExecuteInsertCommand(id, *doc_, manager_); }
  // The range ends at ParLength - 1 of the last paragraph, so that paragraph's final position
  // stays outside the selection.
  void SelectAll() {
    const int32_t last = doc_->MainLastParagraph();
    doc_->Selection->SetSingle(0, 0, last, doc_->ParLength(last) - 1);
  }
  TCommandManager manager_;
  // A copy made while the fixture is constructed, before a test body can change anything. The
  // destructor writes it back because Options() is shared by all tests, and a destructor also runs
  // after a failed ASSERT.
  TOptions saved_ = Options();
  ~InsertCommandsTest() override { Options() = saved_; }
};

TEST_F(InsertCommandsTest, DateByPictureIndexInsertsADateOrTimeField) {
  TDateTimeFormatInfo& formats = OptionsHolder().Data().DateTime;
  const bool saved = formats.UpdateAutomatically;
  // This setting decides what the date command leaves behind: a field when true, typed text when
  // false. It lives in shared options, so the old value is restored at the end.
  formats.UpdateAutomatically = true;
  for (int32_t index : {17, 18}) {
    Build(Lines(1));
    const auto language = static_cast<uint32_t>(LanguageAtCaret(*doc_));
    // The command id carries the picture: 4260 plus the index, so 17 runs 4277 and 18 runs 4278.
    EXPECT_TRUE(Run(4260 + index));
    UpdateFieldIndex(*doc_);
    ASSERT_EQ(doc_->Fields.Count(), 1) << index;
    const auto* field = static_cast<TField*>(doc_->Fields.Get(0));
    EXPECT_EQ(field->FieldCode, DateTimeFieldKind(language, index));
    // The check above takes its expectation from DateTimeFieldKind itself. For 1033 the fixed
    // numbers are compared too, so that an error in that function can't hide by agreeing with
    // itself.
    if (language == 1033) {
      EXPECT_EQ(field->FieldCode, index == 17 ? 31 : 32);
    }
    // The next picture starts in a new document; otherwise the first field would still be there
    // and the count would be 2.
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
  }
  formats.UpdateAutomatically = saved;
}

TEST_F(InsertCommandsTest, DatesAreTypedInTheirLanguageWhichTheDocumentRemembers) {
  struct TDialog : IInsertCommandServices {
    TDialog() : previous(SetInsertCommandServices(this)) {}
    ~TDialog() override { SetInsertCommandServices(previous); }
    // The language goes both ways: on entry it is what the command proposes, on return what the
    // user picked. Offered is therefore stored before the value is overwritten.
    bool ExecuteDateTimeDialog(uint32_t& language, int32_t& pictureIndex) override {
      Offered = language;
      language = 1031;
      pictureIndex = 0;
      return true;
    }
    uint32_t Offered = 0;
    IInsertCommandServices* previous;
  } dialog;
  TDateTimeFormatInfo& formats = OptionsHolder().Data().DateTime;
  const bool saved = formats.UpdateAutomatically;
  formats.UpdateAutomatically = false;
  struct TTyping {
    bool Flag;
    uint32_t Locale;
  };
  std::vector<TTyping> typing;
  // The recorder takes the place of worker 13 and reads the flag and the locale during the call.
  // They have to be caught here, since both are back to 0 once the command returns, as checked
  // below.
  TActionWorker before = SetActionWorker(13, TActionWorker([&](TActionCall& call) {
                                           typing.push_back({call.Doc.Flag(dfCommandBarAction) != 0, call.Doc.InputLocale});
                                           return false;
                                         }));
  Build(Lines(1));
  const auto caretLanguage = static_cast<uint32_t>(LanguageAtCaret(*doc_));
  // The default date: the typing format's language, remembered by the document.
  EXPECT_TRUE(Run(3540));
  ASSERT_EQ(typing.size(), 1u);
  EXPECT_TRUE(typing[0].Flag);
  EXPECT_EQ(typing[0].Locale, caretLanguage);
  EXPECT_EQ(doc_->DateTimeLanguage, static_cast<int32_t>(caretLanguage));
  EXPECT_EQ(doc_->InputLocale, 0u);
  EXPECT_EQ(doc_->Flag(dfCommandBarAction), 0);
  // The dialog starts from the remembered language; its choice is typed and remembered.
  doc_->DateTimeLanguage = 1036;
  EXPECT_TRUE(Run(3520));
  EXPECT_EQ(dialog.Offered, 1036u);
  ASSERT_EQ(typing.size(), 2u);
  EXPECT_EQ(typing[1].Locale, 1031u);
  EXPECT_EQ(doc_->DateTimeLanguage, 1031);
  // Typed text reads the stored locale while flag 47 is pushed.
  doc_->InputLocale = 1049;
  EXPECT_EQ(ITextInputSystem().StoredInputLocale(*doc_), 1049u);
  doc_->InputLocale = 0;
  SetActionWorker(13, before);
  formats.UpdateAutomatically = saved;
}

TEST_F(InsertCommandsTest, TypedDatesTakeNonbreakingSpacesWhenTheLanguageAsks) {
  // Answers yes for every language, so the test doesn't depend on which language the caret happens
  // to have.
  struct TNonBreaking : IInsertCommandServices {
    TNonBreaking() : previous(SetInsertCommandServices(this)) {}
    ~TNonBreaking() override { SetInsertCommandServices(previous); }
    bool DateSpacesNonBreaking(uint32_t) override { return true; }
    IInsertCommandServices* previous;
  } services;
  TDateTimeFormatInfo& formats = OptionsHolder().Data().DateTime;
  const bool saved = formats.UpdateAutomatically;
  const uint8_t savedCase = formats.LastCaseFormat;
  formats.UpdateAutomatically = false;
  formats.LastCaseFormat = 1;
  // All 256 slots are emptied and their workers kept, then the real editing workers are registered
  // so that the command truly changes the text. The counter is a size_t because a uint8_t would
  // wrap from 255 to 0 and never end the loop.
  std::array<TActionWorker, 256> workers;
  for (size_t kind = 0; kind < workers.size(); ++kind) workers[kind] = SetActionWorker(static_cast<uint8_t>(kind), {});
  RegisterEditingWorkers();
  Build(Lines(1));
  MakeDocPos(0, 0, doc_->Caret);
  const auto language = static_cast<uint32_t>(LanguageAtCaret(*doc_));
  const int cls = DateFormatClassOfLanguage(language);
  int32_t index = -1;
  // Looks for the first date picture with both a full month name and a space. Without a space the
  // check for nonbreaking ones would prove nothing, and without letters neither would the check
  // for capitals.
  for (int32_t i = 0; i < DateFormatDateCount(cls) && index < 0; ++i)
    if (BuiltInDateTimePicture(cls, i).find("MMMM") != std::string::npos &&
        BuiltInDateTimePicture(cls, i).find(' ') != std::string::npos)
      index = i;
  ASSERT_GE(index, 0);
  EXPECT_TRUE(Run(4260 + index));
  std::string typed;
  for (int32_t o = 0; o + 1 < doc_->ParLength(0); ++o) typed += static_cast<char>(doc_->CharAt(0, o));
  // Guards the substr below: with fewer than two characters, size() - 2 would wrap to a huge
  // number.
  ASSERT_GT(typed.size(), 2u) << typed;
  typed = typed.substr(0, typed.size() - 2);  // "p0" followed
  EXPECT_EQ(typed.find(' '), std::string::npos) << typed;
  // The document keeps a nonbreaking space as its position code.
  EXPECT_NE(typed.find(static_cast<char>(pcNbSpace)), std::string::npos) << typed;
  // LastCaseFormat 1 asks for capitals, so no small letter may remain. The p of the paragraph's
  // own text would fail this, which is why it was cut off first.
  for (char c : typed) EXPECT_FALSE(c >= 'a' && c <= 'z') << typed;
  formats.UpdateAutomatically = saved;
  formats.LastCaseFormat = savedCase;
  for (size_t kind = 0; kind < workers.size(); ++kind) SetActionWorker(static_cast<uint8_t>(kind), workers[kind]);
}

TEST_F(InsertCommandsTest, TheNotesDialogsSettingsAndItsNoteUndoInOneStep) {
  struct TNotesDialog : IInsertCommandServices {
    TNotesDialog() : previous(SetInsertCommandServices(this)) {}
    ~TNotesDialog() override { SetInsertCommandServices(previous); }
    // The data is copied before it is changed, so Shown holds what the command filled in. The
    // changes are made whatever the answer is, which means that on Cancel the command itself has
    // to discard them.
    int32_t ShowNotesDialog(TDoc&, int32_t mode, TNotesDialogData& data) override {
      Shown = data;
      Modes.push_back(mode);
      data.Footnotes.StartNumber = 5;
      data.Note.NoteKind = nkEndnote;
      return Answer;
    }
    IInsertCommandServices* previous;
    TNotesDialogData Shown;
    std::vector<int32_t> Modes;
    // The dialog's result: 1 inserts the note and takes the settings, 2 takes the settings only, 0
    // cancels.
    int32_t Answer = 1;
  } dialog;
  std::array<TActionWorker, 256> workers;
  for (size_t kind = 0; kind < workers.size(); ++kind) workers[kind] = SetActionWorker(static_cast<uint8_t>(kind), {});
  RegisterEditingWorkers();
  RegisterNoteWorkers();
  Build(Lines(2));
  MakeDocPos(0, 2, doc_->Caret);
  Options().Internal.NoteKind = nkFootnote;
  const int32_t undoBefore = doc_->UndoIndex;
  // Insert: the section's settings are what the dialog shows; the changed settings and the
  // endnote it asked for are in, and one Undo takes both back.
  EXPECT_TRUE(Run(5050));
  EXPECT_EQ(dialog.Shown.Footnotes, kDefaultFootnoteSettings);
  EXPECT_EQ(dialog.Shown.Note.NoteKind, nkFootnote);
  EXPECT_EQ(doc_->SectionAt(0)->FootnoteSettings.StartNumber, 5);
  EXPECT_EQ(Options().Internal.NoteKind, nkEndnote);
  int32_t endnotes = 0;
  for (int32_t i = 0; i < doc_->Fields.Count(); ++i) {
    const auto* f = static_cast<TField*>(doc_->Fields.Get(i));
    if (f->EntryType == etNoteText && f->IsEndnote) ++endnotes;
  }
  EXPECT_EQ(endnotes, 1);
  doc_->Undo(true);
  // Being back at the earlier index after a single Undo shows that the settings and the note were
  // recorded as one step rather than two.
  EXPECT_EQ(doc_->UndoIndex, undoBefore);
  EXPECT_EQ(doc_->SectionAt(0)->FootnoteSettings.StartNumber, 1);
  EXPECT_EQ(doc_->Fields.Count(), 0);
  // Apply in options mode changes the settings only; Cancel changes nothing.
  dialog.Answer = 2;
  EXPECT_TRUE(Run(5074));
  EXPECT_EQ(doc_->SectionAt(0)->FootnoteSettings.StartNumber, 5);
  EXPECT_EQ(doc_->Fields.Count(), 0);
  dialog.Answer = 0;
  // The first run left nkEndnote here. The dialog asks for nkEndnote again before it cancels, so
  // only a start from nkFootnote can show that its choice was dropped.
  Options().Internal.NoteKind = nkFootnote;
  EXPECT_TRUE(Run(5050));
  EXPECT_EQ(Options().Internal.NoteKind, nkFootnote);
  // 5050 opens the dialog in mode 0 and 5074 opens it in mode 1.
  EXPECT_EQ(dialog.Modes, (std::vector<int32_t>{0, 1, 0}));
  for (size_t kind = 0; kind < workers.size(); ++kind) SetActionWorker(static_cast<uint8_t>(kind), workers[kind]);
}

TEST_F(InsertCommandsTest, IndexAutoMarkReadsAChosenFileOrNamesItWhenItHasNoTwoColumnTable) {
  struct TChooser : IInsertCommandServices {
    TChooser() : previous(SetInsertCommandServices(this)) {}
    ~TChooser() override { SetInsertCommandServices(previous); }
    bool ChooseDocumentFile(std::string& file) override {
      file = Chosen;
      return true;
    }
    IInsertCommandServices* previous;
    std::string Chosen;
  } chooser;
  // The chosen files are read through the installed document reader, so the one for real formats
  // is needed here. The previous one is put back at the end.
  IDocumentIO* previousIo = SetDocumentIO(&FormatsDocumentIO());
  TTestDir dir;
  const std::string plain = dir.Path("plain.rtf");
  const std::string table = dir.Path("table.rtf");
  WriteFile(plain, "{\\rtf1 just text\\par}");
  WriteFile(table,
            "{\\rtf1\\trowd\\cellx2000\\cellx4000\\intbl apple\\cell fruit\\cell\\row"
            "\\trowd\\cellx2000\\cellx4000\\intbl pear\\cell fruit\\cell\\row\\pard\\par}");
  TMessageRecorder boxes;
  boxes.AnswerAlways(mrOk);
  // Each word of the table's first column stands here once, so the two rows add one entry each and
  // the message reports 2.
  Build({TextPar("apple and pear"), TextPar("end")});
  chooser.Chosen = plain;
  EXPECT_TRUE(Run(5303));
  chooser.Chosen = table;
  EXPECT_TRUE(Run(5303));
  ASSERT_EQ(boxes.Calls.size(), 2u);
  EXPECT_EQ(boxes.Calls[0].Text, "The \"" + plain + "\" document doesn't contain a two-column table.");
  EXPECT_EQ(boxes.Calls[1].Text, "New entries added: 2");
  SetDocumentIO(previousIo);
}

TEST_F(InsertCommandsTest, NextHeadingWithoutHeadingsLeavesTheCaret) {
  Build(Lines(3));
  MakeDocPos(1, 1, doc_->Caret);
  Options().Internal.NavObjType = brkHeading;
  // The command counts as handled although there is nothing to go to: true says that the id was
  // known, not that the caret moved.
  EXPECT_TRUE(Run(4226));
  EXPECT_EQ(doc_->Caret.Par, 1);
  EXPECT_EQ(doc_->Caret.Offset, 1);
}

TEST_F(InsertCommandsTest, BrowsingFieldsAndHyperlinksSelectsTheNextOfItsKind) {
  TField* link1 = Field(kFieldHyperlink, u"HYPERLINK \"https://example.org/a\"");
  TField* page = Field(33, u"PAGE");
  TField* link2 = Field(kFieldHyperlink, u"HYPERLINK \"https://example.org/b\"");
  Build({FieldPar(*link1, "one"), FieldPar(*page, "1"), FieldPar(*link2, "two")});
  // Compares paragraph and offset at both ends with the field's full range, so a caret merely
  // placed inside the field doesn't pass.
  auto selected = [this](TField* f) {
    TDocRange r;
    GetFieldRange(*doc_, *f, r);
    const TDocRange& s = doc_->Selection->Range(0);
    return doc_->HasSelection() && s.Start.Par == r.Start.Par && s.Start.Offset == r.Start.Offset &&
           s.End.Par == r.End.Par && s.End.Offset == r.End.Offset;
  };
  Options().Internal.NavObjType = brkHyperlink;
  Run(4226);
  EXPECT_TRUE(selected(link1));
  Run(4226);
  EXPECT_TRUE(selected(link2));
  Run(4226);  // none further: the last stays selected
  EXPECT_TRUE(selected(link2));
  Run(4225);
  EXPECT_TRUE(selected(link1));
  // Browsing by field leaves hyperlinks out: from the top of the document the step passes over
  // link1 and selects the PAGE field behind it.
  Options().Internal.NavObjType = brkField;
  MakeDocPos(0, 0, doc_->Caret);
  doc_->Selection->Reset();
  Run(4226);
  EXPECT_TRUE(selected(page));
}

// The find form's commands reach the installed services: Find and Replace show its pages,
// the repeat rows run its kinds, and a browse step with the find kind runs inside the
// browse flag and starts the next search from where the step left off.
TEST_F(InsertCommandsTest, FindRowsAndTheFindBrowseStepReachTheFindForm) {
  class TFindServices : public IInsertCommandServices {
   public:
    TFindServices() : previous_(SetInsertCommandServices(this)) {}
    ~TFindServices() override { SetInsertCommandServices(previous_); }
    void ShowFindReplaceForm(int32_t page) override { Calls.push_back("show " + std::to_string(page)); }
    void RunFindCommand(int32_t kind) override { Calls.push_back("run " + std::to_string(kind)); }
    // The flag is read while the step runs, because the command clears it before returning. The
    // recorded text therefore shows whether it was raised at the right moment.
    bool RunFindStep(bool backward) override {
      Calls.push_back(std::string(backward ? "step back" : "step on") +
                      (Manager && Manager->HasFlag(cmfBrowseStep) ? " silently" : ""));
      return true;
    }
    std::vector<std::string> Calls;
    TCommandManager* Manager = nullptr;

   private:
    IInsertCommandServices* previous_;
  } services;
  services.Manager = &manager_;
  Build(Lines(2));
  // The first two ids open pages 0 and 1 of the form; 3645 to 3648 run the kinds 0 to 3 in that
  // order.
  for (int32_t id : {3640, 3641, 3645, 3646, 3647, 3648}) EXPECT_TRUE(Run(id)) << id;
  Options().Internal.NavObjType = brkFind;
  doc_->SearchOrigin->Range(0).Start = doc_->Caret;
  EXPECT_TRUE(Run(4226));
  EXPECT_EQ(doc_->SearchOrigin->Range(0).Start.Par, kMixed);
  EXPECT_TRUE(Run(4225));
  EXPECT_FALSE(manager_.HasFlag(cmfBrowseStep));
  EXPECT_EQ(services.Calls, (std::vector<std::string>{"show 0", "show 1", "run 0", "run 1", "run 2", "run 3",
                                                      "step on silently", "step back silently"}));
  // Ctrl+F, Ctrl+H and F3 are those rows' keys.
  THotKeyManager keys;
  // The key code stands above the low byte, which holds the modifiers: 0x46 is F and 0x48 is H,
  // both with 04 for Ctrl, and 0x72 is F3 with none.
  EXPECT_EQ(keys.FindCommand(0x004604), cmd::Find);
  EXPECT_EQ(keys.FindCommand(0x004804), cmd::Replace);
  EXPECT_EQ(keys.FindCommand(0x007200), cmd::FindNext);
}

TEST_F(InsertCommandsTest, AHorizontalLineStandsInAParagraphOfItsOwn) {
  std::vector<std::string> pasted;
  // Takes the place of worker 14 and copies the bytes it would have pasted, so the RTF can be
  // compared as text.
  const TActionWorker saved = SetActionWorker(14, TActionWorker([&pasted](TActionCall& call) {
    const TPasteData& data = call.Args.Get<TPasteData>(0);
    pasted.emplace_back(reinterpret_cast<const char*>(data.Memory->Data()), static_cast<size_t>(data.Memory->Count()));
    return true;
  }));
  Options().Internal.OmitHRDlg = true;
  Build({TextPar("abc")});
  // A backslash before a carriage return is a paragraph break in RTF. At offset 0 the line already
  // starts a paragraph and needs no break in front; inside abc it needs breaks on both sides; at
  // offset 3, the end of the text, only the one in front.
  struct Case {
    int32_t offset;
    std::string prefix, suffix;
  } cases[] = {{0, "", "\\\r\\\r"}, {1, "\\\r", "\\\r\\\r"}, {3, "\\\r", ""}};
  for (const Case& c : cases) {
    pasted.clear();
    MakeDocPos(0, c.offset, doc_->Caret);
    Run(3590);
    ASSERT_EQ(pasted.size(), 1u);
    const std::string& rtf = pasted[0];
    // 11 is the length of {\rtf1\ansi, so the compared piece ends exactly where the prefix does.
    EXPECT_EQ(rtf.substr(0, 11 + c.prefix.size()), "{\\rtf1\\ansi" + c.prefix) << rtf;
    EXPECT_NE(rtf.find("{\\pict{\\*\\picprop{\\sp{\\sn"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("fHorizRule"), std::string::npos) << rtf;
    // Compares the tail from its end: two braces, the suffix and the closing brace. That is 3
    // characters plus the suffix, 7 for offset 0.
    EXPECT_EQ(rtf.substr(rtf.size() - 3 - c.suffix.size()), "}}" + c.suffix + "}") << rtf;
  }
  SetActionWorker(14, saved);
}

TEST_F(InsertCommandsTest, OpeningSeveralHyperlinksAsksFirst) {
  for (int32_t links : {1, 2}) {
    for (int32_t answer : {mrNo, mrYes}) {
      SCOPED_TRACE(std::to_string(links) + " links, answer " + std::to_string(answer));
      doc_ = std::make_unique<TDoc>(false);
      stand_.Shell.Held.insert(doc_.get());
      std::vector<TStreamBuilder> pars;
      for (int32_t i = 0; i < links; ++i)
        pars.push_back(FieldPar(*Field(kFieldHyperlink, u"HYPERLINK \"https://example.org/" +
                                                            std::u16string(1, char16_t(u'a' + i)) + u"\""),
                                "l"));
      Build(pars);
      SelectAll();
      TRecordingShell opener;
      TMessageRecorder boxes;
      // An answer is queued only when a question is expected, as a single link opens without
      // asking.
      if (links > 1) boxes.Answer(answer);
      EXPECT_TRUE(Run(4545));
      if (links > 1) {
        ASSERT_EQ(boxes.Calls.size(), 1u);
        EXPECT_EQ(boxes.Calls[0].Number, 51);
      }
      // One link opens whatever the answer is. Two links give 0 after No and 2 after Yes, never
      // just the first.
      const size_t expected = links == 1 || answer == mrYes ? static_cast<size_t>(links) : 0u;
      EXPECT_EQ(opener.Opened.size(), expected);
    }
  }
}

TEST_F(InsertCommandsTest, DeletingTheOnlyClipOfAFolderLeavesNoneSelected) {
  TTestDir dir;
  // The value is copied into a string because setenv may invalidate the pointer. The pointer
  // itself still tells an unset variable from an empty one, so the end of the test can restore
  // either state.
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const std::string savedValue = savedData ? savedData : "";
  setenv("XDG_DATA_HOME", dir.Path("data").c_str(), 1);
  mkdir(dir.Path("clips").c_str(), 0700);
  const std::string clip = dir.Path("clips/Only.rtf");
  WriteFile(clip, "{\\rtf1 x}");
  TClipPanel panel;
  panel.Selected = clip;
  panel.Clips = {clip};
  TMessageRecorder boxes;
  boxes.Answer(mrYes);
  Build(Lines(1));
  EXPECT_TRUE(Run(5205));
  ASSERT_EQ(boxes.Calls.size(), 1u);
  // The question names the clip by its file name without folder and extension.
  EXPECT_EQ(boxes.Calls[0].Text, "Are you sure that you want to delete the \"Only\" clip?");
  EXPECT_EQ(boxes.Calls[0].Number, 22);
  EXPECT_EQ(panel.Selected, "");
  struct stat st;
  EXPECT_NE(stat(clip.c_str(), &st), 0);
  if (savedData)
    setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

// The web pages of the Help menu go through the landed link rules to the real opener, here a
// script on PATH that records its arguments. The current folder has been removed: a name taken
// for a file is still made absolute, from the folder the program started in.
TEST(HelpCommandLinks, WebAddressesReachTheOpenerAsOneArgumentAndOthersOnlyAfterConfirmation) {
  TKeepCurrentFolder keep;
  TTestDir dir;
  // The order matters: the folder is entered first and removed afterwards, which leaves the
  // process with a current folder that no longer exists.
  ASSERT_EQ(mkdir(dir.Path("gone").c_str(), 0700), 0);
  ASSERT_EQ(chdir(dir.Path("gone").c_str()), 0);
  ASSERT_EQ(rmdir(dir.Path("gone").c_str()), 0);
  const std::string out = dir.Path("args");
  const std::string script = dir.Path("xdg-open");
  // The script writes the number of arguments first and then each one on its own line, so an
  // address split at a space would show as a count of 2.
  WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> " + out + "\n");
  chmod(script.c_str(), 0700);
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The test folder goes in front of the old PATH, so its xdg-open is found before an installed
  // one.
  setenv("PATH", (dir.Path() + ":" + savedPath).c_str(), 1);
  const TOptions savedOptions = Options();
  struct Case {
    std::string address;
    bool asks;
    int32_t answer;
    std::string arrives;  // "" nothing; else the single argument
  } cases[] = {
      {"https://example.org/a b", false, 0, "https://example.org/a b"},
      {"javascript:x", true, mrNo, ""},
      {"javascript:x", true, mrYes, FullPathFrom(StartFolder(), "javascript:x")},  // taken for a file name
      {"file:///bin/sh", true, mrNo, ""},
      {"file:///bin/sh", true, mrYes, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " " + std::to_string(c.answer));
    // The script appends, so what an earlier case left behind would otherwise be read as this
    // one's.
    std::remove(out.c_str());
    shell::TSpawnShell opener;
    shell::IShell* previous = shell::SetShell(&opener);
    TMessageRecorder boxes;
    if (c.asks) boxes.Answer(c.answer);
    HelpWebAddress(100090) = c.address;
    TCommandManager manager;
    HelpCommandHandler().ExecuteCommand(100090, manager);
    // The opener runs as a separate process, so its result is polled for. 2000 rounds of 10 ms
    // bound the wait at about 20 seconds, and a started script gets time to write its file before
    // that is read.
    for (int i = 0; i < 2000 && opener.PollResults() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shell::SetShell(previous);
    EXPECT_EQ(boxes.Calls.size(), c.asks ? 1u : 0u);
    const std::string written = ReadFile(out);
    if (c.arrives.empty()) {
      // The file was removed before the command ran, so finding none means that the script never
      // started.
      EXPECT_EQ(written, "<missing>");
    } else {
      ASSERT_EQ(written.substr(0, 2), "1\n") << written;
      // Only the beginning is compared, so the "/" of the last case accepts any absolute path.
      EXPECT_EQ(written.substr(2, c.arrives.size()), c.arrives) << written;
      // The first line break after the count has to be the last character, which leaves room for
      // exactly one argument line.
      EXPECT_EQ(written.find('\n', 2), written.size() - 1) << written;
    }
  }
  // No address set: the command says so and opens nothing.
  HelpWebAddress(100090).clear();
  {
    TMessageRecorder boxes;
    boxes.Answer(mrOk);
    TCommandManager manager;
    HelpCommandHandler().ExecuteCommand(100090, manager);
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Text, kNoWebAddress);
  }
  Options() = savedOptions;
  setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
}  // namespace qv::test
