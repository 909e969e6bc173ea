// Forms made from their stored descriptions: the class chain base first, the published
// values, the pending client size, scaling for the form font's line height, a damaged
// description, and what Loaded and GetChildren do after reading.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "foundation/FormReader.h"
#include "foundation/FormText.h"
#include "foundation/Resources.h"
#include "foundation/UiHelpers.h"
#include "framework/Forms.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"

namespace qv::test::form_read_test {

// The forms of these tests: top-level pop-ups owned by the application window, counted so
// that a failed creation can be seen to free its form.
class TReadForm : public TForm {
 public:
  // Live counts every form built on this class, whatever its derived type, so a test can compare
  // it before and after a creation that fails.
  explicit TReadForm(TComponent* owner) : TForm(owner) { ++Live; }
  ~TReadForm() override { --Live; }
  // Both values are taken before the inherited Loaded runs, so they show the form as reading left
  // it and not what Loaded made of it.
  void Loaded() override {
    VisibleWhileLoading = Visible();
    StateWhileLoading = FormState();
    TForm::Loaded();
  }
  // Shared by all tests in the process, so a test compares it with a value taken at its own start
  // and not with zero.
  static inline int Live = 0;
  bool VisibleWhileLoading = false;
  uint8_t StateWhileLoading = 0;

 protected:
  // The base class fills the parameters first; the style is then replaced as a whole, not added
  // to. Without an application object the parent window stays as the base class set it.
  void CreateParams(TCreateParams& params) override {
    TForm::CreateParams(params);
    params.Style = win::WS_POPUP | win::WS_CLIPCHILDREN;
    if (TApp* app = Application()) params.WndParent = app->Handle();
  }
};

class TBaseDialog : public TReadForm {
  QV_PUBLISHED(TBaseDialog)

 public:
  explicit TBaseDialog(TComponent* owner) : TReadForm(owner) {}
  void FormActivate(TControl*) { ++Activations; }
  // Answers no, so that a caller who starts with accept set to true can tell from the changed
  // value that the handler ran.
  void BoxDragOver(TControl*, TPersistent*, int32_t, int32_t, TDragState, bool& accept) {
    accept = false;
    ++DragQuestions;
  }
  // Not set by the constructor: it is published under the name "Box", and reading the
  // description's object of that name fills it. It stays null when no description is read.
  TScrollBox* Box = nullptr;
  int Activations = 0;
  int DragQuestions = 0;
};

// The names given here are the ones the descriptions use: "Box" for the child, and the two method
// names as values of OnActivate and OnDragOver. The tables are function statics like info itself,
// so they last as long as it does and are built before it.
const TClassInfo& TBaseDialog::StaticClass() {
  static const TFieldInfo fields[] = {Field<&TBaseDialog::Box>("Box")};
  static const TMethodInfo methods[] = {Method<&TBaseDialog::FormActivate>("FormActivate"),
                                        Method<&TBaseDialog::BoxDragOver>("BoxDragOver")};
  static const TClassInfo info =
      ClassInfoOf<TBaseDialog, TReadForm>("TBaseDialog", {}, fields, methods);
  return info;
}

// No description of its own: passed over.
class TMiddleDialog : public TBaseDialog {
  QV_PUBLISHED(TMiddleDialog)

 public:
  explicit TMiddleDialog(TComponent* owner) : TBaseDialog(owner) {}
};

const TClassInfo& TMiddleDialog::StaticClass() {
  // It publishes nothing of its own and SetUp adds no description under this name, which puts a
  // gap between the base and the derived description.
  static const TClassInfo info = ClassInfoOf<TMiddleDialog, TBaseDialog>("TMiddleDialog");
  return info;
}

class TDerivedDialog : public TMiddleDialog {
  QV_PUBLISHED(TDerivedDialog)

