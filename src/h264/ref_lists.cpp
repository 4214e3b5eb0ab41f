/*
 * Builds the reference lists of a slice, and picks a stored picture to conceal losses from.
 * H264BuildRefLists runs a ListBuilder over the stores: InitialList sorts the marked ones,
 * short-term before long-term, H264ModifyRefList applies the slice's commands, and Describe copies
 * what an entry needs out of its store. Until that last step an entry is an index into `stores`,
 * so these must not change meanwhile. H264ChooseConcealmentRef stands apart and scans the stores
 * directly.
 */
#include "h264/ref_lists.h"

#include <algorithm>

#include "h264/dpb.h"

namespace quobrin::h264 {
namespace {

using List = std::vector<StoredReference>;
using Marking = uint8_t H264FrameStore::*;

// Holds references to its arguments, so it must not outlive them. H264BuildRefLists uses it as a
// temporary.
class ListBuilder {
 public:
  ListBuilder(const SliceHeader& slice, const CodedPicture& current, std::span<const H264FrameStore> stores)
      : slice_(slice), current_(current), stores_(stores) {}

  RefLists Build() const {
    std::array<List, 2> lists;
    for (int list = 0; list < slice_.listCount(); ++list) lists[list] = InitialList(list);
    // The lists are equal when, for instance, no short-term reference is shown after the current
    // picture. The test needs the full lists, so it comes before they are cut to `refCount`.
    if (lists[1].size() > 1 && lists[0] == lists[1]) std::swap(lists[1][0], lists[1][1]);

    RefLists listed;
    for (int list = 0; list < slice_.listCount(); ++list) {
      // Cuts the list, or pads it with empty entries, which Describe turns into placeholders if no
      // command replaces them.
      lists[list].resize(slice_.refCount[list]);
      H264ModifyRefList(lists[list], slice_.modifications[list]);
      listed[list].reserve(lists[list].size());
      for (const StoredReference& reference : lists[list]) listed[list].push_back(Describe(reference));
    }
    return listed;
  }

 private:
  List InitialList(int list) const {
    List references;
    references.reserve(kMaxReferences + 1);
    if (slice_.type == SliceType::kP) {
      Append(references, &H264FrameStore::shortTerm, [&](const H264FrameStore& store) {
        // Negated, so that the highest wrapped number, which is the latest in decoding order,
        // comes first.
        return -store.FrameNumWrap(current_.frameNum, slice_.sps->maxFrameNum());
      });
    } else {
      // List 0 goes back in time first, and list 1 forward; both take the nearest first.
      Append(references, &H264FrameStore::shortTerm, [&](const H264FrameStore& store) {
        const int64_t distance = int64_t{store.poc()} - current_.poc();
        // False sorts before true. For a current count of 8 and stores at 4, 6, 10 and 12, list 0
        // becomes 6, 4, 10, 12 and list 1 becomes 10, 12, 6, 4.
        return std::pair((distance > 0) != (list == 1), std::abs(distance));
      });
    }
    Append(references, &H264FrameStore::longTerm, [](const H264FrameStore& store) { return store.longTermFrameIdx; });
    return references;
  }

  // Appends the frames or fields that are so marked, by rising key of their stores.
  template <typename Key>
  void Append(List& references, Marking marked, Key key) const {
    std::array<int, kMaxDpbFrames> order;
    auto end = order.begin();
    for (int index = 0; index < std::ssize(stores_); ++index) {
      // A store with just one field marked passes here. Field decoding can use that field, while a
      // frame list drops the store further down.
      if (stores_[index].*marked == 0 || !CanBeOrdered(stores_[index])) continue;
      // An insertion sort: the new index is written at the end and rotated into place, behind
      // equal keys. `order` has room for kMaxDpbFrames indices, so no more stores than that may
      // pass the test above.
      const auto place =
          std::ranges::upper_bound(order.begin(), end, key(stores_[index]), {}, [&](int i) { return key(stores_[i]); });
      *end = index;
      std::rotate(place, end, end + 1);
      ++end;
    }
    if (current_.structure != kFrame) return H264InterleaveFieldRefs(references, {order.begin(), end}, marked);
    for (const int index : std::span(order.begin(), end)) {
      if (stores_[index].*marked == kFrame) references.push_back({index, kFrame});
    }
  }

