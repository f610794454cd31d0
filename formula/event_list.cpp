/*
 * Makes event entries and keeps them in a list that is sorted lazily. Adding an entry marks the
 * list outdated. SortEvents, and only when the list is outdated, orders the entries by priority,
 * largest first, and writes each entry's position through its Index pointer so that every owner
 * knows where its handler sits.
 */
#include "formula/event_list.h"

#include "formula/array_utils.h"

namespace quor {

TEvent MakeEvent(int32_t* Index, std::string_view Name, int32_t Priority, const TFunctionEvent& Event) {
    TEvent e;
    e.Index = Index;
    e.Name = TString::From(Name);
    e.Priority = Priority;
    e.Event = Event;
    return e;
}

int32_t AddEvent(TEventData& Data, const TEvent& Event) {
    Data.Events.push_back(Event);
    Data.Outdated = true;
    // This position holds only until the next SortEvents, which may move the entry.
    return static_cast<int32_t>(Data.Events.size() - 1);
}

void SortEvents(TEventData& Data) {
    if (!Data.Outdated) return;
    QuickSort(
        &Data.Events, 0, static_cast<int32_t>(Data.Events.size()) - 1,
        [](void* data, int32_t i, int32_t j, void*) -> int8_t {
            auto& ev = *static_cast<TEvents*>(data);
            int32_t pi = ev[static_cast<size_t>(i)].Priority, pj = ev[static_cast<size_t>(j)].Priority;
            // A larger priority at i answers -1, the reverse of an ascending comparison, so
            // priorities 1, 5 end as 5, 1.
            return pj < pi ? -1 : (pj > pi ? 1 : 0);
        },
        [](void* data, int32_t i, int32_t j, void*) {
            auto& ev = *static_cast<TEvents*>(data);
            std::swap(ev[static_cast<size_t>(i)], ev[static_cast<size_t>(j)]);
            if (ev[static_cast<size_t>(i)].Index) *ev[static_cast<size_t>(i)].Index = i;
            if (ev[static_cast<size_t>(j)].Index) *ev[static_cast<size_t>(j)].Index = j;
        },
        nullptr);
    // Entries that did not move keep the position their owners stored; write
    // them all so the variables are right whatever the owners stored.
    for (size_t k = 0; k < Data.Events.size(); ++k)
        if (Data.Events[k].Index) *Data.Events[k].Index = static_cast<int32_t>(k);
    Data.Outdated = false;
}

}  // namespace quor