 public:
  explicit TDerivedDialog(TComponent* owner) : TMiddleDialog(owner) {}
};

const TClassInfo& TDerivedDialog::StaticClass() {
  // The parent class given here is the middle class, so the way from this class to the base
  // description leads through one that has none.
  static const TClassInfo info = ClassInfoOf<TDerivedDialog, TMiddleDialog>("TDerivedDialog");
  return info;
}

// A class of each name below has a description of that name in the tests' resources.
#define QV_READ_FORM(Name)                                                              \
  class Name : public TReadForm {                                                      \
    QV_PUBLISHED(Name)                                                                  \
                                                                                        \
   public:                                                                              \
    explicit Name(TComponent* owner) : TReadForm(owner) {}                              \
  };                                                                                    \
  const TClassInfo& Name::StaticClass() {                                               \
    static const TClassInfo info = ClassInfoOf<Name, TReadForm>(#Name);                 \
    return info;                                                                        \
  }
// The macro turns each name into the class name as text, and that must equal the name SetUp stores
// the description under. TNoDescriptionDialog gets no entry there, so neither it nor its base
// classes have anything to read.
QV_READ_FORM(TShownDialog)
QV_READ_FORM(TBadEnumDialog)
QV_READ_FORM(TCutDialog)
QV_READ_FORM(TActiveDialog)
QV_READ_FORM(TNoDescriptionDialog)
#undef QV_READ_FORM

constexpr const char* kBaseText =
    "object BaseDialog: TBaseDialog\n"
    "  Left = 20\n"
    "  Top = 30\n"
    "  Caption = 'Base'\n"
    "  ClientWidth = 260\n"
    "  ClientHeight = 130\n"
    "  BorderStyle = bsDialog\n"
    "  BorderIcons = [biSystemMenu, biHelp]\n"
    "  Position = poScreenCenter\n"
    "  KeyPreview = True\n"
    "  Font.Height = -11\n"
    "  Font.Style = [fsBold, fsItalic]\n"
    "  Font.Charset = DEFAULT_CHARSET\n"
    "  OnActivate = FormActivate\n"
    "  HorzScrollBar.Increment = 4\n"
    "  VertScrollBar.Visible = False\n"
    "  object Box: TScrollBox\n"
    "    Left = 13\n"
    "    Top = 26\n"
    "    Width = 130\n"
    "    Height = 65\n"
    "    OnDragOver = BoxDragOver\n"
    "  end\n"
    "end\n";

// "inherited Box" changes the control made from the base description: the width goes from 130 to
// 200 while left, top and height stay. "object Inner" makes a new control, with Box as its parent
// because it is nested there.
constexpr const char* kDerivedText =
    "inherited DerivedDialog: TDerivedDialog\n"
    "  Caption = 'Derived'\n"
    "  inherited Box: TScrollBox\n"
    "    Width = 200\n"
    "    object Inner: TWinControl\n"
    "      Left = 5\n"
    "      Width = 50\n"
    "      Height = 20\n"
    "    end\n"
    "  end\n"
    "end\n";

// Visible is the only value, so whatever the test sees of the form's showing comes from this line.
constexpr const char* kShownText =
    "object ShownDialog: TShownDialog\n"
    "  Visible = True\n"
    "end\n";

// First is well formed and stands before the bad value, so a child control already exists when
// reading fails on alSideways, and the clean-up has more than a bare form to free.
constexpr const char* kBadEnumText =
    "object BadEnumDialog: TBadEnumDialog\n"
    "  object First: TScrollBox\n"
    "    Left = 1\n"
    "  end\n"
    "  object Second: TScrollBox\n"
    "    Align = alSideways\n"
    "  end\n"
    "end\n";

// ActiveControl names a control that is declared only further down, so the name cannot be resolved
// at the point where it is read.
constexpr const char* kActiveText =
    "object ActiveDialog: TActiveDialog\n"
    "  ActiveControl = Wanted\n"
    "  object Wanted: TScrollBox\n"
    "  end\n"
    "end\n";

// Puts a table of compiled descriptions in place for each test and sets the form scaling to a
// known height. The two process-wide settings are saved in SetUp and put back in TearDown, so
// tests do not depend on their order.
class FormRead : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The descriptions name these two classes for their child controls, and the reader has to find
    // a class by its name to create one.
    RegisterPersistentClass(TScrollBox::StaticClass());
    RegisterPersistentClass(TWinControl::StaticClass());
    previousHeight_ = FormScalingHeight();
    // The coordinates in the texts are meant for a line height of 13, so with this height they
    // come out unchanged, and tests that do not set another height can expect the written numbers.
    ResetFormScaling(13);
    Add("TBaseDialog", kBaseText);
    Add("TDerivedDialog", kDerivedText);
    Add("TShownDialog", kShownText);
    Add("TBadEnumDialog", kBadEnumText);
    Add("TActiveDialog", kActiveText);
    // A description that ends in the middle of its first child.
    std::vector<uint8_t> cut = Compile(kBaseText);
    // Half of a valid description keeps a correct beginning, so reading starts normally and fails
    // only when the data runs out.
    cut.resize(cut.size() / 2);
    AddBytes("TCutDialog", std::move(cut));
    // The entries hold raw pointers into names_ and bytes_. They are built only after the last
    // Add, because a growing vector may move its strings and leave earlier pointers dangling.
    entries_.clear();
    for (size_t i = 0; i < names_.size(); ++i)
      entries_.push_back(TResourceEntry{"RCDATA", names_[i].c_str(), bytes_[i].data(),
                                        static_cast<uint32_t>(bytes_[i].size())});
    table_ = TResourceTable{entries_.data(), static_cast<int32_t>(entries_.size())};
    // The table is handed over by address and is a member of the fixture, so it must stay
    // unchanged and alive until TearDown puts the previous one back.
    previousResources_ = SetExtraResources(&table_);
  }
  void TearDown() override {
    // Done first, while the table and the bytes behind it still exist.
    SetExtraResources(previousResources_);
    ResetFormScaling(previousHeight_);
    AppFixture::TearDown();
  }

