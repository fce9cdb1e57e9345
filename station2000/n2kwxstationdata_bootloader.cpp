// The station's firmware jobs: one job object per request, run on the caller's thread while the
// job's own gateway thread takes the channel's notifications.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include <new>

#include "platform/debugoutput.h"
#include "station2000/n2kwxbootloader.h"

// Runs firmware programming, verification and version queries against one sensor, with a fresh job
// object for each request. A request claims the busy flag, has BootLoaderPrep build and publish
// the job, runs it to its end on the calling thread, and hands it to BootLoaderClean, which
// deletes it and signals the result. Programming and verifying also swap the device's PGN lists
// around the job through the method below. The published job pointer is guarded by its own mutex,
// so that a stop request or a lost channel can reach the job from elsewhere while it runs.
// Connection data is read under the gateway mutex.
void Cn2kWxStationData::SetBootLoaderPgns(bool normal)
{
    std::lock_guard lock(d->gw.mutex);
    Cn2kGateway *gateway = d->gw.connectedGateway;
    // Without a live connection there is no device whose lists could be changed, so the call does
    // nothing.
    if (!gateway || !d->gw.connected || d->gw.connectedGlobal < 0)
        return;
    int start = 0;
    if (KindOfChannel(d->gw.connectedGlobal, &start) == KindPelorin)
        return;
    // The lists are replaced only while the device is off the bus, and the gateway mutex is held
    // over the whole sequence so that the connection cannot change between the steps.
    SetDeviceOffBus(gateway);
    if (normal)
        DefineDevicePgns(gateway);
    else
        DefineDeviceBLPgns(gateway);
    SetDeviceOnBus(gateway);
}

void Cn2kWxStationData::BootLoaderProgram(
    const char *file, T_ADDRESSCLAIM_DATA *sensor, int connection, bool allowLoader)
{
    // The exchange tests and claims the flag in one step: of two requests arriving together, one
    // reads false and goes on, the other reads true and returns without a job or an event.
    if (d->bootLoaderBusy.exchange(true))
        return;
    Cn2kWxBootLoader *job = nullptr;
    try {
        SetBootLoaderPgns(false);
        job = BootLoaderPrep(sensor, connection, allowLoader);
        platform::debugOutput("---------ENTERING BOOTLOADER PROGRAM---------\n");
        // The job is null when BootLoaderPrep failed. The lists are still restored and
        // BootLoaderClean still runs, so the caller gets its done event with result 0.
        if (job)
            job->UpdateFlash(file);
        platform::debugOutput("---------LEAVING BOOTLOADER PROGRAM----------\n");
        SetBootLoaderPgns(true);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::BootLoaderProgram\n");
    }
    // Placed after the catch so that it runs on failure too. Without a sensor the event carries
    // NO_ADDRESS as its source.
    BootLoaderClean(sensor ? sensor->sourceAddress : uint8_t(NO_ADDRESS), job);
}

void Cn2kWxStationData::BootLoaderVerify(
    const char *file, T_ADDRESSCLAIM_DATA *sensor, int connection)
{
    if (d->bootLoaderBusy.exchange(true))
        return;
    Cn2kWxBootLoader *job = nullptr;
    try {
        SetBootLoaderPgns(false);
        // Verifying never allows the loader, while the other two jobs leave that choice to the
        // caller.
        job = BootLoaderPrep(sensor, connection, false);
        platform::debugOutput("---------ENTERING BOOTLOADER VERIFY---------\n");
        if (job)
            job->VerifyFlash(file);
        platform::debugOutput("---------LEAVING BOOTLOADER VERIFY----------\n");
        d->bootLoaderBusy = false;
        SetBootLoaderPgns(true);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::BootLoaderVerify\n");
    }
    BootLoaderClean(sensor ? sensor->sourceAddress : uint8_t(NO_ADDRESS), job);
}

