#pragma once

#include "startatloginstore.h"

#include <QString>

#include <memory>

// A start-at-login store in memory. The test keeps the shared state and inspects or
// changes it while the settings object owns the store.
//
//   auto store = std::make_unique<FakeStartAtLoginStore>();
//   auto state = store->state;
//   state->executablePath = "C:\\Apps\\OrvexDesktop.exe";
//   state->caseSensitivity = Qt::CaseInsensitive;   // Windows rules
//   OXUserSettings settings(std::move(store));
class FakeStartAtLoginStore : public StartAtLoginStore
{
public:
    struct State
    {
        QString value;
        bool hasValue = false;
        bool failWrites = false;
        QString executablePath = QStringLiteral("/opt/Orvex Desktop/OrvexDesktop");
        Qt::CaseSensitivity caseSensitivity = Qt::CaseSensitive;
        int writes = 0;
        int removals = 0;
    };

    std::shared_ptr<State> state = std::make_shared<State>();

    QString value() const override { return state->hasValue ? state->value : QString(); }
    bool setValue(const QString &t_value) override
    {
        ++state->writes;
        if (state->failWrites)
            return false;
        state->value = t_value;
        state->hasValue = true;
        return true;
    }
    void removeValue() override
    {
        ++state->removals;
        state->value.clear();
        state->hasValue = false;
    }
    QString executablePath() const override { return state->executablePath; }
    Qt::CaseSensitivity pathCaseSensitivity() const override { return state->caseSensitivity; }
};