  // A text that does not compile is reported with the compiler's message but does not stop the
  // test; whatever bytes were produced are returned.
  static std::vector<uint8_t> Compile(const char* text) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(CompileFormText(text, bytes, error)) << error;
    return bytes;
  }
  void Add(const char* name, const char* text) { AddBytes(name, Compile(text)); }
  // The two vectors grow together: the name and the bytes of one description have the same index,
  // which the loop in SetUp relies on.
  void AddBytes(const char* name, std::vector<uint8_t> bytes) {
    names_.emplace_back(name);
    bytes_.push_back(std::move(bytes));
  }
  template <class F>
  F* Make() {
    // Create may throw; the form is entered in controls_ only after it has returned, so a failed
    // creation leaves no stale pointer there.
    F* form = TForm::Create<F>(nullptr);
    controls_.push_back(form);
    return form;
  }

 private:
  std::vector<std::string> names_;
  // Owns the compiled data; moving a description in here avoids a copy, and the entries point
  // straight at it.
  std::vector<std::vector<uint8_t>> bytes_;
  std::vector<TResourceEntry> entries_;
  TResourceTable table_{};
  const TResourceTable* previousResources_ = nullptr;
  int32_t previousHeight_ = 0;
};

TEST_F(FormRead, ADescriptionGivesTheFormItsValuesControlsAndClientSize) {
  auto* form = Make<TBaseDialog>();
  EXPECT_EQ(form->Name(), "BaseDialog");
  EXPECT_EQ(form->GetCaption(), "Base");
  EXPECT_EQ(form->Left(), 20);
  EXPECT_EQ(form->Top(), 30);
  EXPECT_EQ(form->GetClientWidth(), 260);
  EXPECT_EQ(form->GetClientHeight(), 130);
  EXPECT_EQ(form->BorderStyle(), bsDialog);
  EXPECT_EQ(form->BorderIcons(), biSystemMenu | biHelp);
  EXPECT_EQ(form->Position(), poScreenCenter);
  EXPECT_TRUE(form->KeyPreview());
  EXPECT_EQ(form->Font().HeightValue(), -11);
  EXPECT_EQ(form->Font().StyleBits(), fsBold | fsItalic);
  EXPECT_EQ(form->HorzScrollBar()->Increment(), 4);
  EXPECT_FALSE(form->VertScrollBar()->Visible());
  ASSERT_TRUE(form->OnActivate);
  // The handler is called through the event, which shows that the method name in the description
  // was bound to this very object.
  form->OnActivate(form);
  EXPECT_EQ(form->Activations, 1);

  ASSERT_NE(form->Box, nullptr);
  EXPECT_EQ(form->Box->Parent(), form);
  EXPECT_EQ(form->Box->Owner(), form);
  // The description gives a width and a height, the rectangle its far edges: 13 + 130 = 143 and 26
  // + 65 = 91.
  EXPECT_EQ(form->Box->GetBoundsRect(), (TRect{13, 26, 143, 91}));
  // Drag events are bound like the others.
  bool accept = true;
  // accept goes in as true, so only a handler that really ran can make the next check pass.
  form->Box->DragOver(form, 0, 0, dsDragMove, accept);
  EXPECT_FALSE(accept);
  EXPECT_EQ(form->DragQuestions, 1);
  EXPECT_EQ(form->Box->ScalingFlags(), 0);  // emptied after reading
  EXPECT_EQ(form->Box->ComponentState() & csLoading, 0);
  // Both flags belong to the time of creation and must be gone once Create has returned.
  EXPECT_EQ(form->FormState() & (fsCreating | fsVisibleRequested), 0);
  EXPECT_FALSE(form->Visible());  // the description did not ask for it
}

