/*
 * Compiles short form descriptions from text to bytes, reads them into test forms, and checks the
 * components, properties, events and references that result. Some tests instead take the
 * description from a resource table, which a scope object installs and later replaces with the
 * previous one. Others alter the bytes, cut them short or write them by hand, to see that damaged
 * input ends in EReadError with a message that tells what went wrong. A given root belongs to the
 * test and keeps what was read before a failure, while a root made by the reader passes to the
 * caller on success.
 */
#include "foundation/FormReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FormTestClasses.h"
#include "foundation/FormText.h"
#include "foundation/Resources.h"
#include "foundation/Streams.h"

namespace qv {
// Declared outside the unnamed namespace, where it would name a different object. The extern is
// needed because a const at namespace scope is otherwise private to its source file.
extern const TResourceTable kTestResources;

namespace {

using namespace formtest;

std::vector<uint8_t> Compile(std::string_view text) {
  std::vector<uint8_t> bytes;
  std::string error;
  // EXPECT and not ASSERT, since the fatal form returns without a value and cannot be used in a
  // function that has one. After a failure the caller still gets whatever bytes there are.
  EXPECT_TRUE(CompileFormText(text, bytes, error)) << error << "\n" << text;
  return bytes;
}

// Reads the text into root (or a new root); the error message, or "" when it read.
std::string Read(std::string_view text, TComponent* root) {
  const std::vector<uint8_t> bytes = Compile(text);
  try {
    TComponent* result = ReadFormDescription(bytes.data(), bytes.size(), root);
    // With no root given, the reader made one and nobody else holds it. A root passed in stays
    // with the caller.
    if (!root) delete result;
    return "";
  } catch (const EReadError& e) {
    return e.Message();
  }
}

// Installs a resource table for the scope of a test.
class TResources {
 public:
  // Keeps the table that was active before, so nested scopes unwind in the right order. The table
  // is not copied here and has to outlive this object.
  explicit TResources(const TResourceTable* table) : previous_(SetExtraResources(table)) {}
  ~TResources() { SetExtraResources(previous_); }

