#pragma once

// One fuzz input through everything that reads the gateway's bytes: the frame reader, the
// layouts of each frame id, response assembly and the record decoders. Shared by the libFuzzer
// target and the test that replays the seed corpus.

#include "gatewaylink/framereader.h"
#include "gatewaylink/gatewayprotocol.h"
#include "gatewaylink/responseassembler.h"
#include "gatewaylink/responsedecoders.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace gatewaylink {

inline void fuzzFrameReaderOnce(const uint8_t *bytes, size_t size)
{
    FrameReader reader;
    ResponseAssembler assembler;
    // Feed in two uneven pieces so that frames also straddle a read boundary.
    const size_t split = size ? bytes[0] % (size + 1) : 0;
    const auto onFrame = [&assembler](const Frame &frame) {
        switch (frame.id) {
        case kIdMessageReceived:
            (void)decodeReceivedMessage(frame.data);
            break;
        case kIdMessageToSend:
            (void)decodeMessageToSend(frame.data);
            break;
        case kIdCommand:
            (void)decodeCommand(frame.data);
            break;
        case kIdResponse:
            if (auto part = decodeResponse(frame.data)) {
                if (auto response = assembler.add(*part)) {
                    GenericResponseRecord generic;
                    decodeInto(*response, response->responseId(), generic);
                    HardwareInfoRecord hardware;
                    decodeInto(*response, hardware);
                    BaudsRecord bauds;
                    decodeInto(*response, bauds);
                    OptionsRecord options;
                    decodeInto(*response, options);
                    ProductInfoRecord product;
                    decodeInto(*response, product);
                    AddressClaimRecord claim;
                    decodeInto(*response, claim);
                    ConfigTextRecord text;
                    decodeInto(*response, text);
                    ReceiveListRecord receiveList;
                    decodeInto(*response, receiveList);
                    TransmitListRecord transmitList;
                    decodeInto(*response, transmitList);
                    AddTransmitPgnRecord addTransmit;
                    decodeInto(*response, addTransmit);
                }
            }
            break;
        default:
            break;
        }
    };
    reader.feed(std::span<const uint8_t>(bytes, split), onFrame);
    reader.feed(std::span<const uint8_t>(bytes + split, size - split), onFrame);
}

} // namespace gatewaylink
