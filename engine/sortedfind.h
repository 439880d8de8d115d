#pragma once
// The binary search of the sorted lists: finds the first item equal to a key, or where the key would go.

namespace sorvane {

// `compareAt(i)` compares item i with the key (<0, 0, >0). Returns true when an equal item exists; `index` is
// then an equal item (the first one when duplicates are accepted), else the insertion point that keeps the
// order.
template <class CompareAt>
bool sortedFind(int count, CompareAt compareAt, bool acceptDuplicates, int& index) {
  bool found = false;
  int low = 0, high = count - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int c = compareAt(mid);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        if (!acceptDuplicates) low = mid;
      }
    }
  }
  index = low;
  return found;
}

}  // namespace sorvane
