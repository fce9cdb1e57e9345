/*
 * Appends JSON to a single string as calls arrive, with one flag, m_first, deciding whether the
 * next item needs a comma before it. Openers, keys and values go through separate(), and the calls
 * chain because each returns the object. Nesting is not tracked, so the caller must pair begin
 * with end and follow each key with one value.
 */
#pragma once

// Builds one JSON object a line: numbers as numbers (shortest exact form), texts as strings.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class JsonLine
{
public:
    // Separators are placed automatically inside arrays and objects.
    JsonLine &beginObject()
    {
        separate();
        m_text += '{';
        m_first = true;
        return *this;
    }
    JsonLine &endObject()
    {
        m_text += '}';
        // The closed object counts as an item of its parent, so whatever follows it gets a comma.
        m_first = false;
        return *this;
    }
    JsonLine &beginArray()
    {
        separate();
        m_text += '[';
        m_first = true;
        return *this;
    }
    JsonLine &endArray()
    {
        m_text += ']';
        m_first = false;
        return *this;
    }
    // The name of the next member of an object.
    JsonLine &key(std::string_view name)
    {
        separate();
        string(name);
        m_text += ": ";
        // Suppresses the comma between the name and its value. Members a=1 and b=2 come out as
        // {"a": 1, "b": 2}.
        m_first = true;
        return *this;
    }
    template <class T> JsonLine &value(T v)
    {
        separate();
        if constexpr (std::is_same_v<T, bool>) {
            m_text += v ? "true" : "false";
        } else if constexpr (std::is_floating_point_v<T>) {
            // JSON has no NaN or infinity.
            if (!std::isfinite(v)) {
                m_text += "null";
            } else {
                char buffer[32];
                // A float is widened first, so 0.1f prints as 0.10000000149011612. The result has
                // no terminating NUL, hence the append up to r.ptr.
                const auto r = std::to_chars(buffer, buffer + sizeof buffer, double(v));
                m_text.append(buffer, r.ptr);
            }
        } else {
            char buffer[24];
            // Bytes print as numbers, not characters.
            const auto r = std::to_chars(buffer, buffer + sizeof buffer,
                std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>(v));
            m_text.append(buffer, r.ptr);
        }
        return *this;
    }
    JsonLine &text(std::string_view v)
    {
        separate();
        string(v);
        return *this;
    }
    // A text field of a record: up to its first NUL, within its size.
    JsonLine &text(const char *field, size_t size)
    {
        // The size check comes first, so a field filled to its end without a NUL is not read past.
        size_t n = 0;
        while (n < size && field[n])
            ++n;
        return text(std::string_view(field, n));
    }
    template <class T> JsonLine &member(std::string_view name, T v)
    {
        key(name);
        return value(v);
    }
    JsonLine &memberText(std::string_view name, const char *field, size_t size)
    {
        key(name);
        return text(field, size);
    }

    const std::string &str() const { return m_text; }

private:
    void separate()
    {
        // After a finished top-level object the flag is false, so a second one in the same builder
        // would follow a comma; use a new builder for each line.
        if (!m_first && !m_text.empty())
            m_text += ", ";
        m_first = false;
    }
    void string(std::string_view v)
    {
        m_text += '"';
        for (unsigned char c : v) {
            switch (c) {
            case '"':
                m_text += "\\\"";
                break;
            case '\\':
                m_text += "\\\\";
                break;
            case '\n':
                m_text += "\\n";
                break;
            case '\r':
                m_text += "\\r";
                break;
            case '\t':
                m_text += "\\t";
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    // Texts from the bus are not always UTF-8: escape every other byte.
                    static constexpr char hex[] = "0123456789abcdef";
                    m_text += "\\u00";
                    m_text += hex[c >> 4];
                    m_text += hex[c & 15];
                } else {
                    m_text += char(c);
                }
            }
        }
        m_text += '"';
    }

    std::string m_text;
    bool m_first = true;
};
