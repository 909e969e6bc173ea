// The File Associations dialog over a private registry, desktop folders and MIME database: an
// extension typed with or without its dot and in any case is associated the same way, one the
// program no longer owns is not listed, and dissociating gives the old default back.
#include "dialogs/FileAssocDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "DialogsTestSupport.h"
#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "framework/ComboBoxes.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "platform/desktop/MimeApps.h"
#include "platform/desktop/MimeDatabase.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// An environment variable set for the object's life.
class TAssocEnv {
 public:
  // The old value is copied before the variable is set, because the pointer from getenv need not
  // survive setenv. had_ tells a variable that was unset from one that was empty, so the
  // destructor can put back either state.
  TAssocEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~TAssocEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// The members are constructed before SetUp runs and in the order they are declared: the directory
// first, as the registry and both environment variables take paths inside it. They are destroyed
// in reverse, so the environment is restored before the directory goes.
class FileAssocDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    // The glob text adds one pattern, which gives "xyz" a type. "nosuchtype" is left without one,
    // and the refusal test depends on that.
    desktop::SetMimeDatabase(std::make_unique<desktop::TMimeDatabase>("50:application/x-xyz:*.xyz\n", "", ""));
    fs::create_directories(dir_.Path("config"));
    // A default that exists beforehand, so that dissociating "rtf" has something to give back.
    test::WriteFile(dir_.Path("config/mimeapps.list"), "[Default Applications]\napplication/rtf=other.desktop;\n");
  }
  void TearDown() override {
    desktop::SetMimeDatabase(nullptr);
    DialogFixture::TearDown();
  }
  // Reads the file again on each call, so it sees what the model has written since.
  std::string Default(const std::string& type) const {
    return desktop::MimeAppsDefaultValue(test::ReadFile(dir_.Path("config/mimeapps.list")), type);
  }
  // Returns the first of the application's forms that is an F, or null when there is none.
  template <class F>
  F* AssocForm() {
    TList& forms = app_->Forms();
    for (int32_t i = 0; i < forms.Count(); ++i)
      if (auto* f = dynamic_cast<F*>(static_cast<TForm*>(forms.Get(i)))) return f;
    return nullptr;
  }

  TTestDir dir_;
  TPrivateRegistry registry_{dir_.Path("registry")};
  TAssocEnv data_{"XDG_DATA_HOME", dir_.Path("data")};
  TAssocEnv config_{"XDG_CONFIG_HOME", dir_.Path("config")};
  TAssociationPaths paths_{"/opt/qv/quorvane", "/home/u/Quorvane/", nullptr};
};

TEST_F(FileAssocDialog, AnyWayOfTypingTheExtensionAssociatesItOnce) {
  for (const char* typed : {"RTF", ".rtf", "rtf", ".Rtf"}) {
    // A new model in each round starts from what the round before has stored. From the second
    // round on "rtf" is already associated, and it must still succeed and be listed once.
    TAssociateModel model(paths_);
    // Two boxes come up for one association, the question and then the closing message, and the
    // answers are used in that order.
    boxes_.Answers = {mrYes, mrOk};
    EXPECT_TRUE(model.Associate(typed)) << typed;
    EXPECT_EQ(model.Associated, std::vector<std::string>{"rtf"}) << typed;
    EXPECT_EQ(std::find(model.Offered.begin(), model.Offered.end(), "rtf"), model.Offered.end());
    EXPECT_EQ(Default("application/rtf"), "quorvane.desktop;");
    // The message repeats the extension as it was typed, while the list above holds it in lower
    // case without a dot.
    EXPECT_EQ(boxes_.Texts.back(),
              std::string("File association complete. Quorvane is now the default application for files with \"") +
                  typed + "\" extension.");
  }
  EXPECT_EQ(AssociatedExtensionList(), ".rtf ");
  // Dissociating gives the type its old default back.
  TAssociateModel model(paths_);
  boxes_.Answers = {mrYes, mrOk};
  EXPECT_TRUE(model.Dissociate("rtf"));
  EXPECT_TRUE(model.Associated.empty());
  // Associating four times must not have recorded the program itself as the earlier default, or
  // this would give quorvane.desktop back.
  EXPECT_EQ(Default("application/rtf"), "other.desktop;");
  EXPECT_EQ(boxes_.Texts.back(), "Operation complete. Quorvane is no longer associated with \"rtf\" files.");
}

