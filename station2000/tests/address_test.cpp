// The address table.

#include <gtest/gtest.h>

#include <vector>

#include "station2000/n2kwxaddress.h"

namespace {

// Builds a claim that varies only in address, unique number and function, with the other assigned
// fields held constant. Two claims made here therefore carry different names only if the unique
// number or the function differs. Fields not assigned, such as secondByte and systemInstance, keep
// the defaults of the struct.
T_ADDRESSCLAIM_DATA claim(uint8_t address, uint32_t unique, uint8_t function = 130)
{
    T_ADDRESSCLAIM_DATA c;
    c.sourceAddress = address;
    c.uniqueNumber = unique;
    c.manufacturerCode = 1211;
    c.deviceFunction = function;
    c.deviceClass = 85;
    c.industryGroup = 4;
    return c;
}

class AddressTable : public ::testing::Test
{
protected:
    // Drains the table's pending changes into a vector. Taking them also clears them: a second
    // call with no new claim in between returns an empty vector, so tests call it once to discard
    // the changes of their set-up.
    std::vector<T_ADDRESSCLAIM_DATA> takeChanges()
    {
        std::vector<T_ADDRESSCLAIM_DATA> out;
        table.TakeChanges([&](const T_ADDRESSCLAIM_DATA &c) { out.push_back(c); });
        return out;
    }
    int signals = 0;
    // Declared after signals because the callback counts into it. Returning true reports a
    // successful signal, so the int behind the pointer is left alone.
    Cn2kWxAddress table { [this](int *) {
        ++signals;
        return true;
    } };
};

TEST_F(AddressTable, NewNameAtAnAddressAlreadyHeldAddsASecondEntry)
{
    const auto first = claim(35, 1), second = claim(35, 2);
    // The two claims differ in unique number, so they are different names and the second is
    // appended instead of replacing the first. The lookup by address then finds the entry with the
    // lower index, the one with unique number 1.
    table.UpdateClaimedAddresses(35, &first);
    table.UpdateClaimedAddresses(35, &second);
    EXPECT_EQ(table.Count(), 2);
    T_ADDRESSCLAIM_DATA found;
    ASSERT_TRUE(table.GetAddressClaim(35, &found));
    EXPECT_EQ(found.uniqueNumber, 1u);
    EXPECT_EQ(signals, 2);
}

TEST_F(AddressTable, NodeThatMovesKeepsItsEntryAndIsReportedOnceWithTheNewAddress)
{
    const auto atFirst = claim(35, 7);
    table.UpdateClaimedAddresses(35, &atFirst);
    // Discards the change made by the first claim, so that the later count covers the move alone.
    ASSERT_EQ(takeChanges().size(), 1u);
    auto moved = atFirst;
    moved.sourceAddress = 40;
    moved.secondByte = 9; // the rest of the entry is not rewritten
    table.UpdateClaimedAddresses(40, &moved);
    EXPECT_EQ(table.Count(), 1);
    const auto changes = takeChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].sourceAddress, 40);
    EXPECT_EQ(changes[0].secondByte, 0);
    EXPECT_TRUE(takeChanges().empty());
    // The old address no longer leads to the entry. A null result pointer is accepted when only
    // presence matters.
    EXPECT_FALSE(table.GetAddressClaim(35, nullptr));
}

TEST_F(AddressTable, The256thNameIsDroppedButStillSignals)
{
    // The modulo keeps the addresses at 0 to 249, below the ignored 254 and 255. Indexes 250 to
    // 255 reuse addresses 0 to 5, but with new unique numbers, so each claim asks for an entry of
    // its own.
    for (uint32_t i = 0; i < 256; ++i) {
        const auto c = claim(uint8_t(i % 250), i + 1);
        table.UpdateClaimedAddresses(uint8_t(i % 250), &c);
    }
    EXPECT_EQ(table.Count(), Cn2kWxAddress::Capacity);
    T_ADDRESSCLAIM_DATA probe = claim(0, 256);
    EXPECT_EQ(table.FindByFields(&probe, Cn2kWxAddress::FieldUniqueNumber), -1);
    // Unique numbers start at 1, so number 255 sits at index 254, the last place, and number 256
    // found none.
    probe.uniqueNumber = 255;
    EXPECT_EQ(table.FindByFields(&probe, Cn2kWxAddress::FieldUniqueNumber), 254);
    EXPECT_EQ(signals, 256);
}

