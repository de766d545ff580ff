// A strict check of JSON text (RFC 8259): one value, nothing after it but
// blanks; strings without raw control characters, with valid escapes and
// valid UTF-8; numbers without leading zeros. For tests of a program's JSON
// output, where no JSON library is at hand.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text/TextCodec.h"

namespace vorn::test {

// Checks JSON text by recursive descent, building no values. ErrorIn runs a private parser over
// the text: Value picks a rule from the next byte, and Members calls Value again for nested
// content. The rules share the position at_, which only moves forward, and error_, which stays
// empty until a rule fails. A false result travels straight back up to ErrorIn, which returns the
// message.
class JsonSyntax {
  public:
    // Empty when `text` is one valid JSON document; else where and why not.
    [[nodiscard]] static std::string ErrorIn(std::string_view text) {
        JsonSyntax parser(text);
        parser.Blanks();
        if (!parser.Value())
            return parser.error_;
        parser.Blanks();
        if (parser.at_ != text.size())
            (void)parser.Fail("text after the value");
        return parser.error_;
    }

  private:
    explicit JsonSyntax(std::string_view text) : text_(text) {}

    bool Fail(const char* why) {
        // Only the first failure is kept, so an outer rule that fails because an inner one did
        // cannot replace the more precise message and position.
        if (error_.empty())
            error_ = std::string(why) + " at byte " + std::to_string(at_);
        return false;
    }
    bool Peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
    bool Take(char c) {
        if (!Peek(c))
            return false;
        ++at_;
        return true;
    }
    bool Word(std::string_view word) {
        // Near the end substr gives a shorter piece, which compares unequal, so cut-off text such
        // as "tru" fails here.
        if (text_.substr(at_, word.size()) != word)
            return Fail("unknown word");
        at_ += word.size();
        return true;
    }
    void Blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool Digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        return at_ > start || Fail("digit expected");
    }

    bool Value() {
        if (at_ >= text_.size())
            return Fail("value expected");
        switch (text_[at_]) {
        case '{':
            return Members('}', true);
        case '[':
            return Members(']', false);
        case '"':
            return String();
        case 't':
            return Word("true");
        case 'f':
            return Word("false");
        case 'n':
            return Word("null");
        default:
            return Number();
        }
    }

    // An object's members or an array's elements, up to `close`.
    bool Members(char close, bool object) {
        ++at_;
        Blanks();
        // An empty object or array may close only here, before the first element; after a comma
        // the loop demands another one, so "[1,]" fails with "digit expected at byte 3".
        if (Take(close))
            return true;
        while (true) {
            Blanks();
            if (object) {
                // String skips its first byte unchecked, so the quote must be confirmed before
                // calling it.
                if (!Peek('"') || !String())
                    return Fail("member name expected");
                Blanks();
                if (!Take(':'))
                    return Fail("':' expected");
                Blanks();
            }
            if (!Value())
                return false;
            Blanks();
            if (Take(close))
                return true;
            if (!Take(','))
                return Fail("',' or end expected");
        }
    }

    bool String() {
        const std::size_t start = ++at_;
        while (at_ < text_.size() && text_[at_] != '"') {
            // Where char is signed, bytes from 0x80 up would be negative and look like control
            // characters without this cast.
            const unsigned char c = static_cast<unsigned char>(text_[at_]);
            if (c < 0x20)
                return Fail("raw control character in a string");
            if (c == '\\') {
                ++at_;
                if (Take('u')) {
                    for (int i = 0; i < 4; ++i, ++at_) {
                        const char h = at_ < text_.size() ? text_[at_] : '\0';
                        if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') ||
                              (h >= 'A' && h <= 'F')))
                            return Fail("bad \\u escape");
                    }
                    // The loop has already moved past the four hex digits; falling through to the
                    // increment below would skip a byte.
                    continue;
                }
                if (at_ >= text_.size() ||
                    std::string_view("\"\\/bfnrt").find(text_[at_]) == std::string_view::npos)
                    return Fail("bad escape");
            }
            // After a simple escape this steps over the escaped character, so \" does not end the
            // string.
            ++at_;
        }
        // Checked once the whole content is scanned, so the reported byte is where the content
        // ends, not the offending one.
        if (!IsValidUtf8(text_.substr(start, at_ - start)))
            return Fail("string not valid UTF-8");
        return Take('"') || Fail("unterminated string");
    }

    bool Number() {
        Take('-');
        // A leading zero ends the integer part: "01" stops at byte 1, and ErrorIn reports the 1 as
        // text after the value.
        if (!Take('0') && !Digits())
            return false;
        if (Take('.') && !Digits())
            return false;
        if (Take('e') || Take('E')) {
            if (!Take('+'))
                Take('-');
            return Digits();
        }
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string error_;
};

} // namespace vorn::test