TEST_F(FileAssocDialog, QuestionsRefusalsAndTypesTakenBackByOthers) {
  TAssociateModel model(paths_);
  EXPECT_EQ(model.Offered, (std::vector<std::string>{"qvpj", "cod", "doc", "docx", "dot", "ini", "rtf", "txt", "wri"}));
  EXPECT_FALSE(model.Associate(""));
  EXPECT_EQ(boxes_.Texts.back(), kNoExtensionGiven);
  boxes_.Answers = {mrNo};
  EXPECT_FALSE(model.Associate("txt"));
  // Answering No leaves the defaults untouched, so plain text still has none.
  EXPECT_EQ(Default("text/plain"), "");
  // No known type, or no extension at all: nothing claimed.
  for (const char* typed : {"nosuchtype", "a/b"}) {
    boxes_.Answers = {mrYes, mrOk};
    EXPECT_FALSE(model.Associate(typed));
    EXPECT_NE(boxes_.Texts.back().find("cannot be associated"), std::string::npos);
  }
  EXPECT_EQ(AssociatedExtensionList(), "");

  // Four answers for two associations, two for each.
  boxes_.Answers = {mrYes, mrOk, mrYes, mrOk};
  EXPECT_TRUE(model.Associate("xyz"));
  EXPECT_TRUE(model.Associate("txt"));
  // The list is sorted: "xyz" was associated first and still comes second.
  EXPECT_EQ(model.Associated, (std::vector<std::string>{"txt", "xyz"}));
  // Another program took text files since: "txt" stays on the list but is not shown.
  test::WriteFile(dir_.Path("config/mimeapps.list"),
                  desktop::WithMimeAppsDefault(test::ReadFile(dir_.Path("config/mimeapps.list")), "text/plain",
                                               "editor.desktop;"));
  // Filling again compares the stored extensions with the current defaults. "txt" now belongs to
  // editor.desktop, so it leaves the associated list and is offered again, though the stored list
  // keeps it.
  model.Fill();
  EXPECT_EQ(model.Associated, std::vector<std::string>{"xyz"});
  EXPECT_NE(AssociatedExtensionList().find(".txt"), std::string::npos);
  EXPECT_NE(std::find(model.Offered.begin(), model.Offered.end(), "txt"), model.Offered.end());
}

TEST_F(FileAssocDialog, TheFormFillsItsListsAndClosesWithOk) {
  boxes_.Answers = {mrYes, mrOk};
  // Done before the dialog opens, so that the form starts with one associated extension.
  TAssociateModel(paths_).Associate("rtf");
  // The script is queued first because the dialog call further down returns only once the form is
  // closed, which the script does in its last step.
  backend_->Script([&] {
    auto* form = AssocForm<TAssociateForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ExtLstBx->Items()->GetCount(), 1);
    EXPECT_EQ(form->ExtLstBx->GetItemIndex(), 0);
    EXPECT_TRUE(form->DissociateBtn->Enabled());
    // The nine offered extensions less "rtf", which is already associated.
    EXPECT_EQ(form->ExtCmbBx->Items()->GetCount(), 8);
    boxes_.Answers = {mrYes, mrOk};
    form->DissociateClick();
    // "rtf" was the only item, so removing it leaves nothing to dissociate and the button and the
    // list are both disabled.
    EXPECT_FALSE(form->DissociateBtn->Enabled());
    EXPECT_FALSE(form->ExtLstBx->Enabled());
    form->ExtCmbBx->SetCaption(".doc");
    boxes_.Answers = {mrYes, mrOk};
    form->AssociateClick();
    EXPECT_EQ(form->ExtLstBx->Items()->Get(0), "doc");
    // The box is emptied after a successful association.
    EXPECT_EQ(form->ExtCmbBx->GetCaption(), "");
    form->CloseBtn->Click();
  });
  ExecuteFileAssociationsDialog(paths_);
  EXPECT_EQ(AssociatedExtensionList(), ".doc ");
}

}  // namespace
}  // namespace qv::test
