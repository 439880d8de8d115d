#pragma once
// Lists of 32-bit integers, each with one data word: index, set and map of the whole reader. Sorted or not;
// a sorted list keeps its values ascending (signed) and handles a repeated value by its duplicates policy.
// `TIntList` carries a plain word; `TNotes` (engine/notes.h) carries an owned annotation.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <utility>
#include <vector>

#include "engine/duplicates.h"
#include "engine/errors.h"
#include "engine/sortedfind.h"

namespace sorvane {

template <class Data>
class TBasicIntList {
 public:
  struct Item {
    std::int32_t Value = 0;
    Data Object{};
  };

  virtual ~TBasicIntList() = default;

  TDuplicates Duplicates = TDuplicates::dupIgnore;
  std::function<void(TBasicIntList&)> OnChange, OnChanging;

  std::int32_t getcount() const { return std::int32_t(items_.size()); }
  bool sorted() const { return sorted_; }

  // The value of item i; 0 outside the list.
  std::int32_t get(std::int32_t i) const { return inRange(i) ? items_[std::size_t(i)].Value : 0; }

  const Data& getobject(std::int32_t i) const { return items_[checked(i)].Object; }
  void setobject(std::int32_t i, Data data) { items_[checked(i)].Object = std::move(data); }

  // Binary search by signed value: true when found; `index` is the (first, when duplicates are accepted)
  // equal item or the insertion point that keeps the order.
  bool Find(std::int32_t value, std::int32_t& index) const {
    int at = 0;
    const bool found = sortedFind(
        getcount(),
        [&](int i) {
          const std::int32_t v = items_[std::size_t(i)].Value;
          return v < value ? -1 : v > value ? 1 : 0;
        },
        Duplicates == TDuplicates::dupAccept, at);
    index = at;
    return found;
  }

  // Adds a value with an empty data word; returns its index. A sorted list inserts in order and, for a value
  // it already holds, returns that item (ignore), raises (error) or inserts another (accept).
  std::int32_t add(std::int32_t value) {
    std::int32_t index = getcount();
    if (sorted_ && Find(value, index)) {
      if (Duplicates == TDuplicates::dupIgnore) return index;
      if (Duplicates == TDuplicates::dupError)
        throw EEngineError("Cannot add integer because if already exists");
    }
    changing();
    items_.insert(items_.begin() + index, Item{value, Data{}});
    changed();
    return index;
  }

  std::int32_t AddObject(std::int32_t value, Data data) {
    const std::int32_t index = add(value);
    setobject(index, std::move(data));
    return index;
  }

  // Index of the value (the first equal one), -1 when absent.
  std::int32_t indexof(std::int32_t value) const {
    if (sorted_) {
      std::int32_t index;
      return Find(value, index) ? index : -1;
    }
    for (std::int32_t i = 0; i < getcount(); ++i)
      if (items_[std::size_t(i)].Value == value) return i;
    return -1;
  }

  void Delete(std::int32_t i) {
    const std::size_t at = checked(i);
    changing();
    items_.erase(items_.begin() + std::ptrdiff_t(at));
    changed();
  }

  void clear() {
    if (items_.empty()) return;
    changing();
    items_.clear();
    items_.shrink_to_fit();
    changed();
  }

  // Orders by value (ascending, signed); items of equal value keep their order.
  void Sort() {
    CustomSort([](const Item& a, const Item& b) { return a.Value < b.Value; });
  }
  // Orders an unsorted list by the caller's strict ordering; items that compare equal keep their order.
  void CustomSort(const std::function<bool(const Item&, const Item&)>& less) {
    if (sorted_ || items_.size() < 2) return;
    changing();
    std::stable_sort(items_.begin(), items_.end(), less);
    changed();
  }

  void setsorted(bool b) {
    if (b == sorted_) return;
    if (b) Sort();
    sorted_ = b;
  }

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate() {
    if (updateCount_ > 0) --updateCount_;
  }

 protected:
  std::vector<Item>& items() { return items_; }

 private:
  bool inRange(std::int32_t i) const { return i >= 0 && i < getcount(); }
  std::size_t checked(std::int32_t i) const {
    if (!inRange(i)) throw EEngineError("List index Error");
    return std::size_t(i);
  }
  void changing() {
    if (updateCount_ == 0 && OnChanging) OnChanging(*this);
  }
  void changed() {
    if (updateCount_ == 0 && OnChange) OnChange(*this);
  }

  std::vector<Item> items_;
  bool sorted_ = false;
  std::int32_t updateCount_ = 0;
};

class TIntList : public TBasicIntList<std::intptr_t> {
 public:
  // Count, then the values, as little-endian int32 (data words are not written).
  void SaveToStream(std::ostream& out) const;
  // Clears the list and adds the values of a stream written by SaveToStream (a sorted list re-sorts and
  // applies its duplicates policy). A stream that ends early gives the values it holds.
  void LoadFromStream(std::istream& in);
};

}  // namespace sorvane
