#include "logbook/plainorder.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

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

// The digits of the number written at s[k...] without its leading zeros ("007" -> "7",
// "000" -> "0"); moves k past it.
QStringView numberAt(QStringView s, qsizetype& k) {
    while (k < s.size() && s[k] == u'0' && k + 1 < s.size() && isDigit(s[k + 1].unicode())) ++k;
    const qsizetype from = k;
    while (k < s.size() && isDigit(s[k].unicode())) ++k;
    return s.mid(from, k - from);
}

// The two numbers written at a[i...] and b[j...], by value: leading zeros do
// not count. Moves i and j past them.
int compareNumbers(QStringView a, qsizetype& i, QStringView b, qsizetype& j) {
    const QStringView x = numberAt(a, i), y = numberAt(b, j);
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

namespace {

// The bytes whose order (unsigned, shorter first where one begins the other) is the order
// comparePlain() gives: a sign's or letter's weight, and for a run of digits the digits'
// weight, the number of its digits without leading zeros (at most MaxDigits), those digits.
// A run's weight is none of the signs' and letters', so equal bytes up to any point are read
// the same way on both sides.
std::string plainKey(QStringView s) {
    std::string key;
    key.reserve(std::size_t(s.size()) + 8);
    for (qsizetype i = 0; i < s.size();) {
        if (!isDigit(s[i].unicode())) {
            key += char(Weight[s[i].unicode()]);
            ++i;
            continue;
        }
        const QStringView number = numberAt(s, i);
        key += char(DigitGroup);
        key += char(number.size());
        for (const QChar c : number) key += char(c.unicode());
    }
    return key;
}

} // namespace

bool sortPlainNames(QStringList& names) {
    if (!std::all_of(names.cbegin(), names.cend(), [](const QString& n) { return plain(n); })) return false;
    // Each name's key made once, not at every comparison.
    struct Keyed {
        std::string key;
        qsizetype at;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) keyed.push_back({plainKey(names[i]), i});
    std::sort(keyed.begin(), keyed.end(), [&names](const Keyed& a, const Keyed& b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : names[a.at] < names[b.at]; // equal to the collation: code-unit order
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const Keyed& k : keyed) sorted.append(std::move(names[k.at]));
    names = std::move(sorted);
    return true;
}

} // namespace logbook
