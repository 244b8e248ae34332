#include "uddf/import.h"

#include "uddf/convert.h"
#include "uddf/export.h"

#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"
#include "logbook/fields.h"
#include "logbook/failure.h"
#include "logbook/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

namespace uddf {

namespace {

using enum logbook::DiveField;

struct SiteData {
    QString name, location;
};

struct Tank {
    QString begin, end;
};

struct RawWaypoint {
    QString depth, time;
};

// What a dive element holds, as written.
struct RawDive {
    qint64 line = 0;
    QStringList links;
    QString datetime;
    bool haveDatetime = false;
    QList<Tank> tanks;
    QList<RawWaypoint> waypoints;
    QString greatestDepth, lowestTemperature, visibility;
    bool haveGreatestDepth = false;
    QStringList paras;
};

// What the owner element holds, as written.
struct RawOwner {
    bool present = false;
    QString firstName, lastName, birth;
    QStringList certifications;
    QList<QPair<QString, QString>> pieces; // equipment element, its name
    QStringList paras;
};

QString idKey(const QString& id) {
    QString k = id;
    k.remove(u' ');
    k.remove(u'\t');
    k.remove(u'\n');
    k.remove(u'\r');
    return k;
}

// A labelled paragraph of this program's own export: key and value.
bool splitLabel(const QString& para, QString* key, QString* value) {
    if (!para.startsWith(LabelPrefix)) return false;
    const qsizetype colon = para.indexOf(QStringLiteral(": "), LabelPrefix.size());
    if (colon < 0) return false;
    *key = para.mid(LabelPrefix.size(), colon - LabelPrefix.size());
    *value = para.mid(colon + 2);
    return !key->isEmpty() && !key->contains(u' ');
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
QString cleaned(const QString& text) {
    return toLogbookText(text.trimmed());
}

// A number field: its converted value when it is a number, the text cleaned otherwise.
template <typename Convert>
QString numberField(const QString& raw, Convert convert) {
    if (const auto v = parseUddfNumber(raw)) return convert(*v);
    return cleaned(raw);
}

bool zeroOrEmpty(const QString& raw) {
    if (raw.trimmed().isEmpty()) return true;
    const auto v = parseUddfNumber(raw);
    return v && *v == 0;
}

ImportedDive convert(const RawDive& raw, const QHash<QString, SiteData>& sites) {
    ImportedDive dive;
    logbook::Record<logbook::DiveField> f;

    for (const QString& ref : raw.links) {
        auto it = sites.constFind(idKey(ref));
        if (it == sites.cend()) continue;
        f[Site] = cleaned(it->name);
        f[Zone] = cleaned(it->location);
        break;
    }

    const auto when = parseUddfDateTime(raw.datetime);
    if (when) {
        f[Date] = logbookDateText(when->date);
        dive.name = when->date.toString(QStringLiteral("yyyy-MM-dd"));
        if (when->time) dive.name += u'_' + when->time->toString(QStringLiteral("HHmm"));
    } else {
        f[Date] = cleaned(raw.datetime);
        dive.name = QStringLiteral("immersione");
    }

    f[Visibility] = cleaned(raw.visibility);
    f[Temperature] = numberField(raw.lowestTemperature,
                                 [](double k) { return oneDecimal(celsiusFromKelvin(k)); });
    for (const Tank& t : raw.tanks) {
        if (zeroOrEmpty(t.begin) && zeroOrEmpty(t.end)) continue;
        const auto bar = [](double pa) { return atMostOneDecimal(barFromPascal(pa)); };
        f[PressureStart] = numberField(t.begin, bar);
        f[PressureEnd] = numberField(t.end, bar);
        break;
    }

    QList<Sample> samples;
    for (const RawWaypoint& w : raw.waypoints) {
        const auto d = parseUddfNumber(w.depth), t = parseUddfNumber(w.time);
        if (d && t) samples.append({*t, *d});
    }
    if (raw.haveGreatestDepth && !raw.greatestDepth.trimmed().isEmpty())
        f[MaxDepth] = numberField(raw.greatestDepth, [](double m) { return oneDecimal(m); });
    else if (const auto deepest = greatestDepth(samples))
        f[MaxDepth] = oneDecimal(*deepest);
    f[SafetyStop] = madeSafetyStop(samples) ? QStringLiteral("S") : QStringLiteral("N");

    bool longer = false;
    dive.cells = cellsFromSamples(samples, &longer);

    // The notes: plain paragraphs make the comment; this program's labelled paragraphs give
    // back each text exactly.
    QStringList comment;
    QHash<QString, QString> labels;
    for (const QString& para : raw.paras) {
        QString key, value;
        if (splitLabel(para, &key, &value)) {
            labels.insert(key, value);
        } else {
            const QString t = cleaned(para);
            if (!t.isEmpty()) comment.append(t);
        }
    }
    f[Comment] = comment.join(u' ');
    if (longer) {
        double last = 0;
        for (const Sample& s : std::as_const(samples))
            last = qMax(last, s.seconds);
        const QString note = QStringLiteral("Immersione di %1 minuti: profilo limitato ai primi 90.")
                                 .arg(qRound(last / 60));
        f[Comment] = f[Comment].isEmpty() ? note : f[Comment] + u' ' + note;
    }

    bool own = true;
    for (const logbook::DiveField field : logbook::allFields<logbook::DiveField>()) {
        auto it = labels.constFind(logbook::key(field));
        if (it == labels.cend()) {
            own = false;
            continue;
        }
        f[field] = ownText(*it);
    }
    if (own) {
        for (int k = 0; k < CellCount; ++k)
            dive.cells[k] = ownText(labels.value(cellKey(k)));
    }
    dive.fields = f.texts();
    return dive;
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
        else if (const QString t = cleaned(para); !t.isEmpty())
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
        for (const QString& t : p.texts())
            any = any || !t.isEmpty();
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
            if (element == QLatin1String("suit")) put(Suit, name);
            else if (element == QLatin1String("buoyancycontroldevice")) put(Jacket, name);
            else if (element == QLatin1String("regulator") && regulators < std::size(Regulators))
                put(Regulators[regulators++], name);
            else if (element == QLatin1String("divecomputer")) put(Computer, name);
            else if (element == QLatin1String("mask")) put(Mask, name);
            else if (element == QLatin1String("fins")) put(Fins, name);
        }
        bool any = false;
        for (const QString& t : e.texts())
            any = any || !t.isEmpty();
        if (any) diver.equipment = e.texts();
    }
    return diver;
}

class Parser {
public:
    ParsedFile parse(const QByteArray& bytes) {
        ParsedFile result;
        QXmlStreamReader xml(bytes);
        qint64 rootLine = 1;
        QString root;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (m_path.isEmpty()) {
                    root = xml.name().toString();
                    rootLine = xml.lineNumber();
                }
                start(xml);
            } else if (token == QXmlStreamReader::EndElement) {
                end();
            }
        }
        if (xml.hasError()) {
            result.failure = ImportFailure{FailureKind::NotWellFormed, xml.lineNumber(),
                                           xml.errorString(), {}, 0};
            return result;
        }
        if (m_dives.isEmpty()) {
            if (root == QLatin1String("uddf"))
                result.failure = ImportFailure{FailureKind::NoDive, rootLine, {}, {}, 0};
            else
                result.failure = ImportFailure{FailureKind::NotUddf, rootLine, root, {}, 0};
            return result;
        }
        for (const RawDive& raw : std::as_const(m_dives))
            result.dives.append(convert(raw, m_sites));
        result.diver = convertOwner(m_owner);
        return result;
    }

