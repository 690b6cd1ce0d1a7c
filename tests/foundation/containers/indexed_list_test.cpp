#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/containers/indexed_list.h"
#include "foundation/containers/linked_list.h"

namespace {

// Items are addresses in one array, as the engine's instance lists hold instance pointers.
struct Item {
    int id;
};

// The indexed list beside a plain list given the same changes: the plain list's linear search is
// what every `Find` of the indexed one must answer (the same position from the front), and both
// must agree on order, count and change count after every step.
class Twin {
public:
    explicit Twin(std::vector<Item>& items) : m_items(items) {}

    void Add(int id) {
        m_indexed.Add(&m_items[static_cast<size_t>(id)]);
        m_plain.Add(&m_items[static_cast<size_t>(id)]);
    }
    // Removes the node at that position in both (the engine removes nodes found by a walk too).
    void RemoveAt(int position) {
        m_indexed.Remove(NodeAt(m_indexed.First(), position));
        m_plain.Remove(NodeAt(m_plain.First(), position));
    }
    // Removes the first node holding the item, found by each list's own `Find`.
    void RemoveFound(int id) {
        Item* item = &m_items[static_cast<size_t>(id)];
        if (auto* node = m_indexed.Find(item)) m_indexed.Remove(node);
        if (auto* node = m_plain.Find(item)) m_plain.Remove(node);
    }
    void Clear() {
        m_indexed.Clear();
        m_plain.Clear();
    }

    // Every difference, one line each.
    std::string Differences() const {
        std::string out;
        if (Ids(m_indexed.First()) != Ids(m_plain.First())) out += "order differs\n";
        if (m_indexed.Count() != m_plain.Count()) out += "count differs\n";
        if (m_indexed.Changes() != m_plain.Changes()) out += "change count differs\n";
        if (m_indexed.Last() != nullptr && m_indexed.Last()->item != m_plain.Last()->item) out += "last differs\n";
        for (Item& item : m_items) {
            const int found = Position(m_indexed.First(), m_indexed.Find(&item));
            const int expected = Position(m_plain.First(), m_plain.Find(&item));
            if (found != expected)
                out += "item " + std::to_string(item.id) + " found at " + std::to_string(found) + ", first at " +
                       std::to_string(expected) + "\n";
        }
        return out;
    }
    int32_t Count() const { return m_plain.Count(); }
    const SIndexedList<Item*>& Indexed() const { return m_indexed; }

private:
    template <typename Node>
    static Node* NodeAt(Node* node, int position) {
        while (position-- > 0) node = node->next;
        return node;
    }
    template <typename Node>
    static int Position(const Node* first, const Node* node) {
        if (node == nullptr) return -1;
        int position = 0;
        for (const Node* at = first; at != nullptr; at = at->next, ++position)
            if (at == node) return position;
        return -2; // a node the list does not hold
    }
    template <typename Node>
    static std::vector<int> Ids(const Node* first) {
        std::vector<int> ids;
        for (const Node* node = first; node != nullptr; node = node->next) ids.push_back(node->item->id);
        return ids;
    }

    std::vector<Item>& m_items;
    SIndexedList<Item*> m_indexed;
    SLinkedList<Item*> m_plain;
};

std::vector<Item> MakeItems(int count) {
    std::vector<Item> items;
    for (int id = 0; id < count; ++id) items.push_back(Item{id});
    return items;
}

// One step of a scripted case: add an item, remove the node at a position, remove an item as
// found, or clear.
struct Step {
    char kind; // 'a', 'r', 'f', 'c'
    int value;
};

TEST(IndexedList, FindsTheFirstNodeHoldingAnItemThroughEveryKindOfRemoval) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"front, middle and back", {{'a', 0}, {'a', 1}, {'a', 2}, {'a', 3}, {'a', 4}, {'r', 0}, {'r', 1}, {'r', 2}, {'a', 5}, {'r', 0}}},
        {"removed then added again joins at the end", {{'a', 0}, {'a', 1}, {'a', 2}, {'f', 0}, {'a', 0}, {'f', 1}, {'a', 1}}},
        {"an item held twice: the first node removed, the later one is found", {{'a', 0}, {'a', 1}, {'a', 0}, {'a', 2}, {'r', 0}}},
        {"an item held twice: the later node removed, the first stays found", {{'a', 0}, {'a', 1}, {'a', 0}, {'a', 2}, {'r', 2}}},
        {"an item held three times, removed as found one by one", {{'a', 3}, {'a', 0}, {'a', 3}, {'a', 1}, {'a', 3}, {'f', 3}, {'f', 3}, {'a', 2}, {'f', 3}}},
        {"repeats of one item do not confuse another's", {{'a', 0}, {'a', 1}, {'a', 0}, {'a', 2}, {'f', 1}, {'f', 2}, {'f', 0}, {'a', 1}}},
        {"cleared and used again", {{'a', 0}, {'a', 0}, {'a', 1}, {'c', 0}, {'a', 1}, {'a', 0}, {'r', 1}}},
        {"the only member removed", {{'a', 4}, {'r', 0}, {'a', 4}, {'f', 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Item> items = MakeItems(6);
        Twin twin(items);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.kind == 'a') twin.Add(step.value);
            if (step.kind == 'r') twin.RemoveAt(step.value);
            if (step.kind == 'f') twin.RemoveFound(step.value);
            if (step.kind == 'c') twin.Clear();
            ASSERT_EQ(twin.Differences(), "") << "after step " << i;
        }
    }
}

// Long random runs, with few items (many repeats) and with many (nearly none): after every step
// the indexed list answers as the plain one, and its count of repeats is the plain list's.
TEST(IndexedList, AgreesWithThePlainListThroughRandomChanges) {
    for (const int itemCount : {3, 40, 120}) {
        SCOPED_TRACE(itemCount);
        std::vector<Item> items = MakeItems(itemCount);
        Twin twin(items);
        std::mt19937 random(static_cast<uint32_t>(itemCount) * 7919u);
        for (int step = 0; step < 2000; ++step) {
            const uint32_t roll = random() % 10;
            if (step % 700 == 699)
                twin.Clear();
            else if (roll < 5 || twin.Count() == 0)
                twin.Add(static_cast<int>(random() % static_cast<uint32_t>(itemCount)));
            else if (roll < 8)
                twin.RemoveAt(static_cast<int>(random() % static_cast<uint32_t>(twin.Count())));
            else
                twin.RemoveFound(static_cast<int>(random() % static_cast<uint32_t>(itemCount)));
            ASSERT_EQ(twin.Differences(), "") << "after step " << step;
            // Repeats: nodes past the first for each item.
            std::vector<int> held(static_cast<size_t>(itemCount), 0);
            int32_t repeats = 0;
            for (auto* node = twin.Indexed().First(); node != nullptr; node = node->next)
                if (held[static_cast<size_t>(node->item->id)]++ > 0) ++repeats;
            ASSERT_EQ(twin.Indexed().Repeats(), repeats) << "after step " << step;
        }
    }
}

} // namespace
