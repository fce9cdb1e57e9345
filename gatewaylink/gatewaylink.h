#pragma once

// The gateway link: talks to NMEA 2000 gateways on serial ports in the gateway's serial protocol.
// Every call returns a Status (gatewayrecords.h), 0 on success. A handle stands for one port;
// each open port has its own reader thread, which fills a bounded receive queue and delivers
// whole responses. Callbacks run on that reader thread and must not block for long.
//
// Response ids are (0xA0 << 8) | command id; besides those, the link delivers
//   kResponseRestarted (0xA0F3) when the gateway reports its start-up after a restart, and
//   kResponseRebooted (0x11FE) instead of 0xA000 for the acknowledgement of reboot().

#include "gatewaylink/gatewayrecords.h"

#include <cstdint>

namespace gatewaylink {

constexpr int kResponseRestarted = 0xA0F3;
constexpr int kResponseRebooted = 0x11FE;
constexpr int kResponseNegativeAck = 0xA0F4;

// Messages waiting beyond this are dropped (and counted), never block the reader.
constexpr int kReceiveQueueCapacity = 4096;

using ReceiveCallback = void (*)(void *user);
// error is 0 for a whole response; not 0 when the gateway refused the command (negative
// acknowledgement) or the port failed while the command waited.
using ResponseCallback = void (*)(void *user, int responseId, int error);

// Handles, ports, library.
int newHandle(int *handle);
int openPort(int handle, int comPort, int baud);
int closePort(int handle);
// Closes every port and releases every handle.
int cleanUp();
// Empties the receive queue and forgets partial responses.
int flush(int handle);

// Receiving and sending NMEA 2000 messages.
int setReceiveCallback(int handle, ReceiveCallback callback, void *user); // null, null: off
// StatusPortClosed once the port has failed and every message received before has been read;
// the receive callback is called once more when the port fails.
int messageCount(int handle, int *count);
int readMessage(int handle, ReceivedMessageRecord *record); // StatusReceiveEmpty when none
int sendMessage(int handle, const SendMessageRecord *record);

// Response callbacks, one per response id and handle (null: off).
int setResponseCallback(int handle, int responseId, ResponseCallback callback, void *user);

// Gateway commands. Each sends one command and returns once it is written; the answer arrives
// through the response callback of its id.
int usePgnSettings(int handle); // 0xA04B
int clearReceiveList(int handle); // 0xA04A
int clearTransmitList(int handle); // 0xA04A
int saveSettings(int handle); // 0xA001
int readAddressClaim(int handle); // 0xA042
int readConfigText(int handle, int kind); // kind 1..3: 0xA043..0xA045
int readHardwareInfo(int handle); // 0xA010
int readBauds(int handle); // 0xA012
int readOptions(int handle); // 0xA013
int readProductInfo(int handle); // 0xA041, five parts
int readReceiveList(int handle); // 0xA048, two parts
int readTransmitList(int handle); // 0xA049, four parts
int reinitialise(int handle); // 0xA000 then kResponseRestarted
int reboot(int handle); // kResponseRebooted then kResponseRestarted
int defineGatewayAddress(int handle, int address, int systemInstance, int deviceInstance); // 0xA042
int defineConfigText(int handle, int kind, const char *text); // kind 1, 2; at most 70 characters
int restoreDefaultLists(int handle, int which); // 0 receive, 1 transmit, 2 both; 0xA04C
int setOperatingMode(int handle, int mode); // 1 normal, 2 receive all; 0xA011
int setBauds(int handle, int count, const uint8_t *indices); // {CAN index, serial index}; 0xA012
int setOptions(int handle, int count, const uint8_t *options); // one byte per port; 0xA013
int addReceivePgn(int handle, uint32_t pgn, int enable, uint32_t mask); // 0xA046
int gatewaySetting(int handle, uint32_t value, uint32_t passkey); // 0xA015
int addTransmitPgn(int handle, uint32_t pgn, int enable, uint32_t rate, uint32_t timeout); // 0xA047
int addTransmitPgn(int handle, uint32_t pgn, int enable); // without rate; 0xA047

// Response decoders: fill the record from the latest whole response of that id
// (StatusNoResponse when none came yet). The record's status is the gateway's answer; a response
// too short for its layout gets StatusInvalidResponse there.
int decodeResponse(int handle, int responseId, GenericResponseRecord *record);
int decodeHardwareInfo(int handle, HardwareInfoRecord *record);
int decodeOperatingMode(int handle, OperatingModeRecord *record);
int decodeBauds(int handle, BaudsRecord *record);
int decodeOptions(int handle, OptionsRecord *record);
int decodeGatewaySetting(int handle, GatewaySettingRecord *record);
int decodeProductInfo(int handle, ProductInfoRecord *record);
int decodeAddressClaim(int handle, AddressClaimRecord *record);
int decodeConfigText(int handle, int kind, ConfigTextRecord *record);
int decodeAddReceivePgn(int handle, AddReceivePgnRecord *record);
int decodeAddTransmitPgn(int handle, AddTransmitPgnRecord *record);
int decodeReceiveList(int handle, ReceiveListRecord *record);
int decodeTransmitList(int handle, TransmitListRecord *record);

// What the reader of a handle's port has thrown away so far.
struct LinkStats
{
    uint64_t messages = 0; // NMEA 2000 messages queued
    uint64_t queueDropped = 0; // messages dropped because the queue was full
    uint64_t framesDropped = 0; // bad frames: checksum, length, escape, oversize, truncated
    uint64_t malformed = 0; // good frames whose content did not fit their id's layout
    uint64_t discardedBytes = 0; // bytes outside any frame
    uint64_t responses = 0; // whole responses delivered
    bool portFailed = false; // the port reported an error (unplugged)
};
int linkStats(int handle, LinkStats *stats);

} // namespace gatewaylink