private:
    QString parent() const { return m_path.size() >= 2 ? m_path[m_path.size() - 2] : QString(); }

    // Reads a leaf's text (child elements' text included) and leaves the element.
    QString leaf(QXmlStreamReader& xml) {
        const QString t = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        m_path.removeLast();
        return t;
    }

    void start(QXmlStreamReader& xml) {
        const QString name = xml.name().toString();
        m_path.append(name);
        const QString up = parent();

        if (!m_inDive && !m_inOwner && name == QLatin1String("owner") && up == QLatin1String("diver") &&
            !m_owner.present) {
            m_inOwner = true;
            m_ownerDepth = m_path.size();
            m_owner.present = true;
            return;
        }
        if (m_inOwner) {
            const qsizetype depth = m_path.size();
            if (up == QLatin1String("personal") && name == QLatin1String("firstname"))
                m_owner.firstName = leaf(xml);
            else if (up == QLatin1String("personal") && name == QLatin1String("lastname"))
                m_owner.lastName = leaf(xml);
            else if (up == QLatin1String("birthdate") && name == QLatin1String("datetime"))
                m_owner.birth = leaf(xml);
            else if (up == QLatin1String("certification") &&
                     (name == QLatin1String("level") || name == QLatin1String("specialty")))
                m_owner.certifications.append(leaf(xml));
            else if (depth == m_ownerDepth + 3 && name == QLatin1String("name") &&
                     m_path[m_ownerDepth] == QLatin1String("equipment"))
                m_owner.pieces.append({up, leaf(xml)});
            else if (depth == m_ownerDepth + 2 && name == QLatin1String("para") &&
                     up == QLatin1String("notes"))
                m_owner.paras.append(leaf(xml));
            return;
        }
        if (!m_inDive && name == QLatin1String("site") && m_path.contains(QStringLiteral("divesite"))) {
            m_inSite = true;
            m_siteDepth = m_path.size();
            m_siteId = xml.attributes().value(QStringLiteral("id")).toString();
            m_site = {};
            return;
        }
        if (m_inSite) {
            if (name == QLatin1String("name") && m_path.size() == m_siteDepth + 1)
                m_site.name = leaf(xml);
            else if (name == QLatin1String("location") && up == QLatin1String("geography"))
                m_site.location = leaf(xml);
            return;
        }
        if (!m_inDive && name == QLatin1String("dive")) {
            m_inDive = true;
            m_diveDepth = m_path.size();
            m_dive = {};
            m_dive.line = xml.lineNumber();
            return;
        }
        if (!m_inDive) return;

        if (name == QLatin1String("link") &&
            (up == QLatin1String("informationbeforedive") || m_path.size() == m_diveDepth + 1)) {
            m_dive.links.append(xml.attributes().value(QStringLiteral("ref")).toString());
        } else if (name == QLatin1String("datetime") && up == QLatin1String("informationbeforedive")) {
            const QString t = leaf(xml);
            if (!m_dive.haveDatetime) m_dive.datetime = t;
            m_dive.haveDatetime = true;
        } else if (name == QLatin1String("tankdata")) {
            m_dive.tanks.append(Tank{});
        } else if (up == QLatin1String("tankdata") && !m_dive.tanks.isEmpty() &&
                   (name == QLatin1String("tankpressurebegin") ||
                    name == QLatin1String("tankpressureend"))) {
            (name == QLatin1String("tankpressurebegin") ? m_dive.tanks.last().begin
                                                        : m_dive.tanks.last().end) = leaf(xml);
        } else if (name == QLatin1String("waypoint") && up == QLatin1String("samples")) {
            m_dive.waypoints.append(RawWaypoint{});
        } else if (up == QLatin1String("waypoint") && !m_dive.waypoints.isEmpty() &&
                   (name == QLatin1String("depth") || name == QLatin1String("divetime"))) {
            (name == QLatin1String("depth") ? m_dive.waypoints.last().depth
                                            : m_dive.waypoints.last().time) = leaf(xml);
        } else if (up == QLatin1String("informationafterdive")) {
            if (name == QLatin1String("greatestdepth")) {
                m_dive.greatestDepth = leaf(xml);
                m_dive.haveGreatestDepth = true;
            } else if (name == QLatin1String("lowesttemperature")) {
                m_dive.lowestTemperature = leaf(xml);
            } else if (name == QLatin1String("visibility")) {
                m_dive.visibility = leaf(xml);
            }
        } else if (name == QLatin1String("para") && up == QLatin1String("notes")) {
            m_dive.paras.append(leaf(xml));
        }
    }

    void end() {
        if (m_path.isEmpty()) return;
        const qsizetype depth = m_path.size();
        m_path.removeLast();
        if (m_inOwner && depth == m_ownerDepth) {
            m_inOwner = false;
        } else if (m_inSite && depth == m_siteDepth) {
            m_inSite = false;
            // Ids with blanks in them are matched without the blanks.
            if (!m_sites.contains(idKey(m_siteId))) m_sites.insert(idKey(m_siteId), m_site);
        } else if (m_inDive && depth == m_diveDepth) {
            m_inDive = false;
            m_dives.append(m_dive);
        }
    }

    QStringList m_path;
    bool m_inSite = false, m_inDive = false, m_inOwner = false;
    qsizetype m_siteDepth = 0, m_diveDepth = 0, m_ownerDepth = 0;
    RawOwner m_owner;
    QString m_siteId;
    SiteData m_site;
    RawDive m_dive;
    QHash<QString, SiteData> m_sites;
    QList<RawDive> m_dives;
};