  // With order counts of type 0, the frames of a gap have none.
  bool CanBeOrdered(const H264FrameStore& store) const {
    return store.picture || slice_.type == SliceType::kP || slice_.sps->pocType != 0;
  }

  // Takes fields of the current parity and of the other by turns, for as long as both have any.
  void H264InterleaveFieldRefs(List& references, std::span<const int> order, Marking marked) const {
    std::array<size_t, 2> next{};
    // A parity that has run out adds nothing on its turns, so the rest of the other follow in
    // order. If the current field is a top field and the last of three stores has no bottom field,
    // the result is T0, B0, T1, B1, T2.
    for (int parity = ParityOf(current_.structure); std::min(next[0], next[1]) < order.size(); parity ^= 1) {
      size_t& at = next[parity];
      while (at < order.size() && (stores_[order[at]].*marked & FieldOf(parity)) == 0) ++at;
      if (at < order.size()) references.push_back({order[at++], FieldOf(parity)});
    }
  }

  void H264ModifyRefList(List& references, std::span<const ListModification> commands) const {
    const PictureNumbering numbering(stores_, current_, slice_.sps->maxFrameNum());
    const size_t count = references.size();
    const int64_t maxPicNum = numbering.maxPicNum();
    int64_t picNum = numbering.currentPicNum();
    // Commands beyond the length of the list are ignored.
    for (size_t at = 0; at < std::min(commands.size(), count); ++at) {
      const auto [kind, value] = commands[at];
      StoredReference named;
      if (kind == ListModification::kLongTerm) {
        named = numbering.H264FindLongTermPicture(value);
      } else {
        const int64_t step = int64_t{value} + 1;
        // Each command counts from the number that the one before it reached, wrapped by the mask
        // to 0 and up. With a `maxPicNum` of 16 and a current number of 3, subtracting 5 gives 14.
        picNum = (picNum + (kind == ListModification::kAdd ? step : -step)) & (maxPicNum - 1);
        // Numbers above the current one belong to the time before the wrap, so 14 is looked up as
        // -2. `picNum` itself keeps the wrapped value for the next command.
        named = numbering.H264FindShortTermPicture(picNum > numbering.currentPicNum() ? picNum - maxPicNum : picNum);
      }
      // Moves the picture to `at`: naming C first in A, B, C, D gives C, A, B, D. Entries before
      // `at` stay, so naming C again gives C, C, A, B. A picture that is not found removes
      // nothing, and an empty entry pushes the last one out.
      if (named) references.erase(std::remove(references.begin() + at, references.end(), named), references.end());
      references.insert(references.begin() + at, named);
      references.resize(count);
    }
  }

  ListedPicture Describe(StoredReference reference) const {
    // A store can be marked and yet have no picture, as the frames of a gap do.
    if (!reference || !stores_[reference.store].picture) {
      return {.frameId = H264Dpb::kPlaceholderId, .structure = current_.structure};
    }
    const H264FrameStore& store = stores_[reference.store];
    return {store.picture.get(), store.frameId, reference.structure, (store.longTerm & reference.structure) != 0,
            store.order};
  }

  const SliceHeader& slice_;
  const CodedPicture& current_;
  std::span<const H264FrameStore> stores_;
};

}  // namespace

RefLists H264BuildRefLists(const SliceHeader& slice, const CodedPicture& current,
                           std::span<const H264FrameStore> stores) {
  return ListBuilder(slice, current, stores).Build();
}

// For a frame, the first stored one that is shown after it, or else the last one shown before it.
StoredReference H264ChooseConcealmentRef(const CodedPicture& current, std::span<const H264FrameStore> stores) {
  int chosen = 0;
  if (current.structure == kFrame) {
    int64_t latest = INT64_MIN;
    // The scan stops at the first store beyond the current count. For a current count of 8, stores
    // at 4, 6, 10 and 12 give 10, and stores at 6 and 4 give 6.
    for (int index = 0; index < std::ssize(stores) && latest <= current.poc(); ++index) {
      if (stores[index].fields != kFrame || stores[index].poc() <= latest) continue;
      chosen = index;
      latest = stores[index].poc();
    }
  }
  // For a field the candidate is the first store. For a frame it is also the first store if none
  // was complete, and the test of the fields then rejects it.
  const bool usable =
      !stores.empty() && stores[chosen].picture && (stores[chosen].fields & current.structure) == current.structure;
  return usable ? StoredReference{chosen, current.structure} : StoredReference();
}

}  // namespace quobrin::h264
