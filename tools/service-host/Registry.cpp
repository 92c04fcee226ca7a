/*
 * Keeps registrations in a hash keyed by code; store() scans every entry so a name belongs to one
 * code while a code may keep its own name on update, and findAccount()'s pointer stays valid only
 * until the next store().
 */
#include "Registry.h"

Registry::Outcome Registry::store(const QString& code, const Entry& entry) {
    if (code.isEmpty() || entry.name.isEmpty())
        return Outcome::Invalid;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        if (it.key() != code && it.value().name == entry.name)
            return Outcome::NameInUse;
    }
    entries_.insert(code, entry);
    return Outcome::Ok;
}

const Registry::Entry* Registry::findAccount(const QString& name, const QString& password) const {
    for (const Entry& entry : entries_) {
        if (entry.name == name && entry.password == password)
            return &entry;
    }
    return nullptr;
}