TEST_F(FormRead, TheBaseDescriptionComesFirstAndAClassWithoutOneIsPassedOver) {
  auto* form = Make<TDerivedDialog>();
  // Name and caption occur in both descriptions; the derived one is read later and wins.
  EXPECT_EQ(form->Name(), "DerivedDialog");
  EXPECT_EQ(form->GetCaption(), "Derived");
  ASSERT_NE(form->Box, nullptr);
  EXPECT_EQ(form->Box->GetBoundsRect(), (TRect{13, 26, 213, 91}));  // width from the derived
  TComponent* inner = form->FindComponent("Inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(static_cast<TControl*>(inner)->Parent(), form->Box);
  // Box and Inner: the form owns both, although Inner's parent is Box.
  EXPECT_EQ(form->ComponentCount(), 2);

  // With no description in the chain the form keeps what its constructor gave.
  const TRect before = TReadForm(nullptr).GetBoundsRect();
  // The comparison needs a form that was built by the constructor alone, which is why the
  // rectangle was taken from a temporary one just before.
  auto* plain = Make<TNoDescriptionDialog>();
  EXPECT_EQ(plain->GetBoundsRect(), before);
  EXPECT_EQ(plain->ComponentCount(), 0);
}

TEST_F(FormRead, LineHeightOtherThanThirteenScalesControlsAndTheClientSize) {
  struct Case {
    int32_t height;
    TRect box;
    int32_t clientWidth, clientHeight;
    int32_t derivedBoxWidth;  // the derived description's width, scaled on its own
  };
  // Each value is multiplied by height / 13 and rounded to the nearest whole number. For 16, the
  // left edge 13 becomes 16 and the width 130 becomes 160, which gives the right edge 176; the
  // derived width 200 becomes 246 (from 246.15). For 10, the same 200 becomes 154 (from 153.85).
  const Case cases[] = {
      {13, {13, 26, 143, 91}, 260, 130, 200},
      {16, {16, 32, 176, 112}, 320, 160, 246},
      {10, {10, 20, 110, 70}, 200, 100, 154},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    // Must come before the forms are made, since the height is applied while a description is
    // read.
    ResetFormScaling(c.height);
    EXPECT_EQ(DialogFontHeight(), c.height);
    auto* form = Make<TBaseDialog>();
    EXPECT_EQ(form->Box->GetBoundsRect(), c.box);
    EXPECT_EQ(form->PendingClientWidth(), c.clientWidth);
    EXPECT_EQ(form->PendingClientHeight(), c.clientHeight);
    EXPECT_EQ(form->GetClientWidth(), c.clientWidth);
    EXPECT_EQ(form->GetClientHeight(), c.clientHeight);
    EXPECT_EQ(form->Left(), 20);  // the form's own place is not scaled
    auto* derived = Make<TDerivedDialog>();
    // The left edge comes from the base description only and must be scaled once. At height 16 it
    // is 16; scaling it again with the derived description would give 20.
    EXPECT_EQ(derived->Box->Left(), c.box.Left);
    EXPECT_EQ(derived->Box->Width(), c.derivedBoxWidth);
  }
}

// The fake font system behind the drawing layer's text: every face with the line height.
class TFakeLineHeight {
 public:
  // Ascent and descent add up to the wanted line height, for example 13 + 3 = 16. fonts_ is
  // declared before previous_, so the fake fonts are in place before the renderer is fetched and
  // installed.
  explicit TFakeLineHeight(int32_t lineHeight)
      : previous_(gdi::SetTextRenderer(&fonts::FontRenderer())) {
    fonts_.System().DefaultSpec.Ascent = lineHeight - 3;
    fonts_.System().DefaultSpec.Descent = 3;
  }
  // The body runs before the members are destroyed, so the drawing layer has its former renderer
  // back before the fake fonts go away.
  ~TFakeLineHeight() { gdi::SetTextRenderer(previous_); }
  // A copy would put the former renderer back a second time, so copying is ruled out.
  TFakeLineHeight(const TFakeLineHeight&) = delete;
  TFakeLineHeight& operator=(const TFakeLineHeight&) = delete;

 private:
  // Must stay above previous_, because members are initialised in the order of their declaration.
  fonts::TFakeFontScope fonts_;
  gdi::IGdiTextRenderer* previous_;
};

TEST_F(FormRead, TheFirstFormReadMeasuresTheFormFontAndEveryFormScalesByIt) {
  struct Case {
    int32_t lineHeight;
    TRect box;
  };
  const Case cases[] = {{16, {16, 32, 176, 112}}, {13, {13, 26, 143, 91}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineHeight);
    // Zero means that no height is known yet, so the next form that is read has to measure the
    // font.
    ResetFormScaling(0);
    EXPECT_EQ(DialogFontHeight(), 0);
    {
      TFakeLineHeight font(c.lineHeight);
      // Making a form is not enough to start the measuring: this class has no description, so the
      // height must still be zero afterwards.
      Make<TNoDescriptionDialog>();
      EXPECT_EQ(FormScalingHeight(), 0);  // nothing was read yet
      auto* form = Make<TBaseDialog>();
      EXPECT_EQ(FormScalingHeight(), c.lineHeight);
      EXPECT_EQ(DialogFontHeight(), c.lineHeight);
      EXPECT_EQ(form->Box->GetBoundsRect(), c.box);
    }
    // Kept for the process: a later form scales the same without a font to measure.
    auto* later = Make<TBaseDialog>();
    // The fake font ended with the block above, so an unchanged height shows that the stored value
    // was used again.
    EXPECT_EQ(FormScalingHeight(), c.lineHeight);
    EXPECT_EQ(later->Box->GetBoundsRect(), c.box);
  }
}

TEST_F(FormRead, VisibleInTheDescriptionShowsTheFormOnlyAfterReading) {
  auto* form = Make<TShownDialog>();
  EXPECT_FALSE(form->VisibleWhileLoading);
  // While loading, the wish to be visible is only noted in a flag; the form itself still reports
  // that it is hidden.
  EXPECT_EQ(form->StateWhileLoading & (fsCreating | fsVisibleRequested),
            fsCreating | fsVisibleRequested);
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->FormState() & (fsCreating | fsVisibleRequested), 0);
}

