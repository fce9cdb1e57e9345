// The table of driver objects behind the flat C interface.

#include "gateway/interfacetable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

using pelorin::InterfaceTable;

std::atomic<int> g_alive = 0;

// A driver that does nothing; the table only makes, keeps and deletes it.
class StubGateway : public Cn2kGateway
{
public:
    StubGateway() { ++g_alive; }
    ~StubGateway() override { --g_alive; }

    int n2kBusOff(int, int *) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kBusOn(int, int *) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kClearRxPgns(int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kClearTxPgns(int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kCloseChannel(int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kCommandDevice(int, int, int *) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kDefineAddressClaimParams(int, int, std::uint8_t, std::uint8_t, std::uint8_t,
        std::uint32_t, std::uint16_t, std::uint8_t, std::uint8_t, std::uint8_t) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kDefineMode(int, int, int, T_ADDRESSCLAIM_DATA *) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kDefineRxPgn(int, std::uint32_t, std::uint32_t) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kDefineTxPgn(int, std::uint32_t, int, int, bool, bool) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kDefineConfigInfo(int, int, int, const char *) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kDefineProductInfo(int, std::uint16_t, std::uint16_t, const char *, const char *,
        const char *, const char *, std::uint8_t, std::uint8_t) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kDeletePgn(int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kEnableLogging(int, bool, bool, const char *) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kFlushReceiveBuffer(int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kFlushTransmitBuffer(int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kFree() override { return N2KERR_NONE; }
    int n2kGetAvailableChannel(int, int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kGetChannelData(int, int, void *, int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kGetEvents(int, int *) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kGetErrorText(int, char *, int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kGetMode(int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kGetNumberOfChannels(int *) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kGetRxPgnSettings(int, int, int *, int *, int *) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kGetTxPgnSettings(int, int, int *, int *, int *, int *) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kInitialize() override { return N2KERR_NONE; }
    int n2kOpenChannel(int, int, int *) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kReadAddressClaimParams(int, int, std::uint8_t *, std::uint8_t *, std::uint8_t *,
        std::uint32_t *, std::uint16_t *, std::uint8_t *, std::uint8_t *, std::uint8_t *) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kReadConfigInfo(int, int, int, int, char *) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kReadProductInfo(int, int, int, int, int, int, std::uint16_t *, std::uint16_t *, char *,
        char *, char *, char *, std::uint8_t *, std::uint8_t *) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kReadLogMessage(int, int, int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kReadPgn(int, T_N2KMSG_ID *, int *, int, std::uint8_t *) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kReadStatus(int, int *) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kRequestChannelData(int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kRestoreDefaultPgns(int, int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kSaveSettings(int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kSetCallback(int, int, T_N2KGATEWAYCALLBACK, int) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kSetNotify(int, platform::MessageTarget *, platform::Event *, int) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kSetSourceAddress(int, int, std::uint8_t *) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kTransmitPgn(int, std::uint32_t, std::uint8_t, int, int, const std::uint8_t *) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kUpdateMonitorAddresses(int, int, T_ADDRESSCLAIM_DATA *) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kUsePgnSettings(int) override { return N2KERR_NOT_IMPLEMENTED; }
};

Cn2kGateway *makeStub()
{
    return new StubGateway();
}

class InterfaceTableTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        table.reset();
        EXPECT_EQ(g_alive.load(), 0) << "every object is deleted with the table";
    }
    std::unique_ptr<InterfaceTable> table = std::make_unique<InterfaceTable>();
};

TEST_F(InterfaceTableTest, HandlesCountFromOneAndAFreedOneIsTakenFirst)
{
    EXPECT_EQ(table->create(makeStub), 1);
    EXPECT_EQ(table->create(makeStub), 2);
    EXPECT_EQ(table->create(makeStub), 3);
    EXPECT_EQ(table->destroy(2), 0);
    EXPECT_EQ(table->destroy(1), 0);
    EXPECT_EQ(g_alive.load(), 1);
    EXPECT_EQ(table->create(makeStub), 1);
    EXPECT_EQ(table->create(makeStub), 2);
    EXPECT_EQ(table->create(makeStub), 4);
    EXPECT_EQ(table->count(), 4);
}

TEST_F(InterfaceTableTest, DestroyRefusesAHandleOfNoObject)
{
    ASSERT_EQ(table->create(makeStub), 1);
    for (int handle : { 0, -1, 2, 254, 255, 256, 1 << 30 }) {
        EXPECT_EQ(table->destroy(handle), InterfaceTable::kDestroyRefused) << handle;
        EXPECT_EQ(table->find(handle), nullptr) << handle;
    }
    ASSERT_NE(table->find(1), nullptr);
    EXPECT_EQ(table->destroy(1), 0);
    EXPECT_EQ(table->destroy(1), InterfaceTable::kDestroyRefused);
    EXPECT_EQ(table->find(1), nullptr);
    EXPECT_EQ(g_alive.load(), 0);
}

TEST_F(InterfaceTableTest, HoldsAtMost254Objects)
{
    for (int handle = 1; handle <= InterfaceTable::kMaxHandle; ++handle)
        ASSERT_EQ(table->create(makeStub), handle);
    EXPECT_EQ(table->create(makeStub), N2KERR_INVALID_INTERFACE_HANDLE);
    EXPECT_EQ(g_alive.load(), InterfaceTable::kMaxHandle);
    EXPECT_NE(table->find(254), nullptr);
    EXPECT_EQ(table->destroy(100), 0);
    EXPECT_EQ(table->create(makeStub), 100);
    EXPECT_EQ(table->create(makeStub), N2KERR_INVALID_INTERFACE_HANDLE);
}

TEST_F(InterfaceTableTest, FailedMakeLeavesTheEntryFree)
{
    ASSERT_EQ(table->create(makeStub), 1);
    EXPECT_EQ(
        table->create([]() -> Cn2kGateway * { return nullptr; }), N2KERR_INVALID_INTERFACE_HANDLE);
    EXPECT_EQ(table->create([]() -> Cn2kGateway * { throw std::bad_alloc(); }),
        N2KERR_INVALID_INTERFACE_HANDLE);
    EXPECT_EQ(table->create([]() -> Cn2kGateway * { throw std::runtime_error("no thread"); }),
        N2KERR_INVALID_INTERFACE_HANDLE);
    EXPECT_EQ(table->create(nullptr), N2KERR_INVALID_INTERFACE_HANDLE);
    EXPECT_EQ(table->find(2), nullptr);
    EXPECT_EQ(table->destroy(2), InterfaceTable::kDestroyRefused);
    EXPECT_EQ(table->create(makeStub), 2);
}

TEST_F(InterfaceTableTest, ACallInProgressKeepsItsObjectUntilItReturns)
{
    ASSERT_EQ(table->create(makeStub), 1);
    std::shared_ptr<Cn2kGateway> inCall = table->find(1);
    EXPECT_EQ(table->destroy(1), 0);
    EXPECT_EQ(table->find(1), nullptr);
    EXPECT_EQ(g_alive.load(), 1);
    EXPECT_EQ(inCall->n2kFree(), 0);
    inCall.reset();
    EXPECT_EQ(g_alive.load(), 0);
}

TEST_F(InterfaceTableTest, ObjectsLeftBehindAreDeletedWithTheTable)
{
    ASSERT_EQ(table->create(makeStub), 1);
    ASSERT_EQ(table->create(makeStub), 2);
    EXPECT_EQ(g_alive.load(), 2);
    // TearDown checks that none is left
}

} // namespace
