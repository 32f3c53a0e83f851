// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DefaultsDomain.h"
#include "core/SettingsManager.h"

#include <memory>
#include <string>
#include <vector>

namespace quilo::test {

// Storage in memory that also appends every write and removal to a shared event log, so a test
// can see where storing happens relative to other events (subscriber calls, for example).
class RecordingStorage : public DefaultsStorage {
public:
    RecordingStorage(std::vector<std::string>& log, DefaultsDictionary initial)
        : m_log(log), m_values(std::move(initial))
    {
    }

    DefaultsDictionary load() override { return m_values; }
    void write(const std::string& key, const DefaultsValue& value) override
    {
        m_values[key] = value;
        m_log.push_back("store " + key);
    }
    void remove(const std::string& key) override
    {
        m_values.erase(key);
        m_log.push_back("remove " + key);
    }
    void synchronize() override { m_log.emplace_back("synchronize"); }

    const DefaultsDictionary& values() const { return m_values; }
    const DefaultsValue* value(const std::string& key) const
    {
        const auto it = m_values.find(key);
        return it == m_values.end() ? nullptr : &it->second;
    }

private:
    std::vector<std::string>& m_log;
    DefaultsDictionary m_values;
};

// A settings store over a recording storage, built from what is "on disk" at the start. Can be
// rebuilt over the same storage to read back what an earlier instance stored.
class SettingsFixture {
public:
    explicit SettingsFixture(DefaultsDictionary stored = {})
        : storage(std::make_shared<RecordingStorage>(log, std::move(stored)))
    {
        restart();
    }

    SettingsManager& restart()
    {
        settings.reset();
        domain = std::make_unique<DefaultsDomain>(storage);
        settings = std::make_unique<SettingsManager>(*domain);
        return *settings;
    }

    std::vector<std::string> log;
    std::shared_ptr<RecordingStorage> storage;
    std::unique_ptr<DefaultsDomain> domain;
    std::unique_ptr<SettingsManager> settings;
};

} // namespace quilo::test
