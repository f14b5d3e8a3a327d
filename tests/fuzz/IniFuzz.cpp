// Any settings file, any names and values: reading never fails or hangs, a
// refused write changes nothing, and a value that was accepted reads back
// exactly while another key of the section keeps what it read before.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ini/IniFile.h"
#include "platform/text/Cp1251.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

std::string_view Trim(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// What a stored value reads back as: without surrounding blanks or one pair of quotes.
std::string_view Stored(std::string_view value)
{
    value = Trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testkit::FuzzInput in(data, size);
    // Names and values come in as Windows-1251, so that every byte is a character.
    const std::string section = in.Text(12), key = in.Text(12), other = in.Text(12), value = in.Text(24);
    auto utf8 = [](std::string_view s) { return platform::Utf8FromCp1251(s); };
    std::string file = in.Rest();

    const auto otherBefore = platform::IniLookup(file, utf8(section), utf8(other));
    int number = 0;
    platform::ParseIniInteger(platform::IniLookup(file, utf8(section), utf8(key)).value_or(""), number);

    const std::string before = file;
    if (!platform::IniUpdate(file, utf8(section), {{utf8(key), utf8(value)}})) {
        if (file != before) std::abort();
        return 0;
    }
    if (platform::IniLookup(file, utf8(section), utf8(key)) != utf8(Stored(value))) std::abort();
    if (!platform::Cp1251EqualNoCase(Trim(other), Trim(key)) &&
        platform::IniLookup(file, utf8(section), utf8(other)) != otherBefore)
        std::abort();
    return 0;
}
