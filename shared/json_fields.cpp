#include "shared/json_fields.h"

#include <cstdio>

namespace launcher
{
namespace
{

bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void SkipSpace(std::string_view text, std::size_t& position)
{
    while (position < text.size() && IsJsonSpace(text[position]))
    {
        ++position;
    }
}

void AppendUtf8(std::string& out, unsigned codePoint)
{
    if (codePoint < 0x80)
    {
        out.push_back(static_cast<char>(codePoint));
    }
    else if (codePoint < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    else if (codePoint < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

std::string JsonQuote(std::string_view text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char c : text)
    {
        switch (c)
        {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
            {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escape;
            }
            else
            {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

bool ReadJsonHex4(std::string_view text, std::size_t position, unsigned& value)
{
    if (position + 4 > text.size())
    {
        return false;
    }
    value = 0;
    for (std::size_t i = position; i < position + 4; ++i)
    {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
        {
            digit = static_cast<unsigned>(c - '0');
        }
        else if (c >= 'a' && c <= 'f')
        {
            digit = static_cast<unsigned>(c - 'a' + 10);
        }
        else if (c >= 'A' && c <= 'F')
        {
            digit = static_cast<unsigned>(c - 'A' + 10);
        }
        else
        {
            return false;
        }
        value = value * 16 + digit;
    }
    return true;
}

bool ReadJsonString(std::string_view text, std::size_t& position, std::string& decoded)
{
    if (position >= text.size() || text[position] != '"')
    {
        return false;
    }
    // The decoded text is never longer than the quoted one: one allocation of that size, so
    // that no outgrown buffer with part of a secret (a code, a session) is freed behind.
    std::size_t end = position + 1;
    while (end < text.size() && text[end] != '"')
    {
        end += text[end] == '\\' ? 2 : 1;
    }
    std::string out;
    out.reserve(std::min(end, text.size()) - position);
    std::size_t i = position + 1;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '"')
        {
            decoded = std::move(out);
            position = i + 1;
            return true;
        }
        if (c != '\\')
        {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
        {
            return false;
        }
        const char escape = text[i + 1];
        i += 2;
        switch (escape)
        {
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'u': {
            unsigned unit = 0;
            if (!ReadJsonHex4(text, i, unit))
            {
                return false;
            }
            i += 4;
            if (unit >= 0xDC00 && unit <= 0xDFFF)
            {
                return false;
            }
            if (unit >= 0xD800 && unit <= 0xDBFF)
            {
                unsigned low = 0;
                if (i + 2 > text.size() || text[i] != '\\' || text[i + 1] != 'u' || !ReadJsonHex4(text, i + 2, low) ||
                    low < 0xDC00 || low > 0xDFFF)
                {
                    return false;
                }
                i += 6;
                unit = (unit - 0xD800) * 1024 + (low - 0xDC00) + 0x10000;
            }
            AppendUtf8(out, unit);
            break;
        }
        default:
            out.push_back(escape);
        }
    }
    return false;
}

void SkipJsonValue(std::string_view text, std::size_t& position)
{
    int depth = 0;
    for (;;)
    {
        SkipSpace(text, position);
        if (position >= text.size())
        {
            return;
        }
        const char c = text[position];
        if (c == '"')
        {
            std::string ignored;
            if (!ReadJsonString(text, position, ignored))
            {
                // An unterminated string runs to the end of the text.
                position = text.size();
                return;
            }
            continue;
        }
        if (c == '{' || c == '[')
        {
            ++depth;
        }
        else if (c == '}' || c == ']')
        {
            --depth;
        }
        ++position;
        if (depth <= 0)
        {
            return;
        }
    }
}

std::map<std::string, std::string> ReadJsonFields(std::string_view text)
{
    std::map<std::string, std::string> fields;
    std::size_t position = 0;
    SkipSpace(text, position);
    if (position >= text.size() || text[position] != '{')
    {
        return fields;
    }
    ++position;
    for (;;)
    {
        SkipSpace(text, position);
        std::string key;
        if (!ReadJsonString(text, position, key))
        {
            break;
        }
        SkipSpace(text, position);
        if (position >= text.size() || text[position] != ':')
        {
            break;
        }
        ++position;
        SkipSpace(text, position);
        if (position < text.size() && text[position] == '"')
        {
            std::string value;
            if (!ReadJsonString(text, position, value))
            {
                break;
            }
            fields[key] = std::move(value);
        }
        else if (position < text.size() && (text[position] == '{' || text[position] == '['))
        {
            SkipJsonValue(text, position);
        }
        else
        {
            const std::size_t start = position;
            while (position < text.size() && text[position] != ',' && text[position] != '}' &&
                   !IsJsonSpace(text[position]))
            {
                ++position;
            }
            fields[key] = std::string(text.substr(start, position - start));
        }
        SkipSpace(text, position);
        if (position < text.size() && text[position] == ',')
        {
            ++position;
            continue;
        }
        break;
    }
    return fields;
}

} // namespace launcher