TEST_F(FormRead, ADamagedDescriptionRaisesTheReadersErrorAndLeavesNoForm) {
  // The baseline for both failures below; an equal count afterwards means that the half-made form
  // was destroyed.
  const int live = TReadForm::Live;
  try {
    // Called directly and not through Make, because no form is expected to come back.
    TForm::Create<TBadEnumDialog>(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    // The message has to name both the property and the component, so that a bad value can be
    // found in a large description.
    EXPECT_NE(e.Message().find("Align"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("Second"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(TReadForm::Live, live);
  EXPECT_THROW(TForm::Create<TCutDialog>(nullptr), EReadError);
  EXPECT_EQ(TReadForm::Live, live);
  // This test keeps no form, so the application's list must be empty too: a failed form may not
  // leave its entry behind.
  EXPECT_EQ(app_->Forms().Count(), 0);
}

TEST_F(FormRead, LoadedSetsTheActiveControlAgainOnlyWhenItCanTakeTheFocus) {
  auto* form = Make<TActiveDialog>();
  auto* wanted = static_cast<TWinControl*>(form->FindComponent("Wanted"));
  ASSERT_NE(wanted, nullptr);
  EXPECT_EQ(form->ActiveControl(), wanted);

  // A control that cannot take the focus is not kept.
  auto* other = new TReadForm(nullptr);
  controls_.push_back(other);
  auto* disabled = new TWinControl(other);
  disabled->SetParent(other);
  disabled->SetEnabled(false);
  // This form is not read from a description, so the loading state is set by hand before the
  // control is assigned, and Loaded is then called directly.
  other->IncludeState(csLoading);
  other->SetActiveControl(disabled);
  other->Loaded();
  EXPECT_EQ(other->ActiveControl(), nullptr);
}

// Stands in for the label class: a windowless control with a published focus control.
class TLabelStandIn : public TGraphicControl {
  QV_PUBLISHED(TLabelStandIn)

 public:
  explicit TLabelStandIn(TComponent* owner) : TGraphicControl(owner) {}
  TWinControl* FocusControl() const { return focus_; }
  // Stores the pointer only; the label does not own the control.
  void SetFocusControl(TWinControl* control) { focus_ = control; }

 private:
  TWinControl* focus_ = nullptr;
};

const TClassInfo& TLabelStandIn::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TLabelStandIn::FocusControl, &TLabelStandIn::SetFocusControl>("FocusControl")};
  // Published as "TLabel" and not under its C++ name: Loaded cannot know this test type, so the
  // class name and the published FocusControl property are what it has to go by.
  static const TClassInfo info = ClassInfoOf<TLabelStandIn, TGraphicControl>("TLabel", props);
  return info;
}

TEST_F(FormRead, LoadedGivesEachLabelWithoutFocusControlTheWindowedControlAfterIt) {
  auto* form = new TReadForm(nullptr);
  controls_.push_back(form);
  auto label = [&] { return new TLabelStandIn(form); };
  auto windowed = [&] { return new TWinControl(form); };
  // The order of creation is the order in the form's component list, and the expected results
  // depend on it. Moving one of these lines changes which control follows which label.
  TLabelStandIn* first = label();
  TWinControl* firstEdit = windowed();
  TLabelStandIn* preset = label();
  TWinControl* secondEdit = windowed();
  preset->SetFocusControl(firstEdit);
  TLabelStandIn* beforeLabel = label();
  TLabelStandIn* second = label();
  TWinControl* thirdEdit = windowed();
  TLabelStandIn* beforeGraphic = label();
  // Owned by the form, so no pointer is kept. It stands between a label and whatever comes next.
  new TGraphicControl(form);
  TLabelStandIn* last = label();
  form->Loaded();
  EXPECT_EQ(first->FocusControl(), firstEdit);
  EXPECT_EQ(preset->FocusControl(), firstEdit);  // kept
  // Only the component directly after a label counts. Here that is another label, so the windowed
  // control further on is not taken.
  EXPECT_EQ(beforeLabel->FocusControl(), nullptr);
  EXPECT_EQ(second->FocusControl(), thirdEdit);
  // The next component is a control without a window, which cannot take the focus.
  EXPECT_EQ(beforeGraphic->FocusControl(), nullptr);
  // Nothing follows the last label, so the search has to cope with the end of the list.
  EXPECT_EQ(last->FocusControl(), nullptr);
  (void)secondEdit;
}

TEST_F(FormRead, GetChildrenAddsTheOwnedComponentsWithoutParentForTheFormItself) {
  auto* form = new TReadForm(nullptr);
  controls_.push_back(form);
  // The four objects cover the cases: child has the form as owner and parent, component and loose
  // have it only as owner, and foreign has it only as parent.
  auto* child = new TWinControl(form);
  child->SetParent(form);
  auto* component = new TComponent(form);
  auto* loose = new TWinControl(form);
  TWinControl foreign(nullptr);
  foreign.SetParent(form);
  std::vector<TComponent*> seen;
  form->GetChildren([&](TComponent* c) { seen.push_back(c); }, form);
  // The child controls come first, then the owned components without a parent in the order they
  // were made. foreign is left out because the form does not own it.
  EXPECT_EQ(seen, (std::vector<TComponent*>{child, component, loose}));
  seen.clear();
  form->GetChildren([&](TComponent* c) { seen.push_back(c); }, nullptr);
  // With a null root, only the child control whose owner is null fits, and the owned components
  // without a parent are not added.
  EXPECT_EQ(seen, (std::vector<TComponent*>{&foreign}));
  // foreign lives on the stack and ends with this test while the form is still there, so it is
  // taken out of the form first.
  foreign.SetParent(nullptr);
}

TEST_F(FormRead, ChangeScaleScalesBarsControlsClientSizeAndFont) {
  auto* form = Make<TBaseDialog>();
  // Replaces the height of -11 from the description by a size whose scaled value is easy to check.
  form->Font().ApplyPointSize(10);
  // The factor is 16 / 13: the client size 260 by 130 becomes 320 by 160, and the font size 10
  // becomes 12 (from 12.3).
  form->ChangeScale(16, 13);
  EXPECT_EQ(form->GetClientWidth(), 320);
  EXPECT_EQ(form->GetClientHeight(), 160);
  EXPECT_EQ(form->Box->GetBoundsRect(), (TRect{16, 32, 176, 112}));
  EXPECT_EQ(form->Font().PointSize(), 12);
}

TEST_F(FormRead, PublishedTable) {
  const TClassInfo& cls = TForm::StaticClass();
  for (const char* name :
       {"ActiveControl", "BorderIcons", "BorderStyle", "Caption", "ClientHeight", "ClientWidth",
        "Color", "Font", "FormStyle", "Height", "HorzScrollBar", "KeyPreview", "Menu",
        "Position", "VertScrollBar", "Visible", "Width", "OnActivate", "OnClick", "OnClose",
        "OnCloseQuery", "OnDblClick", "OnDeactivate", "OnKeyDown", "OnKeyPress", "OnKeyUp",
        "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnPaint"})
    EXPECT_NE(PropInfoByName(cls, name), nullptr) << name;
  // These checks fix the numbers behind the names; inserting a value earlier in one of the
  // enumerations would shift them.
  EXPECT_EQ(EnumValueByName(*PropInfoByName(cls, "FormStyle"), "fsStayOnTop"), 3);
  EXPECT_EQ(EnumValueByName(*PropInfoByName(cls, "BorderStyle"), "bsSizeToolWin"), 5);
  EXPECT_EQ(EnumValueByName(*PropInfoByName(cls, "Position"), "poScreenCenter"), 4);
  // The bars are objects with properties of their own, which is what lets a description write
  // HorzScrollBar.Increment.
  EXPECT_EQ(PropInfoByName(cls, "HorzScrollBar")->Kind, TPropKind::Class);
  const TClassInfo& bar = TControlScrollBar::StaticClass();
  for (const char* name : {"Increment", "Position", "Visible"})
    EXPECT_NE(PropInfoByName(bar, name), nullptr) << name;
  // Range is deliberately looked up as a name that is not published: the lookup answers null for
  // it.
  EXPECT_EQ(PropInfoByName(bar, "Range"), nullptr);
}

}  // namespace qv::test::form_read_test
