// The table of driver objects behind the flat C interface.

#include "gateway/interfacetable.h"
#include "gateway/tests/recordinggateway.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>

namespace {

using pelorin::InterfaceTable;

using pelorin::testing::RecordingGateway;

// A plain function, so that it can be handed to the table as the maker of its objects. The table
// owns what it returns.
Cn2kGateway *makeStub()
{
    return new RecordingGateway();
}

class InterfaceTableTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The table must go before the count is taken. As a member of the fixture it would
        // otherwise outlive this check, and its objects would still be counted.
        table.reset();
        EXPECT_EQ(RecordingGateway::alive.load(), 0) << "every object is deleted with the table";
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
    EXPECT_EQ(RecordingGateway::alive.load(), 1);
    // Handles 1 and 2 are both free here, and the lowest is taken first although 2 was freed
    // earlier. Only when no gap is left does the count go on to 4.
    EXPECT_EQ(table->create(makeStub), 1);
    EXPECT_EQ(table->create(makeStub), 2);
    EXPECT_EQ(table->create(makeStub), 4);
    EXPECT_EQ(table->count(), 4);
}

TEST_F(InterfaceTableTest, DestroyRefusesAHandleOfNoObject)
{
    ASSERT_EQ(table->create(makeStub), 1);
    // Covers zero, a negative handle, one not given out yet, both sides of the 254 limit and a
    // number far beyond the table.
    for (int handle : { 0, -1, 2, 254, 255, 256, 1 << 30 }) {
        EXPECT_EQ(table->destroy(handle), InterfaceTable::kDestroyRefused) << handle;
        EXPECT_EQ(table->find(handle), nullptr) << handle;
    }
    ASSERT_NE(table->find(1), nullptr);
    EXPECT_EQ(table->destroy(1), 0);
    EXPECT_EQ(table->destroy(1), InterfaceTable::kDestroyRefused);
    EXPECT_EQ(table->find(1), nullptr);
    EXPECT_EQ(RecordingGateway::alive.load(), 0);
}

TEST_F(InterfaceTableTest, HoldsAtMost254Objects)
{
    for (int handle = 1; handle <= InterfaceTable::kMaxHandle; ++handle)
        ASSERT_EQ(table->create(makeStub), handle);
    // The full table refuses without an object left over: the count of living objects stays at
    // 254.
    EXPECT_EQ(table->create(makeStub), N2KERR_INVALID_INTERFACE_HANDLE);
    EXPECT_EQ(RecordingGateway::alive.load(), InterfaceTable::kMaxHandle);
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
    // An exception from the maker must not leave create. It becomes the same error as a null
    // object, and the entry stays free, so the next successful create still gets handle 2.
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
    // Stands for a call running on another thread. The shared pointer keeps the object alive after
    // destroy, while the handle itself stops working at once; the object is deleted when the last
    // pointer goes.
    std::shared_ptr<Cn2kGateway> inCall = table->find(1);
    EXPECT_EQ(table->destroy(1), 0);
    EXPECT_EQ(table->find(1), nullptr);
    EXPECT_EQ(RecordingGateway::alive.load(), 1);
    EXPECT_EQ(inCall->n2kFree(), 0);
    inCall.reset();
    EXPECT_EQ(RecordingGateway::alive.load(), 0);
}

TEST_F(InterfaceTableTest, ObjectsLeftBehindAreDeletedWithTheTable)
{
    ASSERT_EQ(table->create(makeStub), 1);
    ASSERT_EQ(table->create(makeStub), 2);
    EXPECT_EQ(RecordingGateway::alive.load(), 2);
    // TearDown checks that none is left
}

} // namespace
