// What the setup sheet and the communications dialog get from the main window: the CWxData
// accessors, the sensors' replies as messages, and the broadcast codes.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "app/comms/interfacedlg.h"
#include "platform/debugoutput.h"
#include "stationif/wxinterface.h"
#include "stationif/wxregistry.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies as much of the text as fits and ends it with a NUL, so the result is a valid C string
// even when cut: with N = 4, "abcdef" comes out as "abc". N must be at least 1, since N - 1 would
// wrap round for an empty array. The pointer returned is the caller's array, not the string.
template <size_t N> const char *copyOut(const std::string &text, std::array<char, N> &out)
{
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(out.data(), text.data(), n);
    out[n] = '\0';
    return out.data();
}

// The two limits do different work: a path of 260 characters or more is reported on the debug
// output but still stored, and only what lies beyond 529 characters is dropped. A path of 300 is
// thus reported and kept whole, one of 600 is reported and cut to 529.
constexpr size_t kPathKept = 529;
constexpr size_t kPathLong = 260;

} // namespace

// The caller gets a pointer into a member buffer, not into the stored string. A path set
// afterwards shows there only once this is called again, and that call overwrites the text an
// earlier caller may still be reading.
const char *CNimbrelDlg::GetQZPath()
{
    return copyOut(m_qzPath, m_qzPathOut);
}

const char *CNimbrelDlg::GetSavePath()
{
    return copyOut(m_savePath, m_savePathOut);
}

const char *CNimbrelDlg::GetStartDirectory()
{
    return copyOut(m_startDirectory, m_startDirectoryOut);
}

// A null path counts as an empty one and so clears the stored path.
void CNimbrelDlg::SetQZPath(const char *path)
{
    const std::string text = path ? path : "";
    if (text.size() >= kPathLong)
        platform::debugOutput("CNimbrelDlg::SetQZPath: pathname too long\n");
    m_qzPath = text.substr(0, kPathKept);
}

void CNimbrelDlg::SetSavePath(const char *path)
{
    const std::string text = path ? path : "";
    if (text.size() >= kPathLong)
        platform::debugOutput("CNimbrelDlg::SetSavePath: pathname too long\n");
    m_savePath = text.substr(0, kPathKept);
}

// Null while there is no station, so callers have to check the result before using it.
CWxInterface *CNimbrelDlg::GetInterface()
{
    return m_station ? m_station->Interface() : nullptr;
}

// Stored codes are brought into range on the way out, so that callers agree with what the knobs
// show: a temperature code of 5 gives 0, a speed code of 9 gives 0 and a pressure code of 7 gives
// 2. The distance code is returned as stored, and an unknown type gives -1.
int CNimbrelDlg::GetUnits(int type)
{
    try {
        switch (type) {
        // The unit fields follow their knobs both ways: loading sets the knob, turning it sets
        // the field. A stored speed code outside the four units leaves the knob at knots, and
        // the display shows knots.
        case 0:
            return m_temperatureUnits == 1 ? 1 : 0;
        case 1:
            return m_speedUnits >= 0 && m_speedUnits <= 3 ? m_speedUnits : 0;
        case 2:
            return m_pressureUnits == 0 || m_pressureUnits == 1 ? m_pressureUnits : 2;
        case 3:
            return m_distanceUnits;
        default:
            return -1;
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::GetUnits\n");
        return -1;
    }
}

// Without an open setup sheet the message is dropped and 0 returned, which a caller can't tell
// from a sheet that itself answered 0.
intptr_t CNimbrelDlg::SendToSetup(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!m_setupWindow)
        return 0;
    return m_setupWindow.send(message, wParam, lParam);
}

void CNimbrelDlg::NotifyOffsetAttitude(const T_N2KOFFSETS *offsets)
{
    try {
        if (!offsets)
            return;
        ReplyAttitudeOffsets reply;
        // Bit i of validBits vouches for value i, and 999999 stands in for a value that is not
        // valid. With validBits 5 (bits 0 and 2), offsets 0 and 2 are passed on and offset 1
        // becomes 999999.
        for (int i = 0; i < 3; ++i)
            reply.offset[i] = (offsets->validBits & (1u << i)) ? offsets->value[i] : 999999;
        SendRecordToSetup(WM_OFFSET_MSG, OfAttitude, m_replies.attitudeOffsets, reply);
    }
    NIMBREL_CATCH_ALL("NotifyOffsetAttitude")
}

