#include "views/driver_call.h"

int dev_passDeviceToSlots = 1;

OutputDevice* dev_GetDriverArg(OutputDevice* device) {
    if (!device || dev_passDeviceToSlots) return device;
    // Drivers registered for this setting read their own record through the device argument.
    return static_cast<OutputDevice*>(device->driverContext);
}