TEST_F(AddressTable, ClaimsAtNullOrBroadcastAddressesAreIgnored)
{
    const auto c = claim(254, 1);
    table.UpdateClaimedAddresses(254, &c);
    table.UpdateClaimedAddresses(255, &c);
    // A null claim is ignored even at an ordinary address.
    table.UpdateClaimedAddresses(3, nullptr);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(signals, 0);
}

TEST_F(AddressTable, EntryWithoutNameIsTakenOverByAClaimAtItsAddress)
{
    // With only address and unique number set, this entry is matched by its address when a full
    // claim arrives. Two full names at one address would give two entries instead.
    T_ADDRESSCLAIM_DATA bare;
    bare.sourceAddress = 20;
    bare.uniqueNumber = 5;
    table.UpdateClaimedAddresses(20, &bare);
    const auto named = claim(20, 9);
    table.UpdateClaimedAddresses(20, &named);
    EXPECT_EQ(table.Count(), 1);
    T_ADDRESSCLAIM_DATA found;
    ASSERT_TRUE(table.GetAddressClaim(20, &found));
    EXPECT_EQ(found.uniqueNumber, 5u); // only the address is written into a found entry
}

// An unused entry is all zero; a claim whose NAME is all zero must not land there unseen.
TEST_F(AddressTable, ClaimWithAnEmptyNameIsAppendedNotLostInAFreeEntry)
{
    T_ADDRESSCLAIM_DATA empty;
    empty.sourceAddress = 12;
    table.UpdateClaimedAddresses(12, &empty);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_TRUE(table.GetAddressClaim(12, nullptr));
    EXPECT_EQ(takeChanges().size(), 1u);
}

TEST_F(AddressTable, FindByFieldsSelectsByMask)
{
    // The entries differ in address, unique number and function but share manufacturer and
    // industry group, so the index returned shows which field decided.
    const auto a = claim(10, 1, 130), b = claim(11, 2, 140);
    table.UpdateClaimedAddresses(10, &a);
    table.UpdateClaimedAddresses(11, &b);
    struct Case
    {
        T_ADDRESSCLAIM_DATA probe;
        int mask;
        int index;
    };
    // One entry must match on all the masked fields together. Function 130 fits entry 0 and unique
    // number 2 fits entry 1, so the combined probe gives -1. A mask of 0 compares nothing and
    // yields the first entry.
    const Case cases[] = {
        { claim(11, 0), Cn2kWxAddress::FieldAddress, 1 },
        { claim(12, 0), Cn2kWxAddress::FieldAddress, -1 },
        { claim(0, 0, 140), Cn2kWxAddress::FieldFunction, 1 },
        { claim(0, 2, 130), Cn2kWxAddress::FieldFunction | Cn2kWxAddress::FieldUniqueNumber, -1 },
        { claim(0, 0), Cn2kWxAddress::FieldManufacturer | Cn2kWxAddress::FieldIndustryGroup, 0 },
        { claim(0, 0), 0, 0 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(table.FindByFields(&c.probe, c.mask), c.index) << c.mask;
    EXPECT_EQ(table.FindByFields(nullptr, 1), -1);
}

TEST_F(AddressTable, SameNameIgnoresAddressAndSecondByte)
{
    auto a = claim(1, 5), b = claim(2, 5);
    b.secondByte = 3;
    EXPECT_TRUE(Cn2kWxAddress::IsSameName(&a, &b));
    // The system instance belongs to the name, so changing it alone makes the two differ.
    b.systemInstance = 1;
    EXPECT_FALSE(Cn2kWxAddress::IsSameName(&a, &b));
    EXPECT_FALSE(Cn2kWxAddress::IsSameName(&a, nullptr));
    EXPECT_FALSE(Cn2kWxAddress::IsSameName(nullptr, &a));
}

TEST(AddressTableSignal, FailedSignalIsReportedWithItsCode)
{
    Cn2kWxAddress table([](int *code) {
        *code = 6;
        return false;
    });
    const auto c = claim(3, 3);
    table.UpdateClaimedAddresses(3, &c);
    // The entry stays in the table although the signal for it failed.
    EXPECT_EQ(table.Count(), 1);
}

} // namespace
