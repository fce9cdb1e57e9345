#pragma once

// Finds the gateways that are plugged in: the FTDI driver's device tree of the local machine
// names every gateway the machine has seen with its COM port; the serial device map names the
// ports present now; the ports class holds each driver's version. Read only.

#include <string>
#include <vector>

class Cn2kPelorinRegistry
{
public:
    static constexpr int kMaxGateways = 260;

    struct FoundGateway
    {
        int comNumber = 0;
        std::string driverKey; // at most 59 characters
    };
    struct ConnectedGateway
    {
        int comNumber = 0;
        std::string driverVersion; // at most 19 characters
    };

    // Walks the device tree and the device map afresh; gives the number of connected gateways.
    int Discover();

    const std::vector<FoundGateway> &Found() const { return m_found; }
    const std::vector<ConnectedGateway> &Connected() const { return m_connected; }

private:
    void FindGateways();
    void ProbeKey(const std::string &path);
    void FindConnected();
    void ReadDriverVersions();

    std::vector<FoundGateway> m_found;
    std::vector<ConnectedGateway> m_connected;
    bool m_gatewaySeen = false;
    bool m_driverSeen = false;
    std::string m_driverKey;
};
