/*
 * Puts a station interface behind the abstract link, so that a caller of the factory at the end
 * needs no knowledge of the interface's class. The link creates the interface along with itself
 * and destroys it with itself, and each call goes through with its arguments unchanged and in the
 * same order.
 */
#include "app/mainwindow/stationlink.h"

#include "stationif/wxinterface.h"

namespace {

class WxInterfaceLink final : public StationLink
{
public:
    bool Init(void *window, const char *startDirectory, WxIFCallbacks *callbacks, int connection,
        bool simulating, bool dataStore, const char *productName) override
    {
        return m_interface->Init(
            window, startDirectory, callbacks, connection, simulating, dataStore, productName);
    }
    void InitApplicationInfo(const char *version, const char *serialCode, const char *config1,
        const char *config2, const char *config3) override
    {
        m_interface->InitApplicationInfo(version, serialCode, config1, config2, config3);
    }
    void InitAddressInfo(int preferredAddress, int uniqueNumber, int manufacturerCode,
        int deviceInstance, int deviceFunction, int deviceClass, int systemInstance,
        int industryGroup) override
    {
        m_interface->InitAddressInfo(preferredAddress, uniqueNumber, manufacturerCode,
            deviceInstance, deviceFunction, deviceClass, systemInstance, industryGroup);
    }
    void LoadEnables(int which) override { m_interface->LoadEnables(which); }
    void WaitTransmit(int ms) override { m_interface->WaitTransmit(ms); }
    void SaveCommPreferences(int connection, int role) override
    {
        m_interface->SaveCommPreferences(connection, role);
    }
    void Clean() override { m_interface->Clean(); }
    int CommBus() const override { return m_interface->CommBus(); }
    // The link keeps ownership: the pointer is good while the link lives, and the caller must not
    // delete it.
    CWxInterface *Interface() override { return m_interface.get(); }

private:
    // Made with the link and not replaced afterwards, which is why the forwarding calls do without
    // a null check.
    std::unique_ptr<CWxInterface> m_interface = std::make_unique<CWxInterface>();
};

} // namespace

std::unique_ptr<StationLink> CreateWxInterfaceLink()
{
    return std::make_unique<WxInterfaceLink>();
}