void Cn2kWxStationData::BootLoaderQueryVersion(
    int regions, T_ADDRESSCLAIM_DATA *sensor, int connection, bool allowLoader)
{
    if (d->bootLoaderBusy.exchange(true))
        return;
    Cn2kWxBootLoader *job = nullptr;
    try {
        platform::debugOutput("Cn2kWxStationData::BootLoaderQueryVersion: starting BootLoader\n");
        // A version query leaves the device's PGN lists as they are; only programming and
        // verifying swap them.
        job = BootLoaderPrep(sensor, connection, allowLoader);
        platform::debugOutput("---------ENTERING BOOTLOADER VERSION---------\n");
        if (job)
            job->QueryVersion(regions);
        platform::debugOutput("---------LEAVING BOOTLOADER VERSION----------\n");
        platform::debugOutput(
            "Cn2kWxStationData::BootLoaderQueryVersion: returned from BootLoader\n");
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::BootLoaderQueryVersion\n");
    }
    BootLoaderClean(sensor ? sensor->sourceAddress : uint8_t(NO_ADDRESS), job);
}

void Cn2kWxStationData::BootLoaderStop()
{
    if (!d->bootLoaderBusy)
        return;
    // The lock is held during the call on the job. BootLoaderClean clears the pointer under this
    // mutex before it deletes the job, so a job found here stays alive until RequestStop returns.
    std::lock_guard lock(d->bootLoaderMutex);
    if (d->bootLoaderJob) {
        platform::debugOutput("Cn2kWxStationData::BootLoaderStop: requesting abort\n");
        d->bootLoaderJob->RequestStop();
    }
}

Cn2kWxBootLoader *Cn2kWxStationData::BootLoaderPrep(
    T_ADDRESSCLAIM_DATA *sensor, int connection, bool allowLoader)
{
    try {
        // Clears what the previous job left, so that its progress, result or version data cannot
        // be taken for this job's.
        d->bootLoader.update([](Sourced<BootLoaderReport> &s) {
            s.value.progress = 0.0;
            s.value.result = 0;
            s.value.info = T_N2KBOOTINFO {};
        });
        T_BOOTLOADERSTATION station;
        station.busy = &d->bootLoaderBusy;
        station.addressTable = d->addressTable.get();
        station.loaderAllowed = allowLoader;
        // The job calls this to report. It captures the station by pointer, so the station has to
        // outlive the job. Progress leaves the stored info alone and Info leaves the stored
        // progress alone; both replace the result and the source address.
        station.report = [this](const T_BOOTLOADERREPORT &r) {
            int code = 0;
            switch (r.kind) {
            case T_BOOTLOADERREPORT::Progress:
                d->bootLoader.update([&](Sourced<BootLoaderReport> &s) {
                    s.value.progress = r.progress;
                    s.value.result = r.result;
                    s.source = r.address;
                });
                // Each event has its own source slot: 0 for done, 1 for info, 2 for progress. A
                // later event of another kind therefore does not overwrite the address.
                d->bootLoaderSource[2] = r.address;
                return d->signal(EvBootLoaderProgram, &code);
            case T_BOOTLOADERREPORT::Info:
                d->bootLoader.update([&](Sourced<BootLoaderReport> &s) {
                    s.value.result = r.result;
                    s.value.info = r.info;
                    s.source = r.address;
                });
                d->bootLoaderSource[1] = r.address;
                return d->signal(EvBootLoaderInfo, &code);
            case T_BOOTLOADERREPORT::BusError:
                // The job's bus errors stay in its own flags: the station's word belongs to the
                // station's gateway status and its own commands' waits.
                return d->signal(EvBusError, &code);
            }
            return false;
        };

        T_BOOTLOADERCONNECTION link;
        link.sensor = sensor;
        link.link.connection = connection;
        link.link.transmitList = TxPgns;
        // The job gets the station's own gateway mutex, so both sides lock the same object around
        // the driver.
        link.link.gatewayLock = &d->gw.mutex;
        {
            std::lock_guard lock(d->gw.mutex);
            // With no connected gateway the link keeps its default gateway and handle, and the job
            // is still created and set up.
            if (d->gw.connectedGateway && d->gw.connectedIndex >= 0) {
                int start = 0;
                const int kind = KindOfChannel(d->gw.connectedGlobal, &start);
                link.link.gateway = d->gw.connectedGateway;
                link.link.handle = d->gw.connectedHandle;
                // Asked under the gateway lock, as the station's own access level does.
                link.link.channelStands = [this, gateway = link.link.gateway,
                                              handle = link.link.handle] {
                    return d->gw.connectedGateway == gateway && d->gw.connectedHandle == handle;
                };
                // A known kind gives the channel number from its record. Otherwise the connected
                // index itself serves as the channel.
                link.link.channel = kind >= 0
                    ? d->gw.kinds[size_t(kind)].records[size_t(d->gw.connectedIndex)].channel
                    : d->gw.connectedIndex;
            }
        }
        auto *job = new (std::nothrow) Cn2kWxBootLoader();
        if (!job)
            return nullptr;
        job->Setup(station, link);
        // Published only after Setup, so BootLoaderStop and StopBootLoaderOn can never meet a job
        // that is half set up.
        std::lock_guard lock(d->bootLoaderMutex);
        d->bootLoaderJob = job;
        return job;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::BootLoaderPrep\n");
        return nullptr;
    }
}

