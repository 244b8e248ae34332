#include "uddf/reader.h"

#include "uddf/convert.h"
#include "uddf/export.h"
#include "uddf/xmlinput.h"

#include "logbook/fields.h"
#include "logbook/textfile.h"

#include <QStringDecoder>

// What expat declares only for a library built with document type support, as Debian's is:
// the bounds of entity expansion.
#define XML_DTD
#include <expat.h>

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace uddf {

namespace {

using enum logbook::DiveField;

// The longest text any logbook file can hold: what the program's reader takes.
constexpr qsizetype MaxTextChars = logbook::InFile::MaxBytes;
// What a dive's elements may bring in texts, in all: its notes hold the comment twice (once
// plain, once labelled) beside the other texts.
constexpr qsizetype DiveTextBudget = 2 * MaxTextChars + 64 * 1024;
// Shorter texts for what only has to be a number, an id or a site's name.
constexpr qsizetype MaxNumberChars = 64;
constexpr qsizetype MaxIdChars = 1024;
constexpr qsizetype MaxNameChars = 64 * 1024;
// The links of a dive looked at for its site.
constexpr qsizetype MaxLinks = 64;

// ---- element names ------------------------------------------------------------------------

enum class El : quint8 {
    Other,
    BirthDate,
    BuoyancyControlDevice,
    Certification,
    DateTime,
    Depth,
    Dive,
    DiveComputer,
    DiveSite,
    DiveTime,
    Diver,
    Equipment,
    Fins,
    FirstName,
    Geography,
    GreatestDepth,
    InformationAfterDive,
    InformationBeforeDive,
    LastName,
    Level,
    Link,
    Location,
    LowestTemperature,
    Mask,
    Name,
    Notes,
    Owner,
    Para,
    Personal,
    Regulator,
    Samples,
    Site,
    Specialty,
    Suit,
    TankData,
    TankPressureBegin,
    TankPressureEnd,
    Temperature,
    Uddf,
    Visibility,
    Waypoint,
};

// An element by its local name (a prefix, when there is one, taken off), as expat gives it.
El elementOf(std::string_view name) {
    if (const auto colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    struct Entry {
        std::string_view name;
        El el;
    };
    // Sorted by name, for the binary search.
    static constexpr Entry Names[] = {
        {"birthdate", El::BirthDate},
        {"buoyancycontroldevice", El::BuoyancyControlDevice},
        {"certification", El::Certification},
        {"datetime", El::DateTime},
        {"depth", El::Depth},
        {"dive", El::Dive},
        {"divecomputer", El::DiveComputer},
        {"diver", El::Diver},
        {"divesite", El::DiveSite},
        {"divetime", El::DiveTime},
        {"equipment", El::Equipment},
        {"fins", El::Fins},
        {"firstname", El::FirstName},
        {"geography", El::Geography},
        {"greatestdepth", El::GreatestDepth},
        {"informationafterdive", El::InformationAfterDive},
        {"informationbeforedive", El::InformationBeforeDive},
        {"lastname", El::LastName},
        {"level", El::Level},
        {"link", El::Link},
        {"location", El::Location},
        {"lowesttemperature", El::LowestTemperature},
        {"mask", El::Mask},
        {"name", El::Name},
        {"notes", El::Notes},
        {"owner", El::Owner},
        {"para", El::Para},
        {"personal", El::Personal},
        {"regulator", El::Regulator},
        {"samples", El::Samples},
        {"site", El::Site},
        {"specialty", El::Specialty},
        {"suit", El::Suit},
        {"tankdata", El::TankData},
        {"tankpressurebegin", El::TankPressureBegin},
        {"tankpressureend", El::TankPressureEnd},
        {"temperature", El::Temperature},
        {"uddf", El::Uddf},
        {"visibility", El::Visibility},
        {"waypoint", El::Waypoint},
    };
    const auto it = std::lower_bound(std::begin(Names), std::end(Names), name,
                                     [](const Entry& e, std::string_view v) { return e.name < v; });
    return it != std::end(Names) && it->name == name ? it->el : El::Other;
}

// ---- texts --------------------------------------------------------------------------------

// The blank-free form in which ids are matched: a link to " site  2 " finds "site 2".
QString idKey(QStringView id) {
    QString k;
    k.reserve(id.size());
    for (const QChar c : id)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') k.append(c);
    return k;
}

// The escape that export puts before a comment that begins like a labelled paragraph: a zero
// width space, which no logbook text can hold (it is not in Windows-1252).
constexpr char16_t LabelEscape = 0x200B;

// A labelled paragraph of this program's own export: its key, and where its value starts.
bool labelOf(const QString& para, QStringView* key, qsizetype* value) {
    if (!para.startsWith(LabelPrefix)) return false;
    const qsizetype colon = para.indexOf(QStringLiteral(": "), LabelPrefix.size());
    if (colon < 0) return false;
    *key = QStringView(para).mid(LabelPrefix.size(), colon - LabelPrefix.size());
    *value = colon + 2;
    return !key->isEmpty() && !key->contains(u' ');
}

bool splitLabel(const QString& para, QString* key, QString* value) {
    QStringView k;
    qsizetype at = 0;
    if (!labelOf(para, &k, &at)) return false;
    *key = k.toString();
    *value = para.mid(at);
    return true;
}

// A plain paragraph: without the escape export puts before one that would read as a label.
QString plainPara(const QString& para) {
    if (para.size() > 1 && para[0] == QChar(LabelEscape) && QStringView(para).mid(1).startsWith(LabelPrefix))
        return para.mid(1);
    return para;
}

// A text of this program's own export goes back unchanged when the logbook can hold it: in
// Windows-1252 and without a line break (logbook::isLineBreak(): a line end, NUL or byte 26,
// which the writers refuse).
QString ownText(const QString& labelled) {
    const QString t = fromXmlSafe(labelled);
    const bool fits = logbook::firstUnencodable(t) < 0 && logbook::firstLineBreak(t) < 0;
    return fits ? t : toLogbookText(t);
}

// A text of another program as a logbook field takes it: trimmed, then cleaned of what a field
// cannot hold (toLogbookText()).
QString cleaned(const QString& text) { return toLogbookText(text.trimmed()); }

// A number field from another program: its converted value when it is a number the dive can
// have, nothing when it is a number it cannot have (or none at all: NaN, infinities), the
// text cleaned otherwise.
template <typename Convert> QString numberField(const QString& raw, Range range, Convert convert) {
    if (const auto v = plausible(raw, range)) return convert(*v);
    if (isUddfNumberSyntax(raw)) return {};
    return cleaned(raw);
}

// Empty, zero or no number a tank can have: a tank that tells nothing.
bool tellsNothing(const QString& raw) {
    if (raw.trimmed().isEmpty()) return true;
    if (const auto v = plausible(raw, PascalRange)) return *v == 0;
    return isUddfNumberSyntax(raw);
}

// The bytes a record line of these texts takes: quotes, commas, a quote inside a text
// doubled, CR LF.
qsizetype quotedLineBytes(const QStringList& texts) {
    qsizetype n = 2 + qMax<qsizetype>(0, texts.size() - 1);
    for (const QString& t : texts) n += t.size() + 2 + t.count(u'"');
    return n;
}

qsizetype zonedLineBytes(const QStringList& texts) {
    qsizetype column = 1;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        column += texts[i].size();
        if (i + 1 < texts.size()) column = logbook::PrintZone * ((column - 1) / logbook::PrintZone + 1) + 1;
    }
    return column - 1 + 2;
}

// Shortens the longest texts until the line they make fits what the program's reader takes,
// so that every imported file loads.
template <typename Bytes> void fitToReader(QStringList& texts, Bytes bytes) {
    for (qsizetype over = bytes(texts) - logbook::InFile::MaxBytes; over > 0;
         over = bytes(texts) - logbook::InFile::MaxBytes) {
        qsizetype longest = 0;
        for (qsizetype i = 1; i < texts.size(); ++i)
            if (texts[i].size() > texts[longest].size()) longest = i;
        QString& t = texts[longest];
        qsizetype keep = qMax<qsizetype>(0, t.size() - over);
        if (keep > 0 && t[keep - 1].isHighSurrogate()) --keep;
        t.truncate(keep);
    }
}

// ---- what the elements hold ---------------------------------------------------------------

struct SiteData {
    QString name, location;
};

// A dive as its elements come.
struct DiveInProgress {
    qint64 line = 0;
    qsizetype budget = DiveTextBudget;
    QStringList links;
    QString datetime;
    bool haveDatetime = false;
    QString tankBegin, tankEnd;                  // of the tank element being read
    std::optional<QPair<QString, QString>> tank; // the first tank that tells something
    bool anyWaypoint = false;
    QString waypointDepth, waypointTime, waypointTemperature;
    ProfileFold profile;
    std::optional<double> lowestWaypointKelvin;
    QString greatestDepth, lowestTemperature, visibility;
    bool haveGreatestDepth = false, haveLowestTemperature = false;
    QStringList paras; // the dive's notes, as written
    // Where this program's labelled paragraphs stand among them (-1: none): the eleven texts,
    // then the thirty cells.
    std::array<qsizetype, logbook::DiveFieldCount + CellCount> labelAt = filled(-1);

    static std::array<qsizetype, logbook::DiveFieldCount + CellCount> filled(qsizetype v) {
        std::array<qsizetype, logbook::DiveFieldCount + CellCount> a;
        a.fill(v);
        return a;
    }
};

// The value of a labelled paragraph.
QString labelValue(const QString& para) {
    QStringView key;
    qsizetype at = 0;
    return labelOf(para, &key, &at) ? para.mid(at) : QString();
}

// The place of a labelled paragraph's key among a dive's labels; -1 for another key.
int labelSlot(QStringView key) {
    // "mt(0)" .. "mt(29)", as cellKey() writes them: no sign, no leading zero.
    if (key.startsWith(u"mt(") && key.endsWith(u')') && key.size() >= 5 && key.size() <= 6) {
        int k = 0;
        for (const QChar c : key.mid(3, key.size() - 4)) {
            if (c < u'0' || c > u'9') return -1;
            k = k * 10 + (c.unicode() - u'0');
        }
        const bool canonical = key.size() == 5 || key[3] != u'0';
        return canonical && k < CellCount ? logbook::DiveFieldCount + k : -1;
    }
    for (const logbook::DiveField field : logbook::allFields<logbook::DiveField>())
        if (key == QLatin1StringView(logbook::keyOf(field))) return logbook::index(field);
    return -1;
}

// What the owner element holds, as written.
struct RawOwner {
    bool present = false;
    qsizetype budget = DiveTextBudget;
    QString firstName, lastName, birth;
    QStringList certifications;
    QList<QPair<El, QString>> pieces; // equipment element, its name
    QStringList paras;
};

// A dive converted, and the links to look its site up by once every site is known.
struct ConvertedDive {
    ImportedDive dive;
    QStringList links;
    bool own = false; // its texts came from this program's labelled paragraphs
};

ConvertedDive convert(DiveInProgress& raw) {
    ConvertedDive out;
    ImportedDive& dive = out.dive;
    dive.line = raw.line;
    out.links = std::move(raw.links);
    logbook::Record<logbook::DiveField> f;

    const auto when = parseUddfDateTime(raw.datetime);
    if (when) {
        dive.name = when->date.toString(QStringLiteral("yyyy-MM-dd"));
        if (when->time) dive.name += u'_' + when->time->toString(QStringLiteral("HHmm"));
    } else {
        dive.name = QStringLiteral("immersione");
    }

    // A dive of this program's own export, which labels all of its eleven texts, gives back
    // each text and cell exactly from its labelled paragraphs.
    const auto label = [&raw](int slot) {
        const qsizetype at = raw.labelAt[std::size_t(slot)];
        return at >= 0 ? labelValue(raw.paras[at]) : QString();
    };
    out.own = std::all_of(raw.labelAt.begin(), raw.labelAt.begin() + logbook::DiveFieldCount,
                          [](qsizetype at) { return at >= 0; });
    if (out.own) {
        for (const logbook::DiveField field : logbook::allFields<logbook::DiveField>())
            f[field] = ownText(label(logbook::index(field)));
        dive.fields = f.texts();
        dive.cells.reserve(CellCount);
        for (int k = 0; k < CellCount; ++k) dive.cells.append(ownText(label(logbook::DiveFieldCount + k)));
        return out;
    }

    f[Date] = when ? logbookDateText(when->date) : cleaned(raw.datetime);
    if (plausible(raw.visibility, VisibilityRange) || !isUddfNumberSyntax(raw.visibility))
        f[Visibility] = cleaned(raw.visibility);
    const auto celsius = [](double k) { return oneDecimal(celsiusFromKelvin(k)); };
    if (raw.haveLowestTemperature && !raw.lowestTemperature.trimmed().isEmpty())
        f[Temperature] = numberField(raw.lowestTemperature, KelvinRange, celsius);
    // Most dive computers give the water's temperature only at each waypoint.
    if (f[Temperature].isEmpty() && raw.lowestWaypointKelvin) f[Temperature] = celsius(*raw.lowestWaypointKelvin);
    if (raw.tank) {
        const auto bar = [](double pa) { return atMostOneDecimal(barFromPascal(pa)); };
        f[PressureStart] = numberField(raw.tank->first, PascalRange, bar);
        f[PressureEnd] = numberField(raw.tank->second, PascalRange, bar);
    }

    const ProfileFold& profile = raw.profile;
    const auto metres = [](double m) { return oneDecimal(m); };
    if (raw.haveGreatestDepth && !raw.greatestDepth.trimmed().isEmpty())
        f[MaxDepth] = numberField(raw.greatestDepth, DepthRange, metres);
    if (f[MaxDepth].isEmpty())
        if (const auto deepest = profile.greatestDepth()) f[MaxDepth] = oneDecimal(*deepest);
    f[SafetyStop] = profile.madeSafetyStop() ? QStringLiteral("S") : QStringLiteral("N");
    dive.cells = profile.cells();

    // Anywhere else every paragraph is a note, one that reads like a label too.
    QStringList comment;
    for (const QString& para : std::as_const(raw.paras))
        if (const QString t = cleaned(plainPara(para)); !t.isEmpty()) comment.append(t);
    f[Comment] = comment.join(u' ');
    if (profile.longer()) {
        const QString note = QStringLiteral("Immersione di %1 minuti: profilo limitato ai primi 90.")
                                 .arg(qRound(profile.lastSeconds() / 60));
        f[Comment] = f[Comment].isEmpty() ? note : f[Comment] + u' ' + note;
    }
    dive.fields = f.texts();
    return out;
}

// The owner as the diver files: this program's labelled paragraphs exactly, else what the
// UDDF elements give.
ImportedDiver convertOwner(const RawOwner& raw) {
    ImportedDiver diver;
    if (!raw.present) return diver;
    std::unordered_map<QString, QString> labels;
    for (const QString& para : raw.paras) {
        QString key, value;
        if (splitLabel(para, &key, &value)) labels.insert_or_assign(key, value);
    }
    // This program's own export labels all of the personal texts, all of the equipment, or
    // both; any other paragraph is a note, one that reads like a label too.
    const auto labelled = [&](const QStringList& keys) {
        QStringList texts;
        for (const QString& key : keys) {
            const auto it = labels.find(key);
            if (it == labels.end()) return QStringList();
            texts.append(ownText(it->second));
        }
        return texts;
    };
    diver.personal = labelled(personalKeys());
    diver.equipment = labelled(equipmentKeys());
    QStringList plain;
    for (const QString& para : raw.paras) {
        QString key, value;
        if (splitLabel(para, &key, &value) && ((!diver.personal.isEmpty() && personalKeys().contains(key)) ||
                                               (!diver.equipment.isEmpty() && equipmentKeys().contains(key))))
            continue;
        if (const QString t = cleaned(plainPara(para)); !t.isEmpty()) plain.append(t);
    }

    if (diver.personal.isEmpty()) {
        using enum logbook::PersonalField;
        logbook::Record<logbook::PersonalField> p;
        p[Name] = cleaned(raw.firstName + u' ' + raw.lastName);
        if (const auto born = parseUddfDateTime(raw.birth)) p[Born] = logbookDateText(born->date);
        for (qsizetype i = 0; i < raw.certifications.size() && i < qsizetype(std::size(logbook::Certifications)); ++i)
            p[logbook::Certifications[i]] = cleaned(raw.certifications[i]);
        p[Notes] = plain.join(u' ');
        bool any = false;
        for (const QString& t : p.texts()) any = any || !t.isEmpty();
        if (any) diver.personal = p.texts();
    }

    if (diver.equipment.isEmpty() && !raw.pieces.isEmpty()) {
        using enum logbook::EquipmentField;
        logbook::Record<logbook::EquipmentField> e;
        const auto put = [&](logbook::EquipmentField field, const QString& name) {
            if (e[field].isEmpty()) e[field] = cleaned(name);
        };
        // The schema's regulators fill the two regulators, then the two first stages.
        constexpr logbook::EquipmentField Regulators[] = {Regulator1, Regulator2, FirstStage1, FirstStage2};
        std::size_t regulators = 0;
        for (const auto& [element, name] : raw.pieces) {
            if (element == El::Suit)
                put(Suit, name);
            else if (element == El::BuoyancyControlDevice)
                put(Jacket, name);
            else if (element == El::Regulator && regulators < std::size(Regulators))
                put(Regulators[regulators++], name);
            else if (element == El::DiveComputer)
                put(Computer, name);
            else if (element == El::Mask)
                put(Mask, name);
            else if (element == El::Fins)
                put(Fins, name);
        }
        bool any = false;
        for (const QString& t : e.texts()) any = any || !t.isEmpty();
        if (any) diver.equipment = e.texts();
    }
    fitToReader(diver.personal, quotedLineBytes);
    fitToReader(diver.equipment, quotedLineBytes);
    return diver;
}

// ---- the reader ---------------------------------------------------------------------------

// The pieces expat gets while no token is left over from the last one. A token it has not
// finished (a tag, a comment) it reads from its start again with every piece, so while one
// is long the pieces grow with it: the times it is read again stay few.
constexpr qsizetype PieceBytes = 64 * 1024;

// Reads a document through expat, its elements as they open and close. Each open element is
// on a stack with what it is to the import (its role), which depends on where it stands:
// outside any dive, in a dive, in a dive site, in the owner. A text the import keeps is
// collected from its element's characters (those of elements inside it too), within a bound
// of its own; every other text passes by in expat's pieces and is never held. Waypoints are
// folded into the dive's profile as they end, and each dive is handed on as it ends.
class Reader {
public:
    Reader(const DiveSink& sink, const std::atomic<bool>* stop) : m_sink(sink), m_stop(stop) {
        m_open.reserve(uddf::MaxDepth);
    }
    ~Reader() {
        if (m_xml) XML_ParserFree(m_xml);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    ParsedFile read(XmlInput& input) {
        ParsedFile result;
        parse(input);
        if (m_stopped) return result;
        if (!m_failure && input.failure()) m_failure = input.failure();
        if (m_failure) {
            result.failure = m_failure;
            return result;
        }
        if (m_dives == 0 && m_skipped.isEmpty()) {
            result.failure = ImportFailure{FailureKind::NoDive, m_rootLine, {}, {}, 0};
            return result;
        }
        // Now every site is known.
        for (ConvertedDive& c : m_heldBack) {
            if (!deliver(c, true)) return result;
        }
        m_heldBack.clear();
        result.skipped = m_skipped;
        result.diver = convertOwner(m_owner);
        return result;
    }

private:
    // What an open element is to the import.
    enum class Role : quint8 { Other, DiveSite, Site, Owner, Dive, Waypoint, Tank, Text, InText };
    struct Open {
        El el;
        Role role;
    };

    // The texts collected, by what they are for.
    enum class Leaf {
        None,
        FirstName,
        LastName,
        Birth,
        Certification,
        PieceName,
        OwnerPara,
        SiteName,
        SiteLocation,
        DiveDateTime,
        TankBegin,
        TankEnd,
        WaypointDepth,
        WaypointTime,
        WaypointTemperature,
        GreatestDepth,
        LowestTemperature,
        Visibility,
        DivePara,
    };

    // ---- expat ----

    // Feeds the document to expat piece by piece. expat reads UTF-8, UTF-16, ISO-8859-1 and
    // ASCII itself; a document in another encoding (windows-1252, Shift_JIS ...) is read again
    // from its start, turned into UTF-8 by Qt's decoder for that encoding on its way to expat.
    void parse(XmlInput& input) {
        create(nullptr);
        feed(input, nullptr);
        if (m_otherEncoding.isEmpty() || m_caught || m_stopped) return;
        QStringDecoder decoder(m_otherEncoding.constData());
        if (!decoder.isValid() || !input.rewind()) return; // expat's failure stands
        m_failure.reset();
        create("UTF-8");
        feed(input, &decoder);
    }

    void create(const XML_Char* encoding) {
        if (m_xml) XML_ParserFree(m_xml);
        m_xml = XML_ParserCreate(encoding);
        if (!m_xml) throw std::bad_alloc();
        XML_SetUserData(m_xml, this);
        XML_SetElementHandler(m_xml, &Reader::call<&Reader::startElement, const XML_Char*, const XML_Char**>,
                              &Reader::call<&Reader::endElement, const XML_Char*>);
        XML_SetCharacterDataHandler(m_xml, &Reader::call<&Reader::characters, const XML_Char*, int>);
        XML_SetEntityDeclHandler(m_xml,
                                 &Reader::call<&Reader::entityDeclared, const XML_Char*, int, const XML_Char*, int,
                                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*>);
        XML_SetAttlistDeclHandler(m_xml, &Reader::call<&Reader::attributeDeclared, const XML_Char*, const XML_Char*,
                                                       const XML_Char*, const XML_Char*, int>);
        XML_SetUnknownEncodingHandler(m_xml, &Reader::otherEncoding, this);
        // No external entity is ever read, nor a parameter entity expanded.
        XML_SetParamEntityParsing(m_xml, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(m_xml, float(MaxEntityAmplification));
        XML_SetBillionLaughsAttackProtectionActivationThreshold(m_xml, MaxEntityChars);
    }

    // The bytes of the document in pieces to expat: straight into its buffer, or through the
    // decoder of a document's own encoding.
    void feed(XmlInput& input, QStringDecoder* decoder) {
        QByteArray raw;
        qint64 fed = 0;
        for (bool last = false; !last;) {
            if (m_stop && m_stop->load(std::memory_order_relaxed)) {
                m_stopped = true;
                return;
            }
            // The start of a token expat has not finished is where it stands now.
            const qint64 pending = fed - XML_GetCurrentByteIndex(m_xml);
            if (pending > MaxTokenBytes) {
                m_failure = ImportFailure{FailureKind::TextTooLong, line(), {}, {}, 0};
                return;
            }
            qsizetype want = input.piece();
            if (want <= 0)
                want = pending > 0 ? qMin(qMax(PieceBytes, pending), MaxTokenBytes + 1 - pending) : PieceBytes;
            XML_Status status = XML_STATUS_OK;
            if (!decoder) {
                char* buffer = static_cast<char*>(XML_GetBuffer(m_xml, int(want)));
                if (!buffer) throw std::bad_alloc();
                const qsizetype got = input.read(buffer, want);
                if (got < 0) return;
                last = got == 0;
                fed += got;
                status = XML_ParseBuffer(m_xml, int(got), last);
            } else {
                raw.resize(want);
                const qsizetype got = input.read(raw.data(), want);
                if (got < 0) return;
                last = got == 0;
                const QByteArray utf8 = QString(decoder->decode(QByteArrayView(raw.constData(), got))).toUtf8();
                if (decoder->hasError()) {
                    m_failure =
                        ImportFailure{FailureKind::NotWellFormed,
                                      line(),
                                      QStringLiteral("bytes that are not %1").arg(QString::fromLatin1(m_otherEncoding)),
                                      {},
                                      0};
                    return;
                }
                fed += utf8.size();
                status = XML_Parse(m_xml, utf8.constData(), int(utf8.size()), last);
            }
            if (m_caught) std::rethrow_exception(std::exchange(m_caught, nullptr));
            if (status != XML_STATUS_OK) {
                if (m_failure || m_stopped) return;
                const XML_Error error = XML_GetErrorCode(m_xml);
                if (error == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
                if (error == XML_ERROR_AMPLIFICATION_LIMIT_BREACH)
                    m_failure = ImportFailure{FailureKind::TooMuchExpansion, line(), {}, {}, 0};
                else
                    m_failure = ImportFailure{FailureKind::NotWellFormed, line(), errorWords(error), {}, 0};
                return;
            }
        }
    }

    // expat's words for what is wrong, without the "not well-formed" that the message says
    // already: "mismatched tag", "invalid token".
    static QString errorWords(XML_Error error) {
        QString words = QString::fromUtf8(XML_ErrorString(error));
        if (words.startsWith(QLatin1String("not well-formed (")) && words.endsWith(u')'))
            words = words.mid(17, words.size() - 18);
        return words;
    }

    // A handler of expat's, given the reader; C++ exceptions do not pass through expat: the
    // first one stops the parser and is thrown again once expat has returned.
    template <auto Member, typename... Args> static void XMLCALL call(void* self, Args... args) {
        Reader* r = static_cast<Reader*>(self);
        if (r->m_caught || r->m_failure || r->m_stopped) return;
        try {
            (r->*Member)(args...);
        } catch (...) {
            r->m_caught = std::current_exception();
            XML_StopParser(r->m_xml, XML_FALSE);
        }
    }

    // Stops the reading for a reason of the import's own, at the current line.
    void fail(FailureKind kind) {
        m_failure = ImportFailure{kind, qint64(XML_GetCurrentLineNumber(m_xml)), {}, {}, 0};
        XML_StopParser(m_xml, XML_FALSE);
    }

    // An encoding expat does not know itself: noted, and refused for now (start() reads the
    // document again through Qt's decoder).
    static int XMLCALL otherEncoding(void* self, const XML_Char* name, XML_Encoding*) {
        static_cast<Reader*>(self)->m_otherEncoding = QByteArray(name).left(256);
        return XML_STATUS_ERROR;
    }

    // The document type may declare general entities; parameter entities and attribute
    // defaults, which no UDDF file uses, refuse it.
    void entityDeclared(const XML_Char*, int parameter, const XML_Char*, int, const XML_Char*, const XML_Char*,
                        const XML_Char*, const XML_Char*) {
        if (parameter) fail(FailureKind::DoctypeNotRead);
    }
    void attributeDeclared(const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char* byDefault, int) {
        if (byDefault) fail(FailureKind::DoctypeNotRead);
    }

    // ---- the elements ----

    qsizetype depth() const { return m_open.size(); }
    // The element at this depth of the open ones (1 for the root).
    El at(qsizetype depth) const { return depth >= 1 && depth <= m_open.size() ? m_open[depth - 1].el : El::Other; }
    qint64 line() const { return qint64(XML_GetCurrentLineNumber(m_xml)); }

    static QString attribute(const XML_Char** attributes, std::string_view name) {
        for (const XML_Char** a = attributes; *a; a += 2)
            if (name == a[0]) return QString::fromUtf8(a[1]);
        return {};
    }

    void startElement(const XML_Char* name, const XML_Char** attributes) {
        if (depth() >= uddf::MaxDepth) return fail(FailureKind::TooDeep);
        m_textRun = 0;
        const El el = elementOf(name);
        const El parent = m_open.isEmpty() ? El::Other : m_open.last().el;
        Role role = Role::Other;
        if (m_open.isEmpty()) {
            m_rootLine = line();
            // Any other document is no UDDF file, whatever elements it holds.
            if (el != El::Uddf) {
                const QString root = QString::fromUtf8(name).left(256);
                m_failure =
                    ImportFailure{FailureKind::NotUddf, m_rootLine, root.mid(root.lastIndexOf(u':') + 1), {}, 0};
                XML_StopParser(m_xml, XML_FALSE);
                return;
            }
        }
        if (m_collecting != Leaf::None)
            role = Role::InText; // inside a text: only its characters count
        else if (m_diveAt > 0)
            role = startInDive(el, parent, attributes);
        else if (m_inSite)
            role = startInSite(el, parent);
        else if (m_ownerAt > 0)
            role = startInOwner(el, parent);
        else
            role = startElsewhere(el, parent, attributes);
        m_open.append({el, role});
    }

    // Outside any dive, site and owner: dives, the owner, dive sites.
    Role startElsewhere(El el, El parent, const XML_Char** attributes) {
        switch (el) {
        case El::Dive:
            m_dive = {};
            m_dive.line = line();
            m_diveAt = depth() + 1;
            return Role::Dive;
        case El::Owner:
            if (parent != El::Diver || m_owner.present) break;
            m_owner.present = true;
            m_ownerAt = depth() + 1;
            return Role::Owner;
        case El::DiveSite: ++m_divesites; return Role::DiveSite;
        case El::Site: {
            if (m_divesites == 0) break;
            m_inSite = true;
            const QString id = attribute(attributes, "id");
            m_siteIdUsable = id.size() <= MaxIdChars;
            m_siteId = m_siteIdUsable ? idKey(id) : QString();
            m_siteLine = line();
            m_site = {};
            return Role::Site;
        }
        default: break;
        }
        return Role::Other;
    }

    // In a dive site: its name and its location.
    Role startInSite(El el, El parent) {
        if (el == El::Name && m_open.last().role == Role::Site) // the site's own name
            return collect(Leaf::SiteName, MaxNameChars);
        if (el == El::Location && parent == El::Geography) return collect(Leaf::SiteLocation, MaxNameChars);
        return Role::Other;
    }

    // In the owner: the name, the birth date, certifications, equipment, notes.
    Role startInOwner(El el, El parent) {
        const qsizetype d = depth() + 1;
        switch (el) {
        case El::FirstName:
            if (parent == El::Personal) return collect(Leaf::FirstName, MaxNameChars);
            break;
        case El::LastName:
            if (parent == El::Personal) return collect(Leaf::LastName, MaxNameChars);
            break;
        case El::DateTime:
            if (parent == El::BirthDate) return collect(Leaf::Birth, MaxNumberChars);
            break;
        case El::Level:
        case El::Specialty:
            if (parent == El::Certification) return collect(Leaf::Certification, MaxNameChars);
            break;
        case El::Name:
            // owner / equipment / a piece / name
            if (d == m_ownerAt + 3 && at(m_ownerAt + 1) == El::Equipment) {
                m_piece = parent;
                return collect(Leaf::PieceName, MaxNameChars);
            }
            break;
        case El::Para:
            // owner / notes / para
            if (d == m_ownerAt + 2 && parent == El::Notes) return collect(Leaf::OwnerPara, MaxTextChars);
            break;
        default: break;
        }
        return Role::Other;
    }

    // In a dive: its links, date, tanks, waypoints, what it gives after the dive, its notes.
    Role startInDive(El el, El parent, const XML_Char** attributes) {
        const qsizetype d = depth() + 1;
        const bool inWaypoint = parent == El::Waypoint && m_open.last().role == Role::Waypoint;
        switch (el) {
        case El::Link:
            if (parent == El::InformationBeforeDive || d == m_diveAt + 1) {
                const QString ref = attribute(attributes, "ref");
                if (ref.size() <= MaxIdChars && m_dive.links.size() < MaxLinks) m_dive.links.append(idKey(ref));
            }
            break;
        case El::DateTime:
            if (parent == El::InformationBeforeDive) return collect(Leaf::DiveDateTime, MaxNameChars);
            break;
        case El::TankData:
            m_dive.tankBegin.clear();
            m_dive.tankEnd.clear();
            return Role::Tank;
        case El::TankPressureBegin:
            if (parent == El::TankData) return collect(Leaf::TankBegin, MaxNameChars);
            break;
        case El::TankPressureEnd:
            if (parent == El::TankData) return collect(Leaf::TankEnd, MaxNameChars);
            break;
        case El::Waypoint:
            if (parent != El::Samples) break;
            m_dive.anyWaypoint = true;
            m_dive.waypointDepth.resize(0);
            m_dive.waypointTime.resize(0);
            m_dive.waypointTemperature.resize(0);
            return Role::Waypoint;
        case El::Depth:
            if (inWaypoint) return collect(Leaf::WaypointDepth, MaxNumberChars);
            break;
        case El::DiveTime:
            if (inWaypoint) return collect(Leaf::WaypointTime, MaxNumberChars);
            break;
        case El::Temperature:
            if (inWaypoint) return collect(Leaf::WaypointTemperature, MaxNumberChars);
            break;
        case El::GreatestDepth:
            if (parent != El::InformationAfterDive) break;
            m_dive.haveGreatestDepth = true;
            return collect(Leaf::GreatestDepth, MaxNameChars);
        case El::LowestTemperature:
            if (parent != El::InformationAfterDive) break;
            m_dive.haveLowestTemperature = true;
            return collect(Leaf::LowestTemperature, MaxNameChars);
        case El::Visibility:
            if (parent == El::InformationAfterDive) return collect(Leaf::Visibility, MaxNameChars);
            break;
        case El::Para:
            // The dive's own notes (dive / informationafterdive / notes / para); not those of
            // its observations, symptoms or equipment.
            if (parent == El::Notes && d == m_diveAt + 3 && at(m_diveAt + 1) == El::InformationAfterDive)
                return collect(Leaf::DivePara, MaxTextChars);
            break;
        default: break;
        }
        return Role::Other;
    }

    void endElement(const XML_Char*) {
        m_textRun = 0;
        const Open closed = m_open.takeLast();
        switch (closed.role) {
        case Role::Text: textEnded(); break;
        case Role::Waypoint: waypointEnded(); break;
        case Role::Tank:
            if (!m_dive.tank && !(tellsNothing(m_dive.tankBegin) && tellsNothing(m_dive.tankEnd)))
                m_dive.tank = qMakePair(m_dive.tankBegin, m_dive.tankEnd);
            break;
        case Role::Dive:
            m_diveAt = 0;
            diveEnded();
            break;
        case Role::Site:
            m_inSite = false;
            siteEnded();
            break;
        case Role::Owner: m_ownerAt = 0; break;
        case Role::DiveSite: --m_divesites; break;
        case Role::InText:
        case Role::Other: break;
        }
    }

    // ---- the texts ----

    Role collect(Leaf leaf, qsizetype limit) {
        m_collecting = leaf;
        m_limit = limit;
        m_text.resize(0);
        return Role::Text;
    }

    // A piece of text. One text (between two tags) longer than MaxTokenBytes refuses the
    // document; of a text collected, what fits its bound and its dive's (or owner's) budget
    // is kept.
    void characters(const XML_Char* s, int length) {
        m_textRun += length;
        if (m_textRun > MaxTokenBytes) return fail(FailureKind::TextTooLong);
        if (m_collecting == Leaf::None) return;
        qsizetype room = m_limit - m_text.size();
        qsizetype* budget = m_diveAt > 0 ? &m_dive.budget : m_ownerAt > 0 ? &m_owner.budget : nullptr;
        if (budget) room = qMin(room, *budget);
        if (room <= 0) return;
        // A byte of UTF-8 gives at most one unit of UTF-16.
        const qsizetype before = m_text.size();
        m_text.resize(before + length);
        QChar* end = m_utf8.appendToBuffer(m_text.data() + before, QByteArrayView(s, length));
        const qsizetype taken = qMin<qsizetype>(end - (m_text.constData() + before), room);
        m_text.resize(before + taken);
        if (budget) *budget -= taken;
    }

    void textEnded() {
        const Leaf leaf = std::exchange(m_collecting, Leaf::None);
        switch (leaf) {
        case Leaf::None: break;
        case Leaf::WaypointDepth: m_dive.waypointDepth.swap(m_text); break;
        case Leaf::WaypointTime: m_dive.waypointTime.swap(m_text); break;
        case Leaf::WaypointTemperature: m_dive.waypointTemperature.swap(m_text); break;
        case Leaf::FirstName: m_owner.firstName = std::exchange(m_text, {}); break;
        case Leaf::LastName: m_owner.lastName = std::exchange(m_text, {}); break;
        case Leaf::Birth: m_owner.birth = std::exchange(m_text, {}); break;
        case Leaf::Certification:
            if (m_owner.certifications.size() < 16) m_owner.certifications.append(std::exchange(m_text, {}));
            break;
        case Leaf::PieceName:
            if (m_owner.pieces.size() < 64) m_owner.pieces.append({m_piece, std::exchange(m_text, {})});
            break;
        case Leaf::OwnerPara:
            if (m_owner.paras.size() < 256) m_owner.paras.append(std::exchange(m_text, {}));
            break;
        case Leaf::SiteName: m_site.name = std::exchange(m_text, {}); break;
        case Leaf::SiteLocation: m_site.location = std::exchange(m_text, {}); break;
        case Leaf::DiveDateTime:
            if (!m_dive.haveDatetime) m_dive.datetime = std::exchange(m_text, {});
            m_dive.haveDatetime = true;
            break;
        case Leaf::TankBegin: m_dive.tankBegin = std::exchange(m_text, {}); break;
        case Leaf::TankEnd: m_dive.tankEnd = std::exchange(m_text, {}); break;
        case Leaf::GreatestDepth: m_dive.greatestDepth = std::exchange(m_text, {}); break;
        case Leaf::LowestTemperature: m_dive.lowestTemperature = std::exchange(m_text, {}); break;
        case Leaf::Visibility: m_dive.visibility = std::exchange(m_text, {}); break;
        case Leaf::DivePara: {
            QStringView key;
            qsizetype value = 0;
            if (labelOf(m_text, &key, &value))
                if (const int slot = labelSlot(key); slot >= 0) m_dive.labelAt[std::size_t(slot)] = m_dive.paras.size();
            m_dive.paras.append(std::exchange(m_text, {}));
            break;
        }
        }
    }

    // ---- what ends ----

    void waypointEnded() {
        const auto depth = plausible(m_dive.waypointDepth, DepthRange);
        const auto time = plausible(m_dive.waypointTime, TimeRange);
        if (depth && time) m_dive.profile.add({*time, *depth});
        if (const auto k = plausible(m_dive.waypointTemperature, KelvinRange))
            if (!m_dive.lowestWaypointKelvin || *k < *m_dive.lowestWaypointKelvin) m_dive.lowestWaypointKelvin = k;
    }

    void siteEnded() {
        // The first site of an id counts; ids with blanks in them are matched without them.
        if (!m_siteIdUsable || m_sites.count(m_siteId) > 0) return;
        m_siteChars += m_siteId.size() + m_site.name.size() + m_site.location.size();
        if (m_sites.size() >= MaxSites || m_siteChars > MaxSiteChars) {
            m_failure = ImportFailure{FailureKind::TooManySites, m_siteLine, {}, {}, 0};
            XML_StopParser(m_xml, XML_FALSE);
            return;
        }
        m_sites.emplace(m_siteId, m_site);
    }

    void diveEnded() {
        // A dive element with no waypoint, no date and no depth is a placeholder, such as the
        // "previous dive" a rebreather's export writes with only a surface interval.
        if (!m_dive.anyWaypoint && m_dive.datetime.trimmed().isEmpty() && m_dive.greatestDepth.trimmed().isEmpty()) {
            m_skipped.append({m_dive.line, SkipReason::Placeholder});
        } else {
            ++m_dives;
            ConvertedDive c = convert(m_dive);
            deliver(c, false);
        }
        m_dive = {};
    }

    // Gives the dive to the sink once its site is known: always at the end, before only when
    // its first link names a site already read (or it has no link, or it is this program's own).
    bool deliver(ConvertedDive& c, bool atEnd) {
        if (!c.own && !c.links.isEmpty()) {
            if (!atEnd && m_sites.count(c.links.first()) == 0) {
                m_heldBack.append(std::move(c));
                return true;
            }
            for (const QString& ref : std::as_const(c.links)) {
                const auto it = m_sites.find(ref);
                if (it == m_sites.end()) continue;
                c.dive.fields[logbook::index(Site)] = cleaned(it->second.name);
                c.dive.fields[logbook::index(Zone)] = cleaned(it->second.location);
                break;
            }
        }
        fitToReader(c.dive.fields, quotedLineBytes);
        fitToReader(c.dive.cells, zonedLineBytes);
        if (!m_sink(std::move(c.dive))) {
            m_stopped = true;
            if (!atEnd) XML_StopParser(m_xml, XML_FALSE);
        }
        return !m_stopped;
    }

    const DiveSink& m_sink;
    const std::atomic<bool>* m_stop;
    XML_Parser m_xml = nullptr;
    std::exception_ptr m_caught;
    QByteArray m_otherEncoding; // the document's encoding, when expat does not know it
    std::optional<ImportFailure> m_failure;
    bool m_stopped = false;
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};

    QList<Open> m_open;
    qint64 m_rootLine = 1;
    qint64 m_textRun = 0; // the bytes of the text since the last tag

    Leaf m_collecting = Leaf::None;
    qsizetype m_limit = 0;
    QString m_text;

    qsizetype m_diveAt = 0;  // the depth of the dive being read; 0 outside one
    qsizetype m_ownerAt = 0; // the depth of the owner; 0 outside it
    bool m_inSite = false;
    int m_divesites = 0; // divesite elements open around
    DiveInProgress m_dive;
    RawOwner m_owner;
    El m_piece = El::Other;
    QString m_siteId;
    bool m_siteIdUsable = false;
    SiteData m_site;
    qint64 m_siteLine = 0;
    qint64 m_siteChars = 0;
    // Qt 6.4's QHash ends the process when it cannot grow (its findOrInsert() is noexcept); the
    // standard map throws std::bad_alloc, which the import catches.
    std::unordered_map<QString, SiteData> m_sites;
    qint64 m_dives = 0;
    QList<ConvertedDive> m_heldBack;
    QList<SkippedDive> m_skipped;
};

} // namespace

ParsedFile readUddf(XmlInput& input, const DiveSink& sink, const std::atomic<bool>* stop) {
    Reader reader(sink, stop);
    return reader.read(input);
}

ParsedFile parseUddf(XmlInput& input) {
    QList<ImportedDive> dives;
    ParsedFile parsed = readUddf(input, [&dives](ImportedDive&& d) {
        dives.append(std::move(d));
        return true;
    });
    if (!parsed.failure) {
        std::stable_sort(dives.begin(), dives.end(),
                         [](const ImportedDive& a, const ImportedDive& b) { return a.line < b.line; });
        parsed.dives = std::move(dives);
    }
    return parsed;
}

ParsedFile parseUddf(const QByteArray& bytes) {
    XmlInput input(bytes);
    return parseUddf(input);
}

} // namespace uddf
