#pragma once

#include <clocale>
#include <string>

// Switches the process's C locale to one that writes decimal commas, as Qt does when the user's
// environment names such a locale, and back at the end of the scope. scripts/setup generates it.
class CommaLocale
{
public:
    static constexpr const char *Name = "de_DE.UTF-8";

    CommaLocale()
        : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        m_active = std::setlocale(LC_ALL, Name) != nullptr;
    }
    ~CommaLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    CommaLocale(const CommaLocale &) = delete;
    CommaLocale &operator=(const CommaLocale &) = delete;

    // False when the machine lacks the locale (scripts/setup not run).
    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};
