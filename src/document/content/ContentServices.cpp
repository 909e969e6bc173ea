#include "document/content/ContentServices.h"

#include "document/content/ListNumbering.h"
#include "document/content/TableEditing.h"

namespace qv {

namespace {

class TContentServices final : public IEditContent {
 public:
  void RenumberLists(TDoc& doc) override { qv::RenumberLists(doc); }
  void ClearTableEditState(TDoc& doc) override { qv::ClearTableEditState(doc); }
};

}  // namespace

IEditContent& ContentServices() {
  static TContentServices services;
  return services;
}

}  // namespace qv
