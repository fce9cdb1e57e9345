// A second copy of the program: saves its own preferences under its connection number, many
// times over, while another copy does the same, then prints what it reads back.

#include "testinterface.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 6)
        return 2;
    const int connection = std::atoi(argv[1]);
    const int port = std::atoi(argv[2]);
    const int baud = std::atoi(argv[3]);
    const std::string rawPath = argv[4];
    const int rounds = std::atoi(argv[5]);

    TestInterface wx;
    if (!wx.InitRegistry(""))
        return 3;
    wx.LoadCommPreferences(connection);
    for (int i = 1; i <= rounds; ++i) {
        // Every round changes the values, so every round writes.
        const bool last = i == rounds;
        wx.SetCommPort(last ? port : port + i);
        wx.SetCommBaud(last ? baud : 4800 * (1 + i % 2));
        wx.SaveCommPreferences(connection, -1);
        wx.SetLogSettings(0, true, (last ? rawPath : rawPath + std::to_string(i)).c_str());
        wx.SaveLogPreferences(connection);
    }

    TestInterface check;
    check.InitRegistry("");
    check.LoadCommPreferences(connection);
    check.LoadLogPreferences(connection);
    std::printf("%d %d %s\n", check.CommPort(), check.CommBaud(),
        check.GetLogSettings(0).value_or(WxLogSettings {}).path.c_str());
    return 0;
}
