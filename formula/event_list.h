#pragma once
// The registrations of named function handlers that a connector asks in
// priority order: an entry per handler, sorted largest priority first, with
// every owner's index variable kept equal to its entry's position.
#include <cstdint>
#include <string_view>
#include <vector>

#include "formula/script_format.h"

namespace quor {

struct TEvent {
    int32_t* Index = nullptr;  // the owner's variable holding the entry's position
    TString Name;
    int32_t Priority = 0;  // larger is asked first
    TFunctionEvent Event;
};
using TEvents = std::vector<TEvent>;

struct TEventData {
    TEvents Events;
    bool Outdated = false;  // entries were added since the last sort
};

TEvent MakeEvent(int32_t* Index, std::string_view Name, int32_t Priority, const TFunctionEvent& Event);
// Appends a copy and returns its position; does not write through Index.
int32_t AddEvent(TEventData& Data, const TEvent& Event);
// When outdated: sorts by priority, largest first (not stable), and writes
// each entry's position through its Index.
void SortEvents(TEventData& Data);

}  // namespace quor