 private:
  const TResourceTable* previous_;
};

class FormReader : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so registering the same classes again has to be
  // harmless.
  void SetUp() override { RegisterFormTestClasses(); }
};

TEST_F(FormReader, TheDialogComesOutWhole) {
  TResources resources(&kTestResources);
  // Built empty: its controls and their properties are expected to come from the description
  // alone.
  TTestForm form(nullptr);
  ASSERT_TRUE(ReadFormResource("TTestForm", &form));
  EXPECT_EQ(form.Name(), "TestForm");
  EXPECT_EQ(form.Left, 100);
  EXPECT_EQ(form.Caption, "Find");
  ASSERT_NE(form.Panel1, nullptr);
  ASSERT_NE(form.OkButton, nullptr);
  ASSERT_NE(form.CancelButton, nullptr);
  ASSERT_NE(form.List1, nullptr);
  // Every component is owned by the form; the buttons are parented by their panel.
  EXPECT_EQ(form.ComponentCount(), 4);
  // Owner and parent are separate links. The form owns the button, while the panel is the parent
  // in which it stands.
  EXPECT_EQ(form.OkButton->Owner(), &form);
  EXPECT_EQ(form.OkButton->Parent, form.Panel1);
  EXPECT_EQ(form.Panel1->Parent, &form);
  EXPECT_EQ(form.OkButton->Caption, "OK");
  EXPECT_EQ(form.OkButton->Left, 10);
  EXPECT_EQ(form.OkButton->Top, 20);
  EXPECT_EQ(form.CancelButton->Left, 90);
  EXPECT_EQ(form.Panel1->Top, 5);
  // Handlers bound to the form's methods.
  ASSERT_TRUE(form.OkButton->OnClick);
  // Calling the events shows that each is bound to its own method and passes the sender, whose
  // name ends up in clicks.
  form.OkButton->OnClick(form.OkButton);
  form.CancelButton->OnClick(form.CancelButton);
  EXPECT_EQ(form.clicks, (std::vector<std::string>{"ok:OkButton", "cancel:CancelButton"}));
  // The stored strings and a set through an object property.
  EXPECT_EQ(form.List1->items.GetText(), "one\r\ntwo\r\nthree");
  // Two members of the set, held as bits 0 and 1.
  EXPECT_EQ(form.List1->FontPtr->Style, 0x03);
  // A reference to a later control, resolved when the reader ended.
  EXPECT_EQ(form.ActiveControl, form.CancelButton);
  // Each loaded once, and no longer loading.
  for (TTestControl* c : {static_cast<TTestControl*>(&form), static_cast<TTestControl*>(form.Panel1),
                          static_cast<TTestControl*>(form.OkButton)}) {
    EXPECT_EQ(c->loadedCount, 1) << c->Name();
    EXPECT_EQ(c->ComponentState() & (csLoading | csReading), 0) << c->Name();
  }
  // A resource that does not exist is reported by the result, without an exception, and leaves the
  // form as it was.
  EXPECT_FALSE(ReadFormResource("TMissingForm", &form));
  EXPECT_EQ(form.ComponentCount(), 4);
}

TEST_F(FormReader, AClassWithoutItsOwnDescriptionGetsItsAncestors) {
  TResources resources(&kTestResources);
  TTestDerivedForm form(nullptr);
  // The search goes from the form's own class up through its ancestors and ends before the class
  // given here, whose own description is not read.
  EXPECT_TRUE(InitFormFromResources(&form, TTestControl::StaticClass()));
  ASSERT_NE(form.OkButton, nullptr);
  EXPECT_EQ(form.OkButton->Caption, "OK");
  EXPECT_EQ(form.ActiveControl, form.CancelButton);
  EXPECT_EQ(form.OkButton->loadedCount, 1);
  // Stopping at the form's own class reads nothing.
  TTestForm bare(nullptr);
  EXPECT_FALSE(InitFormFromResources(&bare, TTestForm::StaticClass()));
  EXPECT_EQ(bare.ComponentCount(), 0);
}

TEST_F(FormReader, AChainLoadsAComponentOncePerAppearance) {
  const std::vector<uint8_t> base = Compile(
      "object F: TTestForm\n object OkButton: TTestButton\n Caption = 'OK'\n end\nend");
  const std::vector<uint8_t> derived = Compile(
      "inherited F: TTestDerivedForm\n inherited OkButton: TTestButton\n Caption = 'Yes'\n"
      " end\n object CancelButton: TTestButton\n end\nend");
  // The entries point into the two vectors, which therefore have to live as long as the table is
  // in use.
  const TResourceEntry entries[] = {
      {"RCDATA", "TTestForm", base.data(), static_cast<uint32_t>(base.size())},
      {"RCDATA", "TTestDerivedForm", derived.data(), static_cast<uint32_t>(derived.size())}};
  const TResourceTable table{entries, 2};
  TResources resources(&table);
  TTestDerivedForm form(nullptr);
  // Descriptions are read from the ancestor down, so the derived one has the last word and the
  // caption becomes Yes.
  ASSERT_TRUE(InitFormFromResources(&form, TTestControl::StaticClass()));
  // An inherited entry finds the existing OkButton and changes it. Creating a second one would
  // give a count of 3.
  EXPECT_EQ(form.ComponentCount(), 2);
  EXPECT_EQ(form.OkButton->Caption, "Yes");
  EXPECT_EQ(form.OkButton->loadedCount, 2);
  EXPECT_EQ(form.CancelButton->loadedCount, 1);
  EXPECT_EQ(form.loadedCount, 2);
}

TEST_F(FormReader, ColourAsANameKeepsItAsANumberSetsIt) {
  TTestForm form(nullptr);
  const int32_t before = form.GetColor();
  // A colour given by name is accepted without an error but not applied.
  EXPECT_EQ(Read("object F: TTestForm\n Color = clRed\nend", &form), "");
  EXPECT_EQ(form.GetColor(), before);
  EXPECT_EQ(Read("object F: TTestForm\n Color = 255:32\nend", &form), "");
  EXPECT_EQ(form.GetColor(), 255);
}

TEST_F(FormReader, UnknownPropertiesAreSkippedWhateverTheirValue) {
  TTestForm form(nullptr);
  // Each kind of value must be consumed to its exact end. If one were left a byte short or long,
  // the reader would lose its place and Left, which comes last, would not arrive as 7.
  EXPECT_EQ(Read("object F: TTestForm\n"
                 " A = (1 'x' (2 3) [s] nil)\n B = 'text'\n C = [one, two]\n D = L'long'\n"
                 " E = {00 01 02}\n F = 1.5\n G = 70000\n H = < item [2] X = 1 end >\n"
                 " I = True\n J = Ident\n Left = 7\nend",
                 &form),
            "");
  EXPECT_EQ(form.Left, 7);
}

TEST_F(FormReader, ValuesOfEveryKind) {
  TTestForm form(nullptr);
  ASSERT_EQ(Read("object F: TTestForm\n"
                 " Small = -3\n Byte = 200\n Big = $FFFFFFFF\n Accel = 'k'\n"
                 " Visible = False\n Align = ALCLIENT\n Caption = L'long caption'\n"
                 " Tag = 12\n Font.Size = 14\n Font.Style = [fsUnderline, unknown]\n"
                 " Font.Name = 'Serif'\n OnMeasure = Measure\n Buddy = Nobody\n"
                 " Fonts = < item Size = 3 end item [5] Size = 4 Name = 'x' end >\nend",
                 &form),
            "");
  EXPECT_EQ(form.Small, -3);
  EXPECT_EQ(form.Byte, 200);
  // The largest 32-bit value must arrive unsigned and not as -1.
  EXPECT_EQ(form.Big, 0xFFFFFFFFu);
  EXPECT_EQ(form.Accel, 'k');
  EXPECT_FALSE(form.Visible);
  // Names of enumeration values are matched without regard to case.
  EXPECT_EQ(form.Align, TAlign::alClient);
  EXPECT_EQ(form.Caption, "long caption");
  EXPECT_EQ(form.Tag, 12);
  EXPECT_EQ(form.FontPtr->Size, 14);
  // Only fsUnderline, bit 2, is set: the unknown name in the set is passed over without an error.
  EXPECT_EQ(form.FontPtr->Style, 0x04);
  EXPECT_EQ(form.FontPtr->Name, "Serif");
  ASSERT_TRUE(form.OnMeasure);
  EXPECT_EQ(form.OnMeasure(21), 42);
  // A reference to a name that no component bears stays empty and is not a fault.
  EXPECT_EQ(form.Buddy, nullptr);
  const TTestFonts& fonts = *form.FontList;
  // The position given as [5] does not stretch the collection; items are added one after the
  // other.
  ASSERT_EQ(fonts.items.size(), 2u);
  EXPECT_EQ(fonts.items[1]->Size, 4);
  EXPECT_EQ(fonts.items[1]->Name, "x");
  // The update count is back at zero and one change was noted, so filling both items is reported
  // once and not for each item.
  EXPECT_EQ(fonts.updates, 0);
  EXPECT_EQ(fonts.changes, 1);
  // nil clears a handler; an unknown method name leaves it.
  ASSERT_EQ(Read("object F: TTestForm\n OnMeasure = NoSuchMethod\nend", &form), "");
  EXPECT_TRUE(form.OnMeasure);
  ASSERT_EQ(Read("object F: TTestForm\n OnMeasure = nil\nend", &form), "");
  EXPECT_FALSE(form.OnMeasure);
}

TEST_F(FormReader, ReferencesResolveByNameAtTheEnd) {
  // More references than the direct look-up handles; each button names the next one.
  std::string text = "object F: TTestForm\n";
  for (int i = 0; i < 30; ++i)
    text += " object B" + std::to_string(i) + ": TTestButton\n  Buddy = B" +
            std::to_string((i + 1) % 30) + "\n end\n";
  text += "end";
  TTestForm form(nullptr);
  ASSERT_EQ(Read(text, &form), "");
  ASSERT_EQ(form.ComponentCount(), 30);
  // The components stand in the order in which they were read, so the index matches the number in
  // the name.
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(static_cast<TTestButton*>(form.Component(i))->Buddy, form.Component((i + 1) % 30));
  // A reference to a component of the wrong class stores nil.
  TTestForm other(nullptr);
  // Set beforehand, so that a nil afterwards must have been written by the reader.
  other.ActiveControl = &other;
  ASSERT_EQ(Read("object F: TTestForm\n ActiveControl = B\n object B: TComponent\n end\nend",
                 &other),
            "");
  EXPECT_EQ(other.ActiveControl, nullptr);
}

TEST_F(FormReader, FaultsNameWhatAndWhere) {
  struct TCase {
    const char* text;
    const char* message;
  };
  // Each message is only the part that identifies the fault. Cases that go on to the component and
  // property also check the place it reports.
  const TCase cases[] = {
      {"object F: TTestForm\n object X: TNope\n end\nend",
       "the class \"TNope\" is not registered (component \"X\")"},
      {"object F: TTestForm\n Nope.Size = 1\nend",
       "has no object property \"Nope\" (component \"F\", property \"Nope.Size\")"},
      {"object F: TTestForm\n Left.Size = 1\nend", "has no object property \"Left\""},
      {"object F: TTestForm\n inherited Ghost: TTestButton\n end\nend",
       "the inherited component \"Ghost\" does not exist"},
      {"object F: TTestForm\n Align = alNowhere\nend",
       "no value \"alNowhere\" (component \"F\", property \"Align\")"},
      {"object F: TTestForm\n Accel = 'ab'\nend", "a character must be one byte long"},
      {"object F: TTestForm\n Accel = 1\nend", "a character was expected"},
      {"object F: TTestForm\n Left = 'x'\nend", "an integer value was expected"},
      {"object F: TTestForm\n Caption = 5\nend", "a string value was expected"},
      {"object F: TTestForm\n Align = 'x'\nend", "an identifier was expected"},
      {"object F: TTestForm\n OnClick = Measure\nend", "does not fit the event"},
      {"object F: TTestForm\n Font = nil\n Font.Size = 3\nend", "holds nothing"},
      {"object F: TTestForm\n Font = < >\nend", "holds no collection"},
      {"object F: TTestForm\n Fonts = < item end >\n Fonts = < >\nend",
       "the collection is given twice"},
      {"object F: TTestForm\n object L: TTestListBox\n Items.Strings = ( 1 )\n end\nend",
       "a string value was expected (component \"L\", property \"Items.Strings\")"},
  };
  for (const TCase& c : cases) {
    // A new form for each case, because a failed read leaves behind what it had already set.
    TTestForm form(nullptr);
    const std::string message = Read(c.text, &form);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.text << "\n-> " << message;
  }
  // Without a root the reader must create one from the class named first. TNope cannot be found,
  // and TTestFont can be found but is no component.
  EXPECT_NE(Read("object F: TNope\nend", nullptr).find("not registered"), std::string::npos);
  EXPECT_NE(Read("object F: TTestFont\nend", nullptr).find("is no component"), std::string::npos);
}

TEST_F(FormReader, ATruncatedDescriptionFailsAtEveryLength) {
  TResources resources(&kTestResources);
  const TResourceBytes full = ResourceData("TTestForm", RT_RCDATA);
  // Makes sure that the loop below has a description of some length to cut, rather than passing on
  // an empty one.
  ASSERT_GT(full.Size, 100);
  // Starts with no bytes at all and ends one byte short of the whole. Every cut in between must be
  // noticed, whether it falls in a name, a length or a value.
  for (int32_t n = 0; n < full.Size; ++n) {
    // A root made by the reader is destroyed again; a given one keeps what was read.
    EXPECT_THROW(ReadFormDescription(full.Data, static_cast<size_t>(n), nullptr), EReadError)
        << n;
    TTestForm form(nullptr);
    try {
      ReadFormDescription(full.Data, static_cast<size_t>(n), &form);
      // Reached when the read returned without an exception, which no shortened description may
      // do.
      ADD_FAILURE() << n;
    } catch (const EReadError& e) {
      EXPECT_NE(e.Message().find("ends early"), std::string::npos) << n << ": " << e.Message();
    }
  }
  // The same bytes at full length read without a fault, so the failures above come from the cut
  // alone.
  TComponent* root = ReadFormDescription(full.Data, static_cast<size_t>(full.Size), nullptr);
  ASSERT_NE(dynamic_cast<TTestForm*>(root), nullptr);
  delete root;
}

TEST_F(FormReader, LengthsAndNestingAreChecked) {
  // A binary value claiming more bytes than remain.
  std::vector<uint8_t> bytes = Compile("object F: TTestForm\n X = {0102}\nend");
  // The head of a binary value: its kind, then the length 2 in four bytes, lowest first.
  const uint8_t binary[] = {10, 2, 0, 0, 0};
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(binary), std::end(binary));
  ASSERT_NE(at, bytes.end());
  // With the highest byte also changed below, the length becomes 0xFF0000F0. That is 4278190320
  // unsigned and negative as a signed 32-bit number, so the check has to hold either way.
  at[1] = 0xF0;
  at[4] = 0xFF;
  TTestForm form(nullptr);
  try {
    ReadFormDescription(bytes.data(), bytes.size(), &form);
    ADD_FAILURE();
  } catch (const EReadError& e) {
    EXPECT_NE(e.Message().find("runs past the end"), std::string::npos) << e.Message();
  }
  // 150 lists within one another (the text compiler refuses to write them).
  std::vector<uint8_t> deep = {'T', 'P', 'F', '0', 9, 'T', 'T', 'e', 's', 't', 'F', 'o', 'r', 'm',
                               1, 'F', 1, 'X'};
  // Of the 152 zeros that follow, 150 close the lists and two end the property and component lists
  // of the root. The description is complete apart from its depth, so nothing but the nesting
  // limit can reject it.
  deep.insert(deep.end(), 150, vaList);
  deep.insert(deep.end(), 152, vaNull);
  try {
    ReadFormDescription(deep.data(), deep.size(), &form);
    ADD_FAILURE();
  } catch (const EReadError& e) {
    EXPECT_NE(e.Message().find("nest too deeply"), std::string::npos) << e.Message();
  }
}

