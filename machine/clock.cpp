// The event scheduler: a small binary heap, so that equal times always fire
// in the order they were scheduled.
#include "machine/clock.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace pc {

namespace {

// Keeps pending events in an array heap with the earliest at index 0, ties going to the lower
// sequence number. Adding and removing both end by refreshing the cached next time and attention
// clock, which other code reads instead of the heap.
bool before(const Event& a, const Event& b) {
    return a.time < b.time || (a.time == b.time && a.seq < b.seq);
}

void sift_up(Scheduler& s, int i) {
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (!before(s.heap[i], s.heap[parent])) break;
        std::swap(s.heap[i], s.heap[parent]);
        i = parent;
    }
}

void sift_down(Scheduler& s, int i) {
    for (;;) {
        int least = i;
        int left = 2 * i + 1;
        int right = left + 1;
        if (left < s.size && before(s.heap[left], s.heap[least])) least = left;
        if (right < s.size && before(s.heap[right], s.heap[least])) least = right;
        if (least == i) return;
        std::swap(s.heap[i], s.heap[least]);
        i = least;
    }
}

void update_next(Scheduler& s) {
    s.next_time = s.size > 0 ? s.heap[0].time : kNever;
    // A hold of kAlways wins over every event time, so an interrupt that can be taken makes work
    // due at once.
    s.attention = std::min(s.next_time, s.hold);
}

void remove_at(Scheduler& s, int i) {
    --s.size;
    if (i != s.size) {
        s.heap[i] = s.heap[s.size];
        // The moved last entry may belong lower or higher than the hole. At most one of the two
        // sifts moves it, so both can run unconditionally.
        sift_down(s, i);
        sift_up(s, i);
    }
    update_next(s);
}

}  // namespace

void sched_hold(Scheduler& s, bool interrupt_waiting) {
    s.hold = interrupt_waiting ? kAlways : kNever;
    update_next(s);
}

EventId sched_add(Scheduler& s, Clock time, EventKind kind) {
    // The devices keep at most one event each pending; more is a fault here.
    if (s.size == kMaxEvents) throw std::logic_error("scheduler full");
    Event e{time, s.next_seq++, kind};
    s.heap[s.size] = e;
    sift_up(s, s.size++);
    update_next(s);
    return e.seq;
}

void sched_cancel(Scheduler& s, EventId id) {
    // Sequence numbers start at 1, so 0 never names an event.
    if (id == 0) return;
    for (int i = 0; i < s.size; ++i) {
        if (s.heap[i].seq == id) {
            remove_at(s, i);
            return;
        }
    }
}

Event sched_pop(Scheduler& s) {
    Event e = s.heap[0];
    remove_at(s, 0);
    return e;
}

}  // namespace pc
