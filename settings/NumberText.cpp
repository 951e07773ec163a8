/*
 * Reads whole numbers, decimals and screen areas from text with std::from_chars, which ignores the
 * locale. Each parser trims its text, then demands that the rest be used up entirely, and gives
 * nothing on failure. ParseGameArea splits at commas and passes each part to ParseDecimalText.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace vx {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// from_chars stops quietly at the first character it cannot use, so the end is checked too: "12ab"
// gives nothing, not 12.
template <class T> std::optional<T> WholeText(std::string_view s, auto... pFormat) {
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, pFormat...);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

} // namespace

// Takes the sign first, then the base prefix, then the digits, so "-$10" is -16. A bare "$" or
// "0x" gives nothing.
std::optional<int> ParseIntegerText(std::string_view pText) {
    std::string_view s = Trim(pText);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    const auto magnitude = WholeText<uint64_t>(s, base);
    // The magnitude may reach 2147483648 because the smallest int needs it. Without a minus sign
    // that same number is refused below.
    if (!magnitude || *magnitude > 0x80000000ull) return std::nullopt;
    const long long value =
        negative ? -static_cast<long long>(*magnitude) : static_cast<long long>(*magnitude);
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> ParseDecimalText(std::string_view pText) {
    std::string s(Trim(pText));
    if (const size_t comma = s.find(','); comma != std::string::npos) {
        if (s.find('.') != std::string::npos || s.find(',', comma + 1) != std::string::npos)
            return std::nullopt;
        s[comma] = '.';
    }
    // from_chars accepts no leading plus.
    if (!s.empty() && s.front() == '+') s.erase(0, 1);
    // The fixed format takes no exponent, so "1e3" is refused. "inf" and "nan" do parse, hence the
    // test for a finite value.
    const auto value = WholeText<double>(s, std::chars_format::fixed);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<TGameArea> ParseGameArea(std::string_view pText) {
    const std::string text(Trim(pText));
    if (text == "full") return TGameArea{};
    double part[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        // The last part runs to the end of the text, so a fifth number leaves a comma in it and is
        // refused.
        const size_t comma = i < 3 ? text.find(',', at) : text.size();
        if (comma == std::string::npos) return std::nullopt;
        const std::string_view item = std::string_view(text).substr(at, comma - at);
        // Each number on its own: a comma here separates, it is no decimal separator.
        if (item.find(',') != std::string_view::npos) return std::nullopt;
        const auto number = ParseDecimalText(item);
        if (!number) return std::nullopt;
        part[i] = *number;
        at = comma + 1;
    }
    // Sums of decimal fractions may land a hair above 100 through rounding.
    constexpr double kSlack = 1e-9;
    const auto [x, y, w, h] = part;
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > 100 + kSlack || y + h > 100 + kSlack)
        return std::nullopt;
    return TGameArea{false, x, y, w, h};
}

} // namespace vx
