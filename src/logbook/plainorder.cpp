#include "logbook/plainorder.h"

#include <algorithm>
#include <array>

namespace logbook {

namespace {

// The collation's order of the printable ASCII signs before the digits; the
// digits follow, then the letters (upper and lower case alike).
constexpr char Signs[] = " _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";
constexpr int DigitGroup = 100; // every number weighs between the signs and the letters
constexpr int MaxDigits = 200;  // longer runs are left to the collation

constexpr std::array<int, 128> makeWeights() {
    std::array<int, 128> w{};
    for (int i = 0; Signs[i] != '\0'; ++i) w[static_cast<unsigned char>(Signs[i])] = 1 + i;
    for (int c = 'a'; c <= 'z'; ++c) w[c] = w[c - 'a' + 'A'] = DigitGroup + 1 + (c - 'a');
    return w;
}
constexpr std::array<int, 128> Weight = makeWeights();

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool plain(QStringView s) {
    int run = 0;
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c < 0x20 || c > 0x7e) return false;
        run = isDigit(c) ? run + 1 : 0;
        if (run > MaxDigits) return false;
    }
    return true;
}

// The two numbers written at a[i...] and b[j...], by value: leading zeros do
// not count. Moves i and j past them.
int compareNumbers(QStringView a, qsizetype& i, QStringView b, qsizetype& j) {
    const auto digits = [](QStringView s, qsizetype& k) {
        while (k < s.size() && s[k] == u'0' && k + 1 < s.size() && isDigit(s[k + 1].unicode())) ++k;
        const qsizetype from = k;
        while (k < s.size() && isDigit(s[k].unicode())) ++k;
        return s.mid(from, k - from);
    };
    const QStringView x = digits(a, i), y = digits(b, j);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int comparePlain(QStringView a, QStringView b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char16_t x = a[i].unicode(), y = b[j].unicode();
        if (isDigit(x) && isDigit(y)) {
            if (const int c = compareNumbers(a, i, b, j)) return c;
            continue;
        }
        const int wx = isDigit(x) ? DigitGroup : Weight[x], wy = isDigit(y) ? DigitGroup : Weight[y];
        if (wx != wy) return wx < wy ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace

std::optional<int> comparePlainNames(QStringView a, QStringView b) {
    if (!plain(a) || !plain(b)) return std::nullopt;
    return comparePlain(a, b);
}

bool sortPlainNames(QStringList& names) {
    if (!std::all_of(names.cbegin(), names.cend(), [](const QString& n) { return plain(n); })) return false;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = comparePlain(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return true;
}

} // namespace logbook
