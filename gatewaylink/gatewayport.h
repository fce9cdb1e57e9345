#pragma once

#include "gatewaylink/framereader.h"
#include "gatewaylink/gatewaylink.h"
#include "gatewaylink/responseassembler.h"

#include "platform/serialport.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace gatewaylink {

// One gateway on one serial port: its reader thread, receive queue and responses.
class GatewayPort
{
public:
    // Which restart a command asked for, so that its acknowledgement gets the right id.
    enum class Restart { None, Reinitialise, Reboot };

    GatewayPort();
    ~GatewayPort();
    GatewayPort(const GatewayPort &) = delete;
    GatewayPort &operator=(const GatewayPort &) = delete;

    int open(int comPort, int baud);
    int close();
    int flush();

    int setReceiveCallback(ReceiveCallback callback, void *user);
    int messageCount(int *count) const;
    int readMessage(ReceivedMessageRecord *record);
    int sendMessage(const SendMessageRecord *record);

    int setResponseCallback(int responseId, ResponseCallback callback, void *user);
    int sendCommand(
        uint8_t commandId, std::span<const uint8_t> data, Restart restart = Restart::None);
    std::optional<Response> latestResponse(int responseId) const;

    LinkStats stats() const;

private:
    struct Slot
    {
        uint32_t timestamp = 0;
        uint32_t pgn = 0;
        uint8_t priority = 0;
        uint8_t source = 0;
        uint8_t destination = 0;
        uint8_t length = 0;
        uint8_t data[kMaxFrameData - kReceivedHeaderSize] = {};
    };

    void readerLoop();
    bool handleFrame(const Frame &frame); // true when a message was queued
    void handleResponse(const ResponsePart &part);
    void deliver(int responseId, Response response, int error);
    void notifyAwaiting(int error);
    int writeFrame(uint8_t id, std::span<const uint8_t> data);
    void stopReader();

    platform::SerialPort m_port;
    std::thread m_reader;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_failed = false;
    std::atomic<bool> m_resetAssembly = false;
    std::atomic<bool> m_open = false;

    // Reader-thread state.
    FrameReader m_frames;
    ResponseAssembler m_assembler;

    mutable std::mutex m_mutex; // guards everything below up to m_callbackMutex
    std::vector<Slot> m_queue;
    size_t m_head = 0; // next to read
    size_t m_count = 0;
    std::map<int, Response> m_latest;
    int m_awaiting = 0; // response id of the last command sent, until it is answered
    Restart m_restart = Restart::None;
    bool m_restartAcknowledged = false;
    LinkStats m_stats;

    // Held while a callback runs and while callbacks change, so that once a change returns the
    // old callback is neither running nor called again. Recursive: a callback may change them.
    std::recursive_mutex m_callbackMutex;
    ReceiveCallback m_receiveCallback = nullptr;
    void *m_receiveUser = nullptr;
    std::map<int, std::pair<ResponseCallback, void *>> m_responseCallbacks;

    std::mutex m_writeMutex;
};

} // namespace gatewaylink
