#pragma once

#include <QStringList>

// `MarovinBoard ledger OUT.xlsx PATH...`; returns the exit status.
int RunLedgerCommand(const QStringList& args);
