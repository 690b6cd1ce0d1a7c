#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "foundation/containers/indexed_list.h"
#include "foundation/containers/linked_list.h"

namespace linked_list_places {

using List = SLinkedList<int>;

// The walk that takes the next node before each visit, holding it as a place on the list: what it
// meets, whatever `visit` removes or adds meanwhile.
template <typename Visit>
std::vector<int> Walk(List& list, Visit&& visit) {
    std::vector<int> met;
    List::Place place;
    list.Follow(&place);
    place.next = list.First();
    while (place.next != nullptr) {
        List::Node* node = place.next;
        place.next = node->next;
        met.push_back(node->item);
        visit(node->item);
    }
    return met;
}

List::Node* NodeOf(const List& list, int item) {
    for (List::Node* node = list.First(); node != nullptr; node = node->next)
        if (node->item == item) return node;
    return nullptr;
}

// After the member at that position of the model, -1 past the end.
int After(const std::vector<int>& model, size_t position) {
    return position + 1 < model.size() ? model[position + 1] : -1;
}

size_t PositionOf(const std::vector<int>& model, int item) {
    return static_cast<size_t>(std::find(model.begin(), model.end(), item) - model.begin());
}

// Each visit removes some members at once (itself, the next, ones further on or behind) and adds
// some at the end: the walk meets the members as the walk by links that takes the next one before
// each visit would, had the removed ones not been freed: a removed next one hands the walk on to
// the member after it, and the walk ends where the next one was the last (what is added after it
// is not met). The expected order is worked out on a vector with the same changes. (Under the
// address sanitizer a walk that read a removed node fails here.)
TEST(LinkedListPlaces, AWalkMeetsWhatIsStillListedWhateverItsVisitsRemove) {
    std::mt19937 random(20261217);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        List list;
        std::vector<int> model;
        int nextItem = 0;
        const int size = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < size; ++i) {
            list.Add(nextItem);
            model.push_back(nextItem++);
        }
        std::vector<int> expected;
        std::vector<std::vector<int>> removals; // what each visit removes, in turn
        std::vector<int> additions;             // how many each visit adds
        for (int next = model.front(); next != -1;) {
            const int current = next;
            expected.push_back(current);
            next = After(model, PositionOf(model, current));
            std::vector<int> gone;
            const int removing = static_cast<int>(random() % 4);
            for (int r = 0; r < removing && !model.empty(); ++r) {
                // Most often the next one, else any member.
                const size_t pick = random() % 2 == 0 && next != -1 ? PositionOf(model, next) : random() % model.size();
                if (model[pick] == next) next = After(model, pick);
                gone.push_back(model[pick]);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(pick));
            }
            const int adding = nextItem < 200 ? static_cast<int>(random() % 2) : 0;
            for (int a = 0; a < adding; ++a) model.push_back(nextItem + a);
            nextItem += adding;
            removals.push_back(gone);
            additions.push_back(adding);
        }
        size_t visit = 0;
        int added = size;
        const std::vector<int> met = Walk(list, [&](int) {
            for (int item : removals[visit]) list.Remove(NodeOf(list, item));
            for (int a = 0; a < additions[visit]; ++a) list.Add(added++);
            ++visit;
        });
        EXPECT_EQ(met, expected);
    }
}

// A walk within a visit follows the same list: both places move on as members go.
TEST(LinkedListPlaces, WalksWithinWalksEachKeepTheirPlace) {
    List list;
    for (int i = 0; i < 6; ++i) list.Add(i);
    std::vector<int> inner;
    const std::vector<int> outer = Walk(list, [&](int item) {
        if (item != 1) return;
        // The inner walk, at 2, takes 2 and 3 out: the outer walk, whose next was 2, goes on at 4,
        // as the inner one does.
        inner = Walk(list, [&](int innerItem) {
            if (innerItem == 2) {
                list.Remove(NodeOf(list, 2));
                list.Remove(NodeOf(list, 3));
            }
        });
    });
    EXPECT_EQ(inner, (std::vector<int>{0, 1, 2, 4, 5}));
    EXPECT_EQ(outer, (std::vector<int>{0, 1, 4, 5}));
}

// A place that left (its walk over) is no longer moved, nor is one whose walk ended; a list that
// goes first lets go of the places following it, and emptying a list moves them to its end.
TEST(LinkedListPlaces, PlacesAndListsMayEndInEitherOrder) {
    auto list = std::make_unique<List>();
    for (int i = 0; i < 4; ++i) list->Add(i);
    List::Place left;
    list->Follow(&left);
    List::Node* taken = list->First();
    left.next = taken;
    left.Leave();
    list->Remove(taken);
    EXPECT_EQ(left.next, taken) << "a place that left is not moved";
    {
        List::Place ended;
        list->Follow(&ended);
        ended.next = list->First();
    }
    list->Remove(list->First()); // (the ended place's memory is not touched)
    List::Place place;
    list->Follow(&place);
    place.next = list->First();
    list->Clear();
    EXPECT_EQ(place.next, nullptr);
    list->Add(7);
    list.reset();
    place.Leave(); // the list went first: nothing to leave

    // The indexed list's places are its plain list's.
    SIndexedList<int*> indexed;
    int items[3] = {0, 1, 2};
    for (int& item : items) indexed.Add(&item);
    SIndexedList<int*>::Place walk;
    indexed.Follow(&walk);
    walk.next = indexed.First()->next;
    indexed.RemoveItem(&items[1]);
    ASSERT_NE(walk.next, nullptr);
    EXPECT_EQ(walk.next->item, &items[2]);
}

} // namespace linked_list_places
