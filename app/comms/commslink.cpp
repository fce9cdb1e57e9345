/*
 * Passes the calls of the communications dialogs on to the station interface and adapts the few
 * whose form differs. Most methods hand their arguments and the result straight through, so order,
 * threading and failure are those of the interface itself. Some roles change from int to uint32_t,
 * two name lookups go from a character buffer to a std::string, and the log settings are unpacked
 * into two output values. The dialogs get the object from CreateCommsLink and see it just as a
 * CommsLink, so the class itself stays private to this unit.
 */
#include "app/comms/commslink.h"

#include "stationif/wxinterface.h"

namespace {

// Holds no state besides the reference, so two links over one interface see the same settings, and
// a setting changed elsewhere is seen at the next call.
class WxInterfaceCommsLink final : public CommsLink
{
public:
    explicit WxInterfaceCommsLink(CWxInterface &wx)
        : m_wx(wx)
    {
    }

    int CommBus() override { return m_wx.CommBus(); }
    int CommPort() override { return m_wx.CommPort(); }
    int CommBaud() override { return m_wx.CommBaud(); }
    int CommDetect() override { return m_wx.CommDetect(); }
    std::string CommDevLocation() override { return m_wx.CommDevLocation(); }
    std::string CommDevModelId() override { return m_wx.CommDevModelId(); }
    std::string CommDevPartNum() override { return m_wx.CommDevPartNum(); }
    std::string CommDevSerialNum() override { return m_wx.CommDevSerialNum(); }
    // The role is cast without a range check: a caller's -1 would arrive as 4294967295, not as a
    // negative number. The other casts of a role behave the same way.
    std::string WxModelId(int role) override { return m_wx.WxModelId(uint32_t(role)); }
    std::string WxPartNum(int role) override { return m_wx.WxPartNum(uint32_t(role)); }
    std::string WxSerialNum(int role) override { return m_wx.WxSerialNum(uint32_t(role)); }
    bool WxSensorId(int role, T_ADDRESSCLAIM_DATA &claim) override
    {
        return m_wx.WxSensorId(uint32_t(role), claim);
    }
    void SetCommBus(int bus) override { m_wx.SetCommBus(bus); }
    void SetCommBaud(int baud) override { m_wx.SetCommBaud(baud); }
    void SetCommPort(int port) override { m_wx.SetCommPort(port); }
    void SetCommDetect(int mode) override { m_wx.SetCommDetect(mode); }
    void SetCommDevice(const T_IFN2KDEVICE &device) override { m_wx.SetCommDevice(device); }
    void SetSensor(int role, const T_IFN2KSENSOR &sensor) override
    {
        m_wx.SetSensor(uint32_t(role), sensor);
    }
    void SetSourceSensor(int role) override { m_wx.SetSourceSensor(uint32_t(role)); }
    void InitWxStation() override { m_wx.InitWxStation(); }
    void SaveCommPreferences(int connection, int role) override
    {
        m_wx.SaveCommPreferences(connection, role);
    }

    bool Connect(int channel) override { return m_wx.Connect(channel); }
    bool Disconnect(int channel) override { return m_wx.Disconnect(channel); }
    bool IsConnected(int channel) override { return m_wx.IsConnected(channel); }
    int FindCommDevice(
        const char *location, const char *model, const char *part, const char *serial) override
    {
        return m_wx.FindCommDevice(location, model, part, serial);
    }
    int GetDevices(T_IFN2KDEVICE *devices, int max) override
    {
        return m_wx.GetDevices(devices, max);
    }
    int GetSensors(int channel, T_IFN2KSENSOR *sensors, int max) override
    {
        return m_wx.GetSensors(channel, sensors, max);
    }
    int FindSensors(int channel) override { return m_wx.FindSensors(channel); }
    void GetSensorFunctions(int channel) override { m_wx.GetSensorFunctions(channel); }
    bool IsSensorFunction(uint8_t address, int role) override
    {
        return m_wx.IsSensorFunction(address, role);
    }
    bool IsTolvekSensor(uint8_t address) override { return m_wx.IsTolvekSensor(address); }
    int GetNumSensors() override { return m_wx.GetNumSensors(); }
    void GetSensor(int index, T_2000SENSOR_DEF *record) override { m_wx.GetSensor(index, record); }
    void GetPgnData(uint8_t address, uint32_t pgn, T_PGN *record) override
    {
        m_wx.GetPgnData(address, pgn, record);
    }
    std::string GetManufacturerName(uint16_t code) override
    {
        // The buffer starts as zeros and its size is given as one less, 259 of 260. So the last
        // byte stays 0 while the lookup keeps to that size, and a lookup that writes nothing gives
        // an empty string.
        char text[260] = {};
        CWxInterface::GetManufacturerName(code, text, sizeof text - 1);
        return text;
    }
    std::string GetFunctionName(uint8_t deviceClass, uint8_t function) override
    {
        // Zero-filled and passed one byte short for the same reason as in GetManufacturerName: the
        // std::string is made by reading up to the first 0.
        char text[260] = {};
        CWxInterface::GetFunctionName(deviceClass, function, text, sizeof text - 1);
        return text;
    }
    bool DefineMode(int mode) override { return m_wx.DefineMode(mode); }
    void EnablePassthru(bool on) override { m_wx.EnablePassthru(on); }

    int GetPorts(int *ports) override { return m_wx.GetPorts(ports); }
    // A static function of the interface class, as the two name lookups are, so the answer does
    // not depend on the interface object held here.
    int GetBauds(int *bauds, int max) override { return CWxInterface::GetBauds(bauds, max); }
    int PortsInRegistry() override { return m_wx.PortsInRegistry(); }
    bool IsPortInRegistry(int port) override { return m_wx.IsPortInRegistry(port); }
    bool IsPortOpen(int port) override { return m_wx.IsPortOpen(port); }
    bool IsPortStarted(int port) override { return m_wx.IsPortStarted(port); }
    int StartWxDataStream(int port, int baud, bool requestData, int attempts) override
    {
        return m_wx.StartWxDataStream(port, baud, requestData, attempts);
    }
    void StopWxDataStream() override { m_wx.StopWxDataStream(); }
    void LoadEnables(int set) override { m_wx.LoadEnables(set); }
    void WaitTransmit(int ms) override { m_wx.WaitTransmit(ms); }
    void EnableTransmission(bool on) override { m_wx.EnableTransmission(on); }

    bool EnableLogging(int kind, bool on, const char *path) override
    {
        return m_wx.EnableLogging(kind, on, path);
    }
    void GetLogSettings(int kind, bool &on, std::string &path) override
    {
        // The result may hold nothing. Both outputs are set even then, to off and an empty path,
        // so a caller never keeps values from an earlier call.
        const auto settings = m_wx.GetLogSettings(kind);
        on = settings && settings->on;
        path = settings ? settings->path : std::string();
    }
    void SaveLogPreferences(int connection) override { m_wx.SaveLogPreferences(connection); }

private:
    // A reference, not an owner: destroying the link leaves the interface running, and the link
    // must not be used after the interface is gone.
    CWxInterface &m_wx;
};

} // namespace

std::unique_ptr<CommsLink> CreateCommsLink(CWxInterface *wxInterface)
{
    // A null interface gives a null link instead of one that fails at its first call, so the
    // caller has to test the result before using it.
    if (!wxInterface)
        return nullptr;
    return std::make_unique<WxInterfaceCommsLink>(*wxInterface);
}
