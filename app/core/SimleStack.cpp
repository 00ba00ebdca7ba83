#include "SimleStack.h"

#include "Beholder.h"

TSimleStack::TSimleStack(TBeholder *ABeholder) : FBeholder(ABeholder) {}

void TSimleStack::AddDirection(int32_t ADirection)
{
    FStack.push_back(ADirection);
    if (FStack.size() > static_cast<size_t>(Capacity))
        FStack.pop_front();
}

int32_t TSimleStack::Direction()
{
    if (FStack.size() < 5)
        return FLastDirection;
    const int32_t newest = FStack.back();
    const int64_t responsiveness = FBeholder ? FBeholder->Responsiveness() : 0;
    const int64_t needed = (responsiveness + 1) * 4 + 1;
    int64_t equal = 0;
    for (auto it = FStack.rbegin(); it != FStack.rend() && *it == newest; ++it)
        ++equal;
    // Only a sector the presets table holds can be accepted: -1 (no reading)
    // never is, and neither is a value beyond the seventh sector.
    if (equal >= needed && newest >= 0 && newest < kDirectionCount)
        FLastDirection = newest;
    return FLastDirection;
}
