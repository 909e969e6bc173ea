/*
 * Checks how components own, name, notify and destroy one another, how classes are registered and
 * instantiated, and how published properties are read and written through metadata. The tests
 * build small trees in which heap components are handed to an owner, which destroys them when it
 * goes. TListener keeps what it hears for itself and in one shared log, which shows the order
 * across several listeners; a test that reads that log empties it first.
 */
#include "foundation/Components.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormTestClasses.h"

namespace qv {
namespace {

using namespace formtest;

// Records what it hears, in its own list and in one shared log ("listener: what").
std::vector<std::string> gLog;
class TListener : public TComponent {
 public:
  using TComponent::TComponent;
  // The entry is written before the inherited call, because that call passes the notice on to
  // owned components: the listener's own line therefore comes ahead of theirs in gLog.
  void Notification(TComponent* component, TNotifyOperation operation) override {
    heard.push_back((operation == TNotifyOperation::opRemove ? "remove " : "insert ") +
                    component->Name());
    gLog.push_back(Name() + ": " + heard.back());
    TComponent::Notification(component, operation);
  }
  std::vector<std::string> heard;
};

TEST(Component, OwnerKeepsItsComponentsInOrderAndFindsThemByName) {
  TTestForm form(nullptr);
  auto* a = new TTestButton(&form);
  auto* b = new TTestButton(&form);
  a->SetComponentName("OkButton");
  b->SetComponentName("Second");
  ASSERT_EQ(form.ComponentCount(), 2);
  EXPECT_EQ(form.Component(0), a);
  EXPECT_EQ(a->Owner(), &form);
  EXPECT_EQ(form.OkButton, a);                 // the published field follows the name
  EXPECT_EQ(form.FindComponent("okBUTTON"), a);  // A to Z folded
  EXPECT_EQ(form.FindComponent(""), nullptr);
  EXPECT_EQ(form.FindComponent("Third"), nullptr);
  b->SetComponentName("OKBUTTON");  // a second of the name: the first one wins
  EXPECT_EQ(form.FindComponent("OkButton"), a);
}

TEST(Component, DestroyingLeavesTheOwnerClearsItsFieldAndTellsPartners) {
  TTestForm form(nullptr);
  TListener partner(nullptr);
  partner.SetComponentName("Partner");
  auto* ok = new TTestButton(&form);
  ok->SetComponentName("OkButton");
  // The partner is not among the form's components, so it hears of the removal through this link
  // alone.
  ok->FreeNotification(&partner);
  delete ok;
  EXPECT_EQ(form.ComponentCount(), 0);
  EXPECT_EQ(form.OkButton, nullptr);
  ASSERT_EQ(partner.heard.size(), 1u);
  EXPECT_EQ(partner.heard[0], "remove OkButton");
  // A later partner is heard of too.
  TListener* other = new TListener(nullptr);
  // The link works both ways: here partner makes the call and is itself told when other goes.
  // other has no name, so nothing follows "remove ".
  partner.FreeNotification(other);
  delete other;
  EXPECT_EQ(partner.heard.back(), "remove ");
}

TEST(Component, FreeNotificationBetweenSiblingsIsNothing) {
  TListener owner(nullptr);
  auto* a = new TListener(&owner);
  auto* b = new TListener(&owner);
  a->SetComponentName("A");
  b->SetComponentName("B");
  a->FreeNotification(b);
  // Drops what b heard during the setup, so that the comparison sees the deletion alone.
  b->heard.clear();
  delete a;
  // b hears of a's removal only through its owner, once.
  EXPECT_EQ(b->heard, (std::vector<std::string>{"remove A"}));
}

TEST(Component, RenamingSetsTheNewFieldAndKeepsTheOld) {
  TTestForm form(nullptr);
  auto* b = new TTestButton(&form);
  b->SetComponentName("OkButton");
  b->SetComponentName("CancelButton");
  EXPECT_EQ(form.CancelButton, b);
  // Two fields now point at b and the deletion has to clear both; clearing just the field of the
  // current name would leave OkButton dangling.
  EXPECT_EQ(form.OkButton, b);
  delete b;  // no field is left pointing at it
  EXPECT_EQ(form.OkButton, nullptr);
  EXPECT_EQ(form.CancelButton, nullptr);
}

TEST(Component, DestructionNotifiesMarksAndDestroysLastFirst) {
  // Static because a member function of a local class cannot use an automatic variable of the
  // function around it. It keeps its contents if the test runs again in one process, hence the
  // clear() below.
  static std::vector<std::string> order;
  struct TNoisy : TComponent {
    using TComponent::TComponent;
    // This body runs before TComponent's destructor for the same object, so a mark seen here was
    // set earlier, by the destruction of an owner.
    ~TNoisy() override {
      order.push_back(Name() + ((ComponentState() & csDestroying) ? " marked" : " unmarked"));
    }
  };
  order.clear();
  auto* root = new TListener(nullptr);
  auto* first = new TNoisy(root);
  first->SetComponentName("first");
  auto* second = new TNoisy(root);
  second->SetComponentName("second");
  auto* grandchild = new TNoisy(first);
  grandchild->SetComponentName("grandchild");
  delete root;
  // A component's own destructor runs before the components it owns go.
  EXPECT_EQ(order, (std::vector<std::string>{"second marked", "first marked",
                                             "grandchild marked"}));
}

TEST(Component, NotificationReachesOwnedComponentsLastFirst) {
  TListener root(nullptr);
  auto* a = new TListener(&root);
  a->SetComponentName("a");
  auto* b = new TListener(&root);
  b->SetComponentName("b");
  root.SetComponentName("root");
  TComponent stranger(nullptr);
  stranger.SetComponentName("x");
  gLog.clear();
  // root logs first, then the inherited method walks its components from the last, so b logs ahead
  // of a although a was added first.
  root.Notification(&stranger, TNotifyOperation::opInsert);
  EXPECT_EQ(gLog, (std::vector<std::string>{"root: insert x", "b: insert x", "a: insert x"}));
}

TEST(ClassRegistry, RegistersAncestorsAndFindsNewestFirst) {
  // One call is enough for the ancestors too: registering climbs the parent chain up to
  // TPersistent.
  RegisterPersistentClass(TTestButton::StaticClass());
  EXPECT_EQ(FindRegisteredClass("ttestbutton"), &TTestButton::StaticClass());
  EXPECT_EQ(FindRegisteredClass("TTestControl"), &TTestControl::StaticClass());
  EXPECT_EQ(FindRegisteredClass("TComponent"), &TComponent::StaticClass());
  EXPECT_EQ(FindRegisteredClass("TPersistent"), &TPersistent::StaticClass());
  EXPECT_EQ(FindRegisteredClass("TNothing"), nullptr);

  // Two infos share one name for different classes, which makes the search order visible. They are
  // static because the registry hands back their addresses.
  static const TClassInfo older = ClassInfoOf<TTestPanel, TTestControl>("TTwin");
  static const TClassInfo newer = ClassInfoOf<TTestButton, TTestControl>("TTwin");
  RegisterPersistentClass(older);
  RegisterPersistentClass(newer);
  EXPECT_EQ(FindRegisteredClass("TTwin"), &newer);

  // Virtual construction through the class.
  TTestForm owner(nullptr);
  TComponent* made = CreateComponentOfClass(TTestPanel::StaticClass(), &owner);
  ASSERT_NE(dynamic_cast<TTestPanel*>(made), nullptr);
  EXPECT_EQ(made->Owner(), &owner);
  // A class that does not make a component gives null, so a caller has to check the result.
  EXPECT_EQ(CreateComponentOfClass(TTestFont::StaticClass(), &owner), nullptr);
}

TEST(PublishedMetadata, LookupsWalkUpAndAccessByStorage) {
  const TClassInfo& cls = TTestListBox::StaticClass();
  EXPECT_EQ(cls.Parent, &TTestControl::StaticClass());
  const TPropInfo* items = PropInfoByName(cls, "ITEMS");
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->Kind, TPropKind::Class);
  ASSERT_NE(PropInfoByName(cls, "tag"), nullptr);  // from TComponent
  EXPECT_EQ(PropInfoByName(cls, "Nothing"), nullptr);
  EXPECT_NE(MethodInfoByName(TTestForm::StaticClass(), "okclick"), nullptr);
  EXPECT_NE(FieldInfoByName(TTestForm::StaticClass(), "list1"), nullptr);