// The names of the working directory's entries in folded letter case. The logbook finds its
// files in any letter case (PROVA.GRF for prova.grf, DATIPER.DOT for datiper.dot: files
// copied from Windows), so a new prova.grf beside PROVA.DAT and PROVA.GRF would become the
// old dive's profile, and a new datiper.dot would hide DATIPER.DOT: such a name is taken too.
QSet<QString> namesInUse() {
    QSet<QString> names;
    const QStringList entries =
        QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        names.insert(e.toCaseFolded());
    return names;
}

bool inUse(const QSet<QString>& names, const QString& fileName) {
    return names.contains(fileName.toCaseFolded());
}

bool taken(const QSet<QString>& names, const QString& stem) {
    return inUse(names, logbook::dataFileName(stem)) || inUse(names, logbook::profileFileName(stem));
}

QString freeDiveName(const QString& stem, const QSet<QString>& names) {
    if (!taken(names, stem)) return stem;
    for (int n = 2;; ++n) {
        const QString name = QStringLiteral("%1_%2").arg(stem).arg(n);
        if (!taken(names, name)) return name;
    }
}

} // namespace

ParsedFile parseUddf(const QByteArray& bytes) {
    Parser parser;
    return parser.parse(bytes);
}

QString freeDiveName(const QString& stem) {
    return freeDiveName(stem, namesInUse());
}

