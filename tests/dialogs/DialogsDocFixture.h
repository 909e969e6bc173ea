// The field dialogs' document tests: a document with a window whose paragraphs are laid out
// and paginated by the real layout over the fake font, the editing stand-ins, and the workers of
// fields, bookmarks and hyperlinks (the field tests' fixture without the box layout's header,
// whose constants the paragraph dialog's header also defines).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/content/Bookmarks.h"
#include "document/content/FieldUpdate.h"
#include "document/content/Hyperlinks.h"
#include "document/editing/EditStandIns.h"
#include "document/layout/DocLayout.h"
#include "document/layout/LayoutFixture.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/model/FieldInstructions.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "foundation/CodePages.h"

namespace qv::test {

class DialogsDocTest : public LayoutTest {
 protected:
  DialogsDocTest() {
    previousLayout_ = SetDocLayout(&DocumentLayout());
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    RegisterFieldWorkers();
  }
  ~DialogsDocTest() override {
    ReleasePages(*doc_);
    doc_.reset();
    for (uint8_t kind : {29, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 50})
      SetActionWorker(kind, TActionWorker());
    SetUpdatePageFieldsHook(nullptr);
    SetFieldClock(nullptr);
    SetDocLayout(previousLayout_);
    FreeBoxPools();
  }
  TField* Bookmark(const std::string& name) {
    auto* f = new TField(etBookmark, 0);
    f->Instruction = Utf8ToWide(name);
    doc_->Fields.Add(f);
    return f;
  }

  TEditStandIns stand_;
  IDocLayout* previousLayout_ = nullptr;
};

}  // namespace qv::test
