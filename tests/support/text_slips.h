// What reads wrong in a text the program shows a user (a message, a form's
// label or prompt as the form shows it, a menu entry, a status text): the
// slips a scan of every such text looks for.
#pragma once

#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace drav::testing {

// The first slip of text, in words ("" when it reads right):
//   - a stray mnemonic mark: "&" before a letter or digit, shown as it stands;
//   - a doubled blank between words (blanks before and after the text, and a
//     right-aligned number of a fixed field such as "@ line   1", aside);
//   - doubled punctuation: "::", ": :", ". :", ".:", ",,", ";;", ", ,", ". ."
//     (an ellipsis "..." is no slip), or a question run into what follows it
//     ("?(");
//   - a misspelling or slip of grammar of the kinds met in the program's texts.
inline std::string text_slip(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&' && text[i + 1] == '&') {
            ++i;
            continue;
        }
        if (text[i] == '&' && alnum(text[i + 1])) return "a stray mnemonic mark \"&\"";
    }
    for (std::size_t at = text.find("  "); at != std::string_view::npos; at = text.find("  ", at + 1)) {
        // A right-aligned number: blanks up to digits that end the text or a word.
        std::size_t end = at;
        while (end < text.size() && text[end] == ' ') ++end;
        std::size_t digits = end;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) != 0) ++digits;
        if (digits > end && (digits == text.size() || !alnum(text[digits]))) continue;
        return "a doubled blank";
    }
    for (const std::string_view doubled : {"::", ": :", ". :", ".:", ",,", ";;", ", ,", ". .", "?("})
        if (text.find(doubled) != std::string_view::npos) return "doubled punctuation \"" + std::string(doubled) + "\"";
    for (std::size_t at = text.find(".."); at != std::string_view::npos; at = text.find("..", at + 1)) {
        std::size_t end = at;
        while (end < text.size() && text[end] == '.') ++end;
        if (end - at != 3 && end - at != 2) return "doubled punctuation \"..\"";
        // ".." stands only for a range or a parent folder ("0..255", "../x").
        if (end - at == 2 && !(at > 0 && (alnum(text[at - 1]) || text[at - 1] == '/' || text[at - 1] == ' ')))
            return "doubled punctuation \"..\"";
        at = end;
    }
    static constexpr std::array<std::string_view, 12> kSlips = {
        "Reseting", "reseting", "a parameters", "recieve", "occured",   "seperat",
        "existant", "adress",   "paramter",     "lenght",  "succesful", "untill"};
    for (const std::string_view slip : kSlips)
        if (text.find(slip) != std::string_view::npos) return "a slip: \"" + std::string(slip) + "\"";
    return {};
}

}  // namespace drav::testing