TEST_F(FormReader, PrefixesAndUnreadBytes) {
  // A child position and the inline flag are read and change nothing.
  std::vector<uint8_t> bytes =
      Compile("object F: TTestForm\n object B: TTestButton [3]\n end\n inline C: TTestButton\n"
              " end\nend");
  const size_t length = bytes.size();
  // Bytes that belong to whatever comes next in the stream and must not be used up.
  bytes.insert(bytes.end(), {'X', 'Y', 'Z'});
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing left the position at the end, so it has to go back before reading.
  stream.Seek(0, soFromBeginning);
  TTestForm form(nullptr);
  EXPECT_EQ(stream.ReadComponent(&form), &form);
  EXPECT_EQ(form.ComponentCount(), 2);
  // The bytes after the description are given back to the stream.
  EXPECT_EQ(stream.Position(), static_cast<int32_t>(length));
}

// A class that stores binary data beside its properties.
class TDataHolder : public TTestControl {
  QV_PUBLISHED(TDataHolder)

 public:
  using TTestControl::TTestControl;
  // The handler receives the value as a stream of its own, whose total size is the number of
  // stored bytes. Properties under other names are not taken here and go the usual way.
  void DefineStoredData(TReader& reader) override {
    reader.ReadBinaryIfNamed("Data", [this](TStream& s) {
      data.resize(static_cast<size_t>(s.TotalSize()));
      s.Read(data.data(), static_cast<int32_t>(data.size()));
    });
  }
  std::vector<uint8_t> data;
};

