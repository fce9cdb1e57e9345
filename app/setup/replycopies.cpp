/*
 * Keeps the bytes behind a posted message alive until its receiver has read them. RecordSize turns
 * a message and its code into a byte count, Copy stores that many bytes and returns their address,
 * and Release takes the same number back. The address doubles as the map key, so no second handle
 * has to travel with the message.
 */
#include "app/setup/replycopies.h"

#include "app/common/windowmessages.h"
#include "station0183/wxrecords.h"
#include "station2000/n2krecords.h"

#include <cstring>

intptr_t CReplyCopies::Copy(const void *record, size_t size)
{
    if (!record || size == 0)
        return 0;
    auto bytes = std::make_unique<std::vector<std::byte>>(size);
    std::memcpy(bytes->data(), record, size);
    // Taken before the move, which leaves bytes null. The vector stays where it is on the heap, so
    // the address still holds once the map owns it.
    const auto key = reinterpret_cast<intptr_t>(bytes->data());
    m_copies[key] = std::move(bytes);
    return key;
}

void CReplyCopies::Release(intptr_t copy)
{
    m_copies.erase(copy);
}

void CReplyCopies::Clear()
{
    m_copies.clear();
}

// The size must be that of the type the receiver reads through the pointer: too small and it reads
// past the copy, too large and Copy reads past the source. A new kind of record needs a case here,
// or it counts as a plain value.
size_t CReplyCopies::RecordSize(uint32_t message, uintptr_t wParam, bool bus2000)
{
    switch (message) {
    case WM_MEASUREDDATA_MSG:
        // Relies on the codes from MdPitch to MdWaterTemp being one unbroken run, each with a
        // single double.
        return wParam >= MdPitch && wParam <= MdWaterTemp ? sizeof(double) : 0;
    case WM_OFFSET_MSG:
        switch (wParam) {
        case OfAttitude:
            return sizeof(ReplyAttitudeOffsets);
        case OfDepth:
            return sizeof(int32_t);
        case OfTemperature:
            return sizeof(ReplyTemperatureOffsets);
        }
        return 0;
    case WM_SPEED_MSG:
        switch (wParam) {
        case SpSog:
            return sizeof(double);
        case SpWaterSpeed:
            return sizeof(ReplyWaterSpeed);
        case SpSpeedCal:
            return sizeof(T_N2KSPEEDCAL);
        case SpSpeedPulse:
            return sizeof(T_N2KSPEEDPULSE);
        }
        return 0;
    case WM_INFO_MSG:
        switch (wParam) {
        case InVersion:
            return sizeof(ReplyVersion);
        case InModel:
            return sizeof(ReplyModel);
        case InIdentity:
            return sizeof(ReplyIdentity);
        case InPOST:
            return sizeof(T_N2KPOSTRESULT);
        case InOptions:
            return sizeof(T_N2KOPTIONS);
        case InAltitude:
            return sizeof(ReplyAltitude);
        case InCompassCal:
            return sizeof(T_N2KCOMPASSCAL);
        }
        return 0; // the format codes travel in lParam itself
    case WM_ENABLE_MSG:
        if (wParam != EnTable)
            return 0;
        return bus2000 ? sizeof(T_N2KPGNENABLES) : sizeof(T_WX0183_ENABLES);
    case WM_PROGRAM_MSG:
        switch (wParam) {
        case PrProgress:
            return sizeof(ReplyProgress);
        case PrDone:
            return sizeof(int32_t);
        case PrInfo:
            return sizeof(ReplyBootInfo);
        }
        return 0;
    }
    return 0;
}