void CNimbrelDlg::NotifyOffsetTemperature(const T_N2KOFFSETS *offsets)
{
    try {
        if (!offsets)
            return;
        ReplyTemperatureOffsets reply;
        // Here the valid bits travel with the record and the values are copied whether valid or
        // not, so the receiver has to look at the flags before using a slot. The mask keeps the
        // bits of the three slots: 0x0D becomes 0x05.
        reply.flags = static_cast<int32_t>(offsets->validBits & 0x7);
        for (int i = 0; i < 3; ++i)
            reply.slot[i].value = offsets->value[i];
        SendRecordToSetup(WM_OFFSET_MSG, OfTemperature, m_replies.temperatureOffsets, reply);
    }
    NIMBREL_CATCH_ALL("NotifyOffsetTemperature")
}

void CNimbrelDlg::NotifyWaterSpeedCal(const T_N2KSPEEDCAL *cal)
{
    try {
        if (cal)
            SendRecordToSetup(WM_SPEED_MSG, SpSpeedCal, m_replies.speedCal, *cal);
    }
    NIMBREL_CATCH_ALL("NotifyWaterSpeedCal")
}

void CNimbrelDlg::NotifyWaterSpeedPulse(const T_N2KSPEEDPULSE *pulse)
{
    try {
        if (pulse)
            SendRecordToSetup(WM_SPEED_MSG, SpSpeedPulse, m_replies.speedPulse, *pulse);
    }
    NIMBREL_CATCH_ALL("NotifyWaterSpeedPulse")
}

// The sensor's texts are pulled and handed on to an open setup sheet by OnSensorInfo.
void CNimbrelDlg::NotifyInfoVersion()
{
    try {
        OnSensorInfo(InVersion);
    }
    NIMBREL_CATCH_ALL("NotifyInfoVersion")
}

void CNimbrelDlg::NotifyInfoModel()
{
    try {
        OnSensorInfo(InModel);
    }
    NIMBREL_CATCH_ALL("NotifyInfoModel")
}

void CNimbrelDlg::NotifyInfoNumber()
{
    try {
        OnSensorInfo(InIdentity);
    }
    NIMBREL_CATCH_ALL("NotifyInfoNumber")
}

void CNimbrelDlg::NotifyPOSTResult(const T_N2KPOSTRESULT *results)
{
    try {
        if (!results)
            return;
        // The main window deals with the results itself before the record goes on, so they count
        // here even when no setup sheet is open.
        OnPOSTResult(*results);
        SendRecordToSetup(WM_INFO_MSG, InPOST, m_replies.post, *results);
    }
    NIMBREL_CATCH_ALL("NotifyPOSTResult")
}

void CNimbrelDlg::NotifySettingsOption(const T_N2KOPTIONS *options)
{
    try {
        if (options)
            SendRecordToSetup(WM_INFO_MSG, InOptions, m_replies.options, *options);
    }
    NIMBREL_CATCH_ALL("NotifySettingsOption")
}

void CNimbrelDlg::NotifySettingsAltitude(int altitude, int use2d, int pressureSetting)
{
    try {
        ReplyAltitude reply;
        reply.altitude = altitude;
        reply.use2d = use2d;
        reply.pressureSetting = pressureSetting;
        SendRecordToSetup(WM_INFO_MSG, InAltitude, m_replies.altitude, reply);
    }
    NIMBREL_CATCH_ALL("NotifySettingsAltitude")
}

void CNimbrelDlg::NotifyCompassCal(const T_N2KCOMPASSCAL *cal)
{
    try {
        if (cal)
            SendRecordToSetup(WM_INFO_MSG, InCompassCal, m_replies.compassCal, *cal);
    }
    NIMBREL_CATCH_ALL("NotifyCompassCal")
}

// The code travels in the message itself and no copy is kept among the replies: if no setup sheet
// is open, it is lost.
void CNimbrelDlg::NotifyFormatCodeApp(int code)
{
    try {
        SendToSetup(WM_INFO_MSG, InFormatApp, code);
    }
    NIMBREL_CATCH_ALL("NotifyFormatCodeApp")
}

void CNimbrelDlg::NotifyFormatCodeEE(int code)
{
    try {
        SendToSetup(WM_INFO_MSG, InFormatEE, code);
    }
    NIMBREL_CATCH_ALL("NotifyFormatCodeEE")
}

// The pointer carries no type of its own: the bus in force decides how it is read. The caller must
// therefore pass the PGN table on NMEA 2000 and the sentence table otherwise, which includes the
// case of no station.
void CNimbrelDlg::NotifySettingsEnable(const void *enables)
{
    try {
        if (!enables)
            return;
        if (m_station && m_station->CommBus() == WxBus2000)
            NotifySettingsEnable2000(*static_cast<const T_N2KPGNENABLES *>(enables));
        else
            NotifySettingsEnable0183(*static_cast<const T_WX0183_ENABLES *>(enables));
    }
    NIMBREL_CATCH_ALL("NotifySettingsEnable")
}