const TClassInfo& TDataHolder::StaticClass() {
  // Naming TTestControl as the ancestor lets the reader find inherited properties such as Left,
  // which the test sets on this class.
  static const TClassInfo info = ClassInfoOf<TDataHolder, TTestControl>("TDataHolder");
  return info;
}

TEST_F(FormReader, StoredBinaryDataGoesToItsHandler) {
  // Must come before the read, since a class that is not registered makes the whole description
  // fail.
  RegisterPersistentClass(TDataHolder::StaticClass());
  TTestForm form(nullptr);
  // Left stands between two binary values, so it arrives only if Data is read to its end. Other
  // has no handler and is skipped.
  ASSERT_EQ(Read("object F: TTestForm\n object D: TDataHolder\n Data = {00FF10}\n Left = 4\n"
                 " Other = {01}\n end\nend",
                 &form),
            "");
  auto* holder = dynamic_cast<TDataHolder*>(form.FindComponent("D"));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->data, (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
  EXPECT_EQ(holder->Left, 4);
  // A claimed name with the wrong kind of value is an error, unlike an unknown property, which is
  // passed over.
  EXPECT_NE(Read("object F: TTestForm\n object D: TDataHolder\n Data = 'text'\n end\nend", &form)
                .find("binary data was expected"),
            std::string::npos);
}

// Every hostile description kept from reviews and fuzzing reads or fails with EReadError.
TEST_F(FormReader, HostileDescriptionsFailCleanly) {
  namespace fs = std::filesystem;
  int32_t files = 0;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(fs::path(QV_FIXTURES) / "hostile" / "form")) {
    // Binary mode keeps the bytes as they are, without any translation of line ends.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    ++files;
    try {
      // A description that happens to read yields a root that must be freed. An exception of
      // another type is not caught here and fails the test.
      delete ReadFormDescription(data.data(), data.size(), nullptr);
    } catch (const EReadError&) {
    }
  }
  // Guards against a fixture folder that has lost its files, with which the loop would pass
  // without testing anything.
  EXPECT_GE(files, 10);
}

}  // namespace
}  // namespace qv
