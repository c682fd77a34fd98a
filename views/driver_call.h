// How the renderer calls a device's driver: the device argument every slot receives, and the
// typed calls through a slot number that tell an empty slot from one that answered.
#pragma once

#include <utility>

#include "views/device.h"

// 1 (and nothing changes it): slots receive the OutputDevice itself, else its driver context.
extern int dev_passDeviceToSlots;

// The device argument of slot calls; null stays null.
OutputDevice* dev_GetDriverArg(OutputDevice* device);

template <int Slot>
bool rend_HasSlot(const OutputDevice* device) {
    return dev_GetSlot<Slot>(device) != nullptr;
}

// Calls the slot with (view, device argument, args...) and stores its answer; false, with the
// answer untouched, when the slot is empty.
template <int Slot, class... Args>
bool rend_TrySlot(View* view, OutputDevice* device, int* answer, Args&&... args) {
    auto fn = dev_GetSlot<Slot>(device);
    if (!fn) return false;
    int result = fn(view, dev_GetDriverArg(device), std::forward<Args>(args)...);
    if (answer) *answer = result;
    return true;
}

// The slot's answer, or `absent` when the slot is empty.
template <int Slot, class... Args>
int rend_CallSlot(View* view, OutputDevice* device, int absent, Args&&... args) {
    int answer = absent;
    rend_TrySlot<Slot>(view, device, &answer, std::forward<Args>(args)...);
    return answer;
}
