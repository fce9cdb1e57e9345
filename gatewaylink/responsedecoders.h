#pragma once

// Whole responses into the link's records. Pure; the link's decoder calls use these.

#include "gatewaylink/gatewayrecords.h"
#include "gatewaylink/responseassembler.h"

namespace gatewaylink {

// Each fills the record from the response; a response too short for the layout gets
// StatusInvalidResponse as the record's status (unless the gateway already gave an error).
void decodeInto(const Response &response, int responseId, GenericResponseRecord &record);
void decodeInto(const Response &response, HardwareInfoRecord &record);
void decodeInto(const Response &response, OperatingModeRecord &record);
void decodeInto(const Response &response, BaudsRecord &record);
void decodeInto(const Response &response, OptionsRecord &record);
void decodeInto(const Response &response, GatewaySettingRecord &record);
void decodeInto(const Response &response, ProductInfoRecord &record);
void decodeInto(const Response &response, AddressClaimRecord &record);
void decodeInto(const Response &response, ConfigTextRecord &record);
void decodeInto(const Response &response, AddReceivePgnRecord &record);
void decodeInto(const Response &response, AddTransmitPgnRecord &record);
void decodeInto(const Response &response, ReceiveListRecord &record);
void decodeInto(const Response &response, TransmitListRecord &record);

} // namespace gatewaylink
