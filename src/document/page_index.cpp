#include "document/page_index.h"

namespace selfdoc {

bool PageIndex::allocate(int16_t pageCount) {
  entries_.clear();
  count_ = 0;
  if (pageCount < 0 || pageCount > maxPageCount) return false;
  entries_.assign(static_cast<std::size_t>(pageCount) + 1, PageIndexEntry{});
  count_ = pageCount;
  return true;
}

PageIndexEntry PageIndex::entry(int32_t k) const {
  if (k < 0 || k > count_ || entries_.empty()) return PageIndexEntry{};
  return entries_[static_cast<std::size_t>(k)];
}

void PageIndex::setEntry(int32_t k, const PageIndexEntry& value) {
  if (k < 1 || k > count_) return;
  entries_[static_cast<std::size_t>(k)] = value;
}

void PageIndex::clear() {
  for (auto& e : entries_) e = PageIndexEntry{};
}

}  // namespace selfdoc