void CNimbrelDlg::NotifySettingsEnable2000(const T_N2KPGNENABLES &table)
{
    try {
        SendRecordToSetup(WM_ENABLE_MSG, EnTable, m_replies.pgnEnables, table);
    }
    NIMBREL_CATCH_ALL("NotifySettingsEnable")
}

void CNimbrelDlg::NotifySettingsEnable0183(const T_WX0183_ENABLES &table)
{
    try {
        // The caller's table is const, so the flag goes into a copy. Bit 0 is only ever added here
        // (flags 4 become 5); a bit already set in the table stays set even if item 2 was not
        // reported.
        T_WX0183_ENABLES copy = table;
        if (m_sensorItem2Reported)
            copy.flags |= 1;
        SendRecordToSetup(WM_ENABLE_MSG, EnTable, m_replies.sentenceEnables, copy);
    }
    NIMBREL_CATCH_ALL("NotifySettingsEnable")
}

void CNimbrelDlg::NotifyBootLoaderProgram(double percent, int result)
{
    try {
        ReplyProgress reply;
        reply.percent = percent;
        reply.result = result;
        SendRecordToSetup(WM_PROGRAM_MSG, PrProgress, m_replies.progress, reply);
    }
    NIMBREL_CATCH_ALL("NotifyBootLoaderProgram")
}

void CNimbrelDlg::NotifyBootLoaderDone(int result)
{
    try {
        SendRecordToSetup(WM_PROGRAM_MSG, PrDone, m_replies.bootDone, int32_t(result));
    }
    NIMBREL_CATCH_ALL("NotifyBootLoaderDone")
}

void CNimbrelDlg::NotifyBootLoaderInfo(int result, const T_N2KBOOTINFO *info)
{
    try {
        if (!info)
            return;
        // Without the info block nothing is sent, not even the result code.
        ReplyBootInfo reply;
        reply.result = result;
        // The copy below takes its length from the destination, so a source of another size would
        // be read past its end or copied in part. A change to either layout stops the build here
        // instead.
        static_assert(sizeof reply.info == sizeof *info);
        std::memcpy(reply.info, info, sizeof reply.info);
        SendRecordToSetup(WM_PROGRAM_MSG, PrInfo, m_replies.bootInfo, reply);
    }
    NIMBREL_CATCH_ALL("NotifyBootLoaderInfo")
}

void CNimbrelDlg::NotifyPgnPassthru(uint32_t id, uint32_t pgn, uint32_t, uint32_t, const uint8_t *)
{
    try {
        // Listeners learn only the PGN and the low byte of the id (0x1234 gives 0x34); the data
        // bytes are not passed on.
        const intptr_t notice = PassthruParam(pgn, id & 0xFF);
        SendToSetup(WM_PASSTHRU_MSG, PtNotice, notice);
        if (m_interfaceDlg)
            m_interfaceDlg->Handle().post(WM_PASSTHRU_MSG, PtNotice, notice);
    }
    NIMBREL_CATCH_ALL("NotifyPgnPassthru")
}

// Codes with a case of their own are used up here, and the rest go on to the setup sheet. The
// result is 0 either way, so a sender learns nothing from it.
intptr_t CNimbrelDlg::OnBroadCastMsg(uintptr_t code, intptr_t lParam)
{
    try {
        switch (code) {
        case BcEnableSentences:
            // This can be reached again while an earlier call is still waiting, because its waits
            // handle messages. The inner call then only asks for another round and returns at
            // once.
            EnableDataSentences();
            break;
        case BcSensorNames:
            // The title is redrawn only once a valid identity is held, and just the top 98 rows
            // are repainted rather than the whole window.
            if (lParam == 1 && m_sensorIdentityValid) {
                SetSensorTitle();
                update(0, 0, kWidth, 98);
            }
            break;
        case BcFlashStarted:
            m_flashRunning = true;
            break;
        case BcFlashDone:
            m_flashRunning = false;
            update();
            break;
        case BcApplyingChanges:
            platform::debugOutput(
                "CNimbrelDlg::OnBroadCastMsg: Notified of attempting to apply changes\n");
            m_commChanges = true;
            ClearSensorInfo();
            break;
        case BcResetRecords:
            // Reports that came before the reset and still wait for the display frame's end
            // belong to the records being reset: after it they would show stale values.
            if (m_relay)
                m_relay->DeliverPending();
            ResetRecords();
            DisableAllGauges();
            break;
        default:
            // Posted rather than sent, so this window does not wait for the sheet to handle it.
            // With no sheet open the code is dropped.
            if (m_setupWindow)
                m_setupWindow.post(WM_BROADCAST_MSG, code, lParam);
            break;
        }
    }
    NIMBREL_CATCH_ALL("OnBroadCastMsg")
    return 0;
}

platform::MessageHandle CNimbrelDlg::Handle() const
{
    return m_self.handle();
}
