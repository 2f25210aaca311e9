// The device character set against Windows-1251, both ways.
#include <gtest/gtest.h>

#include <map>

#include "drivers/dalvern/engine/regfisc2160code.h"
#include "platform/variant/codepage.h"
#include "platform/variant/utf.h"

using namespace tolver;

namespace {

std::string Win(const char* utf8) { return Utf8ToCp1251(utf8); }

TEST(Fisc2160Code, LettersBothWays) {
    // Ё л к а
    EXPECT_EQ(WinToDos(Win("Ёлка")), "\xF0\xAB\xAA\xA0");
    EXPECT_EQ(DosToWin("\xF0\xAB\xAA\xA0"), Win("Ёлка"));
    EXPECT_EQ(DosToWin("\xE0\xE1\xE2\xE3\xE4\xE5"), Win("рстуфх"));
    EXPECT_EQ(DosToWin("\xF0\xF1\xF2\xF3\xF4\xF5"), Win("ЁёЄєЇї"));
    // Every Russian letter and the six special ones survive the round trip.
    const std::string all = Win("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяЁёЄєЇї");
    EXPECT_EQ(DosToWin(WinToDos(all)), all);
    EXPECT_EQ(WinToDos(Win("Я")), "\x9F");
    EXPECT_EQ(WinToDos(Win("я")), "\xEF");
}

TEST(Fisc2160Code, LatinStandInsAndUnchangedBytes) {
    // І і № go out Latin and stay Latin.
    EXPECT_EQ(WinToDos(Win("№5 Іі")), "N5 Ii");
    EXPECT_EQ(DosToWin("N5 Ii"), "N5 Ii");
    EXPECT_EQ(WinToDos(""), "");
    const std::string plain = "0123456789 ABCxyz[S1]o273920461";
    EXPECT_EQ(WinToDos(plain), plain);
    EXPECT_EQ(DosToWin(plain), plain);
    for (int c = 0; c < 0x80; ++c) {
        EXPECT_EQ(WinCharToDos(static_cast<std::uint8_t>(c)), c);
        EXPECT_EQ(DosCharToWin(static_cast<std::uint8_t>(c)), c);
    }
    // Device pseudo-graphics come back unchanged.
    EXPECT_EQ(DosCharToWin(0xB0), 0xB0);
    EXPECT_EQ(DosCharToWin(0xDF), 0xDF);
    EXPECT_EQ(DosCharToWin(0xF6), 0xF6);
    EXPECT_EQ(DosCharToWin(0xFF), 0xFF);
    // Embedded zero bytes keep the length.
    EXPECT_EQ(WinToDos(std::string("a\0b", 3)).size(), 3u);
}

// What the register prints for a device byte, written out here on its own: ASCII,
// А..п from 0x80, р..я from 0xE0, Ё ё Є є Ї ї from 0xF0; 0 for nothing it prints.
char32_t Printed(std::uint8_t d) {
    if (d >= 0x20 && d < 0x7F) return d;
    if (d >= 0x80 && d <= 0xAF) return U'А' + (d - 0x80);
    if (d >= 0xE0 && d <= 0xEF) return U'р' + (d - 0xE0);
    if (d >= 0xF0 && d <= 0xF5) return U"ЁёЄєЇї"[d - 0xF0];
    return 0;
}

std::string Printed(std::string_view device) {
    std::string out;
    for (const char c : device) Utf8Append(out, Printed(static_cast<std::uint8_t>(c)));
    return out;
}

// Every Windows-1251 letter or sign prints as itself, as its stand-in (І і № Ґ ґ as
// I i N Г г, a no-break space as a blank) or, where the register has no place for
// it, as "?"; never as another letter.
TEST(Fisc2160Code, EverySignPrintsAsItselfItsStandInOrAQuestionMark) {
    const std::map<char32_t, char32_t> standIns = {{U'І', U'I'}, {U'і', U'i'}, {U'№', U'N'},
                                                   {U'Ґ', U'Г'}, {U'ґ', U'г'}, {U'\u00A0', U' '}};
    int placeholders = 0;
    for (int c = 0x20; c < 0x100; ++c) {
        if (c == 0x7F) continue;  // a control byte, which TextToDos blanks
        const char32_t sign = Cp1251ToUnicode(static_cast<unsigned char>(c));
        const char32_t out = Printed(WinCharToDos(static_cast<std::uint8_t>(c)));
        const auto standIn = standIns.find(sign);
        const char32_t expected = standIn != standIns.end() ? standIn->second : sign;
        if (out == U'?' && expected != U'?')
            ++placeholders;
        else
            EXPECT_EQ(out, expected) << "byte " << c;
    }
    // Of 0x80..0xBF, all but Ё ё Є є Ї ї and the six stand-ins: « » ° € – — and the rest.
    EXPECT_EQ(placeholders, 64 - 12);
    EXPECT_EQ(Printed(TextToDos(Win("Хліб їжа єнот ґанок ІЇЄҐ"))), "Хлiб їжа єнот ганок IЇЄГ");
    EXPECT_EQ(Printed(TextToDos(Win("«5 €»\t°😀"))), "?5 ?? ??");
}

// A client's text: control bytes become blanks, so that no text carries a frame
// delimiter (SOH, STX, ETX, EOT) or an ACK or NAK; every other byte as WinToDos.
TEST(Fisc2160Code, ClientTextsCarryNoControlBytes) {
    std::string every;
    for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
    const std::string out = TextToDos(every);
    ASSERT_EQ(out.size(), 256u);
    for (int c = 0; c < 256; ++c) {
        const std::uint8_t expected = c < 0x20 || c == 0x7F ? ' ' : WinCharToDos(static_cast<std::uint8_t>(c));
        EXPECT_EQ(static_cast<std::uint8_t>(out[static_cast<std::size_t>(c)]), expected) << c;
    }
    EXPECT_EQ(TextToDos(Win("Ёлка\r\n№5")), "\xF0\xAB\xAA\xA0  N5");
}

}  // namespace
