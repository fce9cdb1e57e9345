#include "gateway/n2kpelorin.h"

// Channel control, PGN lists, channel information, the receive and transmit paths and the
// traffic log are not in this driver yet: their operations answer "not implemented".

int Cn2kPelorin::n2kBusOff(int, int *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kBusOn(int, int *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kClearRxPgns(int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kClearTxPgns(int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kCloseChannel(int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kCommandDevice(int, int, int *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kDefineAddressClaimParams(int, int, std::uint8_t, std::uint8_t, std::uint8_t,
    std::uint32_t, std::uint16_t, std::uint8_t, std::uint8_t, std::uint8_t)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kDefineMode(int, int, int, T_ADDRESSCLAIM_DATA *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kDefineRxPgn(int, std::uint32_t, std::uint32_t)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kDefineTxPgn(int, std::uint32_t, int, int, bool, bool)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kDefineConfigInfo(int, int, int, const char *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kDefineProductInfo(int, std::uint16_t, std::uint16_t, const char *, const char *,
    const char *, const char *, std::uint8_t, std::uint8_t)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kEnableLogging(int, bool, bool, const char *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kFlushReceiveBuffer(int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kFlushTransmitBuffer(int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kGetChannelData(int, int, void *, int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kGetEvents(int, int *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kGetNumberOfChannels(int *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kGetRxPgnSettings(int, int, int *, int *, int *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kGetTxPgnSettings(int, int, int *, int *, int *, int *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kOpenChannel(int, int, int *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kReadAddressClaimParams(int, int, std::uint8_t *, std::uint8_t *, std::uint8_t *,
    std::uint32_t *, std::uint16_t *, std::uint8_t *, std::uint8_t *, std::uint8_t *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kReadConfigInfo(int, int, int, int, char *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kReadProductInfo(int, int, int, int, int, int, std::uint16_t *, std::uint16_t *,
    char *, char *, char *, char *, std::uint8_t *, std::uint8_t *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kReadPgn(int, T_N2KMSG_ID *, int *, int, std::uint8_t *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kReadStatus(int, int *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kRequestChannelData(int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kRestoreDefaultPgns(int, int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kSaveSettings(int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kSetCallback(int, int, T_N2KGATEWAYCALLBACK, int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kSetNotify(int, platform::MessageTarget *, platform::Event *, int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kTransmitPgn(int, std::uint32_t, std::uint8_t, int, int, const std::uint8_t *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kUpdateMonitorAddresses(int, int, T_ADDRESSCLAIM_DATA *)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kUsePgnSettings(int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
