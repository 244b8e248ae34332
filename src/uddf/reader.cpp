#include "uddf/reader.h"

#include "uddf/convert.h"
#include "uddf/export.h"
#include "uddf/xmlinput.h"

#include "logbook/fields.h"
#include "logbook/textfile.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <string_view>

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
    Visibility,
    Waypoint,
};

El elementOf(QStringView name) {
    struct Entry {
        std::u16string_view name;
        El el;
    };
    // Sorted by name, for the binary search.
    static constexpr Entry Names[] = {
        {u"birthdate", El::BirthDate},
        {u"buoyancycontroldevice", El::BuoyancyControlDevice},
        {u"certification", El::Certification},
        {u"datetime", El::DateTime},
        {u"depth", El::Depth},
        {u"dive", El::Dive},
        {u"divecomputer", El::DiveComputer},
        {u"diver", El::Diver},
        {u"divesite", El::DiveSite},
        {u"divetime", El::DiveTime},
        {u"equipment", El::Equipment},
        {u"fins", El::Fins},
        {u"firstname", El::FirstName},
        {u"geography", El::Geography},
        {u"greatestdepth", El::GreatestDepth},
        {u"informationafterdive", El::InformationAfterDive},
        {u"informationbeforedive", El::InformationBeforeDive},
        {u"lastname", El::LastName},
        {u"level", El::Level},
        {u"link", El::Link},
        {u"location", El::Location},
        {u"lowesttemperature", El::LowestTemperature},
        {u"mask", El::Mask},
        {u"name", El::Name},
        {u"notes", El::Notes},
        {u"owner", El::Owner},
        {u"para", El::Para},
        {u"personal", El::Personal},
        {u"regulator", El::Regulator},
        {u"samples", El::Samples},
        {u"site", El::Site},
        {u"specialty", El::Specialty},
        {u"suit", El::Suit},
        {u"tankdata", El::TankData},
        {u"tankpressurebegin", El::TankPressureBegin},
        {u"tankpressureend", El::TankPressureEnd},
        {u"temperature", El::Temperature},
        {u"visibility", El::Visibility},
        {u"waypoint", El::Waypoint},
    };
    const std::u16string_view n(name.utf16(), std::size_t(name.size()));
    const auto it = std::lower_bound(std::begin(Names), std::end(Names), n,
                                     [](const Entry& e, std::u16string_view v) { return e.name < v; });
    return it != std::end(Names) && it->name == n ? it->el : El::Other;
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
    QStringList comment;
    // This program's labelled paragraphs: the eleven texts, then the thirty cells.
    std::array<std::optional<QString>, logbook::DiveFieldCount + CellCount> labels;
};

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

    // This program's labelled paragraphs give back each text exactly.
    out.own = true;
    for (int i = 0; i < logbook::DiveFieldCount; ++i) out.own = out.own && raw.labels[std::size_t(i)].has_value();
    if (out.own) {
        for (const logbook::DiveField field : logbook::allFields<logbook::DiveField>())
            f[field] = ownText(*raw.labels[std::size_t(logbook::index(field))]);
        dive.fields = f.texts();
        dive.cells.reserve(CellCount);
        for (int k = 0; k < CellCount; ++k)
            dive.cells.append(ownText(raw.labels[std::size_t(logbook::DiveFieldCount + k)].value_or(QString())));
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

    f[Comment] = raw.comment.join(u' ');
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
    QStringList plain;
    QHash<QString, QString> labels;
    for (const QString& para : raw.paras) {
        QString key, value;
        if (splitLabel(para, &key, &value))
            labels.insert(key, value);
        else if (const QString t = cleaned(plainPara(para)); !t.isEmpty())
            plain.append(t);
    }
    const auto labelled = [&](const QStringList& keys) {
        QStringList texts;
        for (const QString& key : keys) {
            auto it = labels.constFind(key);
            if (it == labels.cend()) return QStringList();
            texts.append(ownText(*it));
        }
        return texts;
    };

    diver.personal = labelled(personalKeys());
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

    diver.equipment = labelled(equipmentKeys());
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

// ---- the parser ---------------------------------------------------------------------------

// Reads the tokens one by one, without recursion: a stack of the open elements' names (at
// most MaxDepth, which the input enforces) and, while a text is collected, the depth of its
// element. Waypoints are folded into the dive's profile as they end.
class Parser {
public:
    // Each dive as soon as it is whole (its site looked up), to `sink`; false from it stops
    // the reading.
    using Sink = std::function<bool(ImportedDive&&)>;
    explicit Parser(Sink sink) : m_sink(std::move(sink)) {}

    // Reads the document; the dives go to the sink, the rest is the result. A dive whose
    // first link names no site known yet is held back until the end (the sites may come after
    // the dives), so the sink gets those last: order them by line where the order matters.
    ParsedFile parse(XmlInput& input, const std::atomic<bool>* stop = nullptr) {
        ParsedFile result;
        qint64 rootLine = 1;
        QString root;
        for (quint32 tokens = 1;; ++tokens) {
            const QXmlStreamReader::TokenType token = input.readNext();
            const QXmlStreamReader& xml = input.xml();
            if (token == QXmlStreamReader::Invalid) break;
            if (token == QXmlStreamReader::EndDocument) break;
            if (token == QXmlStreamReader::StartElement) {
                if (m_stack.isEmpty()) {
                    root = xml.name().left(256).toString();
                    rootLine = xml.lineNumber();
                }
                start(xml);
            } else if (token == QXmlStreamReader::EndElement) {
                end();
            } else if (token == QXmlStreamReader::Characters && m_collecting != Leaf::None) {
                collect(xml.text());
            }
            if (m_failure) {
                result.failure = m_failure;
                return result;
            }
            if (m_stopped || (stop && tokens % 4096 == 0 && stop->load(std::memory_order_relaxed))) {
                m_stopped = true;
                return result;
            }
        }
        if (input.failure()) {
            result.failure = input.failure();
            return result;
        }
        if (m_dives == 0 && m_skipped.isEmpty()) {
            if (root == QLatin1String("uddf"))
                result.failure = ImportFailure{FailureKind::NoDive, rootLine, {}, {}, 0};
            else
                result.failure = ImportFailure{FailureKind::NotUddf, rootLine, root, {}, 0};
            return result;
        }
        // Now every site is known.
        for (ConvertedDive& c : m_heldBack) {
            if (!deliver(c, true)) break;
        }
        m_heldBack.clear();
        result.skipped = m_skipped;
        result.diver = convertOwner(m_owner);
        return result;
    }

    bool stopped() const { return m_stopped; }

private:
    // Gives the dive to the sink once its site is known: always at the end, before only when
    // its first link names a site already read (or it has no link, or it is this program's own).
    bool deliver(ConvertedDive& c, bool atEnd) {
        if (!c.own && !c.links.isEmpty()) {
            if (!atEnd && !m_sites.contains(c.links.first())) {
                m_heldBack.append(std::move(c));
                return true;
            }
            for (const QString& ref : std::as_const(c.links)) {
                auto it = m_sites.constFind(ref);
                if (it == m_sites.cend()) continue;
                c.dive.fields[logbook::index(Site)] = cleaned(it->name);
                c.dive.fields[logbook::index(Zone)] = cleaned(it->location);
                break;
            }
        }
        fitToReader(c.dive.fields, quotedLineBytes);
        fitToReader(c.dive.cells, zonedLineBytes);
        if (!m_sink(std::move(c.dive))) m_stopped = true;
        return !m_stopped;
    }

private:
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

    El parent() const { return m_stack.size() >= 2 ? m_stack[m_stack.size() - 2] : El::Other; }
    El at(qsizetype depth) const { return depth >= 1 && depth <= m_stack.size() ? m_stack[depth - 1] : El::Other; }

    void startCollecting(Leaf leaf, qsizetype limit) {
        m_collecting = leaf;
        m_collectDepth = m_stack.size();
        m_text.clear();
        m_limit = limit;
    }

    void collect(QStringView text) {
        qsizetype room = m_limit - m_text.size();
        qsizetype* budget = m_inDive ? &m_dive.budget : m_inOwner ? &m_owner.budget : nullptr;
        if (budget) room = qMin(room, *budget);
        const qsizetype take = qMax<qsizetype>(0, qMin(room, text.size()));
        if (m_text.isEmpty())
            m_text = text.left(take).toString();
        else
            m_text.append(text.left(take));
        if (budget) *budget -= take;
    }

    void start(const QXmlStreamReader& xml) {
        const El el = elementOf(xml.name());
        m_stack.append(el);
        if (m_collecting != Leaf::None) return; // inside a text: only its characters count
        const El up = parent();
        const qsizetype depth = m_stack.size();

        if (el == El::DiveSite) ++m_divesites;
        if (!m_inDive && !m_inOwner && el == El::Owner && up == El::Diver && !m_owner.present) {
            m_inOwner = true;
            m_ownerDepth = depth;
            m_owner.present = true;
            return;
        }
        if (m_inOwner) {
            if (up == El::Personal && el == El::FirstName)
                startCollecting(Leaf::FirstName, MaxNameChars);
            else if (up == El::Personal && el == El::LastName)
                startCollecting(Leaf::LastName, MaxNameChars);
            else if (up == El::BirthDate && el == El::DateTime)
                startCollecting(Leaf::Birth, MaxNumberChars);
            else if (up == El::Certification && (el == El::Level || el == El::Specialty))
                startCollecting(Leaf::Certification, MaxNameChars);
            else if (depth == m_ownerDepth + 3 && el == El::Name && at(m_ownerDepth + 1) == El::Equipment) {
                m_piece = up;
                startCollecting(Leaf::PieceName, MaxNameChars);
            } else if (depth == m_ownerDepth + 2 && el == El::Para && up == El::Notes)
                startCollecting(Leaf::OwnerPara, MaxTextChars);
            return;
        }
        if (!m_inDive && !m_inSite && el == El::Site && m_divesites > 0) {
            m_inSite = true;
            m_siteDepth = depth;
            const QStringView id = xml.attributes().value(QStringLiteral("id"));
            m_siteId = id.size() <= MaxIdChars ? idKey(id) : QString();
            m_siteIdUsable = id.size() <= MaxIdChars;
            m_siteLine = xml.lineNumber();
            m_site = {};
            return;
        }
        if (m_inSite) {
            if (el == El::Name && depth == m_siteDepth + 1)
                startCollecting(Leaf::SiteName, MaxNameChars);
            else if (el == El::Location && up == El::Geography)
                startCollecting(Leaf::SiteLocation, MaxNameChars);
            return;
        }
        if (!m_inDive && el == El::Dive) {
            m_inDive = true;
            m_diveDepth = depth;
            m_dive = {};
            m_dive.line = xml.lineNumber();
            return;
        }
        if (!m_inDive) return;

        if (el == El::Link && (up == El::InformationBeforeDive || depth == m_diveDepth + 1)) {
            const QStringView ref = xml.attributes().value(QStringLiteral("ref"));
            if (ref.size() <= MaxIdChars && m_dive.links.size() < MaxLinks) m_dive.links.append(idKey(ref));
        } else if (el == El::DateTime && up == El::InformationBeforeDive) {
            startCollecting(Leaf::DiveDateTime, MaxNameChars);
        } else if (el == El::TankData) {
            m_dive.tankBegin.clear();
            m_dive.tankEnd.clear();
        } else if (up == El::TankData && el == El::TankPressureBegin) {
            startCollecting(Leaf::TankBegin, MaxNameChars);
        } else if (up == El::TankData && el == El::TankPressureEnd) {
            startCollecting(Leaf::TankEnd, MaxNameChars);
        } else if (el == El::Waypoint && up == El::Samples) {
            m_dive.anyWaypoint = true;
            m_dive.waypointDepth.clear();
            m_dive.waypointTime.clear();
            m_dive.waypointTemperature.clear();
            m_inWaypoint = true;
        } else if (up == El::Waypoint && m_inWaypoint && el == El::Depth) {
            startCollecting(Leaf::WaypointDepth, MaxNumberChars);
        } else if (up == El::Waypoint && m_inWaypoint && el == El::DiveTime) {
            startCollecting(Leaf::WaypointTime, MaxNumberChars);
        } else if (up == El::Waypoint && m_inWaypoint && el == El::Temperature) {
            startCollecting(Leaf::WaypointTemperature, MaxNumberChars);
        } else if (up == El::InformationAfterDive && el == El::GreatestDepth) {
            m_dive.haveGreatestDepth = true;
            startCollecting(Leaf::GreatestDepth, MaxNameChars);
        } else if (up == El::InformationAfterDive && el == El::LowestTemperature) {
            m_dive.haveLowestTemperature = true;
            startCollecting(Leaf::LowestTemperature, MaxNameChars);
        } else if (up == El::InformationAfterDive && el == El::Visibility) {
            startCollecting(Leaf::Visibility, MaxNameChars);
        } else if (el == El::Para && up == El::Notes && at(depth - 2) == El::InformationAfterDive &&
                   depth == m_diveDepth + 3) {
            // The dive's own notes; not those of its observations, symptoms or equipment.
            startCollecting(Leaf::DivePara, MaxTextChars);
        }
    }

    void leafEnded() {
        const Leaf leaf = m_collecting;
        m_collecting = Leaf::None;
        QString text = std::move(m_text);
        m_text = QString();
        switch (leaf) {
        case Leaf::None: break;
        case Leaf::FirstName: m_owner.firstName = text; break;
        case Leaf::LastName: m_owner.lastName = text; break;
        case Leaf::Birth: m_owner.birth = text; break;
        case Leaf::Certification:
            if (m_owner.certifications.size() < 16) m_owner.certifications.append(text);
            break;
        case Leaf::PieceName:
            if (m_owner.pieces.size() < 64) m_owner.pieces.append({m_piece, text});
            break;
        case Leaf::OwnerPara:
            if (m_owner.paras.size() < 256) m_owner.paras.append(text);
            break;
        case Leaf::SiteName: m_site.name = text; break;
        case Leaf::SiteLocation: m_site.location = text; break;
        case Leaf::DiveDateTime:
            if (!m_dive.haveDatetime) m_dive.datetime = text;
            m_dive.haveDatetime = true;
            break;
        case Leaf::TankBegin: m_dive.tankBegin = text; break;
        case Leaf::TankEnd: m_dive.tankEnd = text; break;
        case Leaf::WaypointDepth: m_dive.waypointDepth = text; break;
        case Leaf::WaypointTime: m_dive.waypointTime = text; break;
        case Leaf::WaypointTemperature: m_dive.waypointTemperature = text; break;
        case Leaf::GreatestDepth: m_dive.greatestDepth = text; break;
        case Leaf::LowestTemperature: m_dive.lowestTemperature = text; break;
        case Leaf::Visibility: m_dive.visibility = text; break;
        case Leaf::DivePara: {
            QStringView key;
            qsizetype value = 0;
            if (labelOf(text, &key, &value)) {
                if (const int slot = labelSlot(key); slot >= 0) m_dive.labels[std::size_t(slot)] = text.mid(value);
            } else if (const QString t = cleaned(plainPara(text)); !t.isEmpty()) {
                m_dive.comment.append(t);
            }
            break;
        }
        }
    }

    void waypointEnded() {
        m_inWaypoint = false;
        const auto depth = plausible(m_dive.waypointDepth, DepthRange);
        const auto time = plausible(m_dive.waypointTime, TimeRange);
        if (depth && time) m_dive.profile.add({*time, *depth});
        if (const auto k = plausible(m_dive.waypointTemperature, KelvinRange))
            if (!m_dive.lowestWaypointKelvin || *k < *m_dive.lowestWaypointKelvin) m_dive.lowestWaypointKelvin = k;
    }

    void diveEnded() {
        m_inDive = false;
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

    void end() {
        if (m_stack.isEmpty()) return;
        const qsizetype depth = m_stack.size();
        const El el = m_stack.takeLast();
        if (m_collecting != Leaf::None) {
            if (depth == m_collectDepth) leafEnded();
            return;
        }
        if (el == El::DiveSite && m_divesites > 0) --m_divesites;
        if (m_inOwner && depth == m_ownerDepth) {
            m_inOwner = false;
        } else if (m_inSite && depth == m_siteDepth) {
            m_inSite = false;
            // The first site of an id counts; ids with blanks in them are matched without them.
            if (m_siteIdUsable && !m_sites.contains(m_siteId)) {
                m_siteChars += m_siteId.size() + m_site.name.size() + m_site.location.size();
                if (m_sites.size() >= MaxSites || m_siteChars > MaxSiteChars) {
                    m_failure = ImportFailure{FailureKind::TooManySites, m_siteLine, {}, {}, 0};
                    return;
                }
                m_sites.insert(m_siteId, m_site);
            }
        } else if (m_inDive && depth == m_diveDepth) {
            diveEnded();
        } else if (m_inDive && el == El::Waypoint && m_inWaypoint) {
            waypointEnded();
        } else if (m_inDive && el == El::TankData) {
            if (!m_dive.tank && !(tellsNothing(m_dive.tankBegin) && tellsNothing(m_dive.tankEnd)))
                m_dive.tank = qMakePair(m_dive.tankBegin, m_dive.tankEnd);
        }
    }

    QList<El> m_stack;
    Leaf m_collecting = Leaf::None;
    qsizetype m_collectDepth = 0;
    qsizetype m_limit = 0;
    QString m_text;
    El m_piece = El::Other;
    int m_divesites = 0;
    bool m_inSite = false, m_inDive = false, m_inOwner = false, m_inWaypoint = false;
    bool m_siteIdUsable = false;
    qsizetype m_siteDepth = 0, m_diveDepth = 0, m_ownerDepth = 0;
    RawOwner m_owner;
    QString m_siteId;
    SiteData m_site;
    qint64 m_siteLine = 0;
    qint64 m_siteChars = 0;
    std::optional<ImportFailure> m_failure;
    DiveInProgress m_dive;
    QHash<QString, SiteData> m_sites;
    Sink m_sink;
    bool m_stopped = false;
    qint64 m_dives = 0;
    QList<ConvertedDive> m_heldBack;
    QList<SkippedDive> m_skipped;
};

} // namespace

ParsedFile readUddf(XmlInput& input, const DiveSink& sink, const std::atomic<bool>* stop) {
    Parser parser(sink);
    return parser.parse(input, stop);
}

ParsedFile parseUddf(XmlInput& input) {
    QList<ImportedDive> dives;
    Parser parser([&dives](ImportedDive&& d) {
        dives.append(std::move(d));
        return true;
    });
    ParsedFile parsed = parser.parse(input);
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
