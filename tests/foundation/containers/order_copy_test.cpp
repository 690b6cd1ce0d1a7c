#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/order_copy.h"

namespace {

// An intrusive list as the rooms, layers and objects keep theirs: members linked both ways, a
// count and a change count. Members are never freed while a test runs, so a walk may still hold
// one that left the list (as the engine's lists hold destroyed instances until the frame's end).
struct OrderMember {
    int id;
    OrderMember* next = nullptr;
    OrderMember* previous = nullptr;
};

struct OrderList {
    OrderMember* first = nullptr;
    OrderMember* last = nullptr;
    int32_t count = 0;
    uint64_t changes = 0;
    std::vector<std::unique_ptr<OrderMember>> made;

    OrderMember* Make(int id) {
        made.push_back(std::make_unique<OrderMember>(OrderMember{id}));
        return made.back().get();
    }
    OrderMember* Find(int id) const {
        for (const auto& member : made)
            if (member->id == id) return member.get();
        return nullptr;
    }
    void InsertAfter(OrderMember* after, OrderMember* member) {
        member->previous = after;
        member->next = after != nullptr ? after->next : first;
        if (member->next != nullptr)
            member->next->previous = member;
        else
            last = member;
        if (after != nullptr)
            after->next = member;
        else
            first = member;
        ++count;
        ++changes;
    }
    void Unlink(OrderMember* member) {
        if (member->previous != nullptr)
            member->previous->next = member->next;
        else
            first = member->next;
        if (member->next != nullptr)
            member->next->previous = member->previous;
        else
            last = member->previous;
        member->next = member->previous = nullptr;
        --count;
        ++changes;
    }
};

enum class OrderAct { Append, InsertAfter, Unlink, MoveToEnd, NestedWalk, Stop };

// At the visit of `at` (the first time it is visited), the walk's visitor does `act`: with
// `subject` the member it acts on (Append and InsertAfter make `made`).
struct OrderStep {
    int at;
    OrderAct act;
    int subject;
    int made;
};

struct OrderCase {
    const char* name;
    int members;
    std::vector<OrderStep> steps;
};

using OrderWalker = void (*)(OrderList&, OrderCopy<OrderMember*>&, const std::function<bool(OrderMember*)>&);

void WalkByLinks(OrderList& list, OrderCopy<OrderMember*>&, const std::function<bool(OrderMember*)>& visit) {
    for (OrderMember* member = list.first; member != nullptr;) {
        OrderMember* next = member->next;
        if (!visit(member)) return;
        member = next;
    }
}

void WalkByCopy(OrderList& list, OrderCopy<OrderMember*>& copy, const std::function<bool(OrderMember*)>& visit) {
    OrderCopy_Walk(
        &copy, list.changes, list.first, list.count, [](OrderMember* member) { return member->next; }, [](OrderMember*) {},
        [](OrderMember* member) { OrderCopy_Prefetch(member); }, visit);
}

// The visits of two walks of a fresh list of `members` (ids 1..n) with the case's steps taken in
// the first; a nested walk's visits are logged as 1000 + id.
std::vector<int> RunOrderCase(const OrderCase& c, OrderWalker walker) {
    OrderList list;
    for (int id = 1; id <= c.members; ++id) list.InsertAfter(list.last, list.Make(id));
    OrderCopy<OrderMember*> copy{};
    std::vector<int> log;
    std::vector<bool> done(c.steps.size(), false);
    std::function<bool(OrderMember*)> visit = [&](OrderMember* member) {
        log.push_back(member->id);
        for (size_t s = 0; s < c.steps.size(); ++s) {
            const OrderStep& step = c.steps[s];
            if (done[s] || step.at != member->id) continue;
            done[s] = true;
            OrderMember* subject = list.Find(step.subject);
            switch (step.act) {
            case OrderAct::Append: list.InsertAfter(list.last, list.Make(step.made)); break;
            case OrderAct::InsertAfter: list.InsertAfter(subject, list.Make(step.made)); break;
            case OrderAct::Unlink: list.Unlink(subject); break;
            case OrderAct::MoveToEnd:
                list.Unlink(subject);
                list.InsertAfter(list.last, subject);
                break;
            case OrderAct::NestedWalk:
                walker(list, copy, [&log](OrderMember* inner) {
                    log.push_back(1000 + inner->id);
                    return true;
                });
                break;
            case OrderAct::Stop: return false;
            }
        }
        return true;
    };
    walker(list, copy, visit);
    log.push_back(0);
    walker(list, copy, visit);
    copy.Free();
    return log;
}

// The copy's walk meets the members exactly as the walk by links that takes the next member
// before each visit, whatever the visits do to the list: members linked behind or ahead of the
// one visited, members unlinked (the next one included: that walk still visits it, then ends),
// members moved, a walk within a visit that takes a new copy, a visit that stops the walk; and
// the walk after sees the list as it now stands.
TEST(OrderCopy, AWalkMeetsTheMembersAsTheWalkByLinksWhateverTheVisitsChange) {
    const OrderCase cases[] = {
        {"nothing changes", 40, {}},
        {"an empty list", 0, {}},
        {"appended at the first visit", 20, {{1, OrderAct::Append, 0, 21}}},
        {"appended at the last visit", 20, {{20, OrderAct::Append, 0, 21}}},
        {"linked right behind the visited one", 20, {{5, OrderAct::InsertAfter, 5, 50}}},
        {"linked behind an earlier one", 20, {{12, OrderAct::InsertAfter, 3, 50}}},
        {"linked at the front", 20, {{7, OrderAct::InsertAfter, 0, 50}}},
        {"an earlier one unlinked", 30, {{10, OrderAct::Unlink, 2, 0}}},
        {"a later one unlinked", 30, {{10, OrderAct::Unlink, 25, 0}}},
        {"the next one unlinked", 30, {{10, OrderAct::Unlink, 11, 0}}},
        {"the visited one unlinked", 30, {{10, OrderAct::Unlink, 10, 0}}},
        {"a later one moved to the end", 30, {{4, OrderAct::MoveToEnd, 9, 0}}},
        {"an earlier one moved to the end", 30, {{14, OrderAct::MoveToEnd, 2, 0}}},
        {"a walk within a visit, list unchanged", 12, {{3, OrderAct::NestedWalk, 0, 0}}},
        {"a walk within a visit after a change", 12, {{3, OrderAct::Append, 0, 13}, {3, OrderAct::NestedWalk, 0, 0}}},
        {"a walk within a visit, then a change", 12, {{3, OrderAct::NestedWalk, 0, 0}, {5, OrderAct::Unlink, 1, 0}}},
        {"a visit stops the walk", 25, {{9, OrderAct::Stop, 0, 0}}},
        {"many changes", 60,
         {{2, OrderAct::Append, 0, 61},
          {3, OrderAct::Unlink, 40, 0},
          {8, OrderAct::InsertAfter, 20, 62},
          {20, OrderAct::MoveToEnd, 1, 0},
          {62, OrderAct::Unlink, 21, 0},
          {61, OrderAct::Append, 0, 63}}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> expected = RunOrderCase(c, WalkByLinks);
        EXPECT_EQ(RunOrderCase(c, WalkByCopy), expected);
    }
}

// The copy is taken again only when the list changed: walks of a standing list read the same
// array, one change takes it again, at the list's count.
TEST(OrderCopy, TheCopyIsTakenAgainOnlyAfterAChange) {
    OrderList list;
    for (int id = 1; id <= 100; ++id) list.InsertAfter(list.last, list.Make(id));
    OrderCopy<OrderMember*> copy{};
    int visits = 0;
    auto count = [&visits](OrderMember*) { return ++visits, true; };
    WalkByCopy(list, copy, count);
    EXPECT_EQ(copy.takenAt, list.changes);
    EXPECT_EQ(copy.count, 100);
    OrderMember** const first = copy.items;
    // Scribbled over: a walk of the standing list must read the copy as it is, not take it again.
    OrderMember* scribbled = copy.items[50];
    copy.items[50] = copy.items[0];
    WalkByCopy(list, copy, count);
    EXPECT_EQ(copy.items, first);
    EXPECT_EQ(copy.items[50], copy.items[0]);
    copy.items[50] = scribbled;
    list.Unlink(list.Find(7));
    WalkByCopy(list, copy, count);
    EXPECT_EQ(copy.takenAt, list.changes);
    EXPECT_EQ(copy.count, 99);
    EXPECT_EQ(copy.items[6]->id, 8);
    EXPECT_EQ(visits, 299);
    copy.Free();
    EXPECT_EQ(copy.items, nullptr);
    EXPECT_EQ(copy.count, 0);
}

} // namespace
