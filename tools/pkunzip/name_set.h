// A set of names held as their places in the caller's own list: four bytes
// a slot and no name copied, so that a pack of thousands of members costs
// little more than its member list.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace pkunzip {

// `NameOf` gives the name at a place; what it gives must not change while
// the set is in use. Holds at most `most` names.
template <typename NameOf>
class NameSet {
 public:
  NameSet(std::size_t most, NameOf name_of) : name_of_(name_of) {
    if (most >= kFree) throw std::length_error("more names than a name set holds");
    std::size_t slots = 16;
    while (2 * slots < 3 * most) slots *= 2;  // two thirds full at most: short probes
    slots_.assign(slots, kFree);
  }

  // Adds the name at `place`; false when an equal name is in already.
  bool Insert(std::uint32_t place) {
    std::uint32_t& slot = slots_[SlotOf(name_of_(place))];
    if (slot != kFree) return false;
    slot = place;
    return true;
  }

 private:
  static constexpr std::uint32_t kFree = UINT32_MAX;

  // The slot that holds `name`, or the free one where it would go.
  std::size_t SlotOf(std::string_view name) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(name) & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == kFree || name_of_(slots_[slot]) == name) return slot;
    }
  }

  NameOf name_of_;
  std::vector<std::uint32_t> slots_;
};

}  // namespace pkunzip
