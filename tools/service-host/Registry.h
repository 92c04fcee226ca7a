#pragma once

#include <QHash>
#include <QString>

// The registered PCs, kept in memory and keyed by machine code: what the phone app looks up
// and what the account check consults.
class Registry {
public:
    struct Entry {
        QString name;
        QString password;
        QString internalIP;
        QString externalIP;
        int port = 0;
        int externPort = 0;
    };
    enum class Outcome { Ok, NameInUse, Invalid };

    bool contains(const QString& code) const { return entries_.contains(code); }
    // Creates or replaces the entry of the code; refused when another code holds the name.
    Outcome store(const QString& code, const Entry& entry);
    // The entry with this name and password, or nullptr.
    const Entry* findAccount(const QString& name, const QString& password) const;

private:
    QHash<QString, Entry> entries_;
};
