#pragma once
// Every text of the logbook's records, named once: where it stands in its
// file's record (the enumerator's value, 0-based) and its key, the name the
// program gives it outside the file (the box of the window that types it, the
// label of a UDDF export's notes). The windows, the printed sheet and UDDF
// name a field by its enumerator, never by a number; a table of theirs that
// holds a row per field is checked at compile time to hold each field once.
//
// A reordering of a record is one edit here: move the enumerator and its key
// row together (the compiler refuses a key table out of the enumerators'
// order); every other place follows.

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <type_traits>

namespace logbook {

// The eleven texts of a dive's data file, in file order.
enum class DiveField {
    Site, // "Localita' immersione"
    Zone, // "Zona immersione"
    Date,
    Sea,           // sea state: "calmo", "agitato"
    Visibility,    // metres
    Temperature,   // of the water
    PressureStart, // of the tank, at the start
    PressureEnd,
    MaxDepth,   // metres
    SafetyStop, // "S" or "N"
    Comment,
};

// The nine texts of the equipment file, in file order.
enum class EquipmentField {
    Suit,        // "MUTA"
    Jacket,      // "GAV", the buoyancy jacket
    Regulator1,  // "1° EROGATORE"
    Regulator2,  // "2° EROGATORE"
    FirstStage1, // "1° STADIO"
    FirstStage2, // "1° STADIO n°2"
    Computer,
    Mask,
    Fins,
};

// The fourteen texts of the personal-data file, in file order.
enum class PersonalField {
    Name,      // first and last name in one text
    Born,      // the date of birth
    CityPhone, // "CITTA' / TEL"
    Certification1,
    Certification2,
    Certification3,
    Certification4,
    Certification5,
    Certification6,
    Certification7,
    Certification8,
    Certification9,
    Certification10,
    Notes, // "DATI PARTICOLARI"
};

// The diver's ten certifications, first to tenth.
inline constexpr PersonalField Certifications[] = {
    PersonalField::Certification1,  PersonalField::Certification2, PersonalField::Certification3,
    PersonalField::Certification4,  PersonalField::Certification5, PersonalField::Certification6,
    PersonalField::Certification7,  PersonalField::Certification8, PersonalField::Certification9,
    PersonalField::Certification10,
};

template <class Field>
concept RecordField =
    std::is_same_v<Field, DiveField> || std::is_same_v<Field, EquipmentField> || std::is_same_v<Field, PersonalField>;

template <RecordField Field> struct FieldKey {
    Field field;
    const char* key;
};

inline constexpr FieldKey<DiveField> DiveFieldKeys[] = {
    {DiveField::Site, "locim"},          {DiveField::Zone, "zonim"},        {DiveField::Date, "datim"},
    {DiveField::Sea, "marim"},           {DiveField::Visibility, "visim"},  {DiveField::Temperature, "temim"},
    {DiveField::PressureStart, "arini"}, {DiveField::PressureEnd, "arifi"}, {DiveField::MaxDepth, "maxim"},
    {DiveField::SafetyStop, "sosim"},    {DiveField::Comment, "consim"},
};

inline constexpr FieldKey<EquipmentField> EquipmentFieldKeys[] = {
    {EquipmentField::Suit, "aa"},       {EquipmentField::Jacket, "ab"},      {EquipmentField::Regulator1, "ac"},
    {EquipmentField::Regulator2, "ad"}, {EquipmentField::FirstStage1, "ae"}, {EquipmentField::FirstStage2, "af"},
    {EquipmentField::Computer, "ag"},   {EquipmentField::Mask, "ah"},        {EquipmentField::Fins, "ai"},
};

inline constexpr FieldKey<PersonalField> PersonalFieldKeys[] = {
    {PersonalField::Name, "ba"},
    {PersonalField::Born, "bb"},
    {PersonalField::CityPhone, "bc"},
    {PersonalField::Certification1, "bd"},
    {PersonalField::Certification2, "be"},
    {PersonalField::Certification3, "bf"},
    {PersonalField::Certification4, "bg"},
    {PersonalField::Certification5, "bh"},
    {PersonalField::Certification6, "bi"},
    {PersonalField::Certification7, "bl"},
    {PersonalField::Certification8, "bm"},
    {PersonalField::Certification9, "bn"},
    {PersonalField::Certification10, "bo"},
    {PersonalField::Notes, "bp"},
};

inline constexpr int DiveFieldCount = int(std::size(DiveFieldKeys));
inline constexpr int EquipmentFieldCount = int(std::size(EquipmentFieldKeys));
inline constexpr int PersonalFieldCount = int(std::size(PersonalFieldKeys));

// Where a field stands in its record, 0-based.
template <RecordField Field> constexpr int index(Field field) { return int(field); }

// The table of keys of a kind of field, and how many fields the kind has.
template <RecordField Field> constexpr const auto& keysOf() {
    if constexpr (std::is_same_v<Field, DiveField>)
        return DiveFieldKeys;
    else if constexpr (std::is_same_v<Field, EquipmentField>)
        return EquipmentFieldKeys;
    else
        return PersonalFieldKeys;
}
template <RecordField Field> inline constexpr int fieldCount = int(std::size(keysOf<Field>()));

// Every field of a kind, in file order.
template <RecordField Field> constexpr std::array<Field, std::size_t(fieldCount<Field>)> allFields() {
    std::array<Field, std::size_t(fieldCount<Field>)> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = keysOf<Field>()[i].field;
    return all;
}

template <RecordField Field> constexpr const char* keyOf(Field field) {
    return keysOf<Field>()[std::size_t(index(field))].key;
}
template <RecordField Field> QString key(Field field) { return QString::fromLatin1(keyOf(field)); }

// The text of `field` in a record; empty when the record is short.
template <RecordField Field> QString text(const QStringList& record, Field field) { return record.value(index(field)); }

// The texts of a record being made, reached by field: record[DiveField::Date];
// texts() gives them in file order, every field's text (empty when not set).
template <RecordField Field> class Record {
public:
    QString& operator[](Field field) { return m_texts[index(field)]; }
    const QString& operator[](Field field) const { return m_texts[index(field)]; }
    const QStringList& texts() const { return m_texts; }

private:
    QStringList m_texts = QStringList(fieldCount<Field>);
};

// True when `rows` names every field of its kind exactly once, in any order:
// a table of the windows, the sheet or UDDF with a row per field passes it to
// a static_assert. `fieldOf` reads the field a row names.
template <RecordField Field, class Rows, class FieldOf>
constexpr bool namesEachFieldOnce(const Rows& rows, FieldOf fieldOf) {
    std::array<int, std::size_t(fieldCount<Field>)> seen{};
    std::size_t count = 0;
    for (const auto& row : rows) {
        const Field f = fieldOf(row);
        const int i = index(f);
        if (i < 0 || i >= fieldCount<Field> || seen[std::size_t(i)]++) return false;
        ++count;
    }
    return count == seen.size();
}

namespace detail {
template <class Keys> constexpr bool inFieldOrder(const Keys& keys) {
    for (std::size_t i = 0; i < std::size(keys); ++i)
        if (std::size_t(index(keys[i].field)) != i) return false;
    return true;
}
} // namespace detail

static_assert(detail::inFieldOrder(DiveFieldKeys), "one key row per dive field, in the enumerators' order");
static_assert(detail::inFieldOrder(EquipmentFieldKeys), "one key row per equipment field, in the enumerators' order");
static_assert(detail::inFieldOrder(PersonalFieldKeys), "one key row per personal field, in the enumerators' order");
static_assert(DiveFieldCount == 11 && EquipmentFieldCount == 9 && PersonalFieldCount == 14,
              "the records' lengths are the files' format");

} // namespace logbook