FileImport importBytes(const QByteArray& bytes, const QString& shownName) {
    FileImport result;
    result.shownName = shownName;
    const ParsedFile parsed = parseUddf(bytes);
    if (parsed.failure) {
        result.failure = parsed.failure;
        return result;
    }
    QStringList written; // every file this import made
    QSet<QString> names = namesInUse();
    try {
        for (const ImportedDive& dive : parsed.dives) {
            const QString name = freeDiveName(dive.name, names);
            written << logbook::dataFileName(name) << logbook::profileFileName(name);
            names << logbook::dataFileName(name).toCaseFolded()
                  << logbook::profileFileName(name).toCaseFolded();
            logbook::saveDive(name, dive.fields, dive.cells);
            result.added.append(logbook::dataFileName(name));
        }
        if (!parsed.diver.personal.isEmpty() && !inUse(names, logbook::PersonalFile)) {
            written << logbook::PersonalFile;
            logbook::writePersonal(parsed.diver.personal);
            result.diverFiles.append(logbook::PersonalFile);
        }
        if (!parsed.diver.equipment.isEmpty() && !inUse(names, logbook::EquipmentFile)) {
            written << logbook::EquipmentFile;
            logbook::writeEquipment(parsed.diver.equipment);
            result.diverFiles.append(logbook::EquipmentFile);
        }
    } catch (const logbook::Failure& f) {
        // All or nothing: what this file has written so far goes again (the names were free).
        for (const QString& w : std::as_const(written))
            QFile::remove(w);
        result.added.clear();
        result.diverFiles.clear();
        result.failure = ImportFailure{FailureKind::CannotWrite, 0, {}, f.fileName(), f.code()};
    }
    return result;
}

FileImport importFile(const QString& path, const QString& shownName) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        FileImport result;
        result.shownName = shownName;
        result.failure = ImportFailure{FailureKind::CannotOpen, 0, file.errorString(), {}, 0};
        return result;
    }
    return importBytes(file.readAll(), shownName);
}

QList<FileImport> importFiles(const QStringList& paths, const QStringList& shownNames) {
    QList<FileImport> results;
    for (qsizetype i = 0; i < paths.size(); ++i)
        results.append(importFile(paths[i], i < shownNames.size() ? shownNames[i] : paths[i]));
    return results;
}

} // namespace uddf
