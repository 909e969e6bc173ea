#include "document/content/ContentServices.h"

#include "document/content/FieldUpdate.h"
#include "document/content/ListNumbering.h"
#include "document/content/TableEditing.h"

namespace qv {

namespace {

class TContentServices final : public IEditContent {
 public:
  void RenumberLists(TDoc& doc) override { qv::RenumberLists(doc); }
  void ClearTableEditState(TDoc& doc) override { qv::ClearTableEditState(doc); }
  void UpdateFields(TDoc& doc, const TDocRange& range, const std::vector<int32_t>& codes) override {
    TFieldCodeSet set;
    if (codes.empty()) set.set();
    for (int32_t code : codes)
      if (code >= 0 && code < static_cast<int32_t>(set.size())) set.set(static_cast<size_t>(code));
    qv::UpdateFields(doc, nullptr, &range, set);
  }
};

}  // namespace

IEditContent& ContentServices() {
  static TContentServices services;
  return services;
}

}  // namespace qv
