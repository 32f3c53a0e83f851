// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quilo {

// Raw bytes, kept apart from text so that a data value and a string value stay distinct.
struct Data {
    std::string bytes;
    friend bool operator==(const Data&, const Data&) = default;
};

using DefaultsValue = std::variant<bool, std::int64_t, double, std::string, Data>;
using DefaultsDictionary = std::map<std::string, DefaultsValue>;

// Where a defaults domain keeps its values. `load` is called once when the domain is made; the
// domain then hands over every change as it happens and asks for a flush at `synchronize`.
class DefaultsStorage {
public:
    virtual ~DefaultsStorage() = default;
    virtual DefaultsDictionary load() = 0;
    virtual void write(const std::string& key, const DefaultsValue& value) = 0;
    virtual void remove(const std::string& key) = 0;
    virtual void synchronize() = 0;
};

// Storage in memory only (tests, or when no settings file can be used).
class MemoryDefaultsStorage : public DefaultsStorage {
public:
    MemoryDefaultsStorage() = default;
    explicit MemoryDefaultsStorage(DefaultsDictionary values) : m_values(std::move(values)) {}

    DefaultsDictionary load() override { return m_values; }
    void write(const std::string& key, const DefaultsValue& value) override { m_values[key] = value; }
    void remove(const std::string& key) override { m_values.erase(key); }
    void synchronize() override { ++m_syncCount; }

    const DefaultsDictionary& values() const { return m_values; }
    int syncCount() const { return m_syncCount; }

private:
    DefaultsDictionary m_values;
    int m_syncCount = 0;
};

// A user-defaults domain: typed values per key over a storage, plus registered defaults that
// answer for keys without a stored value and are never written to storage.
//
// Typed readers convert as a user-defaults domain does:
//   bool    <- bool; number (non-zero is true); string "YES"/"true"/"1" (any case) true,
//              "NO"/"false"/"0" false
//   integer <- integer; double (truncated toward zero); bool (0/1); string holding a number
//   double  <- double; integer; bool (0/1); string holding a number
//   string  <- string; number as its shortest text; bool as "1"/"0"
//   data    <- data; string as its UTF-8 bytes
// A value that does not convert reads as the registered default for the key (when that
// converts), otherwise as the type's zero (false, 0, 0.0, none).
class DefaultsDomain {
public:
    explicit DefaultsDomain(std::shared_ptr<DefaultsStorage> storage);

    void registerDefaults(const DefaultsDictionary& defaults);

    void set(const std::string& key, DefaultsValue value);
    void setBool(const std::string& key, bool v) { set(key, v); }
    void setInteger(const std::string& key, std::int64_t v) { set(key, v); }
    void setDouble(const std::string& key, double v) { set(key, v); }
    void setString(const std::string& key, std::string v) { set(key, std::move(v)); }
    void setData(const std::string& key, Data v) { set(key, std::move(v)); }
    void removeObject(const std::string& key);

    // The stored value, else the registered default, unconverted.
    std::optional<DefaultsValue> object(const std::string& key) const;
    // The stored value only (registered defaults are not consulted).
    std::optional<DefaultsValue> storedObject(const std::string& key) const;

    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Data> dataForKey(const std::string& key) const;

    void synchronize();

    // The application's domain, installed by main over the settings file. Until one is
    // installed it is a domain over memory.
    static DefaultsDomain& standard();
    static void setStandard(DefaultsDomain* domain);

    // Conversion rules, exposed for readers of raw values.
    static std::optional<bool> toBool(const DefaultsValue& v);
    static std::optional<std::int64_t> toInteger(const DefaultsValue& v);
    static std::optional<double> toDouble(const DefaultsValue& v);
    static std::optional<std::string> toString(const DefaultsValue& v);
    static std::optional<Data> toData(const DefaultsValue& v);

private:
    template <typename R, typename Convert>
    std::optional<R> read(const std::string& key, Convert convert) const;

    std::shared_ptr<DefaultsStorage> m_storage;
    DefaultsDictionary m_values;
    DefaultsDictionary m_registered;
};

} // namespace quilo