void Cn2kWxStationData::StopBootLoaderOn(const Cn2kGateway *gateway)
{
    // Holding the mutex keeps the job from being deleted during the call. The gateway is passed
    // along so that the job can tell which channel was lost.
    std::lock_guard lock(d->bootLoaderMutex);
    if (d->bootLoaderJob)
        d->bootLoaderJob->ChannelLost(gateway);
}

void Cn2kWxStationData::BootLoaderClean(uint8_t address, Cn2kWxBootLoader *job)
{
    try {
        // The result and the error flags have to be read before the job is deleted below.
        const int result = job ? job->Result() : 0;
        // The driver reports a failed channel once, and the job took that report: the station
        // hears of it now, as it would have without the job. A channel the station closed
        // itself is no failure to report.
        const uint32_t busErrors
            = job ? job->BusErrorFlags() & ~Cn2kWxBootLoader::JobChannelClosed : 0u;
        {
            std::lock_guard lock(d->bootLoaderMutex);
            // The pointer is withdrawn first and the job deleted after the lock is released. From
            // here on a stop request finds no job and does nothing.
            d->bootLoaderJob = nullptr;
        }
        delete job;
        {
            std::lock_guard lock(d->gw.mutex);
            int start = 0;
            const int kind
                = d->gw.connectedGlobal >= 0 ? KindOfChannel(d->gw.connectedGlobal, &start) : -1;
            // Sets the notification up again on the channel that is connected now, which may not
            // be the one the job started with. If nothing is connected, kind is -1 and this is
            // skipped.
            if (d->gw.connectedGateway && kind >= 0)
                SetGatewayNotify(d->gw.connectedGateway, kind);
        }
        platform::debugOutput("Cn2kWxStationData::BootLoaderClean: setting event\n");
        // The result is stored before the done event is raised, so that a listener reading it on
        // that event finds the final value.
        d->bootLoader.update([&](Sourced<BootLoaderReport> &s) {
            s.value.result = result;
            s.source = address;
        });
        d->bootLoaderSource[0] = address;
        d->notify(EvBootLoaderDone, "BootLoaderClean");
        if (busErrors != 0) {
            // The bits are added to those already set, and before the event, so a listener can
            // read the cause when it hears of the error.
            d->busErrorBits |= busErrors;
            d->notify(EvBusError, "BootLoaderClean");
        }
        platform::debugOutput("Cn2kWxStationData::BootLoaderClean: leaving naturally\n");
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::BootLoaderClean\n");
    }
    // Outside the try, so an exception during the cleanup cannot leave the flag set and block all
    // later jobs.
    d->bootLoaderBusy = false;
}