  TTestControl c(nullptr);
  // written is the 32-bit value given to the setter, readBack what is left after storing it in the
  // property's own width and widening it again. For 0x18000 in 16 signed bits, 0x8000 remains,
  // which reads as -32768.
  struct TCase {
    const char* prop;
    TPropKind kind;
    TOrdType ord;
    int32_t written;
    int32_t readBack;
  };
  const TCase cases[] = {
      {"Small", TPropKind::Integer, TOrdType::S8, 0x1FF, -1},      // low byte, sign-extended
      {"Byte", TPropKind::Integer, TOrdType::U8, -1, 255},         // zero-extended
      {"Top", TPropKind::Integer, TOrdType::S16, 0x18000, -32768},
      {"Width", TPropKind::Integer, TOrdType::U16, -1, 65535},
      {"Left", TPropKind::Integer, TOrdType::S32, -5, -5},
      {"Big", TPropKind::Integer, TOrdType::U32, -1, -1},
      {"Accel", TPropKind::Char, TOrdType::S8, 'x', 'x'},
      {"Visible", TPropKind::Enumeration, TOrdType::U8, 0, 0},
      {"Align", TPropKind::Enumeration, TOrdType::U8, 3, 3},
      {"Color", TPropKind::Integer, TOrdType::S32, 255, 255},
  };
  for (const TCase& t : cases) {
    const TPropInfo* p = PropInfoByName(c.ClassType(), t.prop);
    ASSERT_NE(p, nullptr) << t.prop;
    EXPECT_EQ(p->Kind, t.kind) << t.prop;
    EXPECT_EQ(p->Ord, t.ord) << t.prop;
    SetOrdinalProperty(&c, *p, t.written);
    EXPECT_EQ(GetOrdinalProperty(&c, *p), t.readBack) << t.prop;
  }
  EXPECT_EQ(c.Align, TAlign::alClient);
  const TPropInfo* align = PropInfoByName(c.ClassType(), "Align");
  // A value name gives its ordinal and an unknown one -1; a boolean property counts as an
  // enumeration whose "true" is 1.
  EXPECT_EQ(EnumValueByName(*align, "ALTOP"), 1);
  EXPECT_EQ(EnumValueByName(*align, "alNowhere"), -1);
  EXPECT_EQ(EnumValueByName(*PropInfoByName(c.ClassType(), "Visible"), "true"), 1);
}

TEST(StringsPersistent, AssignTakesStringsAndFallsBackForOthers) {
  TStringList a;
  a.Add("x");
  a.AddObject("y", &a);
  TStringList b;
  b.Add("old");
  // The cast hides the static type, so Assign has to find out at run time that the source holds
  // strings.
  b.Assign(static_cast<TPersistent*>(&a));
  ASSERT_EQ(b.GetCount(), 2);
  EXPECT_EQ(b.Get(1), "y");
  EXPECT_EQ(b.GetObject(1), &a);
  TTestFont font;
  b.Assign(&font);  // nothing knows how: TPersistent::Assign asks the font, which does nothing
  EXPECT_EQ(b.GetCount(), 2);
  // A null source leaves the list as it is instead of emptying it.
  b.Assign(static_cast<TPersistent*>(nullptr));
  EXPECT_EQ(b.GetCount(), 2);
  EXPECT_STREQ(b.ClassType().Name, "TStringList");
}

}  // namespace
}  // namespace qv
